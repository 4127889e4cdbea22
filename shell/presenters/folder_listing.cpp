#include "shell/presenters/folder_listing.h"

#include <QCollator>
#include <QDirIterator>
#include <QFileInfo>
#include <QSet>
#include <algorithm>

namespace quillmere::shell {

QStringList ListImageFiles(const QString& folder, const QStringList& extensions) {
    const QSet<QString> wanted(extensions.begin(), extensions.end());
    QStringList names;
    QDirIterator entries(folder, QDir::Files | QDir::NoDotAndDotDot);
    while (entries.hasNext()) {
        const QFileInfo file = entries.nextFileInfo();
        if (wanted.contains(file.suffix().toLower())) {
            names << file.fileName();
        }
    }
    QCollator natural;
    natural.setNumericMode(true);
    natural.setCaseSensitivity(Qt::CaseInsensitive);
    // Names that compare equal naturally ("a.jpg", "A.jpg") still get one fixed order.
    std::sort(names.begin(), names.end(), [&natural](const QString& a, const QString& b) {
        const int order = natural.compare(a, b);
        return order != 0 ? order < 0 : a < b;
    });
    QStringList paths;
    paths.reserve(names.size());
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
        if (!extension.isEmpty()) {
            extensions << extension;
        }
    }
    return extensions;
}

}  // namespace quillmere::shell
