/*
 * Tests PDF output at two levels. First, the object classes from pdf_objects.h are each written
 * out through Written. Second, whole documents are saved by SaveToStreamPDF, and ObjectText cuts
 * their indirect objects out by number. The document tests pin the object order: catalog 1,
 * resources 2, info 3, content 4, page 5, image 6, pages 7, with image and pages moving up one
 * when a soft mask takes 6. They also pin the cross-reference offsets and the trailer. The
 * rendering test writes each coding to disk and checks that poppler-utils, Ghostscript and qpdf,
 * where installed, open it and draw the source pixels.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "image/bitmap.h"
#include "io/image_io.h"
#include "io/pdf/pdf_objects.h"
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

// Writes one object into a memory stream through TQmPDFOutput and returns the bytes as text, so
// the expected PDF syntax can be compared as strings.
std::string Written(const TQmPDFObject& object) {
    TQmMemoryStream stream;
    TQmPDFOutput out(stream);
    object.WriteTo(out);
    return std::string(stream.Data().begin(), stream.Data().end());
}

TEST(PdfObjects, WriteThemselvesInPdfSyntax) {
    TQmPDFArrayObject array;
    // Add returns the array, so the calls chain. Each element is followed by a space, hence the
    // space before the closing bracket.
    array.Add(PDFInteger(0)).Add(PDFReal(595)).Add(PDFName("ImageB"));
    TQmPDFDictionaryObject dictionary;
    // Setting Type again replaces its value in place: the written dictionary keeps Type first, now
    // /Pages, and has two entries, not three.
    dictionary.Set("Type", PDFName("Catalog"))
        .Set("Count", PDFInteger(1))
        .Set("Type", PDFName("Pages"));
    TQmPDFDictionaryObject empty;
    TQmPDFStreamObject stream;
    stream.Set("Filter", PDFName("LZWDecode"));
    // No Length entry is set here; the writer adds it from the data size, 3.
    stream.Data() = {'a', 'b', 'c'};
    TQmPDFDictionaryObject target;
    // The object needs a number so that a reference to it can be written as 6 0 R.
    target.SetObjectNumber(6);

    // Reals print without decimals when whole and with two otherwise, so 1/3 becomes 0.33. Names
    // hex-escape space, '#' and parentheses as #20, #23, #28 and #29. Strings backslash-escape
    // parentheses and backslashes. The two-byte UTF-8 string comes out as UTF-16 big-endian behind
    // the FE FF byte-order mark.
    const std::pair<std::string, std::string> cases[] = {
        {Written(TQmPDFIntegerObject(-42)), "-42"},
        {Written(TQmPDFRealObject(595)), "595"},
        {Written(TQmPDFRealObject(297.5)), "297.50"},
        {Written(TQmPDFRealObject(-0.5)), "-0.50"},
        {Written(TQmPDFRealObject(1.0 / 3)), "0.33"},
        {Written(TQmPDFBooleanObject(true)), "true"},
        {Written(TQmPDFBooleanObject(false)), "false"},
        {Written(TQmPDFNameObject("lm0")), "/lm0"},
        {Written(TQmPDFNameObject("A B#(x)")), "/A#20B#23#28x#29"},
        {Written(TQmPDFStringObject("D:20260101120000")), "(D:20260101120000)"},
        {Written(TQmPDFStringObject("a (b) c\\d")), "(a \\(b\\) c\\\\d)"},
        {Written(TQmPDFStringObject("\xC3\x9C")), std::string("(\xFE\xFF\x00\xDC)", 6)},
        {Written(TQmPDFRefObject(target)), "6 0 R"},
        {Written(array), "[0 595 /ImageB ]"},
        {Written(dictionary), "<< /Type /Pages\n/Count 1\n>>"},
        {Written(empty), "<< >>"},
        {Written(stream), "<< /Filter /LZWDecode\n/Length 3\n>>\nstream\nabc\nendstream"},
    };
    for (const auto& [written, expected] : cases) {
        EXPECT_EQ(written, expected);
    }
}

// --- Documents ---------------------------------------------------------------------------------

std::string SavePdf(TQmBitmap& image, const TQmIOParams& params, TQmIOParams* after = nullptr) {
    // The EXPECT inside the helper flags an aborted save in every test that uses it. after
    // receives the parameters as the writer left them, including any coding it changed.
    TImageIO io = TImageIO::CreateFromBitmap(image);
    io.Params().Assign(params);
    TQmMemoryStream stream;
    io.SaveToStreamPDF(stream);
    EXPECT_FALSE(io.Aborting());
    if (after != nullptr) {
        after->Assign(io.Params());
    }
    return std::string(stream.Data().begin(), stream.Data().end());
}

/// The text of indirect object n, between "n 0 obj\n" and "\nendobj".
std::string ObjectText(const std::string& file, int number) {
    // The leading newline keeps object 1 from matching inside "11 0 obj". The body runs up to the
    // next endobj line.
    const std::string head = "\n" + std::to_string(number) + " 0 obj\n";
    const std::size_t start = file.find(head);
    if (start == std::string::npos) {
        // A missing object gives the empty string; the default-document test uses this to show
        // that there is no object 8.
        return {};
    }
    const std::size_t body = start + head.size();
    // If no endobj follows, find returns npos and substr takes the rest of the file.
    return file.substr(body, file.find("\nendobj\n", body) - body);
}

TEST(PdfWriter, DefaultDocumentOfATrueColourImage) {
    TQmBitmap image(1000, 500, qm24RGB);
    TQmIOParams params;
    params.UpdateBPSAndSPP(qm24RGB);
    const std::string file = SavePdf(image, params);

    // The version line is followed by a comment line of four high bytes, 15 bytes in all.
    EXPECT_EQ(file.substr(0, 15), "%PDF-1.4\n%\xC8\xD2\xF0\xFE\n");
    EXPECT_EQ(ObjectText(file, 1), "<< /Type /Catalog\n/Pages 7 0 R\n>>");
    EXPECT_EQ(ObjectText(file, 2),
              "<< /ProcSet [/PDF /ImageB ]\n/XObject << /lm0 6 0 R\n>>\n/Font << >>\n/ExtGState << "
              ">>\n>>");
    EXPECT_TRUE(
        std::regex_match(ObjectText(file, 3), std::regex("<< /CreationDate \\(D:\\d{14}\\)\n>>")))
        << "no title: the creation date only";
    // Worked: the 1000 x 500 image fills the 595-point width of the 595 x 842 page, so its height
    // is 500 x 595 / 1000 = 297.5, written as 297. The first matrix puts the image centre at 595 /
    // 2 = 297.50 across and 842 - 297 / 2 = 693.50 up, which centres the image at the top of the
    // page. The second scales the unit square, and the third shifts it half a unit so it is
    // centred on that point.
    EXPECT_EQ(ObjectText(file, 4),
              "<< /Length 91\n>>\nstream\n\nq\n1. 0. 0. 1. 297.50 693.50 cm\n595 0. 0. 297 0. 0. cm"
              "\n1. 0. 0. 1. -0.50 -0.50 cm\n/lm0 Do\nQ\nendstream");
    EXPECT_EQ(ObjectText(file, 5),
              "<< /Type /Page\n/Resources 2 0 R\n/MediaBox [0 0 595 842 ]\n/Contents 4 0 "
              "R\n/Parent 7 0 R\n>>");
    // The image stream is plain RGB with no filter: 1000 x 500 x 3 = 1500000 bytes.
    EXPECT_EQ(
        ObjectText(file, 6).find("<< /Type /XObject\n/Subtype /Image\n/ColorSpace /DeviceRGB\n"
                                 "/BitsPerComponent 8\n/Width 1000\n/Height 500\n/Length 1500000\n"
                                 ">>\nstream\n"),
        0u);
    EXPECT_EQ(ObjectText(file, 7), "<< /Type /Pages\n/Kids [5 0 R ]\n/Count 1\n>>");
    // The document has exactly seven objects.
    EXPECT_EQ(ObjectText(file, 8), "");

    // Every offset of the cross-reference table points at its object.
    const std::size_t xref = file.rfind("xref\n0 8\n0000000000 65535 f \n");
    ASSERT_NE(xref, std::string::npos);
    for (int n = 1; n <= 7; ++n) {
        // The table head is 29 bytes: "xref" plus newline is 5, "0 8" plus newline is 4, and the
        // free entry is 20. Each later entry is 20 bytes, a ten-digit offset followed by " 00000 n
        // " and a newline.
        const std::string entry = file.substr(xref + 29 + 20 * (n - 1), 20);
        EXPECT_EQ(entry.substr(10), " 00000 n \n");
        // Each offset must land on the header line of its own object.
        EXPECT_EQ(file.substr(std::stoul(entry.substr(0, 10)), 8), std::to_string(n) + " 0 obj\n");
    }
    std::smatch trailer;
    const std::string tail = file.substr(xref);
    // Size 8 counts the free entry 0 together with the seven objects; the pattern also requires
    // the two-part ID and that the file ends right after %%EOF.
    ASSERT_TRUE(std::regex_search(tail, trailer,
                                  std::regex("trailer\n<< /Size 8\n/Root 1 0 R\n/Info 3 0 R\n"
                                             "/ID \\[(<[0-9A-F]{32}>) (<[0-9A-F]{32}>)\\]\n>>\n"
                                             "startxref\n(\\d+)\n%%EOF\n$")));
    // Both halves of the ID must be the same value in a newly written file.
    EXPECT_EQ(trailer[1], trailer[2]);
    // startxref must give the byte offset of the xref keyword found above.
    EXPECT_EQ(std::stoul(trailer[3]), xref);
    // The last 100 bytes hold the trailer with its ID, so two saves of the same image must differ
    // there.
    EXPECT_NE(SavePdf(image, params).substr(file.size() - 100), file.substr(file.size() - 100))
        << "each document gets a new identifier";
}

// With PDF_PaperWidth 0, the page takes the image size plus the margin on each side: 64 + 2 x 10 =
// 84 by 40 + 2 x 10 = 60. The image centre lands at 42, 30.
TEST(PdfWriter, PageOfTheImageSizeWithMargin) {
    TQmBitmap image(64, 40, qm24RGB);
    TQmIOParams params;
    params.PDF_PaperWidth = 0;
    params.PDF_PageMargin = 10;
    const std::string file = SavePdf(image, params);
    EXPECT_NE(ObjectText(file, 5).find("/MediaBox [0 0 84 60 ]"), std::string::npos);
    EXPECT_NE(ObjectText(file, 4).find("1. 0. 0. 1. 42 30 cm\n64 0. 0. 40 0. 0. cm"),
              std::string::npos);
}

// Each compression requested for a 20 x 3 monochrome image maps to a filter and to the compression
// the writer reports back. JPEG comes out as two-dimensional Group 3 with K 1, G4 has K -1, and
// uncompressed writes a plain 1-bit DeviceGray stream with no filter.
TEST(PdfWriter, MonochromeCodings) {
    struct TCase {
        TQmIOPDFCompression compression;
        const char* filter;
        TQmIOPDFCompression after;
    };
    const TCase cases[] = {
        {qmPDF_G4FAX,
         "/Filter /CCITTFaxDecode\n/DecodeParms << /K -1\n/BlackIs1 true\n/Columns 20\n/Rows 3\n"
         "/EndOfLine false\n/Uncompressed true\n/EncodedByteAlign false\n/EndOfBlock false\n>>\n",
         qmPDF_G4FAX},
        // Two-dimensional Group 3 rows need their end-of-line codes: see DocumentFaxCoding.
        {qmPDF_JPEG,
         "/Filter /CCITTFaxDecode\n/DecodeParms << /K 1\n/BlackIs1 true\n/Columns 20\n/Rows 3\n"
         "/EndOfLine true\n",
         qmPDF_G3FAX2D},
        {qmPDF_RLE, "/Filter [/RunLengthDecode ]\n", qmPDF_RLE},
        {qmPDF_LZW, "/Filter /LZWDecode\n", qmPDF_LZW},
        {qmPDF_UNCOMPRESSED, "/ColorSpace /DeviceGray\n/BitsPerComponent 1\n", qmPDF_UNCOMPRESSED},
    };
    for (const TCase& c : cases) {
        TQmBitmap image(20, 3, qm1g);
        TQmIOParams params;
        params.PDF_Compression = c.compression;
        TQmIOParams after;
        // Only object 6, the image, is examined; its filter, or for the uncompressed case its
        // colour space, must follow the type and subtype directly.
        const std::string image6 = ObjectText(SavePdf(image, params, &after), 6);
        EXPECT_EQ(image6.find(std::string("<< /Type /XObject\n/Subtype /Image\n") + c.filter), 0u)
            << image6;
        EXPECT_EQ(after.PDF_Compression, c.after);
        // Whatever the coding, the reported layout is one sample of one bit.
        EXPECT_EQ(after.BitsPerSample, 1);
        EXPECT_EQ(after.SamplesPerPixel, 1);
    }
}

// The alpha channel becomes a separate 8-bit DeviceGray image, object 6, of 4 x 2 = 8 bytes. The
// colour image moves to object 7, with 4 x 2 x 3 = 24 bytes and an SMask reference to the mask,
// and the pages object moves to 8.
TEST(PdfWriter, AlphaChannelBecomesTheSoftMask) {
    TQmBitmap image(4, 2, qm24RGB);
    image.AlphaChannel().Fill(128);
    const std::string file = SavePdf(image, TQmIOParams());
    EXPECT_EQ(
        ObjectText(file, 6).find("<< /Type /XObject\n/Subtype /Image\n/ColorSpace /DeviceGray\n"
                                 "/BitsPerComponent 8\n/Width 4\n/Height 2\n/Length 8\n>>\n"),
        0u);
    EXPECT_NE(ObjectText(file, 7).find("/Height 2\n/SMask 6 0 R\n/Length 24\n"), std::string::npos);
    EXPECT_NE(ObjectText(file, 2).find("/lm0 7 0 R"), std::string::npos);
    EXPECT_EQ(ObjectText(file, 8).substr(0, 15), "<< /Type /Pages");
    EXPECT_TRUE(image.HasAlphaChannel()) << "the caller's image keeps its alpha channel";
}

// --- Independent readers -------------------------------------------------------------------------

/// A smooth picture, so that JPEG's losses stay small.
void PaintPicture(TQmBitmap& image) {
    // Writes three bytes per pixel through RowPointer, so it needs a 24-bit image. On the 61 x 23
    // image, 200 - x - y stays between 200 - 60 - 22 = 118 and 200, so the cast never wraps.
    const std::int32_t width = image.Width();
    const std::int32_t height = image.Height();
    for (std::int32_t y = 0; y < height; ++y) {
        std::uint8_t* row = image.RowPointer(y);
        for (std::int32_t x = 0; x < width; ++x) {
            row[3 * x] = static_cast<std::uint8_t>(x * 255 / width);
            row[3 * x + 1] = static_cast<std::uint8_t>(y * 255 / height);
            row[3 * x + 2] = static_cast<std::uint8_t>(200 - x - y);
        }
    }
}

// Mean absolute channel difference over the shorter of the two buffers, divided by the size of a,
// or by 1 when a is empty, which gives 0. The bytes promote to int before the subtraction, so
// std::abs sees negative differences.
double MeanDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    double total = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        total += std::abs(a[i] - b[i]);
    }
    return total / static_cast<double>(std::max<std::size_t>(a.size(), 1));
}

// Each of ten codings is written with a title and no paper width, then opened, checked and
// rendered by every available tool. Monochrome renderings must match the source exactly, other
// lossless colour codings within 1 per channel, and JPEG within a mean difference of 3.
TEST(PdfRendering, EveryCodingOpensAndRendersAsTheSourceAtScaleOne) {
    if (!testing::PopplerAvailable() && !testing::GhostscriptAvailable()) {
        GTEST_SKIP() << "neither poppler-utils nor ghostscript is installed";
    }
    struct TCase {
        const char* name;
        bool monochrome;
        TQmIOPDFCompression compression;
        bool alpha;
    };
    // rgb-default asks for G4 fax coding on a colour image; the test requires only that the result
    // opens and renders like the source.
    const TCase cases[] = {
        {"rgb-uncompressed", false, qmPDF_UNCOMPRESSED, false},
        {"rgb-default", false, qmPDF_G4FAX, false},
        {"rgb-lzw", false, qmPDF_LZW, false},
        {"rgb-jpeg", false, qmPDF_JPEG, false},
        {"rgb-alpha", false, qmPDF_UNCOMPRESSED, true},
        {"mono-uncompressed", true, qmPDF_UNCOMPRESSED, false},
        {"mono-rle", true, qmPDF_RLE, false},
        {"mono-g4", true, qmPDF_G4FAX, false},
        {"mono-g3-2d", true, qmPDF_G3FAX2D, false},
        {"mono-lzw", true, qmPDF_LZW, false},
    };
    const testing::TTempFolder folder;
    for (const TCase& c : cases) {
        TQmBitmap image(61, 23, qm24RGB);
        PaintPicture(image);
        if (c.monochrome) {
            image.SetPixelFormat(qm1g);
        }
        if (c.alpha) {
            image.AlphaChannel().Fill(255);
            // Opaque everywhere except a fully transparent rectangle at the top left, where the
            // page must show white.
            image.AlphaChannel().FillRect(0, 0, 9, 22, 0);
        }
        // What the page must show: the image, on white where it is transparent.
        TQmBitmap shown;
        // A copy is flattened onto white 0xFFFFFF to make the reference, while the image that gets
        // written keeps its alpha channel.
        shown.AssignEx(image, false);
        shown.RemoveAlphaChannel(true, 0xFFFFFF);
        const std::vector<std::uint8_t> expected = ImageRgb(shown);

        TQmIOParams params;
        // Paper width 0 gives a page of the image's size here, 61 x 23 points. pdfinfo must report
        // that size, and the renderers draw it at one pixel a point.
        params.PDF_PaperWidth = 0;
        params.PDF_Compression = c.compression;
        // The title's parentheses and backslash must survive string escaping for pdfinfo to print
        // it unchanged.
        params.PDF_Title = "Tests (of \\ every) coding";
        const auto path = folder.Path() / (std::string(c.name) + ".pdf");
        ASSERT_TRUE(image.Write(path.string(), 0, &params)) << c.name;

        if (testing::PopplerAvailable()) {
            const auto info = testing::RunCommand("pdfinfo " + testing::Quoted(path) + " 2>&1");
            EXPECT_EQ(info.ExitCode, 0) << c.name << info.Output;
            // "rror" matches both "Error" and "error" in pdfinfo's output.
            EXPECT_EQ(info.Output.find("rror"), std::string::npos) << c.name << info.Output;
            EXPECT_NE(info.Output.find("Title:           Tests (of \\ every) coding"),
                      std::string::npos)
                << info.Output;
            EXPECT_NE(info.Output.find("Page size:       61 x 23 pts"), std::string::npos)
                << info.Output;
        }
        if (testing::HasProgram("qpdf")) {
            const auto check =
                testing::RunCommand("qpdf --check " + testing::Quoted(path) + " 2>&1");
            EXPECT_EQ(check.ExitCode, 0) << c.name << check.Output;
        }
        if (testing::PopplerAvailable()) {
            const auto smoothed = testing::RenderPdfWithPdftoppm(path.string());
            ASSERT_TRUE(smoothed) << c.name;
            // pdftoppm's output is checked only for its size; folding width and height into one
            // number compares both at once.
            EXPECT_EQ(smoothed->Width * 1000 + smoothed->Height, 61 * 1000 + 23) << c.name;
        }
        // Each available renderer adds one result. A missing result fails the ASSERT below instead
        // of being skipped.
        std::vector<std::optional<testing::TDecodedImage>> renderings;
        if (testing::PopplerAvailable()) {
            renderings.push_back(testing::RenderPdfWithPopplerCairo(path.string()));
        }
        if (testing::GhostscriptAvailable()) {
            renderings.push_back(testing::RenderWithGhostscript(path.string(), 61, 23));
        }
        for (const auto& rendering : renderings) {
            ASSERT_TRUE(rendering) << c.name;
            ASSERT_EQ(rendering->Width, 61) << c.name;
            ASSERT_EQ(rendering->Height, 23) << c.name;
            if (c.compression == qmPDF_JPEG) {
                EXPECT_LT(MeanDifference(rendering->Rgb, expected), 3.0) << c.name;
            } else {
                EXPECT_LE(MaxChannelDifference(rendering->Rgb, expected), c.monochrome ? 0 : 1)
                    << c.name;
            }
        }
    }
}

}  // namespace
}  // namespace quillmere
