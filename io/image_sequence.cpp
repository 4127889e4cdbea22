/*
 * Reads and writes files that hold several images. ReadImageSequence empties the output vector,
 * then routes by type: TIFF pages are read one by one through TQmBitmap::Read, each with its own
 * copy of the caller's settings set to that page's index, while GIF frames come from ReadGIFFrames
 * on one opened stream. WriteImageSequence checks the type's record and brings each image's sample
 * counts in line with its pixels before any file is created, then hands all images to the TIFF,
 * GIF or PDF page writer on one stream.
 */
#include "io/image_sequence.h"

#include "io/file_types.h"
#include "io/format_registry.h"
#include "io/gif/gif.h"
#include "io/limits.h"
#include "io/pdf/pdf_writer.h"
#include "io/stream.h"
#include "io/tiff/tiff.h"

namespace quillmere {

namespace {

// The message arguments are, in order, the running pixel total, the limit's name and the limit's
// value.
TLoadFailure TooManyPixels(std::int64_t pixels) {
    return {lfTooLarge,
            {"LoadSequenceTooLarge", "the images hold %1 pixels together, more than %2 (%3)"},
            {std::to_string(pixels), limits::MaxSequencePixels().Name,
             std::to_string(limits::MaxSequencePixels().Value)}};
}

// Pages read before a failing page stay in `pages`, so on false the vector can hold a partial
// sequence.
bool ReadTiffPages(const std::string& fileName, std::int32_t count, const TQmIOParams& settings,
                   std::vector<std::unique_ptr<TQmBitmap>>& pages, TLoadFailure& failure) {
    std::int64_t pixels = 0;
    for (std::int32_t index = 0; index < count; ++index) {
        auto page = std::make_unique<TQmBitmap>();
        page->SetParamsEnabled(true);
        TQmIOParams params;
        params.Assign(settings);
        params.TIFF_ImageIndex = index;
        // A read that answers true but leaves the page empty also fails; the failure keeps the
        // reader's kind and names the page from one, so index 2 is "page 3".
        if (!page->Read(fileName, &params, true) || page->IsEmpty()) {
            failure = {
                params.LoadFailure.Kind,
                TQmMessageText().Named({"LoadPage", "page %1"}, {std::to_string(index + 1)})};
            if (!params.LoadFailure.Detail.Empty()) {
                failure.Detail.Raw(": ").Append(params.LoadFailure.Detail);
            }
            return false;
        }
        // The product is taken in 64 bits: two 50000 by 50000 pages make 5000000000 pixels, beyond
        // int32. The check follows each page, so the page that crosses the limit is not kept.
        pixels += std::int64_t{page->Width()} * page->Height();
        if (pixels > limits::MaxSequencePixels().Value) {
            failure = TooManyPixels(pixels);
            return false;
        }
        pages.push_back(std::move(page));
    }
    return true;
}

}  // namespace

bool HoldsSeveralImages(std::int32_t fileType) {
    const TFormatRecord* format = FormatRecordOf(fileType);
    return format != nullptr && format->Writer.SeveralImages;
}

bool ReadImageSequence(const std::string& fileName, std::int32_t fileType, std::int32_t count,
                       const TQmIOParams& settings, std::vector<std::unique_ptr<TQmBitmap>>& images,
                       TLoadFailure& failure) {
    images.clear();
    // `count` matters only here; the GIF reader finds its frames itself and is stopped through
    // settings.CancelRequest.
    if (fileType == qmftTIFF) {
        return ReadTiffPages(fileName, count, settings, images, failure);
    }
    if (fileType == qmftGIF) {
        const std::unique_ptr<TQmFileStream> stream = TQmFileStream::OpenRead(fileName);
        return ReadGIFFrames(*stream, settings.CancelRequest, images, failure);
    }
    failure = {lfUnsupported, {"LoadOneImageOnly", "the format holds one image only"}};
    return false;
}

bool WriteImageSequence(std::span<TQmBitmap* const> images, const std::string& fileName,
                        std::int32_t fileType) {
    // These checks, and the null-parameter check below, come before Create, so their false answers
    // leave no file behind.
    if (!HoldsSeveralImages(fileType) || images.empty()) {
        return false;
    }
    bool aborting = false;
    TProgressRec progress;
    progress.Aborting = &aborting;
    for (TQmBitmap* image : images) {
        if (image->Params() == nullptr) {
            return false;
        }
        // As a write of one image without parameters of its own: the samples follow the pixels.
        image->Params()->UpdateBPSAndSPP(image->PixelFormat());
    }
    const std::unique_ptr<TQmFileStream> stream = TQmFileStream::Create(fileName);
    // Any other type that passed HoldsSeveralImages goes to the PDF writer; every writer reports
    // failure only through the `aborting` flag that progress points at.
    if (fileType == qmftTIFF) {
        WriteTIFFPages(*stream, images, progress);
    } else if (fileType == qmftGIF) {
        WriteGIFFrames(*stream, images, progress);
    } else {
        WritePDFPages(*stream, images, progress);
    }
    // Close runs even after a writer aborted, and a failed close fails the write on its own.
    const bool closed = stream->Close();
    return closed && !aborting;
}

}  // namespace quillmere
