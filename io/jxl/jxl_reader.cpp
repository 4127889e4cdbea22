/*
 * Decodes a JPEG XL file that is held wholly in memory. ReadJXLStream reads the rest of the stream
 * and gives it to TJxlRead, which drives the libjxl decoder event by event. The basic info picks
 * the pixel layout after the declared size has been checked against the data length. The colour
 * encoding yields an ICC profile unless it is plain sRGB, and the output buffer is sized when the
 * decoder asks for it. Exif and XMP boxes are gathered into doubling buffers. Finish copies the
 * decoded rows into the bitmap and fills the params; each failure is recorded through Fail on the
 * progress record.
 */
#include <jxl/decode.h>
#include <jxl/decode_cxx.h>
#include <jxl/thread_parallel_runner.h>
#include <jxl/thread_parallel_runner_cxx.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "image/global_settings.h"
#include "io/decoders/decoded_image.h"
#include "io/exif.h"
#include "io/jxl/jxl.h"
#include "io/limits.h"
#include "platform/processor_info.h"

namespace quillmere {

namespace {

constexpr TQmNamedText JxlDamaged{"LoadJxlDamaged", "the JPEG XL data is damaged"};

bool IsSRGB(const JxlColorEncoding& encoding) {
    // The primaries are checked only for RGB; grey needs just the D65 white point and the sRGB
    // transfer curve.
    return encoding.white_point == JXL_WHITE_POINT_D65 &&
           encoding.transfer_function == JXL_TRANSFER_FUNCTION_SRGB &&
           (encoding.color_space == JXL_COLOR_SPACE_GRAY ||
            (encoding.color_space == JXL_COLOR_SPACE_RGB &&
             encoding.primaries == JXL_PRIMARIES_SRGB));
}

/// How the decoded pixels are laid out, chosen from the basic information.
struct TLayout {
    TQmPixelFormat Format = qm24RGB;
    bool Alpha = false;
    // Channels, sample type, byte order and alignment (0, no row padding); the defaults describe
    // three 8-bit channels.
    JxlPixelFormat Pixels{3, JXL_TYPE_UINT8, JXL_LITTLE_ENDIAN, 0};

    std::size_t BytesPerPixel() const {
        // With no padding a row is exactly width times this: for example, 16-bit RGB gives 3 x 2 =
        // 6 bytes per pixel.
        return Pixels.num_channels * (Pixels.data_type == JXL_TYPE_UINT16 ? 2u : 1u);
    }
};

TLayout LayoutFor(const JxlBasicInfo& info, bool keepSixteenBit) {
    TLayout layout;
    layout.Alpha = info.alpha_bits > 0;
    const bool grey = info.num_color_channels == 1;
    // A 12-bit RGB file with KeepSixteenBit gives qm48RGB; the same file with alpha gives 8-bit
    // RGBA.
    const bool sixteen = keepSixteenBit && info.bits_per_sample > 8 && !layout.Alpha;
    // With alpha the format stays qm24RGB; the alpha is split off when the rows are stored.
    if (layout.Alpha) {
        layout.Pixels.num_channels = 4;  // grey with alpha comes as RGBA too
    } else if (grey) {
        layout.Format = sixteen ? qm16g : qm8g;
        layout.Pixels.num_channels = 1;
    } else {
        layout.Format = sixteen ? qm48RGB : qm24RGB;
    }
    if (sixteen) {
        layout.Pixels.data_type = JXL_TYPE_UINT16;
    }
    return layout;
}

/// The decoded rows into the bitmap: 8-bit colour as the platform decoders' rows are stored
/// (turned to blue, green, red, alpha split off), grey and 16-bit RGB as they come (both
/// little-endian already).
bool StoreRows(const std::vector<std::uint8_t>& pixels, const TLayout& layout, std::int32_t width,
               std::int32_t height, TQmBitmap& bitmap) {
    // This is 64-bit so that y * rowBytes below cannot overflow for large images.
    const auto rowBytes = static_cast<std::int64_t>(width) * layout.BytesPerPixel();
    // qm24RGB covers both RGB and RGBA, and StoreDecodedRows reorders the channels and separates
    // the alpha.
    if (layout.Format == qm24RGB) {
        return StoreDecodedRows(
            pixels.data(), rowBytes, width, height,
            layout.Alpha ? TQmSourceLayout::RGBA : TQmSourceLayout::RGB, layout.Alpha,
            [](int) { return true; }, bitmap);
    }
    // A failed allocation is reported by Finish as lack of memory for the image.
    if (!bitmap.Allocate(width, height, layout.Format)) {
        return false;
    }
    for (std::int32_t y = 0; y < height; ++y) {
        std::memcpy(bitmap.RowPointer(y), pixels.data() + y * rowBytes,
                    static_cast<std::size_t>(rowBytes));
    }
    return true;
}

/// The decoder and what it delivered so far.
class TJxlRead {
  public:
    // fData is held by reference, so the buffer must outlive the reader. The decoder or runner may
    // come back null, and Run checks for that first.
    TJxlRead(const std::vector<std::uint8_t>& data, TQmIOParams& params,
             const TProgressRec& progress)
        : fData(data),
          fParams(params),
          fProgress(progress),
          fDecoder(JxlDecoderMake(nullptr)),
          fRunner(JxlThreadParallelRunnerMake(nullptr, static_cast<std::size_t>(ThreadBudget()))) {}

