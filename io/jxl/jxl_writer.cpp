#include <jxl/encode.h>
#include <jxl/encode_cxx.h>
#include <jxl/thread_parallel_runner.h>
#include <jxl/thread_parallel_runner_cxx.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "io/exif.h"
#include "io/file_types.h"
#include "io/jxl/jxl.h"
#include "platform/error.h"
#include "platform/processor_info.h"

namespace quillmere {

namespace {

/// The encoder's distance (its measure of loss; 1 is visually lossless) for a quality of 0 to
/// 100, on the scale people know from JPEG: 90 gives 1, 100 the smallest distance still lossy.
float DistanceFor(std::int32_t quality) {
    const double q = std::clamp(quality, 0, 100);
    const double distance =
        q >= 30 ? 0.1 + (100 - q) * 0.09 : 6.4 + std::pow(2.5, (30 - q) / 5.0) / 6.25;
    return static_cast<float>(std::min(distance, 25.0));
}

/// The pixels as the encoder takes them: packed rows, grey or red, green, blue (and alpha).
struct TEncoderPixels {
    std::vector<std::uint8_t> Data;
    JxlPixelFormat Format{3, JXL_TYPE_UINT8, JXL_LITTLE_ENDIAN, 0};
    std::uint32_t Bits = 8;
    bool Grey = false;
    bool Alpha = false;
};

/// 16-bit grey and RGB without alpha as they are; 8-bit grey (and black and white) as grey;
/// everything else as 8-bit true colour with its alpha.
TEncoderPixels PixelsOf(const TQmBitmap& bitmap) {
    TEncoderPixels pixels;
    const TQmBitmap* alpha = bitmap.AlphaChannelOpt();
    const std::int32_t width = bitmap.Width();
    const std::int32_t height = bitmap.Height();
    TQmBitmap converted;
    const TQmBitmap* source = &bitmap;
    TQmPixelFormat format = bitmap.PixelFormat();
    if (alpha == nullptr && (format == qm16g || format == qm48RGB)) {
        pixels.Bits = 16;
        pixels.Format.data_type = JXL_TYPE_UINT16;
    } else if (alpha == nullptr && (format == qm8g || format == qm1g)) {
        format = qm8g;
    } else {
        format = qm24RGB;
    }
    if (format != bitmap.PixelFormat()) {
        converted.Assign(bitmap);
        if (!converted.CheckFormat({format}, true)) {
            throw EQmError("ErrorJxlNotTrueColour",
                           "JPEG XL: the image cannot be converted to true colour", {});
        }
        source = &converted;
    }
    pixels.Grey = format == qm8g || format == qm16g;
    pixels.Alpha = alpha != nullptr;
    pixels.Format.num_channels = pixels.Grey ? 1 : (pixels.Alpha ? 4 : 3);
    const std::size_t channels = pixels.Format.num_channels;
    const std::size_t rowBytes = static_cast<std::size_t>(width) * channels * (pixels.Bits / 8);
    pixels.Data.resize(rowBytes * static_cast<std::size_t>(height));
    for (std::int32_t y = 0; y < height; ++y) {
        const std::uint8_t* row = source->RowPointer(y);
        std::uint8_t* target = pixels.Data.data() + static_cast<std::size_t>(y) * rowBytes;
        if (format != qm24RGB) {
            std::memcpy(target, row, rowBytes);  // grey, and RGB words in the encoder's order
            continue;
        }
        const std::uint8_t* opacity = alpha != nullptr ? alpha->RowPointer(y) : nullptr;
        for (std::size_t x = 0; x < static_cast<std::size_t>(width); ++x) {
            target[channels * x] = row[3 * x + 2];
            target[channels * x + 1] = row[3 * x + 1];
            target[channels * x + 2] = row[3 * x];
            if (opacity != nullptr) {
                target[channels * x + 3] = opacity[x];
            }
        }
    }
    return pixels;
}

void Check(JxlEncoderStatus status, JxlEncoder* encoder) {
    if (status != JXL_ENC_SUCCESS) {
        throw EQmError("ErrorJxlEncoding", "JPEG XL: the encoder failed (error %1)",
                       {std::to_string(static_cast<int>(JxlEncoderGetError(encoder)))});
    }
}

/// An encoder working on the writer's share of the processor.
struct TJxlEncoder {
    JxlEncoderPtr Encoder = JxlEncoderMake(nullptr);
    JxlThreadParallelRunnerPtr Runner =
        JxlThreadParallelRunnerMake(nullptr, static_cast<std::size_t>(ThreadBudget()));

