/*
 * TImageIO connects a TQmBitmap to the format readers and writers. Each operation binds a
 * TProgressRec that points at the object's fAborting flag and the params' LoadFailure; readers and
 * writers report failure by setting that flag, and the public calls return or expose !fAborting.
 * Loading by name tries the type given by the extension, then the detected content type, and
 * dispatches through format records into the per-format stream loaders, which share BeginLoad and
 * EndLoad. Saving picks a type, creates the file and runs the writer. TQmBitmap::Read and Write
 * wrap a temporary TImageIO and copy params in and out.
 */
#include "io/image_io.h"

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "image/global_settings.h"
#include "io/avif/avif_writer.h"
#include "io/bmp/bmp.h"
#include "io/file_detect.h"
#include "io/file_types.h"
#include "io/format_registry.h"
#include "io/gif/gif.h"
#include "io/ico/ico.h"
#include "io/jpeg/jpeg.h"
#include "io/metafile/metafile.h"
#include "io/pcx/pcx.h"
#include "io/pdf/pdf_writer.h"
#include "io/platform_image/platform_image.h"
#include "io/png/png.h"
#include "io/postscript/postscript_writer.h"
#include "io/psd/psd.h"
#include "io/tiff/tiff.h"
#include "io/webp/webp_writer.h"
#include "platform/error.h"

