#include "shell/bridge/readable_formats.h"

#include <QFileInfo>
#include <algorithm>
#include <array>

#include "io/file_types.h"
#include "io/format_registry.h"

namespace quillmere::shell {

namespace {

/// The registry lists some formats as readable that no reader of this program decodes yet;
/// showing those would only show broken pictures.
constexpr std::array<std::int32_t, 13> DecodedTypes = {
    qmftTIFF, qmftGIF, qmftJPEG, qmftPCX, qmftBMP,  qmftICO, qmftPNG,
    qmftWMF,  qmftEMF, qmftRAW,  qmftPSD, qmftHEIF, qmftWEBP};

}  // namespace

QStringList ReadableExtensions() {
    QStringList extensions;
    for (const TQmFileFormatInfo& format : QmFormatRegistry()) {
        const bool decoded = std::find(DecodedTypes.begin(), DecodedTypes.end(), format.FileType) !=
                             DecodedTypes.end();
        if (!format.CanRead || !decoded) {
            continue;
        }
        for (const QString& extension : QString::fromStdString(format.Extensions)
                                            .split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            if (!extensions.contains(extension.toLower())) {
                extensions << extension.toLower();
            }
        }
    }
    return extensions;
}

QStringList NamePatterns(const QStringList& extensions) {
    QStringList patterns;
    for (const QString& extension : extensions) {
        patterns << QStringLiteral("*.") + extension;
    }
    return patterns;
}

bool HasExtension(const QString& path, const QStringList& extensions) {
    return extensions.contains(QFileInfo(path).suffix().toLower());
}

}  // namespace quillmere::shell
