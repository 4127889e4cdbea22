#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "image/bitmap.h"
#include "io/byte_order.h"
#include "io/image_io.h"
#include "io/stream.h"
#include "tests/support/external_tools.h"
#include "tests/support/oracle.h"
#include "tests/support/pixels.h"
#include "tests/support/rgb.h"
#include "tests/support/temp_folder.h"

namespace quillmere {
namespace {

using testing::ImageRgb;
using testing::MaxChannelDifference;

std::vector<std::uint8_t> SavePsd(TQmBitmap& image, const TQmIOParams& params, bool* ok = nullptr) {
    TImageIO io = TImageIO::CreateFromBitmap(image);
    io.Params().Assign(params);
    TQmMemoryStream stream;
    io.SaveToStreamPSD(stream);
    if (ok != nullptr) {
        *ok = !io.Aborting();
    }
    return stream.Data();
}

bool LoadPsd(const std::vector<std::uint8_t>& file, TQmBitmap& image,
             TQmIOParams* params = nullptr) {
    TImageIO io = TImageIO::CreateFromBitmap(image);
    TQmMemoryStream stream(file);
    const bool loaded = io.LoadFromStreamPSD(stream);
    if (params != nullptr) {
        params->Assign(io.Params());
    }
    return loaded;
}

/// The sections of a PSD file as the format lays them out.
struct TPsdLayout {
    std::uint16_t Version = 0;
    std::uint16_t Channels = 0;
    std::uint32_t Height = 0;
    std::uint32_t Width = 0;
    std::uint16_t Depth = 0;
    std::uint16_t Mode = 0;
    std::vector<std::uint8_t> ColourModeData;
    std::vector<std::uint16_t> ResourceIds;
    std::map<std::uint16_t, std::vector<std::uint8_t>> Resources;
    std::uint64_t LayerSectionLength = 0;
    std::uint16_t Compression = 0;
    std::size_t ImageDataAt = 0;
};

TPsdLayout ParseLayout(const std::vector<std::uint8_t>& file) {
    TPsdLayout layout;
    const std::uint8_t* bytes = file.data();
    layout.Version = GetBE16(bytes + 4);
    layout.Channels = GetBE16(bytes + 12);
    layout.Height = GetBE32(bytes + 14);
    layout.Width = GetBE32(bytes + 18);
    layout.Depth = GetBE16(bytes + 22);
    layout.Mode = GetBE16(bytes + 24);
    std::size_t at = 26;
    const std::uint32_t modeLength = GetBE32(bytes + at);
    layout.ColourModeData.assign(file.begin() + static_cast<std::ptrdiff_t>(at + 4),
                                 file.begin() + static_cast<std::ptrdiff_t>(at + 4 + modeLength));
    at += 4 + modeLength;
    const std::size_t resourcesEnd = at + 4 + GetBE32(bytes + at);
    at += 4;
    while (at < resourcesEnd) {
        const std::uint16_t id = GetBE16(bytes + at + 4);
        const std::uint32_t size = GetBE32(bytes + at + 8);
        layout.ResourceIds.push_back(id);
        layout.Resources[id].assign(file.begin() + static_cast<std::ptrdiff_t>(at + 12),
                                    file.begin() + static_cast<std::ptrdiff_t>(at + 12 + size));
        at += 12 + (size + 1) / 2 * 2;
    }
    const bool large = layout.Version == 2;
    layout.LayerSectionLength = large ? GetBE64(bytes + at) : GetBE32(bytes + at);
    at += (large ? 8 : 4) + layout.LayerSectionLength;
    layout.Compression = GetBE16(bytes + at);
    layout.ImageDataAt = at + 2;
    return layout;
}

TEST(PsdWriter, TrueColourDocument) {
    TQmBitmap image(5, 3, qm24RGB);
    testing::PaintPattern(image);
    TQmIOParams params;
    params.SetDpiX(150);
    params.SetDpiY(72);
    const auto file = SavePsd(image, params);
    const TPsdLayout layout = ParseLayout(file);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "8BPS");
    EXPECT_EQ(layout.Version, 1);
    EXPECT_EQ(layout.Mode, 3);
    EXPECT_EQ(layout.Channels, 3);
    EXPECT_EQ(layout.Depth, 8);
    EXPECT_EQ(layout.Width, 5u);
    EXPECT_EQ(layout.Height, 3u);
    EXPECT_TRUE(layout.ColourModeData.empty());
    EXPECT_EQ(layout.ResourceIds, (std::vector<std::uint16_t>{1005, 1057}));
    EXPECT_EQ(GetBE32(layout.Resources.at(1005).data()), 150u << 16);
    EXPECT_EQ(GetBE32(layout.Resources.at(1005).data() + 8), 72u << 16);
    EXPECT_EQ(layout.Resources.at(1057)[4], 1) << "has a merged image";
    EXPECT_EQ(layout.LayerSectionLength, 0u);
    EXPECT_EQ(layout.Compression, 1);
}

TEST(PsdWriter, PaletteAndMonochromeDocuments) {
    TQmBitmap palette(4, 2, qm8p);
    palette.PaletteBuffer().assign(256, TRGB{});
    palette.PaletteBuffer()[1] = TRGB{30, 20, 10};
    palette.Fill(1);
    const TPsdLayout indexed = ParseLayout(SavePsd(palette, TQmIOParams()));
    EXPECT_EQ(indexed.Mode, 2);
    ASSERT_EQ(indexed.ColourModeData.size(), 768u);
    EXPECT_EQ(indexed.ColourModeData[1], 10) << "reds first";
    EXPECT_EQ(indexed.ColourModeData[256 + 1], 20);
    EXPECT_EQ(indexed.ColourModeData[512 + 1], 30);
    EXPECT_EQ(indexed.ResourceIds, (std::vector<std::uint16_t>{1005, 1047, 1057}));
    EXPECT_EQ(GetBE16(indexed.Resources.at(1047).data()), 255) << "entry 255 is not used";

    palette.Fill(255);
    const TPsdLayout full = ParseLayout(SavePsd(palette, TQmIOParams()));
    EXPECT_EQ(GetBE16(full.Resources.at(1047).data()), 0xFFFF)
        << "an image that uses entry 255 must not lose that colour to transparency";

    // Pixel 0 white, pixel 1 black: in the file a set bit is black.
    TQmBitmap mono(2, 1, qm1g);
    mono.RowPointer(0)[0] = 0x80;
    const auto file = SavePsd(mono, TQmIOParams());
    const TPsdLayout bitmap = ParseLayout(file);
    EXPECT_EQ(bitmap.Mode, 0);
    EXPECT_EQ(bitmap.Depth, 1);
    // One row of one byte: byte count 2, then the literal run (0, 0x40).
    const std::size_t row = bitmap.ImageDataAt + 2;
    EXPECT_EQ(GetBE16(file.data() + bitmap.ImageDataAt), 2);
    EXPECT_EQ(file[row], 0);
    EXPECT_EQ(file[row + 1], 0x40);
}

TEST(PsdWriter, RowsArePackBitsWithRunsFromFourBytes) {
    // Red row: 7, 7, 7 (a run of three stays literal), then four 1s (a run).
    TQmBitmap image(7, 1, qm24RGB);
    for (std::int32_t x = 0; x < 7; ++x) {
        testing::SetRGB(image, x, 0, TRGB{0, 0, static_cast<std::uint8_t>(x < 3 ? 7 : 1)});
    }
    const auto file = SavePsd(image, TQmIOParams());
    const TPsdLayout layout = ParseLayout(file);
    const std::size_t table = layout.ImageDataAt;
    EXPECT_EQ(GetBE16(file.data() + table), 6) << "red row";
    const std::vector<std::uint8_t> red(file.begin() + static_cast<std::ptrdiff_t>(table + 6),
                                        file.begin() + static_cast<std::ptrdiff_t>(table + 12));
    EXPECT_EQ(red, (std::vector<std::uint8_t>{2, 7, 7, 7, 0xFD, 1}));
}

TEST(PsdWriter, LargeDocumentFormat) {
    TQmBitmap image(300, 2, qm24RGB);
    testing::PaintPattern(image);
    TQmIOParams params;
    params.PSD_LargeDocumentFormat = true;
    const auto file = SavePsd(image, params);
    const TPsdLayout layout = ParseLayout(file);
    EXPECT_EQ(layout.Version, 2);
    EXPECT_EQ(layout.LayerSectionLength, 0u);
    const std::uint32_t firstCount = GetBE32(file.data() + layout.ImageDataAt);
    EXPECT_GT(firstCount, 300u) << "32-bit byte counts";
    TQmBitmap back;
    TQmIOParams read;
    ASSERT_TRUE(LoadPsd(file, back, &read));
    EXPECT_TRUE(read.PSD_LargeDocumentFormat);
    EXPECT_EQ(ImageRgb(back), ImageRgb(image));
}

TEST(PsdWriter, MetadataResourcesComeBack) {
    TQmBitmap image(3, 3, qm24RGB);
    TQmIOParams params;
    params.IPTC_Info.Records = {0x1C, 2, 120, 0, 3, 'a', 'b', 'c'};
    params.XMP_Info = "<x:xmpmeta xmlns:x='adobe:ns:meta/'/>";
    params.EXIF_HasEXIFData = true;
    params.EXIF_Make = "Tervane";
    params.InputICCProfile.SetRaw(std::vector<std::uint8_t>(200, 7));
    const auto file = SavePsd(image, params);
    EXPECT_EQ(ParseLayout(file).ResourceIds,
              (std::vector<std::uint16_t>{1005, 1028, 1039, 1057, 1060, 1058}));
    TQmBitmap back;
    TQmIOParams read;
    ASSERT_TRUE(LoadPsd(file, back, &read));
    EXPECT_EQ(read.IPTC_Info.Records, params.IPTC_Info.Records);
    EXPECT_EQ(read.XMP_Info, params.XMP_Info);
    EXPECT_EQ(read.EXIF_Make, "Tervane");
    EXPECT_EQ(read.InputICCProfile.Raw(), params.InputICCProfile.Raw());
}

TEST(PsdWriter, UnwritableFormatsAbort) {
    TQmBitmap image(3, 3, qm32f);
    bool ok = true;
    SavePsd(image, TQmIOParams(), &ok);
    EXPECT_FALSE(ok);
}

/// Every writable pixel format, read back by us and by ImageMagick and Pillow with the same
/// pixels.
TEST(PsdWriter, EveryFormatReadsTheSameEverywhere) {
    const TQmPixelFormat formats[] = {qm1g,    qm8p,    qm8g,   qm16g,   qm24RGB,
                                      qm48RGB, qm32RGB, qmCMYK, qmCIELab};
    const testing::TTempFolder folder;
    std::vector<std::string> paths;
    std::vector<std::vector<std::uint8_t>> expected;
    for (const TQmPixelFormat format : formats) {
        TQmBitmap source(23, 9, qm24RGB);
        for (std::int32_t y = 0; y < source.Height(); ++y) {
            for (std::int32_t x = 0; x < source.Width(); ++x) {
                testing::SetRGB(
                    source, x, y,
                    TRGB{static_cast<std::uint8_t>(x * 11), static_cast<std::uint8_t>(y * 28),
                         static_cast<std::uint8_t>((x / 4) * 40)});
            }
        }
        source.SetPixelFormat(format);
        // What the image shows, in 24 bits, is what every reader must find.
        TQmBitmap shown;
        shown.AssignImage(source);
        if (format != qm1g && format != qm8p && format != qm8g) {
            shown.SetPixelFormat(qm24RGB);
        }
        expected.push_back(ImageRgb(shown));
        bool ok = false;
        const auto file = SavePsd(source, TQmIOParams(), &ok);
        ASSERT_TRUE(ok) << int(format);
        TQmBitmap back;
        ASSERT_TRUE(LoadPsd(file, back)) << int(format);
        // CMYK and Lab go through a colour conversion on the way back.
        const int tolerance = format == qmCMYK || format == qmCIELab ? 2 : 0;
        EXPECT_LE(MaxChannelDifference(ImageRgb(back), expected.back()), tolerance) << int(format);
        paths.push_back((folder.Path() / ("format" + std::to_string(format) + ".psd")).string());
        testing::WriteFileBytes(paths.back(), file);
    }
    const auto pillow = testing::DecodeAllWithPillow(paths, folder.Path());
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const TQmPixelFormat format = formats[i];
        // 16-bit samples are rounded differently and CMYK converted by another formula;
        // ImageMagick turns Lab into RGB for a D50 white, the container for D65.
        const int tolerance = format == qmCIELab                     ? 16
                              : format == qmCMYK                     ? 4
                              : format == qm16g || format == qm48RGB ? 1
                                                                     : 0;
        if (const auto magick = testing::DecodeWithImageMagick(paths[i])) {
            EXPECT_LE(MaxChannelDifference(magick->Rgb, expected[i]), tolerance)
                << paths[i] << ", ImageMagick";
        }
        // Pillow reads 8-bit files only, no Lab, and PSD bitmaps inverted (a set bit is black,
        // as ImageMagick and Photoshop's own grey version of the same picture agree).
        const bool pillowReads =
            format != qm16g && format != qm48RGB && format != qmCIELab && format != qm1g;
        if (pillow[i] && pillowReads) {
            EXPECT_LE(MaxChannelDifference(pillow[i]->Rgb, expected[i]), tolerance)
                << paths[i] << ", Pillow";
        }
    }
}

