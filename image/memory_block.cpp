#include "image/memory_block.h"

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

namespace quillmere {

namespace {

constexpr std::size_t BlockAlignment = 64;
// The block is larger than asked so that its start can move forward to the next multiple of 64.
constexpr std::size_t BlockSlack = 128;
// Blocks of image size are mapped from the system and kept for reuse; small ones come cheaply
// from the heap.
constexpr std::size_t CacheMinBlock = 1u << 20;
constexpr std::size_t CacheMaxBlocks = 3;

TQmAllocationGate gAllocationGate = nullptr;

// Blocks of image size are mapped straight from the system: they come zeroed, and they go back
// the moment they are freed. From the heap, a freed image block may stay with the process (the
// heap keeps what it once held, one pool per thread), so the memory of a run would follow the
// largest images it ever met, not the ones it holds.
void* MapZeroed(std::size_t size) {
    void* memory = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return memory == MAP_FAILED ? nullptr : memory;
}

void* AllocateZeroed(std::size_t size) {
    return size >= CacheMinBlock ? MapZeroed(size) : std::calloc(1, size);
}

void FreeBlock(void* memory, std::size_t capacity) {
    if (capacity >= CacheMinBlock) {
        ::munmap(memory, capacity);
    } else {
        std::free(memory);
    }
}

struct TCachedBlock {
    void* fMemory;
    std::size_t fCapacity;
};

class TBlockCache {
  public:
    ~TBlockCache() { Clear(); }

    /// A kept block of at least `size` bytes that wastes at most half of itself, or none. When
    /// none fits, every kept block goes: fresh memory is about to be taken, and blocks that
    /// fit nothing the images in progress ask for would only add to it.
    void* Take(std::size_t size, std::size_t& capacity) {
        std::lock_guard lock(fMutex);
        for (auto it = fBlocks.begin(); it != fBlocks.end(); ++it) {
            if (it->fCapacity >= size && it->fCapacity / 2 <= size) {
                capacity = it->fCapacity;
                void* memory = it->fMemory;
                fBlocks.erase(it);
                return memory;
            }
        }
        ClearLocked();
        return nullptr;
    }

    /// Keeps the block, dropping the oldest one when the cache is full.
    void Put(void* memory, std::size_t capacity) {
        std::lock_guard lock(fMutex);
        if (fBlocks.size() == CacheMaxBlocks) {
            FreeBlock(fBlocks.front().fMemory, fBlocks.front().fCapacity);
            fBlocks.erase(fBlocks.begin());
        }
        fBlocks.push_back({memory, capacity});
    }

    void Clear() {
        std::lock_guard lock(fMutex);
        ClearLocked();
    }

  private:
    void ClearLocked() {
        for (const TCachedBlock& block : fBlocks) {
            FreeBlock(block.fMemory, block.fCapacity);
        }
        fBlocks.clear();
    }

    std::mutex fMutex;
    std::vector<TCachedBlock> fBlocks;
};

TBlockCache& BlockCache() {
    static TBlockCache cache;
    return cache;
}

}  // namespace

void SetAllocationGate(TQmAllocationGate gate) {
    gAllocationGate = gate;
}

void ReleaseCachedBlocks() {
    BlockCache().Clear();
}

TQmAlignedBlock::TQmAlignedBlock(TQmAlignedBlock&& other) noexcept
    : fRealMemory(std::exchange(other.fRealMemory, nullptr)),
      fCapacity(std::exchange(other.fCapacity, 0)),
      fData(std::exchange(other.fData, nullptr)) {}

TQmAlignedBlock& TQmAlignedBlock::operator=(TQmAlignedBlock&& other) noexcept {
    if (this != &other) {
        Release();
        fRealMemory = std::exchange(other.fRealMemory, nullptr);
        fCapacity = std::exchange(other.fCapacity, 0);
        fData = std::exchange(other.fData, nullptr);
    }
    return *this;
}

bool TQmAlignedBlock::Allocate(std::uint64_t size) {
    Release();
    if (size == 0 || size > SIZE_MAX - BlockSlack) {
        return false;
    }
    if (gAllocationGate != nullptr && !gAllocationGate(size)) {
        return false;
    }
    const std::size_t wanted = static_cast<std::size_t>(size) + BlockSlack;
    std::size_t capacity = wanted;
    void* memory = wanted >= CacheMinBlock ? BlockCache().Take(wanted, capacity) : nullptr;
    if (memory != nullptr) {
        std::memset(memory, 0, wanted);
    } else {
        memory = AllocateZeroed(wanted);
        if (memory == nullptr) {
            // Kept blocks may be what stands in the way of this one.
            ReleaseCachedBlocks();
            memory = AllocateZeroed(wanted);
        }
        if (memory == nullptr) {
            return false;
        }
    }
    const auto address = reinterpret_cast<std::uintptr_t>(memory);
    const std::uintptr_t aligned = (address + BlockAlignment - 1) & ~(BlockAlignment - 1);
    fRealMemory = memory;
    fCapacity = capacity;
    fData = static_cast<std::uint8_t*>(memory) + (aligned - address);
    return true;
}

void TQmAlignedBlock::Release() {
    if (fRealMemory == nullptr) {
        return;
    }
    if (fCapacity >= CacheMinBlock) {
        BlockCache().Put(fRealMemory, fCapacity);
    } else {
        FreeBlock(fRealMemory, fCapacity);
    }
    fRealMemory = nullptr;
    fCapacity = 0;
    fData = nullptr;
}

}  // namespace quillmere
