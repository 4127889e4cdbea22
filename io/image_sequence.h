#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "image/bitmap.h"
#include "io/io_params.h"
#include "io/load_failure.h"

namespace quillmere {

/// Whether a file of the type can hold several images (TIFF pages, GIF frames, PDF pages), as
/// its record says.
bool HoldsSeveralImages(std::int32_t fileType);

/// Every image of a TIFF (`count` pages) or GIF file in file order, each with its own parameters
/// filled as a read of that image alone fills them; GIF frames are the screen as a viewer shows
/// it after each frame. `settings` are the reading parameters (such as the orientation
/// adjustment). False, with the reason in `failure`, when one image cannot be read or all
/// together exceed MaxSequencePixels; a file that cannot be opened raises EQmError.
bool ReadImageSequence(const std::string& fileName, std::int32_t fileType, std::int32_t count,
                       const TQmIOParams& settings, std::vector<std::unique_ptr<TQmBitmap>>& images,
                       TLoadFailure& failure);

/// Writes the images, each with its own parameters, as one file of the type (one that
/// HoldsSeveralImages). False when the type holds one image only or the writer failed; a file
/// that cannot be created raises EQmError.
bool WriteImageSequence(std::span<TQmBitmap* const> images, const std::string& fileName,
                        std::int32_t fileType);

}  // namespace quillmere
