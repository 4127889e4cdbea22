#pragma once

#include <QStringList>

namespace quillmere::shell {

/// The extensions (lower case, no dots) of every format of the registry that this program
/// reads: what the explorer shows and the folder import lists with all formats switched on.
QStringList ReadableExtensions();

/// The extensions as file-name patterns: "*.jpg", ...
QStringList NamePatterns(const QStringList& extensions);

/// Whether the file's extension, letter case aside, is one of `extensions`.
bool HasExtension(const QString& path, const QStringList& extensions);

}  // namespace quillmere::shell
