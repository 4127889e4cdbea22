/*
 * Builds PDF documents with one image per page and writes them to a stream. WritePDFStream and
 * WritePDFPages pass each bitmap through AddImagePage, which fixes its pixel format and hands it
 * to the builder. AddPageWithImage sizes the page, AddPage adds a content stream and a page
 * dictionary, and AddImage codes the pixels and any soft mask; AddImageToPage then names the image
 * and appends its drawing operators. SaveToStream adds the document info and the page tree, then
 * writes the objects, the cross-reference table and the trailer. Object numbers are positions in
 * the builder's list, so later code relies on the constructor's order.
 */
#include "io/pdf/pdf_writer.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <random>

#include "io/codecs/byte_buffer.h"
#include "io/codecs/ccitt_encoder.h"
#include "io/codecs/packbits.h"
#include "io/codecs/tiff_lzw.h"
#include "io/jpeg/jpeg.h"

namespace quillmere {

namespace {

void AppendText(std::vector<std::uint8_t>& data, const std::string& text) {
    data.insert(data.end(), text.begin(), text.end());
}

// --- Image data --------------------------------------------------------------------------------

/// The packed rows of a qm1g image, ceil(width / 8) bytes each, as stored (1 is white).
std::vector<std::uint8_t> PackedRows(const TQmBitmap& image, const TProgressRec& progress) {
    // Rows are padded to whole bytes, so a width of 10 gives 2 bytes per row. If progress aborts,
    // the remaining rows stay zero-filled.
    const auto rowBytes = static_cast<std::size_t>((image.Width() + 7) / 8);
    std::vector<std::uint8_t> rows(rowBytes * static_cast<std::size_t>(image.Height()));
    TRowProgress rowProgress(progress, image.Height());
    for (std::int32_t y = 0; y < image.Height() && !progress.IsAborting(); ++y) {
        std::memcpy(rows.data() + rowBytes * static_cast<std::size_t>(y), image.RowPointer(y),
                    rowBytes);
        rowProgress.Report(y + 1);
    }
    return rows;
}

/// Row y of a qm24RGB image in red, green, blue order.
void RGBRow(const TQmBitmap& image, std::int32_t y, std::uint8_t* out) {
    const std::uint8_t* pixel = image.RowPointer(y);
    for (std::int32_t x = 0; x < image.Width(); ++x, pixel += 3, out += 3) {
        // The source pixel stores blue first, so its bytes are reversed into the red, green, blue
        // order that DeviceRGB expects.
        out[0] = pixel[2];
        out[1] = pixel[1];
        out[2] = pixel[0];
    }
}

std::vector<std::uint8_t> RGBRows(const TQmBitmap& image, const TProgressRec& progress) {
    const auto rowBytes = static_cast<std::size_t>(image.Width()) * 3;
    std::vector<std::uint8_t> rows(rowBytes * static_cast<std::size_t>(image.Height()));
    TRowProgress rowProgress(progress, image.Height());
    for (std::int32_t y = 0; y < image.Height() && !progress.IsAborting(); ++y) {
        RGBRow(image, y, rows.data() + rowBytes * static_cast<std::size_t>(y));
        rowProgress.Report(y + 1);
    }
    return rows;
}

/// One LZW strip of the rows `rowOf` produces, as PDF's LZWDecode reads it (early change 1,
/// the TIFF variant).
template <typename TRowOf>
std::vector<std::uint8_t> LzwRows(std::int32_t height, std::size_t rowBytes, TRowOf rowOf,
                                  const TProgressRec& progress) {
    TQmTiffLzwEncoderState state;
    TQmByteSink sink;
    // One row buffer is reused for every row. The encoder state carries across rows, so all rows
    // form one continuous LZW stream.
    std::vector<std::uint8_t> row(rowBytes);
    TRowProgress rowProgress(progress, height);
    for (std::int32_t y = 0; y < height && !progress.IsAborting(); ++y) {
        rowOf(y, row.data());
        TiffLzwEncode(row, sink, state);
        rowProgress.Report(y + 1);
    }
    // The empty call after the last row passes the end of input to the encoder; it runs after an
    // abort too.
    TiffLzwEncode({}, sink, state);
    return sink.Take();
}

/// The CCITTFaxDecode parameters, and the coder set to match them.
TQmPDFObjectPtr FaxDecodeParms(std::int32_t k, const TQmBitmap& image) {
    auto parms = std::make_unique<TQmPDFDictionaryObject>();
    // EndOfLine comes from DocumentFaxCoding, and EncodedByteAlign and EndOfBlock repeat its fixed
    // false values, so a reader decodes with the coder's settings.
    parms->Set("K", PDFInteger(k))
        .Set("BlackIs1", PDFBoolean(true))
        .Set("Columns", PDFInteger(image.Width()))
        .Set("Rows", PDFInteger(image.Height()))
        .Set("EndOfLine", PDFBoolean(DocumentFaxCoding(k, image.Width()).EndOfLine))
        .Set("Uncompressed", PDFBoolean(true))
        .Set("EncodedByteAlign", PDFBoolean(false))
        .Set("EndOfBlock", PDFBoolean(false));
    return parms;
}

std::vector<std::uint8_t> FaxRows(std::int32_t k, const TQmBitmap& image,
                                  const TProgressRec& progress) {
    TQmByteSink sink;
    // The whole image is coded as one block, with the same coding that FaxDecodeParms describes.
    CcittEncodeBlock(DocumentFaxCoding(k, image.Width()), PackedRows(image, progress), sink);
    return sink.Take();
}

/// The coded image: its /Filter and /DecodeParms when it has them, its colour space and data.
struct TImageCoding {
    // Left empty for uncompressed data, in which case ImageObject writes no /Filter.
    TQmPDFObjectPtr Filter;
    TQmPDFObjectPtr DecodeParms;
    const char* ColorSpace = "DeviceRGB";
    std::int32_t BitsPerComponent = 8;
    std::vector<std::uint8_t> Data;
};

/// 1-bit images are coded as stored (1 is white, so DeviceGray shows them as they are; the fax
/// coders call bit 1 black, which BlackIs1 true undoes). JPEG cannot code them: the parameters
/// then ask for two-dimensional Group 3, as the document will say.
TImageCoding CodeMonochrome(const TQmBitmap& image, TQmIOParams& params,
                            const TProgressRec& progress) {
    // This changes the caller's params, so the new compression stays with them after the page is
    // written.
    if (params.PDF_Compression == qmPDF_JPEG) {
        params.PDF_Compression = qmPDF_G3FAX2D;
    }
    TImageCoding coding;
    coding.ColorSpace = "DeviceGray";
    coding.BitsPerComponent = 1;
    const auto rowBytes = static_cast<std::size_t>((image.Width() + 7) / 8);
    switch (params.PDF_Compression) {
        case qmPDF_RLE: {
            // RunLengthDecode is given as a one-element array, a form that /Filter also accepts.
            auto filters = std::make_unique<TQmPDFArrayObject>();
            filters->Add(PDFName("RunLengthDecode"));
            coding.Filter = std::move(filters);
            TQmByteSink sink;
            RunLengthEncode(PackedRows(image, progress), sink);
            coding.Data = sink.Take();
            break;
        }
        case qmPDF_G4FAX:
        case qmPDF_G3FAX2D: {
            // K -1 selects two-dimensional Group 4. K 1 selects Group 3 with two-dimensional
            // lines, which also turns on end-of-line codes through DocumentFaxCoding.
            const std::int32_t k = params.PDF_Compression == qmPDF_G4FAX ? -1 : 1;
            coding.Filter = PDFName("CCITTFaxDecode");
            coding.DecodeParms = FaxDecodeParms(k, image);
            coding.Data = FaxRows(k, image, progress);
            break;
        }
        case qmPDF_LZW:
            coding.Filter = PDFName("LZWDecode");
            coding.Data = LzwRows(
                image.Height(), rowBytes,
                [&](std::int32_t y, std::uint8_t* row) {
                    std::memcpy(row, image.RowPointer(y), rowBytes);
                },
                progress);
            break;
        // Uncompressed and any other choice store the packed rows with no filter.
        default:
            coding.Data = PackedRows(image, progress);
            break;
    }
    return coding;
}

/// Takes the alpha channel off the image for as long as it lives: the image data is coded
/// without it, the soft mask carries it.
class TAlphaSetAside {
  public:
    // The alpha channel is detached when the guard is built and put back by the destructor, so it
    // returns even if coding throws. Copying is deleted, so the channel can be restored only once.
    explicit TAlphaSetAside(TQmBitmap& image)
        : fImage(image), fAlpha(image.DetachAlphaChannel(false)) {}
    ~TAlphaSetAside() { fImage.ReplaceAlphaChannel(std::move(fAlpha)); }
    TAlphaSetAside(const TAlphaSetAside&) = delete;
    TAlphaSetAside& operator=(const TAlphaSetAside&) = delete;

