#pragma once

class QApplication;

namespace quillmere::shell {

/// The program's look: Fusion with a calm dark palette, the hover green as accent, and the
/// roles that pages give their controls (tiles, headings, primary buttons, the title bar).
void ApplyLook(QApplication& application);

}  // namespace quillmere::shell