    // All input is set and closed before the loop, so NEED_MORE_INPUT can only mean the data
    // ended, never that more should be fed.
    void Run(TQmBitmap& bitmap) {
        if (!fDecoder || !fRunner || !Start()) {
            return Fail(TLoadFailure(lfOther, JxlDamaged));
        }
        for (;;) {
            // An outside abort is checked before each decoder step and returns without recording
            // another failure.
            if (fProgress.IsAborting()) {
                return;
            }
            const JxlDecoderStatus status = JxlDecoderProcessInput(fDecoder.get());
            switch (status) {
                case JXL_DEC_BASIC_INFO:
                    // TakeBasicInfo has already recorded its own failure.
                    if (!TakeBasicInfo()) {
                        return;
                    }
                    break;
                case JXL_DEC_COLOR_ENCODING:
                    TakeColorProfile();
                    break;
                case JXL_DEC_NEED_IMAGE_OUT_BUFFER:
                    if (!SetImageBuffer()) {
                        return;
                    }
                    break;
                case JXL_DEC_FULL_IMAGE:
                    // The first frame is the image. A still image's boxes after it are still
                    // read; an animation's further frames are not decoded at all.
                    fImageDone = true;
                    if (fInfo.have_animation) {
                        return Finish(bitmap);
                    }
                    break;
                // A new box first closes the previous one, then gets a buffer if it is Exif or
                // XMP.
                case JXL_DEC_BOX:
                    TakeBox();
                    StartBox();
                    break;
                case JXL_DEC_BOX_NEED_MORE_OUTPUT:
                    if (!GrowBox()) {
                        return Fail(TLoadFailure(lfOther, JxlDamaged));
                    }
                    break;
                // The last box still holds its data at success, so it is taken before finishing.
                case JXL_DEC_SUCCESS:
                    TakeBox();
                    return Finish(bitmap);
                case JXL_DEC_NEED_MORE_INPUT:
                    if (fImageDone) {
                        // Metadata boxes cut off after the image lose only themselves.
                        return Finish(bitmap);
                    }
                    // The data ended before the first frame was complete, so it is reported as
                    // truncated.
                    return Fail(TLoadFailure(lfCutShort, DataEndsEarly, {"JPEG XL"}));
                // JXL_DEC_ERROR and any other status end the load as damaged data.
                default:
                    return Fail(TLoadFailure(lfOther, JxlDamaged));
            }
        }
    }

  private:
    bool Start() {
        // These are exactly the events the switch in Run handles.
        constexpr int events =
            JXL_DEC_BASIC_INFO | JXL_DEC_COLOR_ENCODING | JXL_DEC_FULL_IMAGE | JXL_DEC_BOX;
        JxlDecoder* decoder = fDecoder.get();
        if (JxlDecoderSubscribeEvents(decoder, events) != JXL_DEC_SUCCESS ||
            JxlDecoderSetParallelRunner(decoder, JxlThreadParallelRunner, fRunner.get()) !=
                JXL_DEC_SUCCESS ||
            JxlDecoderSetDecompressBoxes(decoder, JXL_TRUE) != JXL_DEC_SUCCESS ||
            JxlDecoderSetInput(decoder, fData.data(), fData.size()) != JXL_DEC_SUCCESS) {
            return false;
        }
        // This marks the whole file as given; no further input is ever set.
        JxlDecoderCloseInput(decoder);
        return true;
    }

