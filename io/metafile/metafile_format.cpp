/*
 * Registers the Windows and enhanced metafile formats with the image I/O layer. Each record pairs
 * a test on the file's first bytes with the same loader and the same reduced-read hook. Both
 * formats load through one import call that renders at the width and height held in the I/O
 * parameters. The reduced-read hook writes a wanted size into those parameters.
 */
#include <algorithm>
#include <vector>

#include "io/file_types.h"
#include "io/format_record.h"
#include "io/image_io.h"
#include "io/metafile/metafile.h"
#include "io/metafile/metafile_header.h"
#include "platform/error.h"

namespace quillmere {

namespace {

/// A placeable metafile (its key first) or a plain one (memory or disk type, 9-word header,
/// version 1 or 3).
bool IsWMF(const TFormatHead& head, TQmStream&) {
    // A placeable file needs more than 22 bytes, the length of its prefix, while a plain header
    // needs only more than 18.
    if (head.Size > 22 && head.LE32(0) == 0x9AC6CDD7u) {
        return true;
    }
    // Offset 2 holds the header length in 16-bit words, which must be 9 (18 bytes); offset 4 holds
    // the version.
    const std::uint16_t type = head.LE16(0);
    const std::uint16_t version = head.LE16(4);
    return head.Size > 18 && (type == 1 || type == 2) && head.LE16(2) == 9 &&
           (version == 0x0100 || version == 0x0300);
}

/// The header record (type 1) carrying the " EMF" signature at byte 40.
bool IsEMF(const TFormatHead& head, TQmStream&) {
    return head.Size > 88 && head.LE32(0) == 1 && head.At(40, " EMF");
}

bool LoadMetafile(TImageIO& io, TQmStream& stream, const std::string& fileName) {
    const TQmIOParams& params = io.Params();
    const bool loaded =
        io.ImportMetafile(stream, params.Metafile_RenderWidth, params.Metafile_RenderHeight, true);
    // The file name is recorded whether or not the import succeeded.
    io.Params().FileName = fileName;
    return loaded;
}

/// Rendered at the wanted size instead of the size the header gives.
std::optional<TPixelSize> RenderSmaller(const std::string& fileName,
                                        const TReducedReadRequest& request,
                                        TQmIOParams& readParams) {
    // Without a WantedFor callback there is no size to choose, so the hook declines.
    if (!request.WantedFor) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> data;
    try {
        const std::unique_ptr<TQmFileStream> stream = TQmFileStream::OpenRead(fileName);
        // A negative stream size counts as empty. The whole file is read because the header parser
        // works on an in-memory buffer.
        data.resize(static_cast<std::size_t>(std::max<std::int64_t>(0, stream->Size())));
        if (!stream->ReadExact(data.data(), static_cast<std::int64_t>(data.size()))) {
            return std::nullopt;
        }
    } catch (const EQmError&) {
        return std::nullopt;
    }
    const TQmMetafileInfo header = ReadMetafileHeader(data.data(), data.size());
    // Passing -1, -1 asks for the header's own size, reduced only by the global limits.
    const TQmMetafileSize own = MetafileImportSize(header.fWidth, header.fHeight, -1, -1);
    const TPixelSize whole{own.fWidth, own.fHeight};
    const std::optional<TPixelSize> wanted = request.WantedFor(whole);
    if (!wanted) {
        return std::nullopt;
    }
    // Only the render size in the parameters changes; the return value is the full size, not the
    // wanted one.
    readParams.Metafile_RenderWidth = wanted->Width;
    readParams.Metafile_RenderHeight = wanted->Height;
    return whole;
}

}  // namespace

// Both records share LoadMetafile and RenderSmaller; only their tests and names differ.
extern const TFormatRecord WmfFormat{
    .FileType = qmftWMF,
    .FullName = "Windows Metafile",
    .Extensions = "WMF",
    .Sniff = IsWMF,
    .Load = LoadMetafile,
    .ReducedRead = RenderSmaller,
};

extern const TFormatRecord EmfFormat{
    .FileType = qmftEMF,
    .FullName = "Enhanced Metafile",
    .Extensions = "EMF",
    .Sniff = IsEMF,
    .Load = LoadMetafile,
    .ReducedRead = RenderSmaller,
};

}  // namespace quillmere