// --- Reading -----------------------------------------------------------------------------------

void Put16(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
    bytes.push_back(static_cast<std::uint8_t>(value >> 8));
    bytes.push_back(static_cast<std::uint8_t>(value));
}

void Put32(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
    Put16(bytes, value >> 16);
    Put16(bytes, value);
}

/// A 4 x 3 RGB document saved with layers only: one 2 x 2 layer at (1, 1), half transparent in
/// its right column, and a white merged image that the version information disowns. The layer
/// record may claim another bottom right corner than its data holds.
std::vector<std::uint8_t> LayersOnlyDocument(std::uint32_t bottom = 3, std::uint32_t right = 3) {
    std::vector<std::uint8_t> file{'8', 'B', 'P', 'S'};
    Put16(file, 1);
    file.insert(file.end(), 6, 0);
    Put16(file, 3);
    Put32(file, 3);
    Put32(file, 4);
    Put16(file, 8);
    Put16(file, 3);
    Put32(file, 0);
    std::vector<std::uint8_t> version;
    Put32(version, 1);
    version.push_back(0);
    Put32(version, 0);
    Put32(version, 0);
    Put32(version, 1);
    Put32(file, 12 + static_cast<std::uint32_t>(version.size()));
    file.insert(file.end(), {'8', 'B', 'I', 'M'});
    Put16(file, 1057);
    Put16(file, 0);
    Put32(file, static_cast<std::uint32_t>(version.size()));
    file.insert(file.end(), version.begin(), version.end());

    // One layer record and its four uncoded channels (transparency, red, green, blue).
    std::vector<std::uint8_t> info;
    Put16(info, 1);
    Put32(info, 1);  // top
    Put32(info, 1);  // left
    Put32(info, bottom);
    Put32(info, right);
    Put16(info, 4);
    for (const std::uint32_t id : {0xFFFFu, 0u, 1u, 2u}) {  // 0xFFFF is -1, the transparency
        Put16(info, id);
        Put32(info, 2 + 4);
    }
    info.insert(info.end(), {'8', 'B', 'I', 'M', 'n', 'o', 'r', 'm', 255, 0, 0, 0});
    Put32(info, 4 + 4 + 4);
    Put32(info, 0);                         // no mask
    Put32(info, 0);                         // no blending ranges
    info.insert(info.end(), {0, 0, 0, 0});  // empty name, padded to four
    const std::vector<std::vector<std::uint8_t>> channels = {
        {255, 128, 255, 128}, {200, 200, 200, 200}, {100, 100, 100, 100}, {50, 50, 50, 50}};
    for (const auto& channel : channels) {
        Put16(info, 0);
        info.insert(info.end(), channel.begin(), channel.end());
    }
    Put32(file, 4 + static_cast<std::uint32_t>(info.size()));
    Put32(file, static_cast<std::uint32_t>(info.size()));
    file.insert(file.end(), info.begin(), info.end());

    Put16(file, 0);
    file.insert(file.end(), 3 * 4 * 3, 255);
    return file;
}

