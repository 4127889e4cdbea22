#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "image/bitmap.h"
#include "io/image_shape.h"
#include "io/io_params.h"
#include "io/progress.h"
#include "io/stream.h"

namespace quillmere {

/// The load/save dispatcher: bound to one image for one load or save, it finds the file type,
/// opens the file and runs that format's reader or writer. Failure shows in Aborting; files that
/// cannot be opened or created raise EQmError.
class TImageIO : private TQmParamsOwner {
  public:
    /// A dispatcher bound to the image. Its Params are the image's own when the image has
    /// ParamsEnabled, else a record of its own.
    static TImageIO CreateFromBitmap(TQmBitmap& image) { return TImageIO(image); }
    TImageIO(const TImageIO&) = delete;
    TImageIO& operator=(const TImageIO&) = delete;

    TQmIOParams& Params() { return *fParams; }
    bool Aborting() const { return fAborting; }
    void SetOnProgress(TQmProgressEvent handler) { fOnProgress = std::move(handler); }

    /// Type from the extension, then (with `checkUnknown`) from the content.
    bool LoadFromFile(const std::string& fileName, bool checkUnknown);
    /// Runs the reader of the type; type 0 detects it from the content. A reader that runs out
    /// of memory fails the load, saying so; a load that Params.CancelRequest stopped fails as
    /// cancelled.
    bool LoadFromFile(const std::string& fileName, std::int32_t fileType);
    /// What a read of the file would make, known from its headers alone (size, pixel format,
    /// alpha), with Params filled as the read fills them (file type, resolution, samples, image
    /// count). Nothing when the type has no header probe (BMP, JPEG and PNG have one) or the
    /// headers leave a doubt: the caller then reads the file, which also tells why it fails.
    /// Type by extension, then with `checkUnknown` by content. A file that cannot be opened
    /// raises EQmError.
    std::optional<TImageShape> ProbeFile(const std::string& fileName, bool checkUnknown);

    /// Runs the writer of the type; a type below 1 is taken from the name's extension, then from
    /// Params.FileType, then JPEG. A type without a writer fails and creates no file.
    void SaveToFile(const std::string& fileName, std::int32_t fileType);

    /// The header probes of the formats that have one; what ProbeFile runs.
    std::optional<TImageShape> ProbeStreamBMP(TQmStream& stream);
    std::optional<TImageShape> ProbeStreamJpeg(TQmStream& stream);
    std::optional<TImageShape> ProbeStreamPNG(TQmStream& stream);

    /// A load through a format's stream reader, `read(stream, bitmap, params, progress)`: the
    /// metadata of an earlier file forgotten first, the file and its type recorded after.
    template <typename TRead>
    bool LoadFromStreamWith(TQmStream& stream, const std::string& fileName,
                            std::int32_t fileType, TRead read) {
        const TProgressRec progress = BeginLoad();
        read(stream, fBitmap, *fParams, progress);
        return EndLoad(fileName, fileType);
    }
    /// A save through a format's stream writer, `write(stream, bitmap, params, progress)`.
    template <typename TWrite>
    void SaveToStreamWith(TQmStream& stream, TWrite write) {
        fAborting = false;
        write(stream, fBitmap, *fParams, BindProgress());
    }

    bool LoadFromFileBMP(const std::string& fileName);
    bool LoadFromStreamBMP(TQmStream& stream, const std::string& fileName = {});
    void SaveToFileBMP(const std::string& fileName);
    void SaveToStreamBMP(TQmStream& stream);

    bool LoadFromFileJpeg(const std::string& fileName);
    bool LoadFromStreamJpeg(TQmStream& stream, const std::string& fileName = {});
    void SaveToFileJpeg(const std::string& fileName);
    void SaveToStreamJpeg(TQmStream& stream);

    bool LoadFromFilePNG(const std::string& fileName);
    bool LoadFromStreamPNG(TQmStream& stream, const std::string& fileName = {});
    /// A libpng failure raises EQmError "Error on creating PNG".
    void SaveToFilePNG(const std::string& fileName);
    void SaveToStreamPNG(TQmStream& stream);
    void SaveToFileWebP(const std::string& fileName);
    void SaveToStreamWebP(TQmStream& stream);
    void SaveToFileAVIF(const std::string& fileName);
    void SaveToStreamAVIF(TQmStream& stream);

    /// The loaders answer the number of images in the file, -1 when the read failed.
    std::int32_t LoadFromFileGIF(const std::string& fileName);
    std::int32_t LoadFromStreamGIF(TQmStream& stream, const std::string& fileName = {});
    void SaveToFileGIF(const std::string& fileName);
    void SaveToStreamGIF(TQmStream& stream);

