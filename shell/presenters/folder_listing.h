#pragma once

#include <QString>
#include <QStringList>

namespace quillmere::shell {

/// The files of the folder (not of its subfolders, hidden files left out) whose extension,
/// compared without regard to letter case, is one of `extensions` (lower case, no dots), as
/// full paths in natural order of their names: "img2" before "img10", letter case aside.
/// Reads the disk: not for the window's thread.
QStringList ListImageFiles(const QString& folder, const QStringList& extensions);

/// Compares names as people count: runs of digits by their value ("img2" before "img10"), the
/// rest without regard to letter case. Negative, 0 or positive, as with strcmp.
int NaturalCompare(QStringView a, QStringView b);

/// An extension list as the format switches give it, "jpg,jpeg, jpe", as lower-case
/// extensions without blanks.
QStringList SplitExtensions(const QString& list);

}  // namespace quillmere::shell
