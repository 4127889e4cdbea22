// libFuzzer entry: hands the input to the readers of one format family, the way the load
// dispatcher does for a file of that type. QM_FUZZ_FAMILY picks the family at compile time, so
// that every family is its own target with its own corpus and coverage.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "image/bitmap.h"
#include "image/separable_resampler.h"
#include "io/format_registry.h"
#include "io/image_io.h"
#include "io/row_sink.h"
#include "io/stream.h"
#include "platform/error.h"

namespace {

using quillmere::TImageIO;
using quillmere::TQmMemoryStream;

/// Takes the rows a JPEG or PNG reader hands on into a streamed reduction to a quarter, as a
/// resize while reading does, so that the readers' row hand-on is fuzzed as well as their
/// whole-image reads.
class TQuarterSink final : public quillmere::TQmRowSink {
  public:
    bool Begin(std::int32_t width, std::int32_t height, quillmere::TQmPixelFormat format) override {
        if (format != quillmere::qm24RGB ||
            !fTarget.Allocate(std::max(1, width / 4), std::max(1, height / 4), format)) {
            return false;
        }
        fResample = std::make_unique<quillmere::TQmStreamedResample>(width, height, fTarget,
                                                                     quillmere::rfLanczos3);
        return true;
    }
    void PutRow(const std::uint8_t* row) override { fResample->PutRow(row); }
    void Finish(quillmere::TQmBitmap& bitmap) override {
        if (fResample->Complete()) {
            bitmap.AssignImage(fTarget);
        }
    }

  private:
    quillmere::TQmBitmap fTarget;
    std::unique_ptr<quillmere::TQmStreamedResample> fResample;
};

enum TFamily { fmBmpIco, fmJpeg, fmPng, fmGif, fmTiff, fmPcx, fmPsd, fmMetafile, fmDecoders };

void ReadFamily(TImageIO& io, TQmMemoryStream& stream) {
    TQuarterSink sink;
    switch (static_cast<TFamily>(QM_FUZZ_FAMILY)) {
        case fmBmpIco:
            io.LoadFromStreamBMP(stream);
            stream.Seek(0);
            io.LoadFromStreamICO(stream);
            return;
        case fmJpeg:
            io.LoadFromStreamJpeg(stream);
            stream.Seek(0);
            io.Params().RowSink = &sink;
            io.LoadFromStreamJpeg(stream);
            return;
        case fmPng:
            io.LoadFromStreamPNG(stream);
            stream.Seek(0);
            io.Params().RowSink = &sink;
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
            stream.Seek(0);
            quillmere::FormatRecordOf(quillmere::qmftJXL)->Load(io, stream, {});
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