    /// The loaders answer the number of pages in the file, -1 when the read failed.
    std::int32_t LoadFromFileTIFF(const std::string& fileName);
    std::int32_t LoadFromStreamTIFF(TQmStream& stream, const std::string& fileName = {});
    void SaveToFileTIFF(const std::string& fileName);
    void SaveToStreamTIFF(TQmStream& stream);
    bool LoadFromFileICO(const std::string& fileName);
    bool LoadFromStreamICO(TQmStream& stream, const std::string& fileName = {});

    /// Camera raw files through the active camera raw engine; FileType 20 whatever decoder read
    /// them. An engine that needs the external imaging library raises EQmRAWException.
    bool LoadFromFileRAW(const std::string& fileName);
    bool LoadFromStreamRAW(TQmStream& stream, const std::string& fileName = {});
    /// Images of the platform decoders (WebP, HEIF/AVIF); `fileFormat` 0 detects the kind. The
    /// FileType is the decoder's. An image that decodes empty raises EQmError "WIC Loading Error".
    bool LoadFromFileWIC(const std::string& fileName, std::int32_t fileFormat = 0);
    bool LoadFromStreamWIC(TQmStream& stream, std::int32_t fileFormat = 0,
                           const std::string& fileName = {});

    /// Renders a Windows or enhanced metafile into the image. Positive `width`/`height` ask for
    /// that size (one alone keeps the aspect ratio), negative ones for the metafile's own; the
    /// size is capped by MaxImageEMFSize and MaxImageEMFMatrixSize. With `withAlpha` the parts
    /// the drawing leaves empty are transparent and of the Background colour.
    bool ImportMetafile(const std::string& fileName, std::int32_t width, std::int32_t height,
                        bool withAlpha);
    bool ImportMetafile(TQmStream& stream, std::int32_t width, std::int32_t height, bool withAlpha);

    /// Colour of what a rendered metafile leaves empty; black.
    TColor Background() const { return fBackground; }
    void SetBackground(TColor color) { fBackground = color; }
    bool LoadFromFilePCX(const std::string& fileName);
    bool LoadFromStreamPCX(TQmStream& stream, const std::string& fileName = {});
    void SaveToFilePCX(const std::string& fileName);
    void SaveToStreamPCX(TQmStream& stream);

    bool LoadFromFilePSD(const std::string& fileName);
    bool LoadFromStreamPSD(TQmStream& stream, const std::string& fileName = {});
    void SaveToFilePSD(const std::string& fileName);
    void SaveToStreamPSD(TQmStream& stream);

    /// A one-page PDF document showing the image. PDF files are written only.
    void SaveToFilePDF(const std::string& fileName);
    void SaveToStreamPDF(TQmStream& stream);

    /// A one-page PostScript document printing the image. PostScript files are written only.
    void SaveToFilePS(const std::string& fileName);
    void SaveToStreamPS(TQmStream& stream);

  private:
    explicit TImageIO(TQmBitmap& image);

    std::int32_t OwnerWidth() const override { return fBitmap.Width(); }
    std::int32_t OwnerHeight() const override { return fBitmap.Height(); }
    bool OwnerIsImage() const override { return false; }

    TProgressRec BindProgress();
    bool LoadByType(const std::string& fileName, std::int32_t fileType);
    void SaveByType(const std::string& fileName, std::int32_t fileType);
    /// When another thread asked the operation to stop, marks it failed as cancelled and
    /// answers true.
    bool FailIfCancelled();
    std::optional<TImageShape> ProbeStream(TQmStream& stream, std::int32_t fileType);
    /// Gives a failed load the reason that no type fits the file, unless a reader said why.
    void NoImageTypeUnlessKnown();
    /// The outcome of a load of a type this program cannot read.
    bool FailLoad(std::int32_t fileType);
    /// Creates the file, runs `writeStream` on it and records the file in Params; a file whose
    /// buffered data cannot be flushed counts as a failed save.
    template <typename TWriteStream>
    void SaveToFileWith(const std::string& fileName, std::int32_t fileType,
                        TWriteStream writeStream);
    /// What every reader starts with: no failure yet, the metadata of any earlier file
    /// forgotten, no alpha channel.
    TProgressRec BeginLoad();
    /// What every reader ends with: the file recorded in Params (its type only when the read
    /// succeeded), the image unmodified.
    bool EndLoad(const std::string& fileName, std::int32_t fileType);
    /// Resolution the file did not give becomes the default one.
    void DefaultMissingResolution();

    TQmBitmap& fBitmap;
    TQmIOParams fOwnParams;
    TQmIOParams* fParams;
    bool fAborting = false;
    TQmProgressEvent fOnProgress;
    TColor fBackground = 0;
};

}  // namespace quillmere
