#pragma once

#include <QImage>
#include <QString>

namespace quillmere {
class TQmBitmap;
}

namespace quillmere::shell {

/// The image as Qt shows it; its pixel format is converted to 24-bit colour on the way, its
/// alpha channel kept. A null image for an empty bitmap.
QImage ToQImage(TQmBitmap& bitmap);

/// The bitmap made at most `size` pixels on its longer side, as the screen paints it fastest.
/// Shrinks the bitmap itself.
QImage ShrinkToThumbnail(TQmBitmap& bitmap, int size);

/// A thumbnail of an image file, at most `size` pixels on its longer side and upright by its
/// orientation tag, read by the program's own readers; a null image when the file cannot be read.
QImage LoadThumbnail(const QString& path, int size);

}  // namespace quillmere::shell
