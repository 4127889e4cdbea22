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

void PrepareColorDepth(TQmBitmap& image, TColorDepth depth) {
    switch (depth) {
        case cdStandard:
            return;
        case cdTrueColor:
            image.SetPixelFormat(qm24RGB);
            return;
        case cdMonochrome:
            image.SetPixelFormat(qm1g);
            return;
        case cd256Colors:
        case cd16Colors:
            // These need the colour reduction, which this engine does not have yet: such an
            // item fails with this message rather than being stored in a depth the user did not
            // ask for.
            throw EQmError("This build cannot reduce images to 256 or 16 colours yet");
    }
}

}  // namespace

void PrepareOutput(TQmBitmap& image, TImageProc& /*proc*/,
                   const TDestinationSettings& destination) {
    PrepareColorDepth(image, destination.Colors);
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