TEST(PsdReader, LayersOnlyDocumentReadsAsTheFlattenedLayer) {
    TQmBitmap image;
    TQmIOParams params;
    ASSERT_TRUE(LoadPsd(LayersOnlyDocument(), image, &params));
    EXPECT_FALSE(params.PSD_HasMergedImage);
    ASSERT_EQ(image.Width(), 4);
    ASSERT_EQ(image.Height(), 3);
    ASSERT_TRUE(image.HasAlphaChannel()) << "one layer: its transparency is the alpha channel";
    const TQmBitmap& alpha = *image.AlphaChannelOpt();
    EXPECT_EQ(alpha.RowPointer(0)[0], 0) << "outside the layer";
    EXPECT_EQ(alpha.RowPointer(1)[1], 255);
    EXPECT_EQ(alpha.RowPointer(1)[2], 128);
    EXPECT_EQ(alpha.RowPointer(2)[3], 0);
    EXPECT_EQ(testing::PixelRgb(image, 1, 1), (std::array<std::uint8_t, 3>{200, 100, 50}));
    EXPECT_EQ(testing::PixelRgb(image, 2, 2), (std::array<std::uint8_t, 3>{200, 100, 50}));

    TQmBitmap huge;
    EXPECT_FALSE(LoadPsd(LayersOnlyDocument(100000, 100000), huge))
        << "a layer larger than its data can fill is refused before it is allocated";
}