    bool TakeBasicInfo() {
        if (JxlDecoderGetBasicInfo(fDecoder.get(), &fInfo) != JXL_DEC_SUCCESS) {
            Fail(TLoadFailure(lfOther, JxlDamaged));
            return false;
        }
        // The declared width and height are checked against the byte count and
        // limits::JxlPixelsPerByte before any buffer is sized from them.
        if (const auto tooLarge = DeclaredSizeProblem(fInfo.xsize, fInfo.ysize,
                                                      static_cast<std::int64_t>(fData.size()),
                                                      limits::JxlPixelsPerByte)) {
            Fail(*tooLarge);
            return false;
        }
        fLayout = LayoutFor(fInfo, fParams.KeepSixteenBit);
        return true;
    }

    void TakeColorProfile() {
        JxlColorEncoding encoding{};
        // TARGET_DATA asks about the space of the returned pixels; when that is sRGB, nothing is
        // stored.
        if (JxlDecoderGetColorAsEncodedProfile(fDecoder.get(), nullptr,
                                               JXL_COLOR_PROFILE_TARGET_DATA,
                                               &encoding) == JXL_DEC_SUCCESS &&
            IsSRGB(encoding)) {
            return;  // numbers without a profile are read as sRGB anyway
        }
        // The ICC form is fetched in two steps, its size and then its bytes. A failure or a zero
        // size stores nothing.
        std::size_t size = 0;
        if (JxlDecoderGetICCProfileSize(fDecoder.get(), nullptr, JXL_COLOR_PROFILE_TARGET_DATA,
                                        &size) != JXL_DEC_SUCCESS ||
            size == 0) {
            return;
        }
        std::vector<std::uint8_t> profile(size);
        if (JxlDecoderGetColorAsICCProfile(fDecoder.get(), nullptr, JXL_COLOR_PROFILE_TARGET_DATA,
                                           profile.data(), size) == JXL_DEC_SUCCESS) {
            fParams.InputICCProfile.SetRaw(std::move(profile));
        }
    }

    bool SetImageBuffer() {
        std::size_t size = 0;
        if (JxlDecoderImageOutBufferSize(fDecoder.get(), &fLayout.Pixels, &size) !=
            JXL_DEC_SUCCESS) {
            Fail(TLoadFailure(lfOther, JxlDamaged));
            return false;
        }
        try {
            // A huge size can make resize throw bad_alloc; this is reported as lack of memory
            // instead of propagating.
            fPixels.resize(size);
        } catch (const std::bad_alloc&) {
            Fail(NoMemoryFor(fInfo.xsize, fInfo.ysize));
            return false;
        }
        if (JxlDecoderSetImageOutBuffer(fDecoder.get(), &fLayout.Pixels, fPixels.data(), size) !=
            JXL_DEC_SUCCESS) {
            Fail(TLoadFailure(lfOther, JxlDamaged));
            return false;
        }
        return true;
    }

    /// Metadata boxes are collected; every other box is passed over.
    void StartBox() {
        JxlBoxType type{};
        // JXL_TRUE asks for the decompressed type, so a compressed Exif box still reports Exif.
        if (JxlDecoderGetBoxType(fDecoder.get(), type, JXL_TRUE) != JXL_DEC_SUCCESS) {
            return;
        }
        // The type is four characters with no terminator, so it is copied with its size.
        fBoxType.assign(type, sizeof type);
        // An empty fBoxType is the sign for GrowBox and TakeBox that the current box is being
        // skipped.
        if (fBoxType != "Exif" && fBoxType != "xml ") {
            fBoxType.clear();
            return;
        }
        // Each metadata box starts with a zeroed 64 KiB buffer.
        fBox.assign(BoxChunk, 0);
        fBoxFilled = 0;
        JxlDecoderSetBoxBuffer(fDecoder.get(), fBox.data(), fBox.size());
    }

    /// False for a metadata box larger than any real one (a compressed box can expand far).
    bool GrowBox() {
        const std::size_t left = JxlDecoderReleaseBoxBuffer(fDecoder.get());
        // The decoder reports the unused tail; the bytes before it are already filled.
        fBoxFilled = fBox.size() - left;
        // The buffer doubles from 64 KiB (128 KiB, 256 KiB and so on); a box that needs more than
        // 16 MiB fails the load as damaged.
        if (fBoxType.empty() || fBox.size() >= MaxBoxBytes) {
            return false;
        }
        fBox.resize(fBox.size() * 2);
        // The decoder continues writing right after the filled part.
        return JxlDecoderSetBoxBuffer(fDecoder.get(), fBox.data() + fBoxFilled,
                                      fBox.size() - fBoxFilled) == JXL_DEC_SUCCESS;
    }

