/*
 * Writes a bitmap as a one-page PostScript document built in three parts: header and page text,
 * coded image data, and trailer. The caller brings the bitmap to qm1g or qm24RGB and flattens it
 * onto white. WriteDocument then fits it to the paper and lays out the page. WriteImageData picks
 * the image operator and fills a separate byte sink with the data. The page text must state the
 * data's size, so nothing is written to the stream until all parts exist; an abort during coding
 * therefore leaves the stream untouched.
 */
#include "io/postscript/postscript_writer.h"
#include "io/opaque_copy.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "io/codecs/ascii85.h"
#include "io/codecs/byte_buffer.h"
#include "io/codecs/ccitt_encoder.h"
#include "io/codecs/packbits.h"
#include "io/pdf/pdf_writer.h"

namespace quillmere {

namespace {

/// The name after "%%Creator:".
constexpr const char* CreatorName = "Quillmere";

/// The document's text, every line ended by a carriage return and a line feed.
class TPSText {
  public:
    // PostScript comments and operators are separated by CR LF on every line, including the last.
    void Line(const std::string& line) { fText += line + "\r\n"; }
    const std::string& Text() const { return fText; }

  private:
    std::string fText;
};

/// The local time as "ddd mmm dd hh:nn:ss yyyy".
std::string CreationDate(std::time_t time) {
    static constexpr const char* Days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* Months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm local{};
    localtime_r(&time, &local);
    char text[64];
    // The % 7 and % 12 keep the array indexes in range whatever localtime_r leaves in the fields;
    // tm_year counts from 1900.
    std::snprintf(text, sizeof text, "%s %s %02d %02d:%02d:%02d %d", Days[local.tm_wday % 7],
                  Months[local.tm_mon % 12], local.tm_mday, local.tm_hour, local.tm_min,
                  local.tm_sec, local.tm_year + 1900);
    return text;
}

/// "%%Pages: " and the count left-aligned in a field of six characters.
std::string PagesComment(int pages) {
    std::string count = std::to_string(pages);
    // Pads but never truncates: 1 becomes "1" followed by five spaces, while "1234567" keeps all
    // seven characters.
    count.resize(std::max<std::size_t>(count.size(), 6), ' ');
    return "%%Pages: " + count;
}

// --- Coded page data ---------------------------------------------------------------------------

/// The packed rows of a qm1g image as stored (1 is white; the fax coders call bit 1 black,
/// which BlackIs1 true undoes).
std::vector<std::uint8_t> PackedRows(const TQmBitmap& image) {
    // A row takes whole bytes, so a width of 10 gives 2 bytes, with the last 6 bits as padding.
    const auto rowBytes = static_cast<std::size_t>((image.Width() + 7) / 8);
    std::vector<std::uint8_t> rows(rowBytes * static_cast<std::size_t>(image.Height()));
    for (std::int32_t y = 0; y < image.Height(); ++y) {
        // Rows are copied one by one because the container's row pointers need not be contiguous;
        // the result has no gaps between rows.
        std::memcpy(rows.data() + rowBytes * static_cast<std::size_t>(y), image.RowPointer(y),
                    rowBytes);
    }
    return rows;
}

/// Every row as three plane rows (red, green, blue), each run-length coded and wrapped in
/// ASCII85 on its own, as the three reading procedures of colorimage take them.
void PlaneRowsData(const TQmBitmap& image, TQmByteSink& text, const TProgressRec& progress) {
    const auto width = static_cast<std::size_t>(image.Width());
    std::vector<std::uint8_t> planes(width * 3);
    TQmByteSink coded;
    TRowProgress rowProgress(progress, image.Height());
    for (std::int32_t y = 0; y < image.Height(); ++y) {
        if (progress.IsAborting()) {
            return;
        }
        const std::uint8_t* pixel = image.RowPointer(y);
        // The container stores a pixel as blue, green, red, so byte 2 goes to the red plane and
        // byte 0 to the blue.
        for (std::size_t x = 0; x < width; ++x, pixel += 3) {
            planes[x] = pixel[2];
            planes[width + x] = pixel[1];
            planes[2 * width + x] = pixel[0];
        }
        // Each call of a colorimage reading procedure builds fresh filters on currentfile and
        // reads one plane row. Every plane row is therefore coded as a separate run-length and
        // ASCII85 block, in the red, green, blue order in which colorimage calls the procedures.
        for (std::size_t plane = 0; plane < 3; ++plane) {
            coded.Clear();
            RunLengthEncode(std::span<const std::uint8_t>(planes).subspan(plane * width, width),
                            coded);
            Ascii85Encode(coded.Bytes(), text);
        }
        rowProgress.Report(y + 1);
    }
}

std::string FaxFilter(const TQmCcittParams& coding, const TQmBitmap& image) {
    // In CCITTFaxDecode a negative K means pure two-dimensional coding and a positive K mixed
    // coding. Repeating coding.K and EndOfLine here keeps the decoder matched to the encoder's
    // settings.
    return "currentfile /ASCII85Decode filter << /K " + std::to_string(coding.K) +
           " /BlackIs1 true /Columns " + std::to_string(image.Width()) + " /Rows " +
           std::to_string(image.Height()) + " /EndOfLine " + (coding.EndOfLine ? "true" : "false") +
           " /Uncompressed true /EncodedByteAlign false /EndOfBlock false >> /CCITTFaxDecode "
           "filter";
}

/// The 1-bit data and the filter line that reads it. JPEG cannot code a 1-bit image: it is
/// run-length coded instead.
std::string MonochromeData(const TQmBitmap& image, TQmIOPSCompression compression,
                           TQmByteSink& text) {
    TQmByteSink coded;
    if (compression == qmPS_G4FAX || compression == qmPS_G3FAX2D) {
        // G4 asks for K = -1 and two-dimensional G3 for K = 1; any other compression falls through
        // to run-length coding.
        const TQmCcittParams coding =
            DocumentFaxCoding(compression == qmPS_G4FAX ? -1 : 1, image.Width());
        CcittEncodeBlock(coding, PackedRows(image), coded);
        Ascii85Encode(coded.Bytes(), text);
        return FaxFilter(coding, image);
    }
    RunLengthEncode(PackedRows(image), coded);
    Ascii85Encode(coded.Bytes(), text);
    return "currentfile /ASCII85Decode filter /RunLengthDecode filter";
}

/// The operators between the image matrix and the data, and the data itself.
void WriteImageData(TPSText& page, TQmBitmap& image, const TQmIOParams& params, TQmByteSink& text,
                    const TProgressRec& progress) {
    // Only the colour paths switch to colorimage; 1-bit data stays with the one-component image
    // operator.
    std::string imageOperator = "image";
    if (image.PixelFormat() == qm1g) {
        page.Line(MonochromeData(image, params.PS_Compression, text));
    } else if (params.PS_Compression == qmPS_JPEG) {
        // colorimage with three components: the JPEG must be a colour one.
        Ascii85Encode(DocumentJpegData(image, params, false, progress), text);
        page.Line("currentfile /ASCII85Decode filter << >> /DCTDecode filter");
        page.Line("false 3");
        imageOperator = "colorimage";
    } else {
        const std::string width = std::to_string(image.Width());
        for (const char* plane : {"rstr", "gstr", "bstr"}) {
            // Each string buffer holds one plane row, width bytes, which readstring fills exactly
            // once per call.
            page.Line(std::string("/") + plane + " " + width + " string def");
        }
        for (const char* plane : {"rstr", "gstr", "bstr"}) {
            page.Line(std::string("{currentfile /ASCII85Decode filter /RunLengthDecode filter ") +
                      plane + " readstring pop}");
        }
        // Multiple sources (true) and three components, matching the three procedures above.
        page.Line("true 3");
        PlaneRowsData(image, text, progress);
        imageOperator = "colorimage";
    }
    // The count is the ASCII85 text length, which is known only after the data has been coded into
    // `text`.
    page.Line("%%BeginData:      " + std::to_string(text.Size()) + " ASCII Bytes");
    page.Line(imageOperator);
}

void WriteDocument(TQmStream& stream, TQmBitmap& image, TQmIOParams& params,
                   const TProgressRec& progress) {
    const bool monochrome = image.PixelFormat() == qm1g;
    // The bits value goes into the image operator's operand line below, so it must match the data
    // the coders produce: 1 for qm1g, 8 otherwise.
    params.BitsPerSample = monochrome ? 1 : 8;
    params.SamplesPerPixel = monochrome ? 1 : 3;
    std::int64_t paperWidth = params.PS_PaperWidth;
    std::int64_t paperHeight = params.PS_PaperHeight;
    // Paper sizes below 1 fall back to the image's size, so the image is drawn at one point per
    // pixel.
    if (paperWidth < 1 || paperHeight < 1) {
        paperWidth = image.Width();
        paperHeight = image.Height();
    }
    const TQmFittedSize drawn =
        FitImageToRoom(paperWidth, paperHeight, image.Width(), image.Height());

    TPSText document;
    document.Line("%!PS-Adobe-3.0");
    document.Line(std::string("%%Creator: ") + CreatorName);
    document.Line("%%Title: " + params.PS_Title);
    document.Line("%%CreationDate: " + CreationDate(std::time(nullptr)));
    document.Line("%%DocumentData: Clean7Bit");
    document.Line("%%LanguageLevel: 2");
    document.Line(PagesComment(1));
    // The box runs from 0 to size minus 1: a 612 x 792 paper gives "0 0 611 791".
    document.Line("%%BoundingBox: 0 0 " + std::to_string(paperWidth - 1) + " " +
                  std::to_string(paperHeight - 1));
    document.Line("%%EndComments");
    // The image's unit square, flipped so that its first row is at the top of the page.
    const std::string imageWidth = std::to_string(image.Width());
    const std::string imageHeight = std::to_string(image.Height());
    document.Line("%%Page: 1 1");
    // The origin moves to the page's top edge. The negative y scale then draws the unit square
    // downward, so the image's first row lands at the top.
    document.Line("0 " + std::to_string(paperHeight) + " translate");
    document.Line(std::to_string(drawn.Width) + " -" + std::to_string(drawn.Height) + " scale");
    document.Line(imageWidth + " " + imageHeight + " " + std::to_string(params.BitsPerSample));
    // This matrix maps the image's width x height samples onto the unit square, which the scale
    // above stretches to drawn.Width x drawn.Height points.
    document.Line("[ " + imageWidth + " 0 0 " + imageHeight + " 0 0 ]");
    TQmByteSink data;
    WriteImageData(document, image, params, data, progress);
    // Returning here writes nothing, because the document text and data have so far only been
    // collected in memory.
    if (progress.IsAborting()) {
        return;
    }
    TPSText trailer;
    trailer.Line("%%EndData");
    trailer.Line("showpage");
    trailer.Line("%%Trailer");
    trailer.Line("%%EOF");

    for (const std::string_view part :
         {std::string_view(document.Text()),
          std::string_view(reinterpret_cast<const char*>(data.Bytes().data()), data.Size()),
          std::string_view(trailer.Text())}) {
        const auto count = static_cast<std::int64_t>(part.size());
        // A short write aborts, and the remaining parts are not attempted.
        if (stream.Write(part.data(), count) != count) {
            progress.Abort();
            return;
        }
    }
}

}  // namespace

void WritePSStream(TQmStream& stream, TQmBitmap& bitmap, TQmIOParams& params,
                   const TProgressRec& progress) {
    // The conversion happens in place, so the caller's bitmap stays in qm24RGB after the save.
    if (bitmap.PixelFormat() != qm24RGB && bitmap.PixelFormat() != qm1g) {
        bitmap.SetPixelFormat(qm24RGB);
    }
    if (bitmap.IsEmpty()) {
        progress.Abort();
        return;
    }
    // PostScript images are opaque.
    WriteMergedOntoWhite(bitmap,
                         [&](TQmBitmap& image) { WriteDocument(stream, image, params, progress); });
}

}  // namespace quillmere
