#include "platform/file_ops.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

namespace quillmere {

namespace {

/// A file descriptor closed when it goes out of scope.
class TDescriptor {
  public:
    explicit TDescriptor(int descriptor) : fDescriptor(descriptor) {}
    ~TDescriptor() {
        if (fDescriptor >= 0) {
            ::close(fDescriptor);
        }
    }
    TDescriptor(const TDescriptor&) = delete;
    TDescriptor& operator=(const TDescriptor&) = delete;

    int Get() const { return fDescriptor; }
    bool IsOpen() const { return fDescriptor >= 0; }
    /// Closes now and tells whether the close reported no error.
    bool Close() {
        const int result = ::close(fDescriptor);
        fDescriptor = -1;
        return result == 0;
    }

  private:
    int fDescriptor;
};

bool WriteAll(int descriptor, const char* data, ssize_t count) {
    while (count > 0) {
        const ssize_t written = ::write(descriptor, data, static_cast<std::size_t>(count));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        data += written;
        count -= written;
    }
    return true;
}

bool CopyContent(int source, int target) {
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const ssize_t got = ::read(source, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return false;
        }
        if (got == 0) {
            return true;
        }
        if (!WriteAll(target, buffer.data(), got)) {
            return false;
        }
    }
}

/// The copy half of a move across file systems: copy, flush, rename into place.
bool CopyAcrossFileSystems(const std::filesystem::path& from, const std::filesystem::path& to) {
    TDescriptor source(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (!source.IsOpen()) {
        return false;
    }
    std::string pattern = (to.parent_path() / ".quillmere-move-XXXXXX").string();
    TDescriptor target(::mkostemp(pattern.data(), O_CLOEXEC));
    if (!target.IsOpen()) {
        return false;
    }
    const bool copied = CopyContent(source.Get(), target.Get()) && ::fsync(target.Get()) == 0 &&
                        target.Close() && ::rename(pattern.c_str(), to.c_str()) == 0;
    if (!copied) {
        ::unlink(pattern.c_str());
        return false;
    }
    ::unlink(from.c_str());
    return true;
}

}  // namespace

bool MoveFileReplacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    // A replaced file keeps its permission bits: rewriting a picture must not make it readable
    // to others or take away its owner's rights. Best effort; the move does not depend on it.
    struct stat existing {};
    if (::stat(to.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
        ::chmod(from.c_str(), existing.st_mode & 07777);
    }
    if (::rename(from.c_str(), to.c_str()) == 0) {
        return true;
    }
    return errno == EXDEV && CopyAcrossFileSystems(from, to);
}

std::int64_t FileSizeOf(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return -1;
    }
    return static_cast<std::int64_t>(info.st_size);
}

std::filesystem::path ProgramFolder() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return std::filesystem::current_path(error);
    }
    return program.parent_path();
}

}  // namespace quillmere
