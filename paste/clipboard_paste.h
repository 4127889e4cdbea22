#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/clipboard.h"

namespace quillmere {

class TQmBitmap;

/// The clipboard's picture formats that a paste takes, in its order of preference.
inline constexpr std::array<TQmClipboardFormat, 4> PasteFormats = {
    TQmClipboardFormat::QuillmereRaw, TQmClipboardFormat::Png, TQmClipboardFormat::Dib,
    TQmClipboardFormat::EnhMetafile};

/// Replaces `image` by the picture in `data`, the bytes the clipboard holds in `format`, and
/// marks it changed. Data that does not decode leaves the pixels as they were. Works on bytes
/// already taken from the clipboard, so that the window can read the clipboard on its own
/// thread and decode on a worker.
void PastePicture(TQmClipboardFormat format, const std::vector<std::uint8_t>& data,
                  TQmBitmap& image);

}  // namespace quillmere
