/*
 * Converts the program's bitmaps into QImages for the screen and makes thumbnails from bitmaps or
 * files. LoadThumbnail reads a file and hands it to ShrinkToThumbnail, which resamples it and ends
 * in ToQImage. Colour rows are copied as they are, and an alpha channel of the same size is merged
 * in afterwards.
 */
#include "shell/bridge/bitmap_image.h"

#include <algorithm>
#include <cstring>

#include "image/bitmap.h"
#include "io/io_params.h"

namespace quillmere::shell {

namespace {

void CopyAlpha(const TQmBitmap& alpha, QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        const std::uint8_t* source = alpha.RowPointer(y);
        auto* target = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // Keeps the pixel's colour and replaces only its alpha with the alpha bitmap's byte at
            // the same position.
            target[x] = qRgba(qRed(target[x]), qGreen(target[x]), qBlue(target[x]), source[x]);
        }
    }
}

}  // namespace

QImage ToQImage(TQmBitmap& bitmap) {
    if (bitmap.IsEmpty()) {
        return {};
    }
    bitmap.CheckFormat({qm24RGB}, true);
    QImage image(bitmap.Width(), bitmap.Height(), QImage::Format_BGR888);
    // Qt gives a null image when it cannot allocate one, for example for a huge size, and then no
    // picture is returned.
    if (image.isNull()) {
        return {};
    }
    // Three bytes per pixel, matching the 24-bit bitmap row and the BGR888 row, so each row is one
    // memcpy.
    const std::size_t rowBytes = static_cast<std::size_t>(bitmap.Width()) * 3;
    for (int y = 0; y < bitmap.Height(); ++y) {
        std::memcpy(image.scanLine(y), bitmap.RowPointer(y), rowBytes);
    }
    TQmBitmap* alpha = bitmap.AlphaChannelOpt();
    // A missing alpha channel, or one of another size, leaves the picture opaque.
    if (alpha == nullptr || alpha->Width() != bitmap.Width() ||
        alpha->Height() != bitmap.Height()) {
        return image;
    }
    // ARGB32 gives each pixel the alpha byte that CopyAlpha fills.
    image = image.convertToFormat(QImage::Format_ARGB32);
    CopyAlpha(*alpha, image);
    return image;
}

QImage ShrinkToThumbnail(TQmBitmap& bitmap, int size) {
    // Only shrinks; a bitmap already within `size` on both sides is shown as it is.
    if (std::max(bitmap.Width(), bitmap.Height()) > size) {
        bitmap.Resample(size, size, rfFastLinear, true, true);
        if (bitmap.HasAlphaChannel()) {
            bitmap.SyncAlphaChannel(true);
        }
    }
    // The formats the screen paints without converting.
    const QImage image = ToQImage(bitmap);
    return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                         : QImage::Format_RGB32);
}

QImage LoadThumbnail(const QString& path, int size) {
    TQmBitmap bitmap;
    bitmap.SetParamsEnabled(true);
    TQmIOParams params;
    params.SetEnableAdjustOrientation(true);
    // A JPEG file is decoded at the smallest of 1/2, 1/4 or 1/8 of its size that still covers
    // the thumbnail: the decoder then skips most of its work.
    params.JPEG_Scale = qmJPEG_AUTOCALC;
    params.Width = size;
    params.Height = size;
    try {
        // A failed read, an empty result or any exception below all give a null image.
        if (!bitmap.Read(path.toStdString(), &params, true) || bitmap.IsEmpty()) {
            return {};
        }
        return ShrinkToThumbnail(bitmap, size);
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace quillmere::shell