  private:
    TQmBitmap& fImage;
    std::unique_ptr<TQmBitmap> fAlpha;
};

TImageCoding CodeColour(TQmBitmap& image, const TQmIOParams& params, const TProgressRec& progress) {
    TImageCoding coding;
    switch (params.PDF_Compression) {
        case qmPDF_LZW:
            coding.Filter = PDFName("LZWDecode");
            coding.Data = LzwRows(
                image.Height(), static_cast<std::size_t>(image.Width()) * 3,
                [&](std::int32_t y, std::uint8_t* row) { RGBRow(image, y, row); }, progress);
            break;
        case qmPDF_JPEG:
            coding.Filter = PDFName("DCTDecode");
            // Greyscale JPEG data must be labelled DeviceGray, because DocumentJpegData keeps grey
            // when allowGrey is true.
            if (params.JPEG_ColorSpace == qmJPEG_GRAYLEV) {
                coding.ColorSpace = "DeviceGray";
            }
            coding.Data = DocumentJpegData(image, params, true, progress);
            break;
        default:
            // Every other coding, the default Group 4 included, leaves colour rows uncompressed.
            coding.Data = RGBRows(image, progress);
            break;
    }
    return coding;
}

// Takes the coding by value so that its filter, parameters and data can be moved into the stream
// object.
std::unique_ptr<TQmPDFStreamObject> ImageObject(TImageCoding coding, std::int32_t width,
                                                std::int32_t height) {
    auto image = std::make_unique<TQmPDFStreamObject>();
    image->Set("Type", PDFName("XObject")).Set("Subtype", PDFName("Image"));
    if (coding.Filter) {
        image->Set("Filter", std::move(coding.Filter));
    }
    if (coding.DecodeParms) {
        image->Set("DecodeParms", std::move(coding.DecodeParms));
    }
    image->Set("ColorSpace", PDFName(coding.ColorSpace))
        .Set("BitsPerComponent", PDFInteger(coding.BitsPerComponent))
        .Set("Width", PDFInteger(width))
        .Set("Height", PDFInteger(height));
    image->Data() = std::move(coding.Data);
    return image;
}

/// The alpha channel as an uncompressed 8-bit grey image.
TImageCoding SoftMaskCoding(const TQmBitmap& alpha) {
    TImageCoding coding;
    coding.ColorSpace = "DeviceGray";
    const auto width = static_cast<std::size_t>(alpha.Width());
    // One byte per pixel, with rows packed and no padding. BitsPerComponent keeps its default of 8
    // and no filter is set.
    coding.Data.resize(width * static_cast<std::size_t>(alpha.Height()));
    for (std::int32_t y = 0; y < alpha.Height(); ++y) {
        std::memcpy(coding.Data.data() + width * static_cast<std::size_t>(y), alpha.RowPointer(y),
                    width);
    }
    return coding;
}

// --- Document ----------------------------------------------------------------------------------

/// "D:" and the local time as yyyymmddhhmmss.
std::string PDFDate(std::time_t time) {
    std::tm local{};
    // localtime_r is the re-entrant POSIX form. The resulting date carries no time zone offset.
    localtime_r(&time, &local);
    char text[32];
    std::strftime(text, sizeof text, "D:%Y%m%d%H%M%S", &local);
    return text;
}

/// A new identifier: 16 random bytes as "<" 32 upper-case hexadecimal digits ">".
std::string NewDocumentId() {
    std::random_device entropy;
    std::string id = "<";
    constexpr char Hex[] = "0123456789ABCDEF";
    for (int i = 0; i < 16; ++i) {
        // Only the low 8 bits of each random_device value are kept.
        const auto byte = static_cast<std::uint8_t>(entropy());
        id += Hex[byte >> 4];
        id += Hex[byte & 0x0F];
    }
    return id + ">";
}

}  // namespace

TQmCcittParams DocumentFaxCoding(std::int32_t k, std::int32_t columns) {
    // End-of-line codes are used only when K is positive. FaxDecodeParms and FaxRows both call
    // this, so the stream dictionary and the coded data agree.
    return {.K = k,
            .Columns = columns,
            .EndOfLine = k > 0,
            .EncodedByteAlign = false,
            .EndOfBlock = false};
}

TQmFittedSize FitImageToRoom(std::int64_t roomWidth, std::int64_t roomHeight,
                             std::int32_t imageWidth, std::int32_t imageHeight) {
    // Integer arithmetic keeps an exact fit exact (595 of 1000 pixels is 595 points, not 594).
    TQmFittedSize drawn{roomWidth, roomHeight};
    // Comparing cross products picks the limiting side without dividing. For a 595 x 842 room and
    // a 1000 x 2000 image, 842000 < 1190000, so height limits and width becomes 842 * 1000 / 2000
    // = 421. A 1000 x 1000 image instead gets height 595 * 1000 / 1000 = 595.
    if (roomHeight * imageWidth < roomWidth * imageHeight) {
        // Integer division truncates. The image sides are divisors here, so both must be nonzero.
        drawn.Width = roomHeight * imageWidth / imageHeight;
    } else {
        drawn.Height = roomWidth * imageHeight / imageWidth;
    }
    // A very thin image still gets at least one point in each direction.
    drawn.Width = std::max<std::int64_t>(drawn.Width, 1);
    drawn.Height = std::max<std::int64_t>(drawn.Height, 1);
    return drawn;
}

std::vector<std::uint8_t> DocumentJpegData(TQmBitmap& image, const TQmIOParams& params,
                                           bool allowGrey, const TProgressRec& progress) {
    // Works on a copy, so changing the colour space leaves the caller's params untouched.
    TQmIOParams jpegParams;
    jpegParams.Assign(params);
    const TQmIOJPEGColorspace space = jpegParams.JPEG_ColorSpace;
    // CMYK and YCbCrK are written as YCbCr, and so is grey when allowGrey is false.
    if (space == qmJPEG_CMYK || space == qmJPEG_YCbCrK || (space == qmJPEG_GRAYLEV && !allowGrey)) {
        jpegParams.JPEG_ColorSpace = qmJPEG_YCbCr;
    }
    TQmMemoryStream jpeg;
    // Declared before the write so that the alpha channel is off the image while it is encoded and
    // comes back when the function returns.
    const TAlphaSetAside noAlpha(image);
    WriteJPEGStream(jpeg, image, jpegParams, progress);
    return jpeg.Data();
}

TQmPDFBuilder::TQmPDFBuilder() {
    // The catalog must be object 1, because the trailer writes "/Root 1 0 R" without looking the
    // number up.
    auto catalog = std::make_unique<TQmPDFDictionaryObject>();
    catalog->Set("Type", PDFName("Catalog"));
    fCatalog = &AddObject(std::move(catalog));

    // One resources dictionary, object 2, is shared by every page; AddPage refers to it as
    // fObjects[1].
    auto resources = std::make_unique<TQmPDFDictionaryObject>();
    auto procSet = std::make_unique<TQmPDFArrayObject>();
    procSet->Add(PDFName("PDF")).Add(PDFName("ImageB"));
    auto xObjects = std::make_unique<TQmPDFDictionaryObject>();
    // The pointer stays valid after the dictionary moves into resources, since only the ownership
    // moves and the object stays where it is.
    fXObjects = xObjects.get();
    resources->Set("ProcSet", std::move(procSet))
        .Set("XObject", std::move(xObjects))
        .Set("Font", std::make_unique<TQmPDFDictionaryObject>())
        .Set("ExtGState", std::make_unique<TQmPDFDictionaryObject>());
    AddObject(std::move(resources));

    // The info dictionary is object 3 and is filled only in SaveToStream.
    fInfo = &AddObject(std::make_unique<TQmPDFDictionaryObject>());
}

template <typename TObject>
TObject& TQmPDFBuilder::AddObject(std::unique_ptr<TObject> object) {
    // Taken before the move. The object lives on the heap, so the reference stays valid as the
    // vector grows.
    TObject& added = *object;
    fObjects.push_back(std::move(object));
    // Numbers are 1-based positions, so the first object added gets 1.
    added.SetObjectNumber(static_cast<std::int32_t>(fObjects.size()));
    return added;
}

void TQmPDFBuilder::AddPage(double width, double height) {
    // The content stream is added before the page so that the page's /Contents reference gets its
    // number. It then receives every later AddImageToPage until the next page is added.
    fContent = &AddObject(std::make_unique<TQmPDFStreamObject>());
    // Kept so that top-down positions can be turned into PDF's bottom-up coordinates.
    fPageHeight = height;
    auto page = std::make_unique<TQmPDFDictionaryObject>();
    auto mediaBox = std::make_unique<TQmPDFArrayObject>();
    mediaBox->Add(PDFInteger(0)).Add(PDFInteger(0)).Add(PDFReal(width)).Add(PDFReal(height));
    page->Set("Type", PDFName("Page"))
        .Set("Resources", PDFRef(*fObjects[1]))
        .Set("MediaBox", std::move(mediaBox))
        .Set("Contents", PDFRef(*fContent));
    // /Parent is set only in SaveToStream, once the page tree object exists.
    fPages.push_back(&AddObject(std::move(page)));
}

void TQmPDFBuilder::AddPageWithImage(TQmBitmap& bitmap, TQmIOParams& params,
                                     const TProgressRec& progress) {
    const std::int64_t margin = params.PDF_PageMargin;
    std::int64_t paperWidth = params.PDF_PaperWidth;
    std::int64_t paperHeight = params.PDF_PaperHeight;
    // A paper size of 0 x 0 gives a page just big enough for the image and its margins, at one
    // point per pixel. A 1000 x 500 image with a margin of 10 gives a 1020 x 520 page with a 1000
    // x 500 drawing.
    if (paperWidth < 1 || paperHeight < 1) {
        paperWidth = bitmap.Width() + 2 * margin;
        paperHeight = bitmap.Height() + 2 * margin;
    }
    const TQmFittedSize drawn = FitImageToRoom(paperWidth - 2 * margin, paperHeight - 2 * margin,
                                               bitmap.Width(), bitmap.Height());
    AddPage(static_cast<double>(paperWidth), static_cast<double>(paperHeight));
    // The image is placed at the top left inside the margins, not centred. On A4 with no margin, a
    // 1000 x 1000 image is drawn 595 x 595 at the top of the page.
    AddImage(static_cast<double>(margin), static_cast<double>(margin),
             static_cast<double>(drawn.Width), static_cast<double>(drawn.Height), bitmap, params,
             progress);
}

void TQmPDFBuilder::AddImage(double left, double top, double width, double height,
                             TQmBitmap& bitmap, TQmIOParams& params, const TProgressRec& progress) {
    const TQmBitmap* alpha = bitmap.AlphaChannelOpt();
    // An alpha channel whose size differs from the image's is ignored.
    const bool masked =
        alpha != nullptr && alpha->Width() == bitmap.Width() && alpha->Height() == bitmap.Height();
    const TQmPDFObject* softMask = nullptr;
    if (masked) {
        // The mask is added first so that the /SMask reference below gets its object number.
        softMask = &AddObject(ImageObject(SoftMaskCoding(*alpha), bitmap.Width(), bitmap.Height()));
    }
    TImageCoding coding = bitmap.PixelFormat() == qm1g ? CodeMonochrome(bitmap, params, progress)
                                                       : CodeColour(bitmap, params, progress);
    auto image = ImageObject(std::move(coding), bitmap.Width(), bitmap.Height());
    if (softMask != nullptr) {
        image->Set("SMask", PDFRef(*softMask));
    }
    // The image object is added before AddImageToPage builds its reference, for the same reason.
    AddImageToPage(AddObject(std::move(image)), left, top, width, height);
}

void TQmPDFBuilder::AddImageToPage(const TQmPDFObject& image, double left, double top, double width,
                                   double height) {
    // Names lm0, lm1 and so on stay unique across the document, because all pages share one
    // XObject dictionary.
    const std::string name = "lm" + std::to_string(fImageCount++);
    fXObjects->Set(name, PDFRef(image));
    // The unit square, centred on the origin, scaled to the drawn size and moved to the
    // image's centre (page coordinates run upward from the bottom edge).
    const double centreX = left + width / 2;
    const double centreY = fPageHeight - top - height / 2;
    std::vector<std::uint8_t>& content = fContent->Data();
    // q and Q save and restore the graphics state, so one image's matrices do not carry into the
    // next.
    AppendText(content, "\nq");
    // The three matrices apply last to first: shift the unit square by -0.5, scale it to the drawn
    // size, then move it to the centre. With page height 842, left 10, top 10 and a 400 x 300
    // drawing, the centre is (210, 682) and the image spans 10 to 410 across and 532 to 832
    // upward.
    AppendText(content,
               "\n1. 0. 0. 1. " + FormatPDFReal(centreX) + " " + FormatPDFReal(centreY) + " cm");
    AppendText(content,
               "\n" + FormatPDFReal(width) + " 0. 0. " + FormatPDFReal(height) + " 0. 0. cm");
    AppendText(content, "\n1. 0. 0. 1. " + FormatPDFReal(-0.5) + " " + FormatPDFReal(-0.5) + " cm");
    AppendText(content, "\n/" + name + " Do");
    AppendText(content, "\nQ");
}

bool TQmPDFBuilder::SaveToStream(TQmStream& stream, const std::string& title,
                                 std::time_t creationTime, const std::string& producer,
                                 const std::string& creator, const std::string& keywords,
                                 const std::string& subject, const std::string& author) {
    const std::pair<const char*, const std::string*> texts[] = {
        {"Title", &title},       {"Author", &author},   {"Subject", &subject},
        {"Keywords", &keywords}, {"Creator", &creator}, {"Producer", &producer}};
    for (const auto& [key, text] : texts) {
        // Empty texts are left out; the creation date is always written.
        if (!text->empty()) {
            fInfo->Set(key, PDFString(*text));
        }
    }
    fInfo->Set("CreationDate", PDFString(PDFDate(creationTime)));

    auto pages = std::make_unique<TQmPDFDictionaryObject>();
    auto kids = std::make_unique<TQmPDFArrayObject>();
    for (const TQmPDFDictionaryObject* page : fPages) {
        kids->Add(PDFRef(*page));
    }
    pages->Set("Type", PDFName("Pages"))
        .Set("Kids", std::move(kids))
        .Set("Count", PDFInteger(static_cast<std::int64_t>(fPages.size())));
    // The page tree is added after all pages, so its Kids references and the pages' Parent
    // references all have numbers.
    const TQmPDFObject& pagesObject = AddObject(std::move(pages));
    for (TQmPDFDictionaryObject* page : fPages) {
        page->Set("Parent", PDFRef(pagesObject));
    }
    fCatalog->Set("Pages", PDFRef(pagesObject));

    TQmPDFOutput out(stream);
    out.Write("%PDF-1.4\n");
    // A comment line of bytes above 127, the usual sign that the file holds binary data.
    const std::array<std::uint8_t, 6> binaryMarker{'%', 0xC8, 0xD2, 0xF0, 0xFE, '\n'};
    out.Write(binaryMarker);
    for (const auto& object : fObjects) {
        // The offset is taken before "n 0 obj", so the cross-reference entry points at the start
        // of the object.
        object->SetOffset(out.Offset());
        out.Write(std::to_string(object->ObjectNumber()) + " 0 obj\n");
        object->WriteTo(out);
        out.Write("\nendobj\n");
    }
    const std::int64_t xrefOffset = out.Offset();
    // One more than the object count, to include the free entry 0 that is written first.
    const std::string size = std::to_string(fObjects.size() + 1);
    std::string xref = "xref\n0 " + size + "\n0000000000 65535 f \n";
    for (const auto& object : fObjects) {
        char entry[32];
        // Each entry is exactly 20 bytes; offset 15 becomes "0000000015 00000 n \n".
        std::snprintf(entry, sizeof entry, "%010lld 00000 n \n",
                      static_cast<long long>(object->Offset()));
        xref += entry;
    }
    out.Write(xref);
    const std::string id = NewDocumentId();
    out.Write("trailer\n<< /Size " + size + "\n/Root 1 0 R\n/Info " +
              std::to_string(fInfo->ObjectNumber()) + " 0 R\n/ID [" + id + " " + id +
              "]\n>>\nstartxref\n" + std::to_string(xrefOffset) + "\n%%EOF\n");
    // A short write anywhere in the document makes this false.
    return !out.Failed();
}

namespace {

/// Adds the page that shows the image; false when the image cannot be shown.
bool AddImagePage(TQmPDFBuilder& builder, TQmBitmap& bitmap, TQmIOParams& params,
                  const TProgressRec& progress) {
    // Any pixel format other than 24-bit RGB or 1-bit is converted to 24-bit RGB first, which
    // changes the caller's bitmap.
    if (bitmap.PixelFormat() != qm24RGB && bitmap.PixelFormat() != qm1g) {
        bitmap.SetPixelFormat(qm24RGB);
    }
    // An empty image ends with an abort and false, so no document is written.
    if (bitmap.IsEmpty()) {
        progress.Abort();
        return false;
    }
    const bool monochrome = bitmap.PixelFormat() == qm1g;
    // The sample layout is recorded on the params to match the coding that follows.
    params.BitsPerSample = monochrome ? 1 : 8;
    params.SamplesPerPixel = monochrome ? 1 : 3;
    builder.AddPageWithImage(bitmap, params, progress);
    // Returns false when progress was aborted while the image was coded, so the callers write no
    // partial document.
    return !progress.IsAborting();
}

void SaveDocument(TQmPDFBuilder& builder, TQmStream& stream, const TQmIOParams& params,
                  const TProgressRec& progress) {
    if (!builder.SaveToStream(stream, params.PDF_Title, std::time(nullptr), params.PDF_Producer,
                              params.PDF_Creator, params.PDF_Keywords, params.PDF_Subject,
                              params.PDF_Author)) {
        // A failed write is reported by aborting the progress record.
        progress.Abort();
    }
}

}  // namespace

void WritePDFStream(TQmStream& stream, TQmBitmap& bitmap, TQmIOParams& params,
                    const TProgressRec& progress) {
    TQmPDFBuilder builder;
    if (AddImagePage(builder, bitmap, params, progress)) {
        SaveDocument(builder, stream, params, progress);
    }
}

void WritePDFPages(TQmStream& stream, std::span<TQmBitmap* const> pages,
                   const TProgressRec& progress) {
    TQmPDFBuilder builder;
    for (TQmBitmap* page : pages) {
        // A page without its own params stops the whole document before anything is written.
        if (page->Params() == nullptr || !AddImagePage(builder, *page, *page->Params(), progress)) {
            progress.Abort();
            return;
        }
    }
    if (!pages.empty()) {
        // Document info such as the title and author comes from the first page's params. An empty
        // page list writes nothing.
        SaveDocument(builder, stream, *pages[0]->Params(), progress);
    }
}

}  // namespace quillmere
