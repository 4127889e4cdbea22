/*
 * Takes a picture from the clipboard into the attached bitmap. The first format in PasteFormats
 * that the clipboard offers is chosen, and its bytes are copied out while a TQmClipboardSession
 * holds the clipboard open. PastePicture then decodes them by format and marks the image changed.
 * CanPasteFromClipboard makes the same format choice without reading any data. Each entry point
 * opens its own session, which closes the clipboard when it goes out of scope.
 */
#include "paste/clipboard_paste.h"

#include "image/global_settings.h"
#include "io/clipboard/dib_import.h"
#include "io/file_types.h"
#include "io/image_io.h"
#include "io/metafile/metafile.h"
#include "ops/image_proc.h"
#include "platform/clipboard.h"

namespace quillmere {

namespace {

// Walks PasteFormats in order, so the earliest offered format wins: a clipboard offering both Dib
// and Png yields Png. The pointer refers into the constexpr array, so it stays valid after the
// session ends.
const TQmClipboardFormat* FirstOffered(const TQmClipboard& clipboard) {
    for (const TQmClipboardFormat& format : PasteFormats) {
        if (clipboard.HasFormat(format)) {
            return &format;
        }
    }
    return nullptr;
}

// Reads PNG through a TImageIO bound to the bitmap, from a memory stream over the copied bytes.
void PastePng(const std::vector<std::uint8_t>& data, TQmBitmap& image) {
    TQmMemoryStream stream(data);
    TImageIO io = TImageIO::CreateFromBitmap(image);
    io.LoadFromStreamPNG(stream);
}

/// Drawn over black, with what the drawing leaves empty transparent; the parameters describe
/// the rendered picture.
void PasteMetafile(const std::vector<std::uint8_t>& data, TQmBitmap& image) {
    // The header is read first because it decides the file type recorded below.
    TQmMetafileInfo info = ReadMetafileHeader(data.data(), data.size());
    // A failed render returns before the parameters are touched, so the image's description stays
    // as it was.
    if (!RenderClipboardMetafile(data.data(), data.size(), 0, image)) {
        return;
    }
    TQmIOParams* params = image.Params();
    if (params == nullptr) {
        return;
    }
    const TQmGlobalSettings& settings = QmGlobalSettings();
    // The parameters are rebuilt to describe the rendered picture: 8-bit RGB, the bitmap's own
    // size, one image and the default resolution. The type is EMF for an EMF or EMF+ header and
    // WMF otherwise.
    params->ResetInfo();
    params->FileName.clear();
    params->FileType = info.IsEmf() || info.IsEmfPlus() ? qmftEMF : qmftWMF;
    params->BitsPerSample = 8;
    params->SamplesPerPixel = 3;
    params->Width = params->OriginalWidth = image.Width();
    params->Height = params->OriginalHeight = image.Height();
    params->ImageCount = 1;
    params->SetDpiX(settings.DefaultDPIX);
    params->SetDpiY(settings.DefaultDPIY);
    params->FreeColorMap();
}

}  // namespace

void PastePicture(TQmClipboardFormat format, const std::vector<std::uint8_t>& data,
                  TQmBitmap& image) {
    switch (format) {
        case TQmClipboardFormat::QuillmereRaw:
            image.LoadRAWFromBufferOrStream(data.data(), data.size());
            break;
        case TQmClipboardFormat::Png:
            PastePng(data, image);
            break;
        case TQmClipboardFormat::Dib:
            DibToBitmap(data.data(), data.size(), image, image.Params());
            break;
        case TQmClipboardFormat::EnhMetafile:
            PasteMetafile(data, image);
            break;
    }
    // Runs for every format, including data that did not decode.
    image.Changed();
}

bool TImageProc::CanPasteFromClipboard(TQmCopyPasteDest /*dest*/) const {
    const TQmClipboardSession session(QmClipboard());
    return session.IsOpen() && FirstOffered(session.Clipboard()) != nullptr;
}

bool TImageProc::PasteFromClipboard(TQmCopyPasteDest /*dest*/) {
    // A refused PrepareOperation returns before the clipboard is opened.
    if (!PrepareOperation({})) {
        return false;
    }
    const TQmClipboardSession session(QmClipboard());
    if (!session.IsOpen()) {
        return false;
    }
    const TQmClipboardFormat* format = FirstOffered(session.Clipboard());
    if (format == nullptr) {
        return false;
    }
    // A format whose data handle is empty gives nothing, and the paste fails.
    const std::optional<std::vector<std::uint8_t>> data = session.Clipboard().Data(*format);
    if (!data) {
        return false;
    }
    // The session is still alive here, so the clipboard stays open while the picture decodes.
    PastePicture(*format, *data, *fAttachedIEBitmap);
    return true;
}

}  // namespace quillmere
