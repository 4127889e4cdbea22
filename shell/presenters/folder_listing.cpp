/*
 * Lists a folder's image files in natural order. ListImageFiles walks only the folder's own files
 * and keeps those whose lower-cased suffix is in the wanted set. It sorts the bare names with
 * NaturalCompare and then prefixes each with the folder's absolute path. SplitExtensions turns a
 * comma list into the lower-case entries that set expects.
 */
#include "shell/presenters/folder_listing.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QSet>
#include <algorithm>

namespace quillmere::shell {

int NaturalCompare(QStringView a, QStringView b) {
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        // Only when both sides are at a digit are the runs compared as numbers. A digit against a
        // non-digit falls through to the character comparison below.
        if (a[i].isDigit() && b[j].isDigit()) {
            const qsizetype numberA = i;
            const qsizetype numberB = j;
            while (i < a.size() && a[i].isDigit()) {
                ++i;
            }
            while (j < b.size() && b[j].isDigit()) {
                ++j;
            }
            // Leading zeros aside, the longer run of digits is the larger number.
            QStringView digitsA = a.sliced(numberA, i - numberA);
            QStringView digitsB = b.sliced(numberB, j - numberB);
            // Leading zeros are stripped but one digit is kept: "007" compares as "7" and "000" as
            // "0". So "img02" and "img2" tie on this run and the scan goes on.
            while (digitsA.size() > 1 && digitsA.front() == u'0') {
                digitsA = digitsA.sliced(1);
            }
            while (digitsB.size() > 1 && digitsB.front() == u'0') {
                digitsB = digitsB.sliced(1);
            }
            if (digitsA.size() != digitsB.size()) {
                return digitsA.size() < digitsB.size() ? -1 : 1;
            }
            // With equal lengths the runs compare digit by digit: "19" comes before "25".
            if (const int order = digitsA.compare(digitsB); order != 0) {
                return order;
            }
            continue;
        }
        // Case folding makes "B" equal to "b"; unequal characters are ordered by their folded
        // UTF-16 code units.
        const QChar lowerA = a[i].toCaseFolded();
        const QChar lowerB = b[j].toCaseFolded();
        if (lowerA != lowerB) {
            return lowerA < lowerB ? -1 : 1;
        }
        ++i;
        ++j;
    }
    // If one name runs out first while everything so far matched, it comes first: "img" against
    // "img1" gives -1. If both run out, the result is 0.
    return (a.size() - i > 0) - (b.size() - j > 0);
}

QStringList ListImageFiles(const QString& folder, const QStringList& extensions) {
    const QSet<QString> wanted(extensions.begin(), extensions.end());
    QStringList names;
    QDirIterator entries(folder, QDir::Files | QDir::NoDotAndDotDot);
    while (entries.hasNext()) {
        const QFileInfo file = entries.nextFileInfo();
        // The suffix is the part after the last dot, so "photo.tar.jpg" matches "jpg".
        if (wanted.contains(file.suffix().toLower())) {
            names << file.fileName();
        }
    }
    // Names that compare equal naturally ("a.jpg", "A.jpg") still get one fixed order.
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const int order = NaturalCompare(a, b);
        // Ties are broken by plain comparison, which puts "A.jpg" before "a.jpg" because
        // upper-case letters have the lower code units.
        return order != 0 ? order < 0 : a < b;
    });
    QStringList paths;
    paths.reserve(names.size());
    // The absolute path means a relative folder still yields full paths.
    const QString prefix = QDir(folder).absolutePath() + QLatin1Char('/');
    for (const QString& name : names) {
        paths << prefix + name;
    }
    return paths;
}

QStringList SplitExtensions(const QString& list) {
    QStringList extensions;
    for (const QString& part : list.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString extension = part.trimmed().toLower();
        // Drops parts that were only blanks, such as the " " in "jpg, ,png", which SkipEmptyParts
        // alone lets through.
        if (!extension.isEmpty()) {
            extensions << extension;
        }
    }
    return extensions;
}

}  // namespace quillmere::shell