TEST(PsdReader, RefusesBrokenHeaders) {
    const auto valid = SavePsd(*std::make_unique<TQmBitmap>(2, 2, qm24RGB), TQmIOParams());
    struct TCase {
        const char* what;
        std::size_t offset;
        std::vector<std::uint8_t> bytes;
    };
    const TCase cases[] = {
        {"signature", 0, {'8', 'B', 'P', 'X'}},
        {"version 3", 4, {0, 3}},
        {"no channels", 12, {0, 0}},
        {"25 channels", 12, {0, 25}},
        {"depth 24", 22, {0, 24}},
        {"mode 10", 24, {0, 10}},
        {"RGB with two channels", 12, {0, 2}},
        {"30001 rows in version 1", 14, {0, 0, 0x75, 0x31}},
        {"a huge image in a small file", 14, {0, 0, 0x75, 0x30, 0, 0, 0x75, 0x30}},
    };
    for (const TCase& c : cases) {
        auto file = valid;
        std::copy(c.bytes.begin(), c.bytes.end(),
                  file.begin() + static_cast<std::ptrdiff_t>(c.offset));
        TQmBitmap image;
        EXPECT_FALSE(LoadPsd(file, image)) << c.what;
    }
    for (std::size_t length : {std::size_t{10}, std::size_t{30}, valid.size() - 3}) {
        TQmBitmap image;
        EXPECT_FALSE(
            LoadPsd({valid.begin(), valid.begin() + static_cast<std::ptrdiff_t>(length)}, image))
            << "cut to " << length << " bytes";
    }
}