namespace quillmere {

// Uses the bitmap's own params when it has them enabled, else this object's private set; every
// method goes through fParams.
TImageIO::TImageIO(TQmBitmap& image)
    : fBitmap(image),
      fOwnParams(static_cast<const TQmParamsOwner*>(this)),
      fParams(image.ParamsEnabled() ? image.Params() : &fOwnParams) {}

// Clears LoadFailure on every call, so it must run at the start of each operation, before the
// reader can record a reason. The cancel request is copied in, while the abort flag is shared by
// pointer.
TProgressRec TImageIO::BindProgress() {
    TProgressRec progress;
    progress.fOnProgress = fOnProgress;
    progress.Sender = this;
    progress.Aborting = &fAborting;
    progress.CancelRequest = fParams->CancelRequest;
    // A reason belongs to the one operation that gave it.
    fParams->LoadFailure = {};
    progress.Failure = &fParams->LoadFailure;
    return progress;
}

// --- Loading ---------------------------------------------------------------------------------

bool TImageIO::LoadFromFile(const std::string& fileName, bool checkUnknown) {
    // Starts as failed, so a path that never reaches a reader reports failure. Content detection
    // runs only when the extension's type failed, no cancel was asked for, and the detected type
    // differs from that of the extension.
    fAborting = true;
    const std::int32_t byExtension = FileTypeFromExtension(fileName);
    bool loaded = byExtension != qmftNone && LoadFromFile(fileName, byExtension);
    if (!loaded && checkUnknown && !CancelRequested(fParams->CancelRequest)) {
        const std::int32_t byContent = DetectFileType(fileName);
        if (byContent != byExtension) {
            loaded = LoadFromFile(fileName, byContent);
        }
    }
    if (!loaded) {
        NoImageTypeUnlessKnown();
    }
    return loaded;
}

bool TImageIO::LoadFromFile(const std::string& fileName, std::int32_t fileType) {
    bool loaded = false;
    try {
        loaded = LoadByType(fileName, fileType);
    } catch (const std::bad_alloc&) {
        // A size that passed every check of the reader can still be more than this machine
        // has left: the read ends at the first buffer it cannot have, and says so.
        fAborting = true;
        fParams->LoadFailure = {lfOther, {"LoadNoMemoryForImage", "no memory for the image"}};
    }
    // A cancel request makes the result false even when the reader produced an image.
    return !FailIfCancelled() && loaded;
}

// Returns true and records a cancelled failure whenever the params' cancel request is set; the
// load and save paths run it last.
bool TImageIO::FailIfCancelled() {
    if (!CancelRequested(fParams->CancelRequest)) {
        return false;
    }
    // Whatever the reader or writer made of a request that came while it ran (a result, or a
    // stop that looks like damage), the caller asked for no result.
    fAborting = true;
    fParams->LoadFailure = CancelledFailure();
    return true;
}

// An unknown type is detected from content. Video formats and undetectable files fail with the
// no-format reason, and known formats without a reader fail with an unsupported reason naming the
// format.
bool TImageIO::LoadByType(const std::string& fileName, std::int32_t fileType) {
    if (fileType == qmftNone) {
        fileType = DetectFileType(fileName);
    }
    const TFormatRecord* format = FormatRecordOf(fileType);
    if (fileType == qmftNone || (format != nullptr && format->Video)) {
        fAborting = true;
        NoImageTypeUnlessKnown();
        return false;
    }
    if (format == nullptr || !format->CanRead()) {
        // Listed formats whose reader this program does not have, and formats that cannot be
        // read at all, behave alike.
        return FailLoad(fileType);
    }
    // Left set until the per-format loader clears it in BeginLoad.
    fAborting = true;
    const std::unique_ptr<TQmFileStream> stream = TQmFileStream::OpenRead(fileName);
    return format->Load(*this, *stream, fileName);
}

// Only probes the header for a shape. The stream is rewound before the second try because the
// first probe moved it, and the name and type are recorded only when a shape was found.
std::optional<TImageShape> TImageIO::ProbeFile(const std::string& fileName, bool checkUnknown) {
    const std::unique_ptr<TQmFileStream> stream = TQmFileStream::OpenRead(fileName);
    std::int32_t fileType = FileTypeFromExtension(fileName);
    std::optional<TImageShape> shape = ProbeStream(*stream, fileType);
    if (!shape && checkUnknown) {
        const std::int32_t byContent = DetectFileType(fileName);
        if (byContent != fileType) {
            fileType = byContent;
            stream->Seek(0);
            shape = ProbeStream(*stream, fileType);
        }
    }
    if (shape) {
        fParams->FileName = fileName;
        fParams->FileType = fileType;
    }
    return shape;
}

std::optional<TImageShape> TImageIO::ProbeStream(TQmStream& stream, std::int32_t fileType) {
    // Reset first, so a format without a probe leaves no stale fields from an earlier image.
    fParams->ResetInfo();
    const TFormatRecord* format = FormatRecordOf(fileType);
    if (format == nullptr || format->Probe == nullptr) {
        return std::nullopt;
    }
    return format->Probe(*this, stream);
}

std::optional<TImageShape> TImageIO::ProbeStreamJpeg(TQmStream& stream) {
    return ProbeJPEGStream(stream, *fParams);
}

std::optional<TImageShape> TImageIO::ProbeStreamPNG(TQmStream& stream) {
    fParams->PNG_Background = TRGB{};
    return ProbePNGStream(stream, *fParams);
}

std::optional<TImageShape> TImageIO::ProbeStreamBMP(TQmStream& stream) {
    // A BMP probe fills in default resolution just as a BMP load does.
    const auto shape = ProbeBMPData(stream, !fParams->BMP_HandleTransparency, *fParams);
    DefaultMissingResolution();
    return shape;
}

// Keeps any reason a reader already set, since BindProgress cleared the old one before that read.
void TImageIO::NoImageTypeUnlessKnown() {
    // A reader that already tried the file knows better why it is no image.
    if (!fParams->LoadFailure) {
        fParams->LoadFailure = {
            lfNotThisType,
            {"LoadNoFormatMatches", "the content matches no format this program reads"}};
    }
}

// Clears the info, name and type so nothing from a previous image remains. The reason names the
// format when it has a record.
bool TImageIO::FailLoad(std::int32_t fileType) {
    fAborting = true;
    fParams->ResetInfo();
    fParams->FileName.clear();
    fParams->FileType = qmftNone;
    const TFormatRecord* format = FormatRecordOf(fileType);
    fParams->LoadFailure =
        format != nullptr
            ? TLoadFailure{lfUnsupported,
                           {"LoadFormatNotRead", "%1 files are not read"},
                           {format->FullName}}
            : TLoadFailure{lfUnsupported, {"LoadTypeNotRead", "this type files are not read"}};
    return false;
}

// Order matters: the flag is cleared for the reader, info and the old alpha channel are dropped so
// nothing of the last image survives, and BindProgress clears LoadFailure last.
TProgressRec TImageIO::BeginLoad() {
    fAborting = false;
    fParams->ResetInfo();
    fBitmap.RemoveAlphaChannel(false, 0);
    return BindProgress();
}

// A failed load records the name but type qmftNone. The bitmap is marked unmodified either way.
bool TImageIO::EndLoad(const std::string& fileName, std::int32_t fileType) {
    fParams->FileName = fileName;
    fParams->FileType = fAborting ? qmftNone : fileType;
    fBitmap.SetModified(false);
    return !fAborting;
}

// The flag is set before the file is opened; the stream loader clears it once it starts.
bool TImageIO::LoadFromFileBMP(const std::string& fileName) {
    fAborting = true;
    const std::unique_ptr<TQmFileStream> stream = TQmFileStream::OpenRead(fileName);
    return LoadFromStreamBMP(*stream, fileName);
}

// Does not use BeginLoad: progress is bound before the info reset, and the type is recorded as BMP
// whatever the result, which only the return value reports.
bool TImageIO::LoadFromStreamBMP(TQmStream& stream, const std::string& fileName) {
    fAborting = false;
    const TProgressRec progress = BindProgress();
    fParams->ResetInfo();
    fBitmap.RemoveAlphaChannel(false, 0);
    std::unique_ptr<TQmBitmap> alphaMask;
    ReadBMPData(stream, fBitmap, 0, !fParams->BMP_HandleTransparency, alphaMask, false, progress,
                *fParams);
    DefaultMissingResolution();
    if (alphaMask) {
        fBitmap.ReplaceAlphaChannel(std::move(alphaMask));
    }
    fParams->FileName = fileName;
    fParams->FileType = qmftBMP;
    fBitmap.SetModified(false);
    return !fAborting;
}

// --- Saving ----------------------------------------------------------------------------------

void TImageIO::SaveToFile(const std::string& fileName, std::int32_t fileType) {
    SaveByType(fileName, fileType);
    FailIfCancelled();
}

// Type chain: the argument, then the type implied by the name, then the params' last type, then
// JPEG. For example "a.png" with type 0 saves as PNG.
void TImageIO::SaveByType(const std::string& fileName, std::int32_t fileType) {
    if (fileName.empty()) {
        // Nothing is written, so the save cannot count as done.
        fAborting = true;
        return;
    }
    if (fileType < 1) {
        fileType = FileTypeForSaving(fileName);
    }
    if (fileType < 1) {
        fileType = fParams->FileType;
    }
    if (fileType < 1) {
        fileType = qmftJPEG;
    }
    const TFormatRecord* format = FormatRecordOf(fileType);
    // Checked before SaveToFileWith, so no empty file is created for a type that cannot be
    // written.
    if (format == nullptr || !format->CanWrite()) {
        // No writer: fail before any file is created.
        fAborting = true;
        return;
    }
    SaveToFileWith(fileName, fileType,
                   [this, format](TQmStream& stream) { format->Save(*this, stream); });
}

template <typename TWriteStream>
void TImageIO::SaveToFileWith(const std::string& fileName, std::int32_t fileType,
                              TWriteStream writeStream) {
    // Marked failed before the writer runs; each SaveToStream method clears the flag when it
    // starts, and a failed close sets it again. Name and type are recorded whatever happened.
    fAborting = true;
    const std::unique_ptr<TQmFileStream> stream = TQmFileStream::Create(fileName);
    writeStream(*stream);
    if (!stream->Close()) {
        fAborting = true;
    }
    fParams->FileName = fileName;
    fParams->FileType = fileType;
}

void TImageIO::SaveToFileBMP(const std::string& fileName) {
    SaveToFileWith(fileName, qmftBMP, [this](TQmStream& stream) { SaveToStreamBMP(stream); });
}

void TImageIO::SaveToStreamBMP(TQmStream& stream) {
    fAborting = false;
    const TProgressRec progress = BindProgress();
    // With AutoSetBitDepth on, BitsPerSample and SamplesPerPixel follow the bitmap's pixel format
    // rather than whatever the params held.
    if (QmGlobalSettings().AutoSetBitDepth) {
        fParams->UpdateBPSAndSPP(fBitmap.PixelFormat());
    }
    WriteBMPData(stream, fBitmap, *fParams, fParams->BMP_HandleTransparency, progress);
}

// --- JPEG ------------------------------------------------------------------------------------

bool TImageIO::LoadFromFileJpeg(const std::string& fileName) {
    fAborting = true;
    const std::unique_ptr<TQmFileStream> stream = TQmFileStream::OpenRead(fileName);
    return LoadFromStreamJpeg(*stream, fileName);
}

bool TImageIO::LoadFromStreamJpeg(TQmStream& stream, const std::string& fileName) {
    const TProgressRec progress = BeginLoad();
    ReadJPEGStream(stream, fBitmap, *fParams, progress);
    return EndLoad(fileName, qmftJPEG);
}

void TImageIO::SaveToFileJpeg(const std::string& fileName) {
    SaveToFileWith(fileName, qmftJPEG, [this](TQmStream& stream) { SaveToStreamJpeg(stream); });
}

void TImageIO::SaveToStreamJpeg(TQmStream& stream) {
    fAborting = false;
    WriteJPEGStream(stream, fBitmap, *fParams, BindProgress());
}

// --- PNG -------------------------------------------------------------------------------------

bool TImageIO::LoadFromFilePNG(const std::string& fileName) {
    fAborting = true;
    const std::unique_ptr<TQmFileStream> stream = TQmFileStream::OpenRead(fileName);
    return LoadFromStreamPNG(*stream, fileName);
}

bool TImageIO::LoadFromStreamPNG(TQmStream& stream, const std::string& fileName) {
    const TProgressRec progress = BeginLoad();
    // Without a bKGD chunk the background is the dispatcher's: black.
    fParams->PNG_Background = TRGB{};
    ReadPNGStream(stream, fBitmap, *fParams, progress);
    return EndLoad(fileName, qmftPNG);
}

void TImageIO::SaveToFilePNG(const std::string& fileName) {
    SaveToFileWith(fileName, qmftPNG, [this](TQmStream& stream) { SaveToStreamPNG(stream); });
}

void TImageIO::SaveToStreamPNG(TQmStream& stream) {
    fAborting = false;
    WritePNGStream(stream, fBitmap, *fParams, BindProgress());
}

void TImageIO::SaveToFileWebP(const std::string& fileName) {
    SaveToFileWith(fileName, qmftWEBP, [this](TQmStream& stream) { SaveToStreamWebP(stream); });
}

// No progress record is passed, so the flag stays clear unless the writer throws or the close
// fails.
void TImageIO::SaveToStreamWebP(TQmStream& stream) {
    fAborting = false;
    WriteWebPStream(stream, fBitmap, *fParams);
}

void TImageIO::SaveToFileAVIF(const std::string& fileName) {
    SaveToFileWith(fileName, qmftAVIF, [this](TQmStream& stream) { SaveToStreamAVIF(stream); });
}

void TImageIO::SaveToStreamAVIF(TQmStream& stream) {
    fAborting = false;
    WriteAVIFStream(stream, fBitmap, *fParams);
}

// --- GIF -------------------------------------------------------------------------------------

std::int32_t TImageIO::LoadFromFileGIF(const std::string& fileName) {
    fAborting = true;
    const std::unique_ptr<TQmFileStream> stream = TQmFileStream::OpenRead(fileName);
    return LoadFromStreamGIF(*stream, fileName);
}

std::int32_t TImageIO::LoadFromStreamGIF(TQmStream& stream, const std::string& fileName) {
    const TProgressRec progress = BeginLoad();
    const std::int32_t count = ReadGIFStream(stream, fBitmap, *fParams, progress);
    // Returns the reader's count, or -1 when the load failed.
    return EndLoad(fileName, qmftGIF) ? count : -1;
}

void TImageIO::SaveToFileGIF(const std::string& fileName) {
    SaveToFileWith(fileName, qmftGIF, [this](TQmStream& stream) { SaveToStreamGIF(stream); });
}

void TImageIO::SaveToStreamGIF(TQmStream& stream) {
    fAborting = false;
    WriteGIFStream(stream, fBitmap, *fParams, BindProgress());
}

// --- TIFF ------------------------------------------------------------------------------------

std::int32_t TImageIO::LoadFromFileTIFF(const std::string& fileName) {
    fAborting = true;
    const std::unique_ptr<TQmFileStream> stream = TQmFileStream::OpenRead(fileName);
    return LoadFromStreamTIFF(*stream, fileName);
}

std::int32_t TImageIO::LoadFromStreamTIFF(TQmStream& stream, const std::string& fileName) {
    const TProgressRec progress = BeginLoad();
    const std::int32_t count = ReadTIFFStream(stream, fBitmap, *fParams, progress);
    return EndLoad(fileName, qmftTIFF) ? count : -1;
}

void TImageIO::SaveToFileTIFF(const std::string& fileName) {
    SaveToFileWith(fileName, qmftTIFF, [this](TQmStream& stream) { SaveToStreamTIFF(stream); });
}

void TImageIO::SaveToStreamTIFF(TQmStream& stream) {
    fAborting = false;
    WriteTIFFStream(stream, fBitmap, *fParams, BindProgress());
}

// --- Icons -----------------------------------------------------------------------------------

bool TImageIO::LoadFromFileICO(const std::string& fileName) {
    fAborting = true;
    const std::unique_ptr<TQmFileStream> stream = TQmFileStream::OpenRead(fileName);
    return LoadFromStreamICO(*stream, fileName);
}

bool TImageIO::LoadFromStreamICO(TQmStream& stream, const std::string& fileName) {
    const TProgressRec progress = BeginLoad();
    ReadICOStream(stream, fBitmap, *fParams, progress);
    // Icons without usable resolution, including PNG entries and disguised BMPs, get the default
    // DPI.
    DefaultMissingResolution();
    // Whatever the entry held (a bitmap, a PNG stream, or the whole file a BMP), the file is
    // an icon.
    return EndLoad(fileName, qmftICO);
}

// Resolutions of 0 or 1 count as missing and take the global default for that axis.
void TImageIO::DefaultMissingResolution() {
    const TQmGlobalSettings& settings = QmGlobalSettings();
    if (fParams->DpiX() < 2) {
        fParams->SetDpiX(settings.DefaultDPIX);
    }
    if (fParams->DpiY() < 2) {
        fParams->SetDpiY(settings.DefaultDPIY);
    }
}

// --- Platform-decoded images -----------------------------------------------------------------

bool TImageIO::LoadFromFileRAW(const std::string& fileName) {
    fAborting = true;
    const std::unique_ptr<TQmFileStream> stream = TQmFileStream::OpenRead(fileName);
    return LoadFromStreamRAW(*stream, fileName);
}

bool TImageIO::LoadFromStreamRAW(TQmStream& stream, const std::string& fileName) {
    const TProgressRec progress = BeginLoad();
    const TQmImagingEngine engine = QmGlobalSettings().ActiveCameraRawEngine();
    // Fails before any reading, with the flag set, when the active engine is one of these two.
    if (engine == qmenDLL || engine == qmenLegacy) {
        fAborting = true;
        throw EQmRAWException("ErrorRawLibraryMissing",
                              "A required library file (qmimaging) was not found, or is outdated "
                              "(Version expected: 5.4.1.0)",
                              {});
    }
    // The image is taken as the decoder delivers it: camera raw files get no orientation step.
    ReadPlatformImage(stream, fBitmap, *fParams, progress);
    DefaultMissingResolution();
    return EndLoad(fileName, qmftRAW);
}

bool TImageIO::LoadFromFileWIC(const std::string& fileName, std::int32_t fileFormat) {
    fAborting = true;
    const std::unique_ptr<TQmFileStream> stream = TQmFileStream::OpenRead(fileName);
    return LoadFromStreamWIC(*stream, fileFormat, fileName);
}

bool TImageIO::LoadFromStreamWIC(TQmStream& stream, std::int32_t /*fileFormat*/,
                                 const std::string& fileName) {
    // The platform decoders pick themselves by the content, so the format asked for only
    // matters to the caller.
    const TProgressRec progress = BeginLoad();
    ReadPlatformImage(stream, fBitmap, *fParams, progress);
    // An empty bitmap with no abort is treated as an error rather than as an empty image.
    if (!fAborting && fBitmap.IsEmpty()) {
        throw EQmError("ErrorPlatformLoading", "WIC Loading Error", {});
    }
    DefaultMissingResolution();
    // Records whatever type the platform reader left in the params.
    return EndLoad(fileName, fParams->FileType);
}

// --- Metafiles -------------------------------------------------------------------------------

bool TImageIO::ImportMetafile(const std::string& fileName, std::int32_t width, std::int32_t height,
                              bool withAlpha) {
    fAborting = true;
    const std::unique_ptr<TQmFileStream> stream = TQmFileStream::OpenRead(fileName);
    // The name is recorded after the stream import, which clears it on success.
    const bool loaded = ImportMetafile(*stream, width, height, withAlpha);
    fParams->FileName = fileName;
    return loaded;
}

bool TImageIO::ImportMetafile(TQmStream& stream, std::int32_t width, std::int32_t height,
                              bool withAlpha) {
    fAborting = false;
    // Reads every byte from the current position to the end; a position past the end gives an
    // empty buffer.
    std::vector<std::uint8_t> data(
        static_cast<std::size_t>(std::max<std::int64_t>(0, stream.Size() - stream.Position())));
    TQmMetafileInfo info;
    if (!stream.ReadExact(data.data(), static_cast<std::int64_t>(data.size())) ||
        !ImportMetafileImage(data.data(), data.size(), width, height, withAlpha, fBackground,
                             fBitmap, &info, fParams->CancelRequest)) {
        fAborting = true;
        return false;
    }
    const TQmGlobalSettings& settings = QmGlobalSettings();
    // Info is reset only after a successful import, so a failed one leaves the old info in place.
    // The fields are then fixed: 8 bits and 3 samples, the bitmap's size, one image and the
    // default DPI.
    fParams->ResetInfo();
    fParams->FileName.clear();
    fParams->FileType = info.IsWmf() ? qmftWMF : qmftEMF;
    fParams->BitsPerSample = 8;
    fParams->SamplesPerPixel = 3;
    fParams->Width = fParams->OriginalWidth = fBitmap.Width();
    fParams->Height = fParams->OriginalHeight = fBitmap.Height();
    fParams->ImageCount = 1;
    fParams->SetDpiX(settings.DefaultDPIX);
    fParams->SetDpiY(settings.DefaultDPIY);
    fParams->FreeColorMap();
    fBitmap.SetModified(false);
    return true;
}

// --- PCX -------------------------------------------------------------------------------------

bool TImageIO::LoadFromFilePCX(const std::string& fileName) {
    fAborting = true;
    const std::unique_ptr<TQmFileStream> stream = TQmFileStream::OpenRead(fileName);
    return LoadFromStreamPCX(*stream, fileName);
}

bool TImageIO::LoadFromStreamPCX(TQmStream& stream, const std::string& fileName) {
    const TProgressRec progress = BeginLoad();
    ReadPCXStream(stream, fBitmap, *fParams, progress);
    return EndLoad(fileName, qmftPCX);
}

void TImageIO::SaveToFilePCX(const std::string& fileName) {
    SaveToFileWith(fileName, qmftPCX, [this](TQmStream& stream) { SaveToStreamPCX(stream); });
}

void TImageIO::SaveToStreamPCX(TQmStream& stream) {
    fAborting = false;
    WritePCXStream(stream, fBitmap, *fParams, BindProgress());
}

// --- PSD -------------------------------------------------------------------------------------

bool TImageIO::LoadFromFilePSD(const std::string& fileName) {
    fAborting = true;
    const std::unique_ptr<TQmFileStream> stream = TQmFileStream::OpenRead(fileName);
    return LoadFromStreamPSD(*stream, fileName);
}

bool TImageIO::LoadFromStreamPSD(TQmStream& stream, const std::string& fileName) {
    const TProgressRec progress = BeginLoad();
    ReadPSDStream(stream, fBitmap, *fParams, progress);
    return EndLoad(fileName, qmftPSD);
}

void TImageIO::SaveToFilePSD(const std::string& fileName) {
    SaveToFileWith(fileName, qmftPSD, [this](TQmStream& stream) { SaveToStreamPSD(stream); });
}

void TImageIO::SaveToStreamPSD(TQmStream& stream) {
    fAborting = false;
    WritePSDStream(stream, fBitmap, *fParams, BindProgress());
}

// --- PDF and PostScript ----------------------------------------------------------------------

void TImageIO::SaveToFilePDF(const std::string& fileName) {
    SaveToFileWith(fileName, qmftPDF, [this](TQmStream& stream) { SaveToStreamPDF(stream); });
}

void TImageIO::SaveToStreamPDF(TQmStream& stream) {
    fAborting = false;
    WritePDFStream(stream, fBitmap, *fParams, BindProgress());
}

void TImageIO::SaveToFilePS(const std::string& fileName) {
    SaveToFileWith(fileName, qmftPS, [this](TQmStream& stream) { SaveToStreamPS(stream); });
}

void TImageIO::SaveToStreamPS(TQmStream& stream) {
    fAborting = false;
    WritePSStream(stream, fBitmap, *fParams, BindProgress());
}

// --- The image container's load and save -----------------------------------------------------

bool TQmBitmap::Read(const std::string& fileName, TQmIOParams* params, bool checkUnknown) {
    // A bitmap that never held pixels gets a 0x0 24-bit format so the readers have something to
    // reallocate.
    if (fPixelFormat == qmnull) {
        // An image that has never held pixels starts as an empty true-colour image.
        Allocate(0, 0, qm24RGB);
    }
    // Caller params go in before the load and come back out after it, including FileType and any
    // failure reason.
    TImageIO io = TImageIO::CreateFromBitmap(*this);
    if (params != nullptr) {
        io.Params().Assign(*params);
    }
    io.SetOnProgress(fOnProgress);
    io.LoadFromFile(fileName, checkUnknown);
    fFilename = fileName;
    fFileType = io.Params().FileType;
    if (params != nullptr) {
        params->Assign(io.Params());
    }
    return !io.Aborting();
}

bool TQmBitmap::Write(const std::string& fileName, std::int32_t fileType, TQmIOParams* params) {
    TImageIO io = TImageIO::CreateFromBitmap(*this);
    if (params != nullptr) {
        io.Params().Assign(*params);
    } else {
        // Without caller params, bit depth and samples are taken from the bitmap's own pixel
        // format.
        io.Params().UpdateBPSAndSPP(fPixelFormat);
    }
    io.SetOnProgress(fOnProgress);
    io.SaveToFile(fileName, fileType);
    fFilename = fileName;
    fFileType = io.Params().FileType;
    return !io.Aborting();
}

}  // namespace quillmere
