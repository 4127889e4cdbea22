#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "image/bitmap.h"
#include "io/io_params.h"
#include "io/progress.h"
#include "io/stream.h"

namespace quillmere {

/// Decodes image GIF_ImageIndex of the GIF at the stream's position into `bitmap` and fills
/// `params`. A file of several images is composited onto its logical screen (unless GIF_RAWLoad)
/// with the disposal of each image. Answers the number of images in the file; a file that is no
/// GIF, an image that is missing, damaged beyond its first code or too large for its data sets
/// progress.Aborting.
std::int32_t ReadGIFStream(TQmStream& stream, TQmBitmap& bitmap, TQmIOParams& params,
                           const TProgressRec& progress);

/// Every image of the GIF at the stream's position, each the logical screen as a viewer shows it
/// after drawing that image, with the image's delay and the file's description in its own
/// parameters. False, with the reason in `failure`, when the file is damaged, its images
/// together exceed MaxSequencePixels or `cancelRequest` (may be null) was set.
bool ReadGIFFrames(TQmStream& stream, const std::atomic<bool>* cancelRequest,
                   std::vector<std::unique_ptr<TQmBitmap>>& frames, TLoadFailure& failure);

/// Encodes `bitmap` as a single-image GIF at the stream's position, its colour table of
/// 2^BitsPerSample entries (BitsPerSample is limited to 8 in `params`) built by the quantiser.
/// An alpha channel takes the last table entry as the transparent index. A missing LZW encoder
/// or a short write sets progress.Aborting.
void WriteGIFStream(TQmStream& stream, const TQmBitmap& bitmap, TQmIOParams& params,
                    const TProgressRec& progress);

/// Encodes the frames as one animated GIF that repeats as the first frame's GIF_LoopCount says
/// (-1: plays once, without a looping extension): a screen as large as the largest frame, each
/// frame with its delay and its own colour table (its exact colours where it has at most 256,
/// else the quantiser's). A true-colour frame that hides nothing the frame before shows is
/// stored as the part that changed, drawn over that frame; others are stored whole, and the
/// frame before clears its area when something would otherwise show through. Every frame must
/// have parameters.
void WriteGIFFrames(TQmStream& stream, std::span<TQmBitmap* const> frames,
                    const TProgressRec& progress);

}  // namespace quillmere
