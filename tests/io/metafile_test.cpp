/*
 * Exercises the metafile module directly, without the general image reader. Hand-built EMF and WMF
 * files from TEmfBuilder and TWmfBuilder go through ReadMetafileHeader, RenderMetafile,
 * ImportMetafileImage and RenderClipboardMetafile, and the results are checked pixel by pixel with
 * PixelAt, AlphaAt and CountPixels. The tests cover header kinds and sizes, text decoding in
 * legacy character sets, each drawing feature, the import size rule and transparency, corpus
 * files, and broken or hostile input, which must be refused or skipped without a crash. Tests that
 * need corpus files skip when the shared folder is absent.
 */
#include "io/metafile/metafile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "io/metafile/text_encoding.h"
#include "tests/io/metafile_builders.h"
#include "tests/support/settings_guard.h"

namespace quillmere {
namespace {

using testing::TByteSink;
using testing::TEmfBuilder;
using testing::TWmfBuilder;

namespace fs = std::filesystem;

// Record numbers used by the hand-built files.
constexpr std::uint32_t EmrPolyPolygon16 = 91;
constexpr std::uint32_t EmrSetMapMode = 17;
constexpr std::uint32_t EmrSetWindowExtEx = 9;
constexpr std::uint32_t EmrSetViewportExtEx = 11;
constexpr std::uint32_t EmrSetPolyFillMode = 19;
constexpr std::uint32_t EmrSaveDc = 33;
constexpr std::uint32_t EmrRestoreDc = 34;
constexpr std::uint32_t EmrSetWorldTransform = 35;
constexpr std::uint32_t EmrSelectObject = 37;
constexpr std::uint32_t EmrCreateBrushIndirect = 39;
constexpr std::uint32_t EmrRectangle = 43;
constexpr std::uint32_t EmrIntersectClipRect = 30;
constexpr std::uint32_t EmrExcludeClipRect = 29;
constexpr std::uint32_t EmrStretchDiBits = 81;
constexpr std::uint32_t EmrExtCreateFontIndirectW = 82;
constexpr std::uint32_t EmrExtTextOutW = 84;
constexpr std::uint32_t EmrMoveToEx = 27;
constexpr std::uint32_t EmrLineTo = 54;
constexpr std::uint32_t EmrBeginPath = 59;
constexpr std::uint32_t EmrEndPath = 60;
constexpr std::uint32_t EmrCloseFigure = 61;
constexpr std::uint32_t EmrFillPath = 62;
constexpr std::uint32_t EmrPolyBezierTo16 = 88;
// Values passed as object indices to EmrSelectObject in place of handles created by the file.
constexpr std::int32_t NullPen = static_cast<std::int32_t>(0x80000008u);
constexpr std::int32_t BlackBrush = static_cast<std::int32_t>(0x80000004u);
constexpr std::uint16_t WmfSelectObject = 0x012D;
constexpr std::uint16_t WmfCreatePenIndirect = 0x02FA;
constexpr std::uint16_t WmfCreateBrushIndirect = 0x02FC;
constexpr std::uint16_t WmfRectangle = 0x041B;
constexpr std::uint16_t WmfSetWindowExt = 0x020C;
constexpr std::uint16_t WmfDeleteObject = 0x01F0;
constexpr std::uint16_t WmfSetBkColor = 0x0201;
constexpr std::uint16_t WmfSetTextColor = 0x0209;
constexpr std::uint16_t WmfCreatePatternBrush = 0x01F9;

// TColor keeps red in the low byte, so 0x0000FF is red and 0xFF0000, used below, is blue.
constexpr TColor White = 0xFFFFFF;
constexpr TColor Black = 0x000000;
constexpr TColor Red = 0x0000FF;

TColor PixelAt(const TQmBitmap& image, std::int32_t x, std::int32_t y) {
    // Assumes a 24-bit image with x and y in range, because nothing is checked here.
    const std::uint8_t* p = image.RowPointer(y) + 3 * x;
    return RGBToColor(p[2], p[1], p[0]);
}

// Dereferences the optional alpha channel without checking it, so the image must have one.
std::uint8_t AlphaAt(const TQmBitmap& image, std::int32_t x, std::int32_t y) {
    return image.AlphaChannelOpt()->RowPointer(y)[x];
}

std::int64_t CountPixels(const TQmBitmap& image, TColor color) {
    std::int64_t count = 0;
    for (std::int32_t y = 0; y < image.Height(); ++y) {
        for (std::int32_t x = 0; x < image.Width(); ++x) {
            count += PixelAt(image, x, y) == color;
        }
    }
    return count;
}

std::vector<std::uint8_t> ReadFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

fs::path CorpusDir() {
    return fs::path(QM_SHARED_DIR) / "corpus";
}

// Covers both folders and skips any that are missing; sorting keeps the order stable across runs.
std::vector<fs::path> CorpusMetafiles() {
    std::vector<fs::path> files;
    for (const char* folder : {"wmf", "emf"}) {
        const fs::path dir = CorpusDir() / folder;
        if (!fs::is_directory(dir)) {
            continue;
        }
        for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
            if (entry.is_regular_file()) {
                files.push_back(entry.path());
            }
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

// A macro rather than a function, because GTEST_SKIP has to return from the test body itself.
#define SKIP_WITHOUT_CORPUS()                                                              \
    if (CorpusMetafiles().empty()) {                                                       \
        GTEST_SKIP() << "no metafiles under " << CorpusDir() << " (QM_SHARED_DIR absent)"; \
    }

/// An EMF that selects the null pen and the black brush, so shapes fill exactly their area.
TEmfBuilder FillingEmf(std::int32_t width, std::int32_t height) {
    TEmfBuilder emf(width, height);
    // With the null pen no outline is drawn, so a filled shape covers exactly its own area.
    emf.Record(EmrSelectObject, {NullPen}).Record(EmrSelectObject, {BlackBrush});
    return emf;
}

// The payload is 16 bytes of zero bounds, the polygon count, the total point count, one count per
// polygon, then every point as 16-bit x and y. For two squares that is 2, 8, then 4 and 4, then 8
// points.
std::vector<std::uint8_t> PolyPolygon16(
    const std::vector<std::vector<std::pair<int, int>>>& polygons) {
    TByteSink payload;
    payload.I32(0), payload.I32(0), payload.I32(0), payload.I32(0);
    std::uint32_t total = 0;
    for (const auto& polygon : polygons) {
        total += static_cast<std::uint32_t>(polygon.size());
    }
    payload.U32(static_cast<std::uint32_t>(polygons.size()));
    payload.U32(total);
    for (const auto& polygon : polygons) {
        payload.U32(static_cast<std::uint32_t>(polygon.size()));
    }
    for (const auto& polygon : polygons) {
        for (const auto& [x, y] : polygon) {
            payload.U16(static_cast<std::uint32_t>(x));
            payload.U16(static_cast<std::uint32_t>(y));
        }
    }
    return payload.Data();
}

std::unique_ptr<TQmBitmap> Render(const std::vector<std::uint8_t>& data, std::int32_t width,
                                  std::int32_t height) {
    auto image = std::make_unique<TQmBitmap>();
    // EXPECT rather than ASSERT, so the image is returned even when playback fails; the test's
    // pixel checks then report the failure.
    EXPECT_TRUE(RenderMetafile(data.data(), data.size(), width, height, White, *image));
    return image;
}

// --- Header -----------------------------------------------------------------------------------

TEST(MetafileHeader, ReadsTheKindAndPixelBoundsOfEachFormat) {
    struct TCase {
        const char* name;
        std::vector<std::uint8_t> data;
        TQmMetafileType type;
        std::int32_t width, height;
    };
    // 200 bytes that match no metafile signature.
    const std::vector<std::uint8_t> garbage(200, 0x5A);
    const TCase cases[] = {
        {"placeable WMF", TWmfBuilder(300, 200).Bytes(), qmmtWmfPlaceable, 300, 200},
        {"plain WMF sized by its window",
         TWmfBuilder(0, 0, false).Record(WmfSetWindowExt, {480, 640}).Bytes(), qmmtWmf, 640, 480},
        {"plain WMF without a window", TWmfBuilder(0, 0, false).Bytes(), qmmtInvalid, 0, 0},
        {"EMF", TEmfBuilder(120, 80).Bytes(), qmmtEmf, 120, 80},
        {"EMF+ dual", TEmfBuilder(50, 40, TEmfBuilder::TPlus::Dual).Bytes(), qmmtEmfPlusDual, 50,
         40},
        {"EMF+ only", TEmfBuilder(50, 40, TEmfBuilder::TPlus::Only).Bytes(), qmmtEmfPlusOnly, 50,
         40},
        {"not a metafile", garbage, qmmtInvalid, 0, 0},
    };
    for (const TCase& c : cases) {
        const TQmMetafileInfo info = ReadMetafileHeader(c.data.data(), c.data.size());
        EXPECT_EQ(info.fType, c.type) << c.name;
        EXPECT_EQ(info.fWidth, c.width) << c.name;
        EXPECT_EQ(info.fHeight, c.height) << c.name;
    }
    EXPECT_EQ(ReadMetafileHeader(nullptr, 0).fType, qmmtInvalid);
}

TEST(MetafileHeader, CorpusFilesReportTheirOwnUnits) {
    SKIP_WITHOUT_CORPUS();
    struct TCase {
        const char* file;
        TQmMetafileType type;
        std::int32_t width, height;
    };
    // Placeable files count in their own units; enhanced files at their reference device.
    const TCase cases[] = {{"wmf/test.wmf", qmmtWmfPlaceable, 8016, 6756},
                           {"wmf/grid.wmf", qmmtWmfPlaceable, 94, 94},
                           {"emf/fulltest.emf", qmmtEmf, 1060, 793},
                           {"emf/test_libuemf_ref.emf", qmmtEmf, 14031, 9921},
                           {"emf/test_libuemf_p_ref.emf", qmmtEmfPlusDual, 14031, 9921}};
    for (const TCase& c : cases) {
        const std::vector<std::uint8_t> data = ReadFile(CorpusDir() / c.file);
        const TQmMetafileInfo info = ReadMetafileHeader(data.data(), data.size());
        EXPECT_EQ(info.fType, c.type) << c.file;
        EXPECT_EQ(info.fWidth, c.width) << c.file;
        EXPECT_EQ(info.fHeight, c.height) << c.file;
    }
}

// --- Text encodings ---------------------------------------------------------------------------

TEST(MetafileText, CharacterSetsDecodeToTheCharactersTheyShow) {
    using metafile::DecodeAnsiText;
    using metafile::DecodeUtf16Text;
    // The ansi lambda passes a byte count; the wide lambda passes the number of 16-bit units,
    // which is half the byte count.
    const auto ansi = [](std::vector<std::uint8_t> bytes, std::uint8_t charSet, const char* face) {
        return DecodeAnsiText(bytes.data(), bytes.size(), charSet, face);
    };
    const auto wide = [](std::vector<std::uint8_t> bytes, std::uint8_t charSet, const char* face) {
        return DecodeUtf16Text(bytes.data(), bytes.size() / 2, charSet, face);
    };
    EXPECT_EQ(ansi({0x80, 'A'}, 0, "Arial"), U"\u20ACA") << "Western code page";
    EXPECT_EQ(ansi({0xC0}, 204, "Arial"), U"\u0410") << "Cyrillic code page";
    EXPECT_EQ(ansi({'a', 0xB0}, 2, "Symbol"), U"\u03B1\u00B0") << "Symbol face";
    EXPECT_EQ(ansi({'a'}, 2, "Wingdings"), U"a") << "dingbats keep their codes";
    // The bytes {0x61, 0xF0} form the little-endian unit 0xF061. With the Symbol face it becomes
    // alpha; with Wingdings the code is kept as a.
    EXPECT_EQ(wide({0x61, 0xF0}, 2, "Symbol"), U"\u03B1") << "Symbol through the private use area";
    EXPECT_EQ(wide({0x61, 0xF0}, 2, "Wingdings"), U"a");
    // 0xD83D followed by 0xDE00 is a surrogate pair and combines into the single character
    // U+1F600.
    EXPECT_EQ(wide({0x3D, 0xD8, 0x00, 0xDE}, 0, "Arial"), U"\U0001F600") << "surrogate pair";
    // U+0001 and U+0085 are dropped, and U+00E9 becomes the two bytes C3 A9.
    EXPECT_EQ(metafile::ToUtf8(U"\u0001A\u0085\u00E9"), "A\xC3\xA9") << "controls dropped";
}

// --- Geometry ---------------------------------------------------------------------------------

TEST(MetafileRender, FilledRectangleInMmTextCoversExactlyItsPixels) {
    // The rectangle is given as left, top, right, bottom. The check below treats right and bottom
    // as exclusive, so it fills 20 x 30 pixels.
    const std::vector<std::uint8_t> emf = FillingEmf(100, 100)
                                              .Record(EmrSetMapMode, {1})
                                              .Record(EmrRectangle, {10, 20, 30, 50})
                                              .Bytes();
    // The same in a Windows metafile: pen 0 null, brush 1 black.
    const std::vector<std::uint8_t> wmf = TWmfBuilder(100, 100)
                                              .Record(WmfCreatePenIndirect, {5, 0, 0, 0, 0})
                                              .Record(WmfCreateBrushIndirect, {0, 0, 0, 0})
                                              .Record(WmfSelectObject, {0})
                                              .Record(WmfSelectObject, {1})
                                              .Record(WmfRectangle, {50, 30, 20, 10})
                                              .Bytes();
    for (const auto& data : {emf, wmf}) {
        const auto rendered = Render(data, 100, 100);
        const TQmBitmap& image = *rendered;
        ASSERT_EQ(image.PixelFormat(), qm24RGB);
        for (std::int32_t y = 0; y < 100; ++y) {
            for (std::int32_t x = 0; x < 100; ++x) {
                const bool inside = x >= 10 && x < 30 && y >= 20 && y < 50;
                // ASSERT stops at the first wrong pixel rather than reporting thousands of them.
                ASSERT_EQ(PixelAt(image, x, y), inside ? Black : White) << x << "," << y;
            }
        }
    }
}

TEST(MetafileRender, PolygonFillModesDecideWhetherAnInnerLoopIsAHole) {
    // Two squares traced the same way round: alternate leaves the inner one empty, winding fills
    // it.
    const std::vector<std::vector<std::pair<int, int>>> squares = {
        {{10, 10}, {90, 10}, {90, 90}, {10, 90}}, {{30, 30}, {70, 30}, {70, 70}, {30, 70}}};
    // The expectations below read mode 1 as alternate, which leaves the centre empty, and mode 2
    // as winding, which fills it.
    for (const std::int32_t mode : {1, 2}) {
        const std::vector<std::uint8_t> data = FillingEmf(100, 100)
                                                   .Record(EmrSetPolyFillMode, {mode})
                                                   .Raw(EmrPolyPolygon16, PolyPolygon16(squares))
                                                   .Bytes();
        const auto rendered = Render(data, 100, 100);
        const TQmBitmap& image = *rendered;
        // (20, 50) lies between the two squares, (50, 50) inside the inner one, and (95, 50)
        // outside both.
        EXPECT_EQ(PixelAt(image, 20, 50), Black) << "ring, mode " << mode;
        EXPECT_EQ(PixelAt(image, 50, 50), mode == 2 ? Black : White) << "centre, mode " << mode;
        EXPECT_EQ(PixelAt(image, 95, 50), White) << "outside, mode " << mode;
    }
}

TEST(MetafileRender, PathBracketFillsTheFigureItsRecordsContinue) {
    // A square from a move and three lines, and a circle from four Bezier pieces, each closed.
    constexpr int k = 22;  // control distance for a circle of radius 40: 40 x 0.5523
    TByteSink curves;
    curves.I32(0), curves.I32(0), curves.I32(0), curves.I32(0);
    // Twelve points, which is four Bezier pieces of three points each.
    curves.U32(12);
    // Starting from the move to (190, 50), the pieces pass through (150, 90), (110, 50), (150, 10)
    // and back, tracing a circle with centre (150, 50) and radius 40.
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{190, 50 + k},
                                                               {150 + k, 90},
                                                               {150, 90},
                                                               {150 - k, 90},
                                                               {110, 50 + k},
                                                               {110, 50},
                                                               {110, 50 - k},
                                                               {150 - k, 10},
                                                               {150, 10},
                                                               {150 + k, 10},
                                                               {190, 50 - k},
                                                               {190, 50}}) {
        curves.U16(static_cast<std::uint32_t>(x));
        curves.U16(static_cast<std::uint32_t>(y));
    }
    const std::vector<std::uint8_t> data = FillingEmf(200, 100)
                                               .Record(EmrBeginPath, {})
                                               .Record(EmrMoveToEx, {10, 10})
                                               .Record(EmrLineTo, {60, 10})
                                               .Record(EmrLineTo, {60, 60})
                                               .Record(EmrLineTo, {10, 60})
                                               .Record(EmrCloseFigure, {})
                                               .Record(EmrMoveToEx, {190, 50})
                                               .Raw(EmrPolyBezierTo16, curves.Data())
                                               .Record(EmrCloseFigure, {})
                                               .Record(EmrEndPath, {})
                                               .Record(EmrFillPath, {0, 0, 0, 0})
                                               .Bytes();
    const auto rendered = Render(data, 200, 100);
    const TQmBitmap& image = *rendered;
    std::int64_t square = 0;
    std::int64_t circle = 0;
    for (std::int32_t y = 0; y < 100; ++y) {
        for (std::int32_t x = 0; x < 200; ++x) {
            // Edge pixels of the circle are antialiased: count those more than half covered.
            (x < 100 ? square : circle) +=
                x < 100 ? PixelAt(image, x, y) == Black : ColorRed(PixelAt(image, x, y)) < 128;
        }
    }
    // The square runs from 10 to 60 with the far edges exclusive, giving 50 x 50 pixels.
    EXPECT_EQ(square, 50 * 50);
    // pi x 40^2 is about 5026.5, and the 3% tolerance allows about 151 pixels either way.
    EXPECT_NEAR(static_cast<double>(circle), 3.14159 * 40 * 40, 0.03 * 3.14159 * 40 * 40);
}

TEST(MetafileRender, ClipRectanglesNarrowAndRestoreDcWidensAgain) {
    // The first rectangle is clipped to x 20..50 and y 20..60, minus the excluded 10 x 10 square.
    // RestoreDc with -1 returns to the saved state, so the second rectangle is drawn unclipped.
    const std::vector<std::uint8_t> data = FillingEmf(100, 100)
                                               .Record(EmrSaveDc, {})
                                               .Record(EmrIntersectClipRect, {20, 20, 60, 60})
                                               .Record(EmrExcludeClipRect, {30, 30, 40, 40})
                                               .Record(EmrRectangle, {0, 0, 50, 100})
                                               .Record(EmrRestoreDc, {-1})
                                               .Record(EmrRectangle, {80, 0, 100, 100})
                                               .Bytes();
    const auto rendered = Render(data, 100, 100);
    const TQmBitmap& image = *rendered;
    EXPECT_EQ(PixelAt(image, 25, 25), Black);
    EXPECT_EQ(PixelAt(image, 35, 35), White) << "excluded";
    EXPECT_EQ(PixelAt(image, 10, 10), White) << "outside the clip";
    EXPECT_EQ(PixelAt(image, 55, 25), White) << "clipped, but not drawn there";
    EXPECT_EQ(PixelAt(image, 45, 65), White) << "below the clip";
    // 30 x 40 - 100 = 1100 clipped pixels, plus 20 x 100 = 2000 unclipped ones, for 3100 in all.
    EXPECT_EQ(CountPixels(image, Black), 30 * 40 - 10 * 10 + 20 * 100);
}

// Both files must draw the same rectangle, from (10, 20) up to but not including (30, 50).
TEST(MetafileRender, MappingModeAndWorldTransformPlaceShapes) {
    // Anisotropic: a window of 1000 units onto a viewport of 100 pixels.
    const std::vector<std::uint8_t> mapped = FillingEmf(100, 100)
                                                 .Record(EmrSetMapMode, {8})
                                                 .Record(EmrSetWindowExtEx, {1000, 1000})
                                                 .Record(EmrSetViewportExtEx, {100, 100})
                                                 .Record(EmrRectangle, {100, 200, 300, 500})
                                                 .Bytes();
    // World transform: scale by 2 and move by (10, 20).
    const float m[6] = {2, 0, 0, 2, 10, 20};
    std::int32_t bits[6];
    // EmrSetWorldTransform takes float values, so their bits are copied into the int32 slots that
    // Record writes.
    std::memcpy(bits, m, sizeof bits);
    const std::vector<std::uint8_t> transformed =
        FillingEmf(100, 100)
            .Record(EmrSetWorldTransform, {bits[0], bits[1], bits[2], bits[3], bits[4], bits[5]})
            .Record(EmrRectangle, {0, 0, 10, 15})
            .Bytes();
    for (const auto& data : {mapped, transformed}) {
        const auto rendered = Render(data, 100, 100);
        const TQmBitmap& image = *rendered;
        // Both files must fill 20 x 30 = 600 pixels.
        EXPECT_EQ(CountPixels(image, Black), 20 * 30);
        EXPECT_EQ(PixelAt(image, 10, 20), Black);
        EXPECT_EQ(PixelAt(image, 29, 49), Black);
        EXPECT_EQ(PixelAt(image, 30, 50), White);
    }
}

TEST(MetafileRender, PictureIsScaledToTheRequestedSize) {
    const std::vector<std::uint8_t> data =
        FillingEmf(100, 100).Record(EmrRectangle, {0, 0, 50, 50}).Bytes();
    const auto rendered = Render(data, 300, 200);
    const TQmBitmap& image = *rendered;
    ASSERT_EQ(image.Width(), 300);
    ASSERT_EQ(image.Height(), 200);
    EXPECT_EQ(CountPixels(image, Black), 150 * 100);
}

TEST(MetafileRender, StretchDiBitsDrawsBottomUpRowsStretched) {
    // A 2 x 2 24-bit bitmap: bottom row blue, red; top row green, white.
    TByteSink record;
    record.I32(0), record.I32(0), record.I32(40), record.I32(40);  // bounds
    // The destination corner is (10, 10), the source starts at (0, 0), and the source size is 2 x
    // 2.
    record.I32(10), record.I32(10), record.I32(0), record.I32(0), record.I32(2), record.I32(2);
    // With the 8-byte record header, the 40-byte bitmap header starts 80 bytes into the record.
    // Its bits start at 120 and take 16 bytes: two rows of 6 pixel bytes, each padded to 8.
    record.U32(80), record.U32(40), record.U32(120), record.U32(16);  // info and bits
    // The destination is 40 x 40, so each source pixel covers 20 x 20 pixels from (10, 10) to (50,
    // 50).
    record.U32(0), record.U32(0x00CC0020), record.I32(40), record.I32(40);
    record.U32(40), record.I32(2), record.I32(2), record.U16(1), record.U16(24);
    for (int i = 0; i < 6; ++i) {
        record.U32(0);
    }
    for (std::uint32_t pixel :
         {0xFF0000u, 0x0000FFu, 0x00FF00u, 0xFFFFFFu}) {  // blue, red / green, white
        record.U8(pixel >> 16), record.U8(pixel >> 8), record.U8(pixel);
        // After the second pixel of each row, two bytes of padding bring the row to 8 bytes, a
        // multiple of 4.
        if (pixel == 0x0000FFu || pixel == 0xFFFFFFu) {
            record.U16(0);  // row padding
        }
    }
    const std::vector<std::uint8_t> data =
        TEmfBuilder(100, 100).Raw(EmrStretchDiBits, record.Data()).Bytes();
    const auto rendered = Render(data, 100, 100);
    const TQmBitmap& image = *rendered;
    // Rows are stored bottom up, so the first row written (blue, red) appears at the bottom.
    EXPECT_EQ(PixelAt(image, 15, 15), 0x00FF00u) << "top left";
    EXPECT_EQ(PixelAt(image, 45, 15), White) << "top right";
    EXPECT_EQ(PixelAt(image, 15, 45), 0xFF0000u) << "bottom left";
    EXPECT_EQ(PixelAt(image, 45, 45), Red) << "bottom right";
    EXPECT_EQ(PixelAt(image, 5, 5), White) << "outside";
    EXPECT_EQ(PixelAt(image, 55, 55), White) << "outside";
}

TEST(MetafileRender, MonochromePatternBrushTakesTheTextAndBackgroundColours) {
    // An 8 x 8 checkerboard bitmap brush: its 0 bits take the text colour, its 1 bits the
    // background colour, in every shape it fills, long after the brush was made.
    TWmfBuilder wmf(64, 64);
    // Each colour is two 16-bit words, low word first. The text colour is red (0x0000FF) and the
    // background blue (0xFF0000), which the counts below check.
    wmf.Record(WmfSetTextColor, {0x00FF, 0})
        .Record(WmfSetBkColor, {0, 0x00FF})
        .Record(WmfCreatePenIndirect, {5, 0, 0, 0, 0})
        .Record(WmfSelectObject, {0})
        // Bitmap header (8 x 8, 2 bytes a row, one plane of 1 bit), 18 reserved bytes, the rows.
        .Record(WmfCreatePatternBrush, {0, 8, 8, 2,    0x0101, 0,    0,    0,    0,    0,    0,
                                        0, 0, 0, 0xAA, 0x55,   0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55})
        .Record(WmfSelectObject, {1});
    for (int i = 0; i < 4; ++i) {
        // i / 2 picks the column and i % 2 the row, so the four 32 x 32 rectangles tile the whole
        // 64 x 64 image. The words run bottom, right, top, left.
        wmf.Record(WmfRectangle,
                   {32 * (i / 2) + 32, 32 * (i % 2) + 32, 32 * (i / 2), 32 * (i % 2)});
    }
    const auto rendered = Render(wmf.Bytes(), 64, 64);
    const TQmBitmap& image = *rendered;
    // The checkerboard splits the 4096 pixels evenly, 2048 = 64 x 32 of each colour.
    EXPECT_EQ(CountPixels(image, Red), 64 * 32);
    EXPECT_EQ(CountPixels(image, 0xFF0000u), 64 * 32);
}

TEST(MetafileRender, ExtTextOutWritesItsTextAtTheReferencePoint) {
    TByteSink font;
    // The font record gives object index 1, a height of -20 and a weight of 700, then the face
    // name as 16-bit characters. The payload is then padded to 4 + 92 bytes.
    font.I32(1);  // object index
    font.I32(-20), font.I32(0), font.I32(0), font.I32(0), font.I32(700);
    font.U32(0), font.U32(0);
    for (char c : std::string("DejaVu Sans")) {
        font.U16(static_cast<unsigned char>(c));
    }
    font.Data().resize(4 + 92, 0);
    const std::u16string text = u"Hi\u00C9";
    TByteSink out;
    out.I32(0), out.I32(0), out.I32(0), out.I32(0);  // bounds
    out.U32(1), out.U32(0x3F800000), out.U32(0x3F800000);
    out.I32(20), out.I32(30);  // reference point
    out.U32(static_cast<std::uint32_t>(text.size()));
    // The offset is counted from the start of the record: an 8-byte header plus 68 bytes of fields
    // come before the characters, giving 76.
    out.U32(76), out.U32(0);  // string offset, options
    out.I32(0), out.I32(0), out.I32(0), out.I32(0);
    out.U32(0);  // no spacing
    for (char16_t c : text) {
        out.U16(c);
    }
    const std::vector<std::uint8_t> data = TEmfBuilder(200, 100)
                                               .Raw(EmrExtCreateFontIndirectW, font.Data())
                                               .Record(EmrSelectObject, {1})
                                               .Raw(EmrExtTextOutW, out.Data())
                                               .Bytes();
    const auto rendered = Render(data, 200, 100);
    const TQmBitmap& image = *rendered;
    // Top-left alignment: the glyphs hang below and to the right of the reference point.
    std::int64_t inside = 0;
    std::int64_t outside = 0;
    for (std::int32_t y = 0; y < 100; ++y) {
        for (std::int32_t x = 0; x < 200; ++x) {
            const bool ink = ColorRed(PixelAt(image, x, y)) < 128;
            // The box reaches 60 pixels right of and 25 pixels below the reference point (20, 30).
            const bool inBox = x >= 20 && x < 80 && y >= 30 && y < 55;
            (inBox ? inside : outside) += ink;
        }
    }
    EXPECT_GT(inside, 40);
    // Ink anywhere outside the box fails the test, so text misplaced or drawn above the point
    // would fail too.
    EXPECT_EQ(outside, 0);
}

// --- The import's sizing and transparency -----------------------------------------------------

TEST(MetafileImport, SizeRuleCapsPixelCountAndSides) {
    struct TCase {
        std::int32_t headerWidth, headerHeight, width, height, expectWidth, expectHeight;
    };
    // The expected results show: the longer side is capped at 8000 with the aspect ratio kept
    // (12000 x 3000 becomes 8000 x 2000), and one given side fixes the other by the ratio (width
    // 320 gives height 240, height 960 gives width 1280). When both sides are given, they are used
    // as they stand.
    const TCase cases[] = {
        {10000, 10000, -1, -1, 8000, 8000}, {12000, 3000, -1, -1, 8000, 2000},
        {9000, 9000, -1, -1, 8000, 8000},   {640, 480, -1, -1, 640, 480},
        {640, 480, 320, -1, 320, 240},      {640, 480, -1, 960, 1280, 960},
        {640, 480, 100, 50, 100, 50},       {1, 100000, -1, -1, 1, 8000},
    };
    for (const TCase& c : cases) {
        const TQmMetafileSize size =
            MetafileImportSize(c.headerWidth, c.headerHeight, c.width, c.height);
        EXPECT_EQ(size.fWidth, c.expectWidth) << c.headerWidth << "x" << c.headerHeight;
        EXPECT_EQ(size.fHeight, c.expectHeight) << c.headerWidth << "x" << c.headerHeight;
    }
}

TEST(MetafileImport, UndrawnAreaIsTransparentBackground) {
    // Draws the bottom half only; the top half stays the sentinel and turns transparent.
    const std::vector<std::uint8_t> wmf = TWmfBuilder(40, 40)
                                              .Record(WmfCreatePenIndirect, {5, 0, 0, 0, 0})
                                              .Record(WmfCreateBrushIndirect, {0, 0x00FF, 0, 0})
                                              .Record(WmfSelectObject, {0})
                                              .Record(WmfSelectObject, {1})
                                              .Record(WmfRectangle, {40, 40, 20, 0})
                                              .Bytes();
    TQmBitmap image;
    TQmMetafileInfo info;
    // With transparency asked for, pixels left undrawn get alpha 0 and the given background
    // colour, here Black.
    ASSERT_TRUE(ImportMetafileImage(wmf.data(), wmf.size(), -1, -1, true, Black, image, &info));
    EXPECT_EQ(info.fType, qmmtWmfPlaceable);
    ASSERT_EQ(image.Width(), 40);
    ASSERT_EQ(image.PixelFormat(), qm24RGB);
    ASSERT_TRUE(image.HasAlphaChannel());
    EXPECT_EQ(PixelAt(image, 5, 5), Black);
    EXPECT_EQ(AlphaAt(image, 5, 5), 0);
    EXPECT_EQ(PixelAt(image, 5, 30), Red);
    EXPECT_EQ(AlphaAt(image, 5, 30), 255);

    TQmBitmap opaque;
    // Without transparency there is no alpha channel, and the undrawn area is painted in the
    // background colour.
    ASSERT_TRUE(ImportMetafileImage(wmf.data(), wmf.size(), -1, -1, false, 0x00FF00, opaque));
    EXPECT_FALSE(opaque.HasAlphaChannel());
    EXPECT_EQ(PixelAt(opaque, 5, 5), 0x00FF00u);
}

TEST(MetafileImport, PixelsPaintedInTheSentinelColourBecomeTransparent) {
    // CreateBrushIndirect with colour (255, 254, 253) fills the whole picture.
    const std::vector<std::uint8_t> data = TEmfBuilder(20, 20)
                                               .Record(EmrCreateBrushIndirect, {1, 0, 0xFDFEFF, 0})
                                               .Record(EmrSelectObject, {1})
                                               .Record(EmrSelectObject, {NullPen})
                                               .Record(EmrRectangle, {0, 0, 20, 20})
                                               .Bytes();
    TQmBitmap image;
    ASSERT_TRUE(ImportMetafileImage(data.data(), data.size(), -1, -1, true, White, image));
    EXPECT_EQ(AlphaAt(image, 10, 10), 0);
    EXPECT_EQ(PixelAt(image, 10, 10), White);
}

TEST(MetafileImport, EmfPlusDualFilesTakeTheirAlphaFromWhatTheyCover) {
    const std::vector<std::uint8_t> data = TEmfBuilder(20, 20, TEmfBuilder::TPlus::Dual)
                                               .Record(EmrSelectObject, {NullPen})
                                               .Record(EmrSelectObject, {BlackBrush})
                                               .Record(EmrRectangle, {0, 0, 10, 20})
                                               .Bytes();
    TQmBitmap image;
    // In a dual EMF+ file, alpha follows what is covered: the left half is opaque black, and the
    // right half is transparent with the Red background.
    ASSERT_TRUE(ImportMetafileImage(data.data(), data.size(), -1, -1, true, Red, image));
    EXPECT_EQ(AlphaAt(image, 5, 10), 255);
    EXPECT_EQ(PixelAt(image, 5, 10), Black);
    EXPECT_EQ(AlphaAt(image, 15, 10), 0);
    EXPECT_EQ(PixelAt(image, 15, 10), Red);
}

TEST(MetafileImport, ClipboardMetafileIsOpaqueOnlyWhereItDraws) {
    // A red square on nothing gives a black image with a red square, transparent elsewhere.
    const std::vector<std::uint8_t> data =
        TEmfBuilder(30, 30)
            .Record(EmrCreateBrushIndirect, {1, 0, static_cast<std::int32_t>(Red), 0})
            .Record(EmrSelectObject, {1})
            .Record(EmrSelectObject, {NullPen})
            .Record(EmrRectangle, {10, 10, 20, 20})
            .Bytes();
    TQmBitmap image;
    // The background colour Black fills the uncovered area, whose alpha is 0.
    ASSERT_TRUE(RenderClipboardMetafile(data.data(), data.size(), Black, image));
    ASSERT_TRUE(image.HasAlphaChannel());
    EXPECT_EQ(PixelAt(image, 15, 15), Red);
    EXPECT_EQ(AlphaAt(image, 15, 15), 255);
    EXPECT_EQ(PixelAt(image, 2, 2), Black);
    EXPECT_EQ(AlphaAt(image, 2, 2), 0);
}

// --- Corpus -----------------------------------------------------------------------------------

/// Colours that make up at least a thousandth of the image each.
std::size_t CommonColours(const TQmBitmap& image) {
    std::map<TColor, std::int64_t> counts;
    for (std::int32_t y = 0; y < image.Height(); ++y) {
        for (std::int32_t x = 0; x < image.Width(); ++x) {
            ++counts[PixelAt(image, x, y)];
        }
    }
    // Integer division: a 100 x 100 image has a threshold of 10, and a colour must appear more
    // often than that to count.
    const std::int64_t threshold = std::int64_t{image.Width()} * image.Height() / 1000;
    return static_cast<std::size_t>(std::count_if(
        counts.begin(), counts.end(), [&](const auto& entry) { return entry.second > threshold; }));
}

TEST(MetafileCorpus, EveryFileImportsAtItsHeaderSizeWithVisibleContent) {
    SKIP_WITHOUT_CORPUS();
    // Rendering the largest files at the full limit takes seconds each; a lower limit exercises
    // the same records and the same size rule.
    testing::TSettingsGuard guard;
    QmGlobalSettings().MaxImageEMFSize = 800;
    for (const fs::path& path : CorpusMetafiles()) {
        const std::vector<std::uint8_t> data = ReadFile(path);
        const TQmMetafileInfo info = ReadMetafileHeader(data.data(), data.size());
        ASSERT_NE(info.fType, qmmtInvalid) << path;
        // The size is computed after the limit is lowered, so the expected size and the import
        // both use 800.
        const TQmMetafileSize size = MetafileImportSize(info.fWidth, info.fHeight, -1, -1);
        TQmBitmap image;
        ASSERT_TRUE(ImportMetafileImage(data.data(), data.size(), -1, -1, true, White, image))
            << path;
        EXPECT_EQ(image.Width(), size.fWidth) << path;
        EXPECT_EQ(image.Height(), size.fHeight) << path;
        if (path.filename() == "test_libuemf_p_ref.emf") {
            // Flagged dual, but all its drawing is in EMF+ records, which are not played: the
            // picture stays empty and, being EMF+, fully transparent.
            EXPECT_EQ(info.fType, qmmtEmfPlusDual);
            EXPECT_EQ(AlphaAt(image, image.Width() / 2, image.Height() / 2), 0);
            continue;
        }
        // At least two colours, each above 0.1% of the image, are taken as visible content.
        EXPECT_GE(CommonColours(image), 2u) << path << " looks empty";
    }
}

TEST(MetafileCorpus, LargestFileRendersAtTheFullLimit) {
    SKIP_WITHOUT_CORPUS();
    const std::vector<std::uint8_t> data = ReadFile(CorpusDir() / "emf/test_libuemf_ref.emf");
    TQmBitmap image;
    ASSERT_TRUE(ImportMetafileImage(data.data(), data.size(), -1, -1, true, White, image));
    // 14031 x 9921 is wider than 8000, so the width is capped at exactly 8000 and the height
    // follows the ratio.
    const TQmMetafileSize size = MetafileImportSize(14031, 9921, -1, -1);
    EXPECT_EQ(size.fWidth, 8000);
    EXPECT_EQ(image.Width(), size.fWidth);
    EXPECT_EQ(image.Height(), size.fHeight);
    // The file paints a pale yellow page over everything.
    EXPECT_EQ(PixelAt(image, 4000, 5000), RGBToColor(255, 255, 173));
    EXPECT_EQ(AlphaAt(image, 4000, 5000), 255);
}

TEST(MetafileCorpus, MappingModesDrawTheSamePicture) {
    SKIP_WITHOUT_CORPUS();
    // The same drawing recorded in every mapping mode must come out alike.
    const auto render = [](const std::string& mode) {
        // A fixed size of 700 x 495 makes every mode's image comparable byte for byte with the
        // reference.
        return Render(ReadFile(CorpusDir() / ("emf/test_mm_" + mode + "_ref.emf")), 700, 495);
    };
    const auto referencePtr = render("text");
    const TQmBitmap& reference = *referencePtr;
    for (const char* mode :
         {"anisotropic", "isotropic", "lometric", "himetric", "loenglish", "hienglish", "twips"}) {
        const auto rendered = render(mode);
        const TQmBitmap& image = *rendered;
        double difference = 0;
        for (std::int32_t y = 0; y < image.Height(); ++y) {
            for (std::int64_t i = 0; i < image.Width() * 3; ++i) {
                difference += std::abs(image.RowPointer(y)[i] - reference.RowPointer(y)[i]);
            }
        }
        // The mean absolute difference per byte must stay below 2 out of 255.
        EXPECT_LT(difference / (image.Width() * image.Height() * 3.0), 2.0) << mode;
    }
}

// --- Broken and hostile files -----------------------------------------------------------------

TEST(MetafileBroken, TruncatedFilesFailCleanly) {
    SKIP_WITHOUT_CORPUS();
    for (const fs::path& path : CorpusMetafiles()) {
        const std::vector<std::uint8_t> data = ReadFile(path);
        // Cut inside the header, inside the first records and in the middle of the file.
        for (const std::size_t length :
             {std::size_t{10}, std::size_t{60}, std::size_t{130}, data.size() / 2 + 1}) {
            // Starting from a 4 x 4 image shows whether a failed render left the target as it was.
            TQmBitmap image(4, 4, qm24RGB);
            const bool rendered = RenderMetafile(data.data(), length, 64, 64, White, image);
            if (!rendered) {
                EXPECT_EQ(image.Width(), 4) << path << " cut at " << length << " changed the image";
            }
        }
        TQmBitmap image;
        // A file cut just past its middle must be refused, not played as far as it goes.
        EXPECT_FALSE(RenderMetafile(data.data(), data.size() / 2 + 1, 64, 64, White, image))
            << path << " cut in the middle played as if whole";
    }
}

TEST(MetafileBroken, HostileRecordsAreSkippedOrRefused) {
    const std::int32_t huge = 0x7FFFFFFF;
    const std::vector<std::uint8_t> nan = [] {
        const float m[6] = {NAN, 0, 0, 1e30f, 0, 0};
        std::int32_t bits[6];
        std::memcpy(bits, m, sizeof bits);
        return TEmfBuilder(50, 50)
            .Record(EmrSetWorldTransform, {bits[0], bits[1], bits[2], bits[3], bits[4], bits[5]})
            .Record(EmrRectangle, {0, 0, 10, 10})
            .Bytes();
    }();
    struct TCase {
        const char* name;
        std::vector<std::uint8_t> data;
        bool plays;
    };
    std::vector<TCase> cases = {
        {"polygon claiming 2^31 points",
         TEmfBuilder(50, 50).Record(EmrPolyPolygon16, {0, 0, 0, 0, 1, huge, huge}).Bytes(), true},
        {"coordinates far outside",
         FillingEmf(50, 50).Record(EmrRectangle, {-huge, -huge, huge, huge}).Bytes(), true},
        {"singular and non-finite transforms", nan, true},
        {"object index beyond any table",
         TEmfBuilder(50, 50)
             .Record(EmrCreateBrushIndirect, {huge, 0, 0, 0})
             .Record(EmrSelectObject, {huge})
             .Bytes(),
         true},
        {"bitmap of absurd size",
         TEmfBuilder(50, 50)
             .Record(EmrStretchDiBits,
                     {0, 0,          0,  0,  0,  0,    0,    0,          1, 1, 80, 40, 120, 0,
                      0, 0x00CC0020, 50, 50, 40, huge, huge, 0x00180001, 0, 0, 0,  0,  0,   0})
             .Bytes(),
         true},
    };
    {
        TEmfBuilder deep(50, 50);
        // 5000 levels of saved state, each with its own clip. The restores then ask for level 1,
        // -huge and huge.
        for (int i = 0; i < 5000; ++i) {
            deep.Record(EmrSaveDc, {}).Record(EmrIntersectClipRect, {0, 0, 50, 50});
        }
        deep.Record(EmrRestoreDc, {1}).Record(EmrRestoreDc, {-huge}).Record(EmrRestoreDc, {huge});
        cases.push_back({"SaveDC nested thousands deep", deep.Bytes(), true});
    }
    {
        // A full object table with the lowest slot freed and refilled over and over.
        TWmfBuilder churn(50, 50);
        // 66000 creations fill the object table. Each later round frees slot 0, creates an object
        // there, and tries one more.
        for (int i = 0; i < 66000; ++i) {
            churn.Record(WmfCreateBrushIndirect, {0, 0, 0, 0});
        }
        for (int i = 0; i < 20000; ++i) {
            churn.Record(WmfDeleteObject, {0}).Record(WmfCreateBrushIndirect, {0, 0, 0, 0});
            churn.Record(WmfCreateBrushIndirect, {0, 0, 0, 0});
        }
        cases.push_back({"object table churn", churn.Bytes(), true});
    }
    {
        std::vector<std::uint8_t> zeroSize =
            TEmfBuilder(50, 50).Record(EmrRectangle, {0, 0, 10, 10}).Bytes();
        // The builder's header is 88 bytes, so the first record's size field starts at byte 92.
        // Its size is 24, which fits in the low byte, so zeroing that byte makes the size 0.
        zeroSize[88 + 4] = 0;  // the first record's size
        cases.push_back({"record of size zero", zeroSize, false});
        std::vector<std::uint8_t> overlong =
            TEmfBuilder(50, 50).Record(EmrRectangle, {0, 0, 10, 10}).Bytes();
        // Setting the size's high byte turns 24 into 0x40000018, far past the end of the file.
        overlong[88 + 7] = 0x40;
        cases.push_back({"record reaching past the end", overlong, false});
        std::vector<std::uint8_t> header = TEmfBuilder(50, 50).Bytes();
        // The header size 88 becomes 0xFFFF, longer than the whole file.
        header[4] = 0xFF, header[5] = 0xFF;
        cases.push_back({"header longer than the file", header, false});
        std::vector<std::uint8_t> wmf =
            TWmfBuilder(50, 50).Record(WmfRectangle, {10, 10, 0, 0}).Bytes();
        // After the 22-byte placeable header and the 18-byte standard header, byte 40 is the low
        // byte of the first record's size. That size is 7, so it becomes 0.
        wmf[22 + 18] = 0;
        cases.push_back({"WMF record of size zero", wmf, false});
    }
    for (const TCase& c : cases) {
        TQmBitmap image;
        EXPECT_EQ(RenderMetafile(c.data.data(), c.data.size(), 50, 50, White, image), c.plays)
            << c.name;
    }
}

TEST(MetafileBroken, MutatedCorpusFilesNeverCrash) {
    SKIP_WITHOUT_CORPUS();
    // A fixed seed makes the same mutations on every run, so a crash can be repeated.
    std::mt19937 random(11);
    for (const fs::path& path : CorpusMetafiles()) {
        const std::vector<std::uint8_t> original = ReadFile(path);
        for (int round = 0; round < 12; ++round) {
            std::vector<std::uint8_t> data = original;
            for (int flip = 0; flip < 8; ++flip) {
                // Assumes every corpus file is non-empty; eight random bytes are changed in each
                // of the 12 rounds.
                std::uniform_int_distribution<std::size_t> at(0, data.size() - 1);
                data[at(random)] = static_cast<std::uint8_t>(random());
            }
            TQmBitmap image;
            RenderMetafile(data.data(), data.size(), 48, 48, White,
                           image);  // outcome aside: no crash
        }
    }
}

}  // namespace
}  // namespace quillmere
