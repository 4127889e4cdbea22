#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/file_buffer.h"
#include "image/memory_block.h"

namespace quillmere {

/// Where the pixels of an image live.
enum TQmLocation {
    qmMemory,  // one aligned block, rows bottom-up, or fragments, rows top-down
    qmFile     // a temporary file, rows top-down
};

/// The pixel rows of one image, in whichever storage could be had.
class TQmPixelStorage {
  public:
    /// How the storage is chosen: memory up to `MinFileSize` bytes, a file above; each falls
    /// back to the other as the flags allow.
    struct TRequest {
        std::int64_t RowLen = 0;
        std::int32_t Height = 0;
        std::int64_t MinFileSize = 0;
        /// Memory storage beyond this many bytes is not attempted (0: no limit): the system
        /// might promise it, but could never back it.
        std::uint64_t MemoryLimit = 0;
        bool AutoFragment = true;
        bool AutoLocateOnDisk = true;
        std::string TempPath;
    };

    TQmPixelStorage() = default;
    ~TQmPixelStorage() = default;
    /// Takes the other's pixels; the other is left without storage.
    TQmPixelStorage(TQmPixelStorage&& other) noexcept;
    TQmPixelStorage& operator=(TQmPixelStorage&& other) noexcept;
    TQmPixelStorage(const TQmPixelStorage&) = delete;
    TQmPixelStorage& operator=(const TQmPixelStorage&) = delete;

    /// Replaces the storage by room for Height rows of RowLen bytes, all zero. False, with no
    /// storage, when neither memory nor a temporary file can be had or the size overflows.
    bool Allocate(const TRequest& request);
    void Release();

    /// Address of row y, counted from the top.
    std::uint8_t* Row(std::int32_t y) const;

    bool IsAllocated() const { return fHeight > 0; }
    TQmLocation Location() const { return fLocation; }
    bool IsFragmented() const { return !fFragments.empty(); }
    std::int32_t FragmentsCount() const { return static_cast<std::int32_t>(fFragments.size()); }
    /// The storage file while the pixels live in one; empty otherwise.
    const std::filesystem::path& FilePath() const { return fmemmap.Path(); }

  private:
    bool AllocateMemory(std::uint64_t size, const TRequest& request);
    bool AllocateFragments();
    bool AllocateFile(std::uint64_t size, const std::string& tempPath);

    TQmLocation fLocation = qmFile;
    TQmAlignedBlock fMemory;
    std::vector<TQmAlignedBlock> fFragments;
    std::int32_t fRowsPerFragment = 0;
    TQmFileBuffer fmemmap;
    std::int64_t fRowLen = 0;
    std::int32_t fHeight = 0;
};

}  // namespace quillmere
