/*
 * Tests the PostScript writer: the exact header text, the byte count before the data, seven-bit
 * cleanliness, run-length and fax filters, and an end-to-end Ghostscript render. SavePs drives
 * TImageIO::SaveToStreamPS into memory and can return the params after saving, which show the bits
 * and samples the writer chose. HeadLines cuts the output at the image or colorimage operator, so
 * header lines can be compared by index. The render test skips when Ghostscript is not installed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>

#include "image/bitmap.h"
#include "io/image_io.h"
#include "io/stream.h"
#include "tests/support/external_tools.h"
#include "tests/support/oracle.h"
#include "tests/support/renderers.h"
#include "tests/support/rgb.h"
#include "tests/support/temp_folder.h"

namespace quillmere {
namespace {

using testing::ImageRgb;
using testing::MaxChannelDifference;

// The params are copied into the TImageIO first, so the caller's params are never changed; only
// the optional after copy shows what the writer settled on.
std::string SavePs(TQmBitmap& image, const TQmIOParams& params, TQmIOParams* after = nullptr) {
    TImageIO io = TImageIO::CreateFromBitmap(image);
    io.Params().Assign(params);
    TQmMemoryStream stream;
    io.SaveToStreamPS(stream);
    EXPECT_FALSE(io.Aborting());
    if (after != nullptr) {
        after->Assign(io.Params());
    }
    return std::string(stream.Data().begin(), stream.Data().end());
}

/// The lines of the document up to the data, without their line ends.
std::vector<std::string> HeadLines(const std::string& file) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Lines end in CRLF; a missing CRLF gives npos, which takes the rest of the file as one last
    // line and stops.
    while (start < file.size()) {
        const std::size_t end = file.find("\r\n", start);
        lines.push_back(file.substr(start, end - start));
        // The header ends at the operator that starts the data, so the binary-looking payload is
        // never split.
        if (lines.back() == "image" || lines.back() == "colorimage" || end == std::string::npos) {
            break;
        }
        start = end + 2;
    }
    return lines;
}

TEST(PostScriptWriter, TrueColourDocument) {
    TQmBitmap image(1000, 500, qm24RGB);
    image.Fill(RGBToColor(10, 20, 30));
    TQmIOParams after;
    const std::string file = SavePs(image, TQmIOParams(), &after);
    const auto lines = HeadLines(file);
    // 23 lines: 21 header lines, the data byte count line, then colorimage.
    ASSERT_EQ(lines.size(), 23u);
    EXPECT_EQ(lines[0], "%!PS-Adobe-3.0");
    EXPECT_EQ(lines[1], "%%Creator: Quillmere");
    EXPECT_EQ(lines[2], "%%Title: No Title");
    EXPECT_TRUE(
        std::regex_match(lines[3], std::regex("%%CreationDate: [A-Z][a-z]{2} [A-Z][a-z]{2} \\d\\d "
                                              "\\d\\d:\\d\\d:\\d\\d \\d{4}")))
        << lines[3];
    const std::vector<std::string> expected = {
        "%%DocumentData: Clean7Bit",
        "%%LanguageLevel: 2",
        "%%Pages: 1     ",
        "%%BoundingBox: 0 0 594 841",
        "%%EndComments",
        "%%Page: 1 1",
        "0 842 translate",
        "595 -297 scale",
        "1000 500 8",
        "[ 1000 0 0 500 0 0 ]",
        "/rstr 1000 string def",
        "/gstr 1000 string def",
        "/bstr 1000 string def",
        "{currentfile /ASCII85Decode filter /RunLengthDecode filter rstr readstring pop}",
        "{currentfile /ASCII85Decode filter /RunLengthDecode filter gstr readstring pop}",
        "{currentfile /ASCII85Decode filter /RunLengthDecode filter bstr readstring pop}",
        "true 3",
    };
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 4, lines.begin() + 21), expected);
    EXPECT_EQ(lines[22], "colorimage");
    EXPECT_EQ(after.BitsPerSample, 8);
    EXPECT_EQ(after.SamplesPerPixel, 3);

    // The byte count names exactly the data between "colorimage" and "%%EndData".
    std::smatch count;
    ASSERT_TRUE(
        std::regex_match(lines[21], count, std::regex("%%BeginData:      (\\d+) ASCII Bytes")));
    // 12 is the length of "colorimage\r\n", so dataStart is the first data byte.
    const std::size_t dataStart = file.find("colorimage\r\n") + 12;
    const std::size_t dataEnd = file.find("%%EndData\r\n");
    EXPECT_EQ(dataEnd - dataStart, std::stoul(count[1]));
    EXPECT_EQ(file.substr(dataEnd), "%%EndData\r\nshowpage\r\n%%Trailer\r\n%%EOF\r\n");

    // Seven-bit clean: ASCII85 characters, end marks and line ends only.
    const std::string data = file.substr(dataStart, dataEnd - dataStart);
    EXPECT_TRUE(std::all_of(data.begin(), data.end(), [](char c) {
        // '!' to 'u' are ASCII85 digits (this range includes the closing '>'), 'z' stands for four
        // zero bytes, and "~>" ends each stream.
        return (c >= '!' && c <= 'u') || c == 'z' || c == '~' || c == '\r' || c == '\n';
    }));
}

TEST(PostScriptWriter, MonochromeCodings) {
    struct TCase {
        TQmIOPSCompression compression;
        std::string filter;
    };
    const std::string fax = "currentfile /ASCII85Decode filter << /K ";
    const std::string faxTail =
        " /Uncompressed true /EncodedByteAlign false /EndOfBlock false >> /CCITTFaxDecode filter";
    // K -1 selects Group 4 and K 1 mixed two-dimensional Group 3 coding in the PostScript
    // CCITTFaxDecode filter.
    const TCase cases[] = {
        {qmPS_G4FAX, fax + "-1 /BlackIs1 true /Columns 20 /Rows 3 /EndOfLine false" + faxTail},
        // Two-dimensional Group 3 rows need their end-of-line codes: see DocumentFaxCoding.
        {qmPS_G3FAX2D, fax + "1 /BlackIs1 true /Columns 20 /Rows 3 /EndOfLine true" + faxTail},
        {qmPS_RLE, "currentfile /ASCII85Decode filter /RunLengthDecode filter"},
        {qmPS_JPEG, "currentfile /ASCII85Decode filter /RunLengthDecode filter"},
    };
    for (const TCase& c : cases) {
        TQmBitmap image(20, 3, qm1g);
        TQmIOParams params;
        params.PS_Compression = c.compression;
        TQmIOParams after;
        const auto lines = HeadLines(SavePs(image, params, &after));
        // A one-bit image has no per-plane string setup, so its header has 17 lines and ends with
        // image rather than colorimage.
        ASSERT_EQ(lines.size(), 17u);
        EXPECT_EQ(lines[12], "20 3 1");
        EXPECT_EQ(lines[14], c.filter);
        EXPECT_EQ(lines[15].substr(0, 18), "%%BeginData:      ");
        EXPECT_EQ(lines[16], "image");
        EXPECT_EQ(after.BitsPerSample, 1);
        EXPECT_EQ(after.SamplesPerPixel, 1);
    }
}

TEST(PostScriptWriter, RunsOfTwoBytesAreRuns) {
    // One row of two equal pixels: each plane row codes as (255, byte) and the end mark 128,
    // three bytes that ASCII85 writes as four characters.
    TQmBitmap image(2, 1, qm24RGB);
    image.Fill(RGBToColor(0x41, 0x41, 0x41));
    const std::string file = SavePs(image, TQmIOParams());
    const std::size_t dataStart = file.find("colorimage\r\n") + 12;
    // 0xFF 0x41 0x80 is "s$;/": a last group of three bytes gives four characters.
    EXPECT_EQ(file.substr(dataStart, 24), "s$;/~>\r\ns$;/~>\r\ns$;/~>\r\n");
}

TEST(PostScriptRendering, EveryCodingRendersAsTheSourceAtScaleOne) {
    if (!testing::GhostscriptAvailable()) {
        GTEST_SKIP() << "ghostscript is not installed";
    }
    struct TCase {
        const char* name;
        bool monochrome;
        TQmIOPSCompression compression;
    };
    const TCase cases[] = {
        {"rgb-rle", false, qmPS_RLE},   {"rgb-default", false, qmPS_G4FAX},
        {"rgb-jpeg", false, qmPS_JPEG}, {"mono-rle", true, qmPS_RLE},
        {"mono-g4", true, qmPS_G4FAX},  {"mono-g3-2d", true, qmPS_G3FAX2D},
        {"mono-jpeg", true, qmPS_JPEG},
    };
    const testing::TTempFolder folder;
    for (const TCase& c : cases) {
        TQmBitmap image(61, 23, qm24RGB);
        for (std::int32_t y = 0; y < image.Height(); ++y) {
            std::uint8_t* row = image.RowPointer(y);
            for (std::int32_t x = 0; x < image.Width(); ++x) {
                row[3 * x] = static_cast<std::uint8_t>(x * 4);
                row[3 * x + 1] = static_cast<std::uint8_t>(y * 11);
                row[3 * x + 2] = static_cast<std::uint8_t>(x < 30 ? 200 : 90);
            }
        }
        if (c.monochrome) {
            // The expected pixels are taken after this conversion, so the render is compared with
            // the one-bit image, not the original colours.
            image.SetPixelFormat(qm1g);
        }
        const std::vector<std::uint8_t> expected = ImageRgb(image);
        TQmIOParams params;
        // Paper the size of the image makes the render scale one, so every pixel maps to one
        // rendered pixel.
        params.PS_PaperWidth = 61;
        params.PS_PaperHeight = 23;
        params.PS_Compression = c.compression;
        const auto path = folder.Path() / (std::string(c.name) + ".eps");
        ASSERT_TRUE(image.Write(path.string(), 0, &params)) << c.name;
        const auto rendering = testing::RenderWithGhostscript(path.string(), 61, 23);
        ASSERT_TRUE(rendering) << c.name;
        // Only colour JPEG is lossy, so it is held to a mean absolute difference below 3 per
        // channel; every other case must match exactly.
        if (c.compression == qmPS_JPEG && !c.monochrome) {
            double total = 0;
            for (std::size_t i = 0; i < expected.size(); ++i) {
                total += std::abs(rendering->Rgb[i] - expected[i]);
            }
            EXPECT_LT(total / static_cast<double>(expected.size()), 3.0) << c.name;
        } else {
            EXPECT_EQ(MaxChannelDifference(rendering->Rgb, expected), 0) << c.name;
        }
    }
}

}  // namespace
}  // namespace quillmere