// --- Files no one here wrote ---------------------------------------------------------------------

std::filesystem::path CorpusFolder() {
    return std::filesystem::path(QM_SHARED_DIR) / "corpus" / "psd";
}

/// Files no independent decoder reads as this reader must: multichannel documents are read as
/// grey from their first channel, while ImageMagick shows three channels as RGB; a document
/// saved without a merged image is read by flattening its layers (FlattenedLayersMatch...),
/// while ImageMagick shows the blank merged image; the coded rows of bpp48-rgb.psd hold more
/// than their width, which Pillow lets spill into the next row while ImageMagick refuses the
/// file.
const std::set<std::string>& NoOracle() {
    static const std::set<std::string> names = {"4x4_16bit_multichannel.psd",
                                                "pattern2-8-multichannel.psd",
                                                "example-nocompat.psd", "bpp48-rgb.psd"};
    return names;
}

TEST(PsdCorpus, GoodFilesDecodeLikeAnIndependentDecoder) {
    if (!std::filesystem::is_directory(CorpusFolder())) {
        GTEST_SKIP() << "no corpus at " << CorpusFolder() << " (QM_SHARED_DIR)";
    }
    if (!testing::ImageMagickAvailable()) {
        GTEST_SKIP() << "ImageMagick is not installed";
    }
    int compared = 0;
    for (const auto& entry : std::filesystem::directory_iterator(CorpusFolder())) {
        const std::string name = entry.path().filename().string();
        if (!entry.is_regular_file() || NoOracle().count(name) == 1) {
            continue;
        }
        TQmBitmap image;
        image.SetParamsEnabled(true);
        TQmIOParams params;
        ASSERT_TRUE(image.Read(entry.path().string(), &params, false)) << name;
        // ImageMagick cannot read one of the indexed files; Pillow can.
        auto other = testing::DecodeWithImageMagick(entry.path().string());
        if (!other) {
            other = testing::DecodeWithPillow(entry.path().string());
        }
        ASSERT_TRUE(other) << name;
        // 16-bit samples are rounded differently; ImageMagick turns Lab into RGB for a D50
        // white, the container for D65.
        const int tolerance = name.find("lab") != std::string::npos ? 8 : 1;
        EXPECT_LE(MaxChannelDifference(ImageRgb(image), other->Rgb), tolerance) << name;
        ++compared;
    }
    EXPECT_GT(compared, 55);
}

