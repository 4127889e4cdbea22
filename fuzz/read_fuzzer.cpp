// libFuzzer entry: hands the input to the readers of one format family, the way the load
// dispatcher does for a file of that type. QM_FUZZ_FAMILY picks the family at compile time, so
// that every family is its own target with its own corpus and coverage.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "image/bitmap.h"
#include "io/image_io.h"
#include "io/stream.h"
#include "platform/error.h"

namespace {

using quillmere::TImageIO;
using quillmere::TQmMemoryStream;

enum TFamily { fmBmpIco, fmJpeg, fmPng, fmGif, fmTiff, fmPcx, fmPsd, fmMetafile, fmDecoders };

void ReadFamily(TImageIO& io, TQmMemoryStream& stream) {
    switch (static_cast<TFamily>(QM_FUZZ_FAMILY)) {
        case fmBmpIco:
            io.LoadFromStreamBMP(stream);
            stream.Seek(0);
            io.LoadFromStreamICO(stream);
            return;
        case fmJpeg:
            io.LoadFromStreamJpeg(stream);
            return;
        case fmPng:
            io.LoadFromStreamPNG(stream);
            return;
        case fmGif:
            io.LoadFromStreamGIF(stream);
            return;
        case fmTiff:
            io.LoadFromStreamTIFF(stream);
            return;
        case fmPcx:
            io.LoadFromStreamPCX(stream);
            return;
        case fmPsd:
            io.LoadFromStreamPSD(stream);
            return;
        case fmMetafile:
            // A small picture: the records are played whatever the size, and rendering at the
            // metafile's own size (up to 8000 pixels a side) would leave time for few inputs.
            io.ImportMetafile(stream, 256, 256, true);
            return;
        case fmDecoders:
            io.LoadFromStreamWIC(stream);
            stream.Seek(0);
            io.LoadFromStreamRAW(stream);
            return;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TQmMemoryStream stream(std::vector<std::uint8_t>(data, data + size));
    quillmere::TQmBitmap image;
    TImageIO io = TImageIO::CreateFromBitmap(image);
    try {
        ReadFamily(io, stream);
    } catch (const quillmere::EQmError&) {
        // The readers' designed way to refuse some files; anything else is a finding.
    }
    return 0;
}
