/*
 * Recognises a file's type from its content. Up to 512 head bytes are read once, and the registry
 * records' Sniff functions are asked in registry order; the first that answers yes decides. Only
 * when none does are the platform decoders asked. The stream's position is restored and any
 * exception becomes qmftNone, so callers never see a detection failure.
 */
#include "io/file_detect.h"

#include <algorithm>

#include "image/global_settings.h"
#include "io/file_types.h"
#include "io/format_registry.h"
#include "io/platform_image/platform_image.h"

namespace quillmere {

namespace {

// Enough for every signature; TIFF directories are read with their own seeks.
constexpr std::int64_t HeadBytes = 512;

TFormatHead ReadHead(TQmStream& stream) {
    TFormatHead head;
    head.Size = stream.Size();
    // The buffer is sized min(size, 512), with a negative size clamped to 0; a 100-byte file gets
    // 100 bytes.
    head.Bytes.resize(static_cast<std::size_t>(std::clamp<std::int64_t>(head.Size, 0, HeadBytes)));
    stream.Seek(0);
    // Shrinks to what Read really delivered, so Has() and At() never see bytes that were not read.
    head.Bytes.resize(static_cast<std::size_t>(
        stream.Read(head.Bytes.data(), static_cast<std::int64_t>(head.Bytes.size()))));
    return head;
}

std::int32_t DetectFromHead(TQmStream& stream, const TFormatHead& head) {
    // Order matters: an earlier record whose signature also matches hides any later one.
    for (const TFormatRecord* record : FormatRecords()) {
        if (record->Sniff != nullptr && record->Sniff(head, stream)) {
            return record->FileType;
        }
    }
    // The platform decoders recognise their own kinds last; "-" switches them off.
    if (QmGlobalSettings().WICFileTypes != "-") {
        return DetectPlatformImage(stream, false);
    }
    return qmftNone;
}

}  // namespace

std::int32_t DetectFileType(TQmStream& stream) {
    const std::int64_t start = stream.Position();
    std::int32_t type = qmftNone;
    try {
        const TFormatHead head = ReadHead(stream);
        type = DetectFromHead(stream, head);
    } catch (const std::exception&) {
        type = qmftNone;
    }
    // Runs on success and failure alike, since Sniff and the platform check may move the stream.
    stream.Seek(start);
    return type;
}

std::int32_t DetectFileType(const std::string& fileName) {
    std::int32_t type = qmftNone;
    try {
        auto stream = TQmFileStream::OpenRead(fileName);
        type = DetectFileType(*stream);
    } catch (const std::exception&) {
        return qmftNone;
    }
    // Applied only after content detection, so a raw file must first read as TIFF to be
    // relabelled.
    if (type == qmftTIFF && IsCameraRawExtension(ExtensionOf(fileName))) {
        type = qmftRAW;
    }
    return type;
}

}  // namespace quillmere
