#pragma once

#include <ctime>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "image/bitmap.h"
#include "io/codecs/ccitt_params.h"
#include "io/io_params.h"
#include "io/pdf/pdf_objects.h"
#include "io/progress.h"
#include "io/stream.h"

namespace quillmere {

/// Builds a PDF document of pages that show images and writes it. Creating it makes objects 1
/// to 3: the catalog, the resources shared by all pages, the information dictionary; pages,
/// their content streams and images follow in the order they are added; the pages object comes
/// last, made when the document is saved.
class TQmPDFBuilder {
  public:
    TQmPDFBuilder();

    /// A new page of `width` x `height` points; later images are drawn on it.
    void AddPage(double width, double height);
    /// A page of the parameters' paper size (the image's size when a dimension is below 1)
    /// with the image fitted into it within the margin, its top-left corner at the margin.
    /// Failure sets progress.Aborting.
    void AddPageWithImage(TQmBitmap& bitmap, TQmIOParams& params, const TProgressRec& progress);
    /// Draws the image on the last page, its top-left corner `left` and `top` points from the
    /// page's left and top edges, `width` x `height` points large, coded as
    /// params.PDF_Compression and the pixel format say (qm24RGB or qm1g); an alpha channel
    /// becomes its soft mask.
    void AddImage(double left, double top, double width, double height, TQmBitmap& bitmap,
                  TQmIOParams& params, const TProgressRec& progress);
    /// Completes the document (information entries, /CreationDate, the pages object) and writes
    /// it: header, objects, cross-reference table, trailer with a new identifier. Empty texts
    /// are left out. False when the stream could not take every byte.
    bool SaveToStream(TQmStream& stream, const std::string& title, std::time_t creationTime,
                      const std::string& producer, const std::string& creator,
                      const std::string& keywords, const std::string& subject,
                      const std::string& author);

  private:
    template <typename TObject>
    TObject& AddObject(std::unique_ptr<TObject> object);
    void AddImageToPage(const TQmPDFObject& image, double left, double top, double width,
                        double height);

    std::vector<std::unique_ptr<TQmPDFObject>> fObjects;
    TQmPDFDictionaryObject* fCatalog = nullptr;
    TQmPDFDictionaryObject* fXObjects = nullptr;
    TQmPDFDictionaryObject* fInfo = nullptr;
    std::vector<TQmPDFDictionaryObject*> fPages;
    TQmPDFStreamObject* fContent = nullptr;
    double fPageHeight = 0;
    std::int32_t fImageCount = 0;
};

/// The drawn size of an image fitted into a room of `roomWidth` x `roomHeight` points: the
/// dimension that limits it fills the room, the other follows the image's proportions cut to
/// whole points; each at least 1. Images are enlarged as well as reduced.
struct TQmFittedSize {
    std::int64_t Width = 1;
    std::int64_t Height = 1;
};
TQmFittedSize FitImageToRoom(std::int64_t roomWidth, std::int64_t roomHeight,
                             std::int32_t imageWidth, std::int32_t imageHeight);

/// A complete JPEG stream of the image for a PDF or PostScript document, coded as the JPEG
/// parameters say except that CMYK colour spaces become YCbCr (the document declares RGB), and
/// grey too unless `allowGrey`. The alpha channel is left out. Failure sets progress.Aborting.
std::vector<std::uint8_t> DocumentJpegData(TQmBitmap& image, const TQmIOParams& params,
                                           bool allowGrey, const TProgressRec& progress);

/// The fax coding of 1-bit images in PDF and PostScript documents: Group 4 (`k` -1) or
/// two-dimensional Group 3 (`k` 1). Group 3 rows get end-of-line codes: readers take the tag
/// bit that tells how a row is coded from behind its end-of-line code, and without one they
/// disagree whether the bit is there at all (Ghostscript reads none, poppler reads one).
TQmCcittParams DocumentFaxCoding(std::int32_t k, std::int32_t columns);

/// Writes a one-page PDF document showing the bitmap, as TQmPDFBuilder's AddPageWithImage lays
/// it out, with the document information of the parameters. An image of another format than
/// qm24RGB or qm1g is converted to qm24RGB first, in place. Failure sets progress.Aborting.
void WritePDFStream(TQmStream& stream, TQmBitmap& bitmap, TQmIOParams& params,
                    const TProgressRec& progress);

/// Writes a PDF document of one page per image, in order, each laid out as AddPageWithImage lays
/// it out with that image's parameters; the document information comes from the first image's.
/// Every image must have parameters; images are converted in place as WritePDFStream does.
void WritePDFPages(TQmStream& stream, std::span<TQmBitmap* const> pages,
                   const TProgressRec& progress);

}  // namespace quillmere
