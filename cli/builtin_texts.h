#pragma once

namespace quillmere::cli {

/// The English language file as it was when the program was built: the texts a program uses
/// when it finds no language files beside it or installed.
const char* BuiltinEnglishTexts();

}  // namespace quillmere::cli
