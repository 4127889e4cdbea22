/*
 * Writes files safely through a temporary sibling and a rename, and finds the running program's
 * folder. TDescriptor closes its descriptor on scope exit, and WriteAll loops until every byte is
 * written. WriteFileAtomically combines them with a local remover that unlinks the temporary file
 * unless the rename succeeded.
 */
#include "platform/file_ops.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <string>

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
        // Setting -1 keeps the destructor from closing again, even when this close failed.
        const int result = ::close(fDescriptor);
        fDescriptor = -1;
        return result == 0;
    }

  private:
    int fDescriptor;
};

// Loops because write may take fewer bytes than asked. An interrupted write is retried, and a zero
// or failed write ends with false so the loop cannot spin.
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

}  // namespace

bool WriteFileAtomically(const std::filesystem::path& path, const std::string& content,
                         const std::function<void()>& beforeReplace) {
    // A bare file name has no parent, so the temporary file goes into the current folder. Keeping
    // it in the same folder keeps the rename on one file system.
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    // For "/data/a.ini" the pattern is "/data/.a.ini-XXXXXX". mkostemp replaces the X characters
    // in place, so pattern then holds the real name used by the remover and the rename.
    std::string pattern = (folder / ("." + path.filename().string() + "-XXXXXX")).string();
    TDescriptor file(::mkostemp(pattern.data(), O_CLOEXEC));
    if (!file.IsOpen()) {
        return false;
    }
    // Removes the temporary file on every way out that does not rename it.
    struct TRemover {
        // Refers to pattern, which is declared earlier and so outlives the remover.
        const std::string& Name;
        bool Armed = true;
        ~TRemover() {
            if (Armed) {
                ::unlink(Name.c_str());
            }
        }
    } remover{pattern};
    // Short-circuits in order: fsync runs before close, so the data is on disk before the rename.
    const bool written =
        WriteAll(file.Get(), content.data(), static_cast<ssize_t>(content.size())) &&
        ::fsync(file.Get()) == 0 && file.Close();
    if (!written) {
        return false;
    }
    // If this throws, the remover unlinks the temporary file and the exception propagates.
    if (beforeReplace) {
        beforeReplace();
    }
    if (::rename(pattern.c_str(), path.c_str()) != 0) {
        return false;
    }
    remover.Armed = false;
    return true;
}

std::filesystem::path ProgramFolder() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        // When even the current folder cannot be read, this overload gives an empty path.
        return std::filesystem::current_path(error);
    }
    return program.parent_path();
}

}  // namespace quillmere
