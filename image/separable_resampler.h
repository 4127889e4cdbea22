#pragma once

#include <cstdint>
#include <memory>

#include "image/bitmap.h"

namespace quillmere {

/// Resamples `source` into the allocated `target` (both qm24RGB, both qm8g or both qm16g) with
/// a kernel filter, horizontally and then vertically, holding only the few horizontally
/// resampled rows the vertical pass needs next. The work is split over `threadCount` bands of
/// target rows, the caller's thread taking the first. Progress goes to the source's OnProgress.
void QmSeparableResample(const TQmBitmap& source, TQmBitmap& target, TResampleFilter filter,
                         std::int32_t threadCount);

/// The same resampling of a qm24RGB image whose rows arrive one at a time, top to bottom, as a
/// reader decodes them: only a few rows of the horizontal pass are held, never the source. The
/// `target` (allocated qm24RGB, kept alive by the caller) receives the same bytes that
/// QmSeparableResample gives, each row as soon as the source rows it reads have arrived.
class TQmStreamedResample {
  public:
    TQmStreamedResample(std::int32_t sourceWidth, std::int32_t sourceHeight, TQmBitmap& target,
                        TResampleFilter filter);
    ~TQmStreamedResample();
    TQmStreamedResample(const TQmStreamedResample&) = delete;
    TQmStreamedResample& operator=(const TQmStreamedResample&) = delete;

    /// The next source row: the source's width of BGR triples.
    void PutRow(const std::uint8_t* row);
    /// Whether every target row has been made (every source row has arrived).
    bool Complete() const;

  private:
    class TImpl;
    std::unique_ptr<TImpl> fImpl;
};

}  // namespace quillmere