    TJxlEncoder() {
        if (!Encoder || !Runner) {
            throw EQmError("ErrorJxlEncoding", "JPEG XL: the encoder failed (error %1)", {"0"});
        }
        Check(JxlEncoderSetParallelRunner(Encoder.get(), JxlThreadParallelRunner, Runner.get()),
              Encoder.get());
    }
    JxlEncoder* Get() const { return Encoder.get(); }
};

void SetBasicInfo(const TJxlEncoder& encoder, const TEncoderPixels& pixels, std::int32_t width,
                  std::int32_t height, bool lossless) {
    JxlBasicInfo info;
    JxlEncoderInitBasicInfo(&info);
    info.xsize = static_cast<std::uint32_t>(width);
    info.ysize = static_cast<std::uint32_t>(height);
    info.bits_per_sample = pixels.Bits;
    info.num_color_channels = pixels.Grey ? 1 : 3;
    if (pixels.Alpha) {
        info.alpha_bits = 8;
        info.num_extra_channels = 1;
    }
    // Lossless coding keeps the samples in their own colour space; lossy coding works in its
    // perceptual one.
    info.uses_original_profile = lossless ? JXL_TRUE : JXL_FALSE;
    Check(JxlEncoderSetBasicInfo(encoder.Get(), &info), encoder.Get());
}

/// Whether an ICC profile describes the colour space of the pixels (its header names "RGB " or
/// "GRAY" at byte 16): a CMYK source's profile does not describe its pixels once they are RGB.
bool ProfileFits(const std::vector<std::uint8_t>& profile, bool grey) {
    constexpr std::size_t SpaceAt = 16;
    return profile.size() >= 128 &&
           std::memcmp(profile.data() + SpaceAt, grey ? "GRAY" : "RGB ", 4) == 0;
}

void SetColorProfile(const TJxlEncoder& encoder, const TQmIOParams& params, bool grey) {
    const std::vector<std::uint8_t>& profile = params.InputICCProfile.Raw();
    if (ProfileFits(profile, grey) &&
        JxlEncoderSetICCProfile(encoder.Get(), profile.data(), profile.size()) == JXL_ENC_SUCCESS) {
        return;
    }
    // No profile, or one of another colour space than the pixels or that the encoder refuses:
    // the numbers are sRGB, as any reader takes numbers without a profile.
    JxlColorEncoding srgb;
    JxlColorEncodingSetToSRGB(&srgb, grey ? JXL_TRUE : JXL_FALSE);
    Check(JxlEncoderSetColorEncoding(encoder.Get(), &srgb), encoder.Get());
}

/// EXIF in its box (behind the offset of its TIFF header, 0) and the XMP packet.
void AddMetadata(const TJxlEncoder& encoder, const TQmIOParams& params) {
    if (!params.EXIF_HasEXIFData && params.XMP_Info.empty()) {
        return;
    }
    Check(JxlEncoderUseBoxes(encoder.Get()), encoder.Get());
    if (params.EXIF_HasEXIFData) {
        std::vector<std::uint8_t> box(4, 0);
        const std::vector<std::uint8_t> exif = WriteExifBlock(params, false);
        box.insert(box.end(), exif.begin(), exif.end());
        Check(JxlEncoderAddBox(encoder.Get(), "Exif", box.data(), box.size(), JXL_FALSE),
              encoder.Get());
    }
    if (!params.XMP_Info.empty()) {
        const auto* xmp = reinterpret_cast<const std::uint8_t*>(params.XMP_Info.data());
        Check(JxlEncoderAddBox(encoder.Get(), "xml ", xmp, params.XMP_Info.size(), JXL_FALSE),
              encoder.Get());
    }
}

/// Takes the coded file from the encoder and writes it to the stream.
void WriteOutput(const TJxlEncoder& encoder, TQmStream& stream) {
    std::vector<std::uint8_t> chunk(1 << 16);
    for (;;) {
        std::uint8_t* next = chunk.data();
        std::size_t room = chunk.size();
        const JxlEncoderStatus status = JxlEncoderProcessOutput(encoder.Get(), &next, &room);
        const auto produced = static_cast<std::int64_t>(chunk.size() - room);
        if (stream.Write(chunk.data(), produced) != produced) {
            throw EQmError("ErrorJxlIncomplete",
                           "JPEG XL: the file could not be written completely", {});
        }
        if (status == JXL_ENC_SUCCESS) {
            return;
        }
        if (status != JXL_ENC_NEED_MORE_OUTPUT) {
            Check(status, encoder.Get());
        }
    }
}

std::vector<std::uint8_t> FileContent(const std::string& fileName) {
    const std::unique_ptr<TQmFileStream> stream = TQmFileStream::OpenRead(fileName);
    std::vector<std::uint8_t> data(
        static_cast<std::size_t>(std::max<std::int64_t>(0, stream->Size())));
    if (!stream->ReadExact(data.data(), static_cast<std::int64_t>(data.size()))) {
        data.clear();
    }
    return data;
}

}  // namespace

void WriteJXLStream(TQmStream& stream, const TQmBitmap& bitmap, TQmIOParams& params,
                    const TProgressRec& progress) {
    if (bitmap.Width() < 1 || bitmap.Height() < 1) {
        throw EQmError("ErrorJxlNoPixels", "JPEG XL: an image without pixels cannot be written",
                       {});
    }
    const TEncoderPixels pixels = PixelsOf(bitmap);
    const TJxlEncoder encoder;
    SetBasicInfo(encoder, pixels, bitmap.Width(), bitmap.Height(), params.JXL_Lossless);
    SetColorProfile(encoder, params, pixels.Grey);
    AddMetadata(encoder, params);
    JxlEncoderFrameSettings* frame = JxlEncoderFrameSettingsCreate(encoder.Get(), nullptr);
    Check(JxlEncoderFrameSettingsSetOption(frame, JXL_ENC_FRAME_SETTING_EFFORT,
                                           std::clamp(params.JXL_Effort, 1, 9)),
          encoder.Get());
    if (params.JXL_Lossless) {
        Check(JxlEncoderSetFrameLossless(frame, JXL_TRUE), encoder.Get());
    } else {
        Check(JxlEncoderSetFrameDistance(frame, DistanceFor(params.JXL_Quality)), encoder.Get());
    }
    Check(JxlEncoderAddImageFrame(frame, &pixels.Format, pixels.Data.data(), pixels.Data.size()),
          encoder.Get());
    JxlEncoderCloseInput(encoder.Get());
    if (progress.IsAborting()) {
        return;
    }
    WriteOutput(encoder, stream);
}

bool TranscodeJPEGToJXL(const std::string& sourceFile, std::int32_t sourceType,
                        const TWriterSettings& settings, TQmStream& stream) {
    if (sourceType != qmftJPEG || settings.JXLRecodeJPEG) {
        return false;
    }
    const std::vector<std::uint8_t> jpeg = FileContent(sourceFile);
    if (jpeg.empty()) {
        return false;
    }
    const TJxlEncoder encoder;
    if (JxlEncoderStoreJPEGMetadata(encoder.Get(), JXL_TRUE) != JXL_ENC_SUCCESS) {
        return false;
    }
    JxlEncoderFrameSettings* frame = JxlEncoderFrameSettingsCreate(encoder.Get(), nullptr);
    if (JxlEncoderFrameSettingsSetOption(frame, JXL_ENC_FRAME_SETTING_EFFORT,
                                         std::clamp(settings.JXLEffort, 1, 9)) != JXL_ENC_SUCCESS ||
        JxlEncoderAddJPEGFrame(frame, jpeg.data(), jpeg.size()) != JXL_ENC_SUCCESS) {
        return false;  // a JPEG the encoder cannot take is coded from its pixels instead
    }
    JxlEncoderCloseInput(encoder.Get());
    WriteOutput(encoder, stream);
    return true;
}

}  // namespace quillmere