/// The same document saved with and without a merged image: the flattened layers of the one
/// look like the merged image Photoshop stored in the other, except where layer effects and
/// blend modes (which flattening leaves out) change a few small areas.
TEST(PsdCorpus, FlattenedLayersMatchTheMergedImageOfTheSameDocument) {
    const auto layersOnly = CorpusFolder() / "example-nocompat.psd";
    const auto merged = CorpusFolder() / "example.psd";
    if (!std::filesystem::exists(layersOnly) || !std::filesystem::exists(merged)) {
        GTEST_SKIP() << "no corpus at " << CorpusFolder() << " (QM_SHARED_DIR)";
    }
    TQmBitmap flattened;
    TQmBitmap reference;
    TQmIOParams params;
    ASSERT_TRUE(flattened.Read(layersOnly.string(), &params, false));
    EXPECT_FALSE(params.PSD_HasMergedImage);
    ASSERT_TRUE(reference.Read(merged.string(), nullptr, false));
    const auto ours = ImageRgb(flattened);
    const auto theirs = ImageRgb(reference);
    ASSERT_EQ(ours.size(), theirs.size());
    std::size_t close = 0;
    double total = 0;
    for (std::size_t i = 0; i < ours.size(); ++i) {
        const int difference = std::abs(ours[i] - theirs[i]);
        total += difference;
        close += difference <= 10 ? 1 : 0;
    }
    EXPECT_LT(total / static_cast<double>(ours.size()), 3.0);
    EXPECT_GT(static_cast<double>(close) / static_cast<double>(ours.size()), 0.97);
}

TEST(PsdCorpus, BadFilesAndAllLayersReadCleanly) {
    const std::filesystem::path bad = CorpusFolder() / "bad";
    if (!std::filesystem::is_directory(bad)) {
        GTEST_SKIP() << "no corpus at " << bad << " (QM_SHARED_DIR)";
    }
    // The sanitizer build is the real judge: no read or write out of bounds, no hang, whether
    // the merged image or the layers are read. The good files' layers are read too.
    std::vector<std::filesystem::path> files;
    for (const auto& folder : {bad, CorpusFolder()}) {
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            if (entry.is_regular_file()) {
                files.push_back(entry.path());
            }
        }
    }
    for (const auto& file : files) {
        for (const bool layers : {false, true}) {
            TQmBitmap image;
            image.SetParamsEnabled(true);
            TQmIOParams params;
            params.PSD_LoadLayers = layers;
            if (image.Read(file.string(), &params, true)) {
                EXPECT_EQ(image.Width(), params.Width) << file;
            }
        }
    }
}

}  // namespace
}  // namespace quillmere