    void TakeBox() {
        if (fBoxType.empty()) {
            return;
        }
        const std::size_t left = JxlDecoderReleaseBoxBuffer(fDecoder.get());
        // Trimming the unused tail leaves fBox holding exactly the box content.
        fBox.resize(fBox.size() - left);
        if (fBoxType == "xml ") {
            fParams.XMP_Info.assign(fBox.begin(), fBox.end());
        } else if (fBox.size() > 4) {
            // The EXIF box starts with the offset of the TIFF header within its data.
            const std::uint32_t offset =
                (std::uint32_t{fBox[0]} << 24) | (fBox[1] << 16) | (fBox[2] << 8) | fBox[3];
            // The big-endian offset must leave at least one byte after the 4-byte prefix. For
            // example, a 100-byte box with offset 0 passes bytes 4 to 99 to ReadExifBlock.
            if (offset < fBox.size() - 4) {
                ReadExifBlock(std::vector<std::uint8_t>(fBox.begin() + 4 + offset, fBox.end()),
                              fParams);
            }
        }
        // Clearing the type keeps a later TakeBox, such as the one at success, from taking the
        // same box twice.
        fBoxType.clear();
    }

    void Finish(TQmBitmap& bitmap) {
        // Finish is reached at success, at an animation's first frame, or when data ends after the
        // image; without a finished frame the data counts as damaged.
        if (!fImageDone) {
            return Fail(TLoadFailure(lfOther, JxlDamaged));
        }
        const auto width = static_cast<std::int32_t>(fInfo.xsize);
        const auto height = static_cast<std::int32_t>(fInfo.ysize);
        if (!StoreRows(fPixels, fLayout, width, height, bitmap)) {
            return Fail(NoMemoryFor(width, height));
        }
        // The decoder has turned the image upright already.
        fParams.EXIF_Orientation = 1;
        // The bitmap gets the profile the params carry, which TakeColorProfile sets unless the
        // data is sRGB.
        bitmap.ColorProfile() = fParams.InputICCProfile;
        fParams.Width = fParams.OriginalWidth = width;
        fParams.Height = fParams.OriginalHeight = height;
        fParams.BitsPerSample = fLayout.Pixels.data_type == JXL_TYPE_UINT16 ? 16 : 8;
        // This is taken from the stored bitmap, not from the decoder's channel count.
        fParams.SamplesPerPixel = bitmap.ChannelCount();
        fParams.ImageCount = 1;
        const TQmGlobalSettings& settings = QmGlobalSettings();
        // No resolution is read from the file, so the global defaults are set.
        fParams.SetDpiX(settings.DefaultDPIX);
        fParams.SetDpiY(settings.DefaultDPIY);
    }

    void Fail(TLoadFailure failure) { fProgress.Fail(std::move(failure)); }

    static constexpr std::size_t BoxChunk = 64 * 1024;
    static constexpr std::size_t MaxBoxBytes = 16 * 1024 * 1024;

    const std::vector<std::uint8_t>& fData;
    TQmIOParams& fParams;
    const TProgressRec& fProgress;
    JxlDecoderPtr fDecoder;
    JxlThreadParallelRunnerPtr fRunner;
    JxlBasicInfo fInfo{};
    TLayout fLayout;
    std::vector<std::uint8_t> fPixels;
    // Set at the first FULL_IMAGE. It decides whether a truncation or SUCCESS may finish the load.
    bool fImageDone = false;
    // The type of the box being collected; it is empty while a box is skipped or none is open.
    std::string fBoxType;
    std::vector<std::uint8_t> fBox;
    // The number of bytes already written into fBox, kept across growth so the decoder resumes
    // after them.
    std::size_t fBoxFilled = 0;
};

}  // namespace

void ReadJXLStream(TQmStream& stream, TQmBitmap& bitmap, TQmIOParams& params,
                   const TProgressRec& progress) {
    // The whole rest of the stream is read because the decoder gets its input in one piece and has
    // it closed at once.
    const std::vector<std::uint8_t> data = stream.ReadRest();
    TJxlRead(data, params, progress).Run(bitmap);
}

}  // namespace quillmere
