// Every output format's record promises what its writer does with an image (alpha kept or merged
// onto white, 16 bits kept or reduced, the colour profile embedded or converted away): each
// promise is checked by preparing sources of several pixel formats as a run does, writing them
// and reading the files back.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/action_pipeline.h"
#include "engine/batch_job.h"
#include "image/bitmap.h"
#include "io/builtin_profiles.h"
#include "io/format_registry.h"
#include "tests/support/external_tools.h"
#include "tests/support/temp_folder.h"

namespace quillmere {
namespace {

namespace fs = std::filesystem;

enum class TSource { Palette, Grey, SixteenBit, Alpha, Profiled };

constexpr TSource Sources[] = {TSource::Palette, TSource::Grey, TSource::SixteenBit, TSource::Alpha,
                               TSource::Profiled};

const char* NameOf(TSource source) {
    switch (source) {
        case TSource::Palette:
            return "palette";
        case TSource::Grey:
            return "grey";
        case TSource::SixteenBit:
            return "16-bit";
        case TSource::Alpha:
            return "alpha";
        case TSource::Profiled:
            return "profiled";
    }
    return "";
}

/// Whether the reference tools find a colour profile in a WebP or AVIF file: the platform
/// decoders that read those formats here do not hand their profiles on.
bool ProfileSeenByTools(const fs::path& file) {
    const std::string quoted = testing::Quoted(file);
    if (file.extension() == ".webp" && testing::HasProgram("webpmux")) {
        return testing::RunCommand("webpmux -info " + quoted).Output.find("ICC profile") !=
               std::string::npos;
    }
    if (file.extension() == ".avif" && testing::HasProgram("heif-info")) {
        return testing::RunCommand("heif-info " + quoted).Output.find("color profile: prof") !=
               std::string::npos;
    }
    return false;
}

/// A small picture of the source kind, with the parameters a read of such a file leaves.
void MakeSource(TSource source, TQmBitmap& image) {
    image.Allocate(24, 16, RGBToColor(30, 160, 90), 255);
    image.SetParamsEnabled(true);
    for (int y = 0; y < image.Height(); ++y) {
        for (int x = 0; x < image.Width(); ++x) {
            image.RowPointer(y)[3 * x] = static_cast<std::uint8_t>(x * 10);
        }
    }
    switch (source) {
        case TSource::Palette:
            image.SetPixelFormat(qm8p);
            break;
        case TSource::Grey:
            image.SetPixelFormat(qm8g);
            break;
        case TSource::SixteenBit:
            image.SetPixelFormat(qm48RGB);
            break;
        case TSource::Alpha: {
            TQmBitmap& alpha = image.AlphaChannel();
            for (int y = 0; y < image.Height(); ++y) {
                for (int x = 0; x < image.Width(); ++x) {
                    alpha.RowPointer(y)[x] = x < 12 ? 0 : 255;
                }
            }
            break;
        }
        case TSource::Profiled: {
            const auto adobe = AdobeRGBCompatibleProfile();
            image.Params()->InputICCProfile.SetRaw({adobe.begin(), adobe.end()});
            image.ColorProfile() = image.Params()->InputICCProfile;
            break;
        }
    }
    image.Params()->UpdateBPSAndSPP(image.PixelFormat());
}

TEST(OutputFormats, WritersDoWhatTheirRecordsPromise) {
    const testing::TTempFolder folder;
    for (const TFormatRecord* format : OutputFormatList()) {
        for (const TSource source : Sources) {
            const std::string label = std::string(format->FullName) + ", " + NameOf(source);
            TQmBitmap image;
            MakeSource(source, image);
            TDestinationSettings destination;
            destination.NewExtension = true;
            destination.FormatIndex = format->OutputIndex;
            destination.JXLLossless = true;
            destination.WebPLossless = true;
            PrepareForSaving(image, destination);
            if (format->Writer.Alpha == TAlphaOutput::MergedOnWhite) {
                EXPECT_FALSE(image.HasAlphaChannel()) << label << ": merged before writing";
            }
            const fs::path file =
                folder.Path() / (std::string(NameOf(source)) + format->OutputExtension);
            ASSERT_TRUE(image.Write(file.string(), format->FileType, image.Params())) << label;
            if (!format->CanRead()) {
                continue;  // PDF and PostScript are written only
            }
            TQmBitmap read;
            TQmIOParams params;
            params.KeepSixteenBit = true;
            ASSERT_TRUE(read.Read(file.string(), &params, false)) << label;
            EXPECT_EQ(read.Width(), 24) << label;
            switch (source) {
                case TSource::Alpha:
                    EXPECT_EQ(read.HasAlphaChannel(), format->Writer.Alpha == TAlphaOutput::Kept)
                        << label;
                    break;
                case TSource::SixteenBit:
                    EXPECT_EQ(read.PixelFormat() == qm48RGB, format->Writer.SixteenBit) << label;
                    break;
                case TSource::Profiled:
                    EXPECT_EQ(!params.InputICCProfile.IsEmpty() || ProfileSeenByTools(file),
                              format->Writer.ColorProfile)
                        << label;
                    break;
                case TSource::Palette:
                case TSource::Grey:
                    EXPECT_FALSE(read.HasAlphaChannel()) << label;
                    break;
            }
        }
    }
}

}  // namespace
}  // namespace quillmere
