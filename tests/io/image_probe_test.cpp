// The header-only probe answers what a whole read makes of the same file: size (upright),
// pixel format, alpha and the parameters a description shows, for every BMP, JPEG and PNG file
// of the corpus and for files written here.
#include <gtest/gtest.h>

#include <filesystem>

#include "image/bitmap.h"
#include "io/image_io.h"
#include "platform/error.h"
#include "tests/support/temp_folder.h"

namespace quillmere {
namespace {

namespace fs = std::filesystem;

struct TDescription {
    TImageShape Shape;
    std::int32_t FileType, BitsPerSample, SamplesPerPixel, DpiX, DpiY, ImageCount;

    friend bool operator==(const TDescription&, const TDescription&) = default;
};

std::ostream& operator<<(std::ostream& out, const TDescription& d) {
    return out << d.Shape.Width << 'x' << d.Shape.Height << " format " << d.Shape.PixelFormat
               << " alpha " << d.Shape.Alpha << " type " << d.FileType << " bits "
               << d.BitsPerSample << " samples " << d.SamplesPerPixel << " dpi " << d.DpiX << 'x'
               << d.DpiY << " images " << d.ImageCount;
}

TDescription Describe(const TImageShape& shape, const TQmIOParams& params) {
    return {shape,         params.FileType, params.BitsPerSample, params.SamplesPerPixel,
            params.DpiX(), params.DpiY(),   params.ImageCount};
}

/// The whole read, as the batch makes it; nothing when it fails or makes no pixels.
std::optional<TDescription> Read(const fs::path& path) {
    TQmBitmap image;
    image.SetParamsEnabled(true);
    TQmIOParams params;
    params.SetEnableAdjustOrientation(true);
    if (!image.Read(path.string(), &params, true) || image.IsEmpty()) {
        return std::nullopt;
    }
    return Describe({image.Width(), image.Height(), image.PixelFormat(), image.HasAlphaChannel()},
                    params);
}

std::optional<TDescription> Probe(const fs::path& path) {
    TQmBitmap image;
    image.SetParamsEnabled(true);
    TImageIO io = TImageIO::CreateFromBitmap(image);
    io.Params().SetEnableAdjustOrientation(true);
    const std::optional<TImageShape> shape = io.ProbeFile(path.string(), true);
    if (!shape) {
        return std::nullopt;
    }
    EXPECT_TRUE(image.IsEmpty()) << "no pixels are decoded";
    return Describe(*shape, io.Params());
}

void ExpectProbeAsRead(const fs::path& path) {
    SCOPED_TRACE(path.string());
    const std::optional<TDescription> read = Read(path);
    const std::optional<TDescription> probed = Probe(path);
    if (read) {
        // Whatever reads whole has headers the probe understands.
        ASSERT_TRUE(probed);
        EXPECT_EQ(*probed, *read);
    }
    // A probe may answer for a file whose pixels are damaged: it reads no pixels.
}

TEST(ImageProbe, AnswersAsTheWholeReadForTheCorpus) {
    const fs::path corpus = fs::path(QM_SHARED_DIR) / "corpus";
    if (!fs::is_directory(corpus)) {
        GTEST_SKIP() << "no corpus at " << corpus;
    }
    for (const char* folder : {"bmp", "jpeg", "png"}) {
        for (const auto& entry : fs::recursive_directory_iterator(corpus / folder)) {
            if (entry.is_regular_file() && entry.path().extension() != ".md") {
                ExpectProbeAsRead(entry.path());
            }
        }
    }
}

TEST(ImageProbe, AnswersAsTheWholeReadForWrittenFiles) {
    testing::TTempFolder folder;
    TQmBitmap image(30, 20, qm24RGB);
    image.Fill(0x204060);
    TQmBitmap grey(7, 5, qm8g);
    grey.Fill(0x808080);
    TQmBitmap withAlpha(9, 4, qm24RGB);
    withAlpha.AlphaChannel().Fill(100);
    const struct {
        const char* Name;
        TQmBitmap* Image;
    } files[] = {{"a.bmp", &image}, {"a.jpg", &image},         {"g.jpg", &grey},
                 {"g.png", &grey},  {"alpha.png", &withAlpha}, {"png-named.jpg", &image}};
    for (const auto& file : files) {
        const fs::path path = folder.Path() / file.Name;
        const std::int32_t type = std::string(file.Name).starts_with("png") ? 8 : 0;
        ASSERT_TRUE(file.Image->Write(path.string(), type, nullptr)) << file.Name;
        ExpectProbeAsRead(path);
    }
    // Types without a probe, and files that are no image, leave the answer to a whole read.
    ASSERT_TRUE(image.Write((folder.Path() / "a.gif").string(), 0, nullptr));
    EXPECT_FALSE(Probe(folder.Path() / "a.gif"));
    EXPECT_THROW(Probe(folder.Path() / "gone.jpg"), EQmError) << "as a read that cannot open";
}

}  // namespace
}  // namespace quillmere
