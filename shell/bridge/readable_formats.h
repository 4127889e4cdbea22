#pragma once

#include <QString>
#include <QStringList>

namespace quillmere::shell {

/// The extensions (lower case, no dots) of every format of the registry that this program
/// reads: what the explorer shows and the folder import lists with all formats switched on.
QStringList ReadableExtensions();

/// The extensions as file-name patterns: "*.jpg", ...
QStringList NamePatterns(const QStringList& extensions);

/// Whether the file's extension, letter case aside, is one of `extensions`.
bool HasExtension(const QString& path, const QStringList& extensions);

/// The files of the folder (not of its subfolders, hidden files left out) whose extension,
/// compared without regard to letter case, is one of `extensions` (lower case, no dots), as
/// full paths in natural order of their names: "img2" before "img10", letter case aside. The
/// command line lists folders the same way. Reads the disk: not for the window's thread.
QStringList ListImageFiles(const QString& folder, const QStringList& extensions);

}  // namespace quillmere::shell
