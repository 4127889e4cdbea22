#include "image/file_buffer.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>
#include <utility>

#include "platform/error.h"

namespace quillmere {

namespace {

std::filesystem::path TemporaryFolder(const std::string& folder) {
    if (!folder.empty()) {
        return folder;
    }
    std::error_code error;
    std::filesystem::path system = std::filesystem::temp_directory_path(error);
    return error ? std::filesystem::path("/tmp") : system;
}

std::filesystem::path RandomTemporaryName(const std::filesystem::path& folder) {
    thread_local std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<std::uint32_t> number(0, 0x7FFFFFFE);
    char name[32];
    std::snprintf(name, sizeof name, "IMG-%08X.tmp", number(generator));
    return folder / name;
}

/// Opens a new file exclusively, drawing another name while one of that name exists.
int CreateExclusive(const std::filesystem::path& folder, std::filesystem::path& path) {
    for (;;) {
        path = RandomTemporaryName(folder);
        const int descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (descriptor >= 0 || errno != EEXIST) {
            return descriptor;
        }
    }
}

/// Whether the file system of the open file has `size` bytes free. Asked before reserving the
/// space, because where the file system cannot reserve it the C library does so by writing every
/// block, which for an absurd size would never end.
bool HasFreeSpace(int descriptor, std::uint64_t size) {
    struct statvfs info {};
    if (::fstatvfs(descriptor, &info) != 0) {
        return true;
    }
    std::uint64_t available = 0;
    return __builtin_mul_overflow(std::uint64_t{info.f_bavail}, std::uint64_t{info.f_frsize},
                                  &available) ||
           size <= available;
}

}  // namespace

TQmFileBuffer::TQmFileBuffer(TQmFileBuffer&& other) noexcept
    : fDescriptor(std::exchange(other.fDescriptor, -1)),
      fData(std::exchange(other.fData, nullptr)),
      fSize(std::exchange(other.fSize, 0)),
      fPath(std::exchange(other.fPath, {})) {}

TQmFileBuffer& TQmFileBuffer::operator=(TQmFileBuffer&& other) noexcept {
    if (this != &other) {
        Close();
        fDescriptor = std::exchange(other.fDescriptor, -1);
        fData = std::exchange(other.fData, nullptr);
        fSize = std::exchange(other.fSize, 0);
        fPath = std::exchange(other.fPath, {});
    }
    return *this;
}

void TQmFileBuffer::Create(std::uint64_t size, const std::string& folder) {
    Close();
    fDescriptor = CreateExclusive(TemporaryFolder(folder), fPath);
    // Reserving the space now turns a full disk into a failed allocation here, instead of a
    // fault on some later row write through the mapping.
    const bool ready = fDescriptor >= 0 && size > 0 &&
                       size <= static_cast<std::uint64_t>(INT64_MAX) &&
                       HasFreeSpace(fDescriptor, size) &&
                       ::posix_fallocate(fDescriptor, 0, static_cast<off_t>(size)) == 0;
    void* mapping = ready
                        ? ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fDescriptor, 0)
                        : MAP_FAILED;
    if (mapping == MAP_FAILED) {
        const std::string name = fPath.string();
        Close();
        throw EQmError("ErrorUnableToCreate", "Unable to create %1", {name});
    }
    fData = static_cast<std::uint8_t*>(mapping);
    fSize = size;
}

void TQmFileBuffer::Close() {
    if (fData != nullptr) {
        ::munmap(fData, fSize);
        fData = nullptr;
        fSize = 0;
    }
    if (fDescriptor >= 0) {
        ::close(fDescriptor);
        fDescriptor = -1;
        ::unlink(fPath.c_str());
    }
    fPath.clear();
}

}  // namespace quillmere
