/*
 * Keeps an image's rows in one aligned block, in equal blocks each holding a run of rows, or in a
 * temporary file buffer. Allocate checks the size and tries memory and file in an order set by
 * MinFileSize, fragmenting only when one block fails; Row turns a row counted from the top into an
 * address in whichever store was had.
 */
#include "image/pixel_storage.h"

#include <utility>

#include "platform/error.h"

namespace quillmere {

namespace {

// Fragments smaller than this are not worth the bookkeeping once four did not fit.
constexpr std::uint64_t MinFragmentSize = 0xA00000;
constexpr std::int32_t FirstFragmentCount = 4;

}  // namespace

TQmPixelStorage::TQmPixelStorage(TQmPixelStorage&& other) noexcept {
    *this = std::move(other);
}

TQmPixelStorage& TQmPixelStorage::operator=(TQmPixelStorage&& other) noexcept {
    if (this != &other) {
        // The source returns to the defaults, with zero height, so IsAllocated is false for it.
        fLocation = std::exchange(other.fLocation, qmFile);
        fMemory = std::move(other.fMemory);
        fFragments = std::exchange(other.fFragments, {});
        fRowsPerFragment = std::exchange(other.fRowsPerFragment, 0);
        fmemmap = std::move(other.fmemmap);
        fRowLen = std::exchange(other.fRowLen, 0);
        fHeight = std::exchange(other.fHeight, 0);
    }
    return *this;
}

bool TQmPixelStorage::Allocate(const TRequest& request) {
    Release();
    std::uint64_t size = 0;
    // The size must fit a signed 64-bit value, as it is compared with MinFileSize and Row offsets
    // are signed.
    if (request.RowLen <= 0 || request.Height <= 0 ||
        __builtin_mul_overflow(static_cast<std::uint64_t>(request.RowLen),
                               static_cast<std::uint64_t>(request.Height), &size) ||
        size > static_cast<std::uint64_t>(INT64_MAX)) {
        return false;
    }
    fRowLen = request.RowLen;
    fHeight = request.Height;
    // Strictly above: a request of exactly MinFileSize bytes tries memory first.
    const bool wantsFile = static_cast<std::int64_t>(size) > request.MinFileSize;
    // Falling back to a file needs AutoLocateOnDisk; falling back to memory does not.
    const bool allocated =
        wantsFile ? AllocateFile(size, request.TempPath) || AllocateMemory(size, request)
                  : AllocateMemory(size, request) ||
                        (request.AutoLocateOnDisk && AllocateFile(size, request.TempPath));
    if (!allocated) {
        Release();
    }
    return allocated;
}

bool TQmPixelStorage::AllocateMemory(std::uint64_t size, const TRequest& request) {
    // Set before trying, so after a fallback the location is that of the last attempt.
    fLocation = qmMemory;
    if (request.MemoryLimit != 0 && size > request.MemoryLimit) {
        return false;
    }
    return fMemory.Allocate(size) || (request.AutoFragment && AllocateFragments());
}

bool TQmPixelStorage::AllocateFragments() {
    for (std::int64_t count = FirstFragmentCount;;) {
        // Example: 1000 rows give 250 rows in each of 4 fragments, then 125 in 8; 9 rows at count
        // 4 give 3 rows a fragment and only 3 fragments.
        const auto rowsPerFragment = static_cast<std::int32_t>((fHeight + count - 1) / count);
        const std::uint64_t fragmentSize = static_cast<std::uint64_t>(rowsPerFragment) * fRowLen;
        // Only the first try, at count 4, may use fragments below the minimum size.
        if (fragmentSize < MinFragmentSize && count > FirstFragmentCount) {
            return false;
        }
        const std::int32_t used = (fHeight + rowsPerFragment - 1) / rowsPerFragment;
        fFragments.resize(static_cast<std::size_t>(used));
        bool allFit = true;
        for (TQmAlignedBlock& fragment : fFragments) {
            allFit = allFit && fragment.Allocate(fragmentSize);
        }
        if (allFit) {
            fRowsPerFragment = rowsPerFragment;
            return true;
        }
        fFragments.clear();
        count *= 2;
        // Doubling stops once there would be as many fragments as rows.
        if (count >= fHeight) {
            return false;
        }
    }
}

bool TQmPixelStorage::AllocateFile(std::uint64_t size, const std::string& tempPath) {
    fLocation = qmFile;
    try {
        fmemmap.Create(size, tempPath);
        return true;
    } catch (const EQmError&) {
        return false;
    }
}

void TQmPixelStorage::Release() {
    fMemory.Release();
    fFragments.clear();
    fRowsPerFragment = 0;
    fmemmap.Close();
    fRowLen = 0;
    fHeight = 0;
}

std::uint8_t* TQmPixelStorage::Row(std::int32_t y) const {
    if (fmemmap.IsOpen()) {
        return fmemmap.Data() + static_cast<std::int64_t>(y) * fRowLen;
    }
    if (!fFragments.empty()) {
        return fFragments[static_cast<std::size_t>(y / fRowsPerFragment)].Data() +
               static_cast<std::int64_t>(y % fRowsPerFragment) * fRowLen;
    }
    // The single block holds rows bottom-up: in a 10-row image, row 0 starts 9 row lengths in.
    return fMemory.Data() + static_cast<std::int64_t>(fHeight - 1 - y) * fRowLen;
}

}  // namespace quillmere
