#include "engine/action_pipeline.h"

#include <algorithm>

#include "engine/output_naming.h"
#include "platform/error.h"

namespace quillmere {

int ActionCaptionKey(const std::string& action) {
    if (action == ActionRotate) {
        return 101;
    }
    if (action == ActionColorcurve) {
        return 102;
    }
    if (action == ActionAdjustBCS) {
        return 103;
    }
    if (action == ActionCutBorders) {
        return 104;
    }
    if (action == ActionResize) {
        return 105;
    }
    if (action == ActionMirror) {
        return 109;
    }
    return action == ActionSharpenBlur ? 110 : -1;
}

// The image operations behind the actions (rotation, curves, colour adjustment, canvas,
// resampling, flip, sharpen and blur) join the engine with their own code; until then every
// action leaves the image as it is.
bool ApplyAction(TQmBitmap& /*image*/, TImageProc& /*proc*/, const std::string& /*action*/,
                 const TBatchJob& /*job*/) {
    return true;
}

TQmIOPNGFilter PNGFilterFor(std::int32_t compression) {
    if (compression >= 8) {
        return qmPNG_FILTER_ALL;
    }
    return compression >= 6 ? qmPNG_FILTER_PAETH : qmPNG_FILTER_NONE;
}

namespace {

// The 16-colour result is a qm8p image; the write recomputes the bit depth from its pixel format,
// so it is stored with 8 bits per sample although BitsPerSample says 4 here.
void PrepareColorDepth(TQmBitmap& image, const TImageProc& proc, TColorDepth depth) {
    TQmIOParams& params = *image.Params();
    switch (depth) {
        case cdStandard:
            return;
        case cdTrueColor:
            image.SetPixelFormat(qm24RGB);
            return;
        case cd256Colors:
            image.SetPixelFormat(qm24RGB);
            proc.ConvertTo(qm8p, qmptFixedHalftone256, qmdtOrdered8x8, false);
            params.BitsPerSample = 8;
            params.SamplesPerPixel = 1;
            return;
        case cd16Colors:
            image.SetPixelFormat(qm24RGB);
            proc.ConvertTo(16, qmDithering);
            params.BitsPerSample = 4;
            params.SamplesPerPixel = 1;
            return;
        case cdMonochrome:
            image.SetPixelFormat(qm1g);
            return;
    }
}

}  // namespace

void PrepareOutput(TQmBitmap& image, TImageProc& proc, const TDestinationSettings& destination) {
    PrepareColorDepth(image, proc, destination.Colors);
    const TOutputFormat* format = OutputFormatAt(destination.FormatIndex);
    if (format == nullptr) {
        throw EQmError("Unknown output format " + std::to_string(destination.FormatIndex));
    }
    image.SetFileType(format->FileType);
    TQmIOParams& params = *image.Params();
    if (destination.FormatIndex == 2) {
        params.JPEG_Quality = std::clamp(destination.JPEGQuality, 0, 100);
    } else if (destination.FormatIndex == 5) {
        params.PNG_Compression = std::clamp(destination.PNGCompression, 0, 9);
        params.PNG_Filter = PNGFilterFor(params.PNG_Compression);
    }
}

}  // namespace quillmere
