#include <algorithm>

#include "io/file_types.h"
#include "io/format_registry.h"
#include "io/image_io.h"

namespace quillmere {

namespace {

/// The stored compression choices, 0 leaving the writer's own: Group 4 for black and white,
/// colour uncompressed.
constexpr TQmIOPDFCompression Compressions[] = {qmPDF_G4FAX, qmPDF_UNCOMPRESSED, qmPDF_LZW,
                                                qmPDF_JPEG, qmPDF_G4FAX};

/// Page sizes in points: A4, US Letter, and 0 x 0, which makes the page the image's size.
constexpr TPixelSize PaperSizes[] = {{595, 842}, {612, 792}, {0, 0}};

void TakeOptions(const TWriterSettings& settings, TQmIOParams& params) {
    if (settings.PDFCompression > 0) {
        params.PDF_Compression = ChoiceAt(Compressions, settings.PDFCompression);
        params.JPEG_Quality = std::clamp(settings.JPEGQuality, 0, 100);
    }
    const TPixelSize paper = ChoiceAt(PaperSizes, settings.PDFPaper);
    params.PDF_PaperWidth = paper.Width;
    params.PDF_PaperHeight = paper.Height;
}

}  // namespace

extern const TFormatRecord PdfFormat{
    .FileType = qmftPDF,
    .FullName = "Adobe PDF",
    .Extensions = "PDF",
    .SavingExtensions = "PDF;PDFA;EPDF",
    .OutputIndex = 0,
    .OutputExtension = ".pdf",
    .OutputListText = "Adobe PDF (.pdf)",
    .Save = [](TImageIO& io, TQmStream& stream) { io.SaveToStreamPDF(stream); },
    .TakeOptions = TakeOptions,
    .Writer = {.SeveralImages = true},
};

}  // namespace quillmere
