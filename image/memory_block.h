#pragma once

#include <cstddef>
#include <cstdint>

namespace quillmere {

/// Decides whether a block request of that many bytes may be served. Tests install one to
/// simulate exhausted memory; in the program there is none.
using TQmAllocationGate = bool (*)(std::uint64_t bytes);
void SetAllocationGate(TQmAllocationGate gate);

/// One zero-filled block of pixel memory whose start is aligned to 64 bytes, for wide vector
/// loads. Released blocks of image size are kept for the next image: faulting in fresh pages
/// costs more than decoding a photo into them, and a batch allocates the same sizes again and
/// again.
class TQmAlignedBlock {
  public:
    TQmAlignedBlock() = default;
    ~TQmAlignedBlock() { Release(); }
    TQmAlignedBlock(TQmAlignedBlock&& other) noexcept;
    TQmAlignedBlock& operator=(TQmAlignedBlock&& other) noexcept;
    TQmAlignedBlock(const TQmAlignedBlock&) = delete;
    TQmAlignedBlock& operator=(const TQmAlignedBlock&) = delete;

    /// Replaces the block by one of `size` usable bytes, all zero. False (and no block) when the
    /// memory cannot be had.
    bool Allocate(std::uint64_t size);
    void Release();

    std::uint8_t* Data() const { return fData; }
    bool IsAllocated() const { return fData != nullptr; }

  private:
    void* fRealMemory = nullptr;
    std::size_t fCapacity = 0;
    std::uint8_t* fData = nullptr;
};

/// Frees the blocks kept for reuse (at exit, or when memory is short).
void ReleaseCachedBlocks();

}  // namespace quillmere
