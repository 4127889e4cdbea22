/*
 * Qt-side wrappers for the core's format and folder functions. They convert QString lists to UTF-8
 * std::string vectors and back, so the window works only with Qt types.
 */
#include "shell/bridge/readable_formats.h"

#include <QDir>
#include <string>
#include <vector>

#include "io/folder_listing.h"

namespace quillmere::shell {

namespace {

std::vector<std::string> Utf8List(const QStringList& texts) {
    std::vector<std::string> list;
    list.reserve(static_cast<std::size_t>(texts.size()));
    for (const QString& text : texts) {
        list.push_back(text.toStdString());
    }
    return list;
}

QStringList FromUtf8(const std::vector<std::string>& texts) {
    QStringList list;
    list.reserve(static_cast<qsizetype>(texts.size()));
    for (const std::string& text : texts) {
        list << QString::fromStdString(text);
    }
    return list;
}

}  // namespace

QStringList ReadableExtensions() {
    return FromUtf8(quillmere::ReadableExtensions());
}

QStringList NamePatterns(const QStringList& extensions) {
    QStringList patterns;
    for (const QString& extension : extensions) {
        // "jpg" becomes "*.jpg"; an extension passed with its dot would give "*..jpg".
        patterns << QStringLiteral("*.") + extension;
    }
    return patterns;
}

bool HasExtension(const QString& path, const QStringList& extensions) {
    return quillmere::HasExtension(path.toStdString(), Utf8List(extensions));
}

QStringList ListImageFiles(const QString& folder, const QStringList& extensions) {
    // An absolute path makes the listed paths full even for a relative folder. Only the Images
    // list of the core's result is returned.
    const std::string absolute = QDir(folder).absolutePath().toStdString();
    return FromUtf8(quillmere::ListImageFiles(absolute, Utf8List(extensions)).Images);
}

}  // namespace quillmere::shell
