/*
 * Carries out the byte streams declared in the header: a file stream over buffered stdio and a
 * memory stream over a growable vector. The file stream keeps its own size, taken from fstat on
 * open or set to zero on create, and raised by any write that ends past it. It also remembers
 * short writes and a failed close so that Close can report them. The memory stream keeps a
 * separate position, so writes past the end grow the data and reads past it return nothing.
 */
#include "io/stream.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/error.h"

namespace quillmere {

// Sizes the buffer from the bytes left, zero when the position is past the end, then shrinks it to
// what Read returned, so a short read yields fewer bytes rather than trailing zeros.
std::vector<std::uint8_t> TQmStream::ReadRest() {
    std::vector<std::uint8_t> data(
        static_cast<std::size_t>(std::max<std::int64_t>(0, Size() - Position())));
    data.resize(
        static_cast<std::size_t>(Read(data.data(), static_cast<std::int64_t>(data.size()))));
    return data;
}

namespace {

// Large buffers: every system call costs about a microsecond, and rows are read one by one.
constexpr std::size_t FileBufferBytes = 1 << 18;

}  // namespace

// Reading opens with the plain read mode; Linux has no share modes, so "others may read but not
// write" is a convention of the programs involved rather than something the open can enforce.
std::unique_ptr<TQmFileStream> TQmFileStream::OpenRead(const std::string& path) {
    // The 'e' in the mode is the glibc extension that opens the file with close-on-exec.
    std::FILE* file = std::fopen(path.c_str(), "rbe");
    if (file == nullptr) {
        throw CannotOpenFile(path, errno);
    }
    struct stat info {};
    if (::fstat(::fileno(file), &info) != 0 || S_ISDIR(info.st_mode)) {
        // The stat was zero-initialised, so a failed fstat is not mistaken for a directory and
        // reports fstat's errno; a directory is refused with EISDIR.
        const int error = S_ISDIR(info.st_mode) ? EISDIR : errno;
        std::fclose(file);
        throw CannotOpenFile(path, error);
    }
    // setvbuf has to be called before any read or write on the stream, hence straight after the
    // open.
    std::setvbuf(file, nullptr, _IOFBF, FileBufferBytes);
    return std::unique_ptr<TQmFileStream>(new TQmFileStream(file, info.st_size));
}

std::unique_ptr<TQmFileStream> TQmFileStream::Create(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "wbe");
    if (file == nullptr) {
        throw CannotCreateFile(path, errno);
    }
    std::setvbuf(file, nullptr, _IOFBF, FileBufferBytes);
    return std::unique_ptr<TQmFileStream>(new TQmFileStream(file, 0));
}

TQmFileStream::~TQmFileStream() {
    Close();
}

bool TQmFileStream::Close() {
    if (fFile == nullptr) {
        return !fWriteFailed;
    }
    const bool closed = std::fclose(fFile) == 0;
    fFile = nullptr;
    // A failed fclose, which is where flushing buffered data fails, joins any earlier short write;
    // remembering it lets a second Close answer the same.
    fWriteFailed = fWriteFailed || !closed;
    return !fWriteFailed;
}

std::int64_t TQmFileStream::Read(void* buffer, std::int64_t count) {
    if (fFile == nullptr || count <= 0) {
        return 0;
    }
    return static_cast<std::int64_t>(std::fread(buffer, 1, static_cast<std::size_t>(count), fFile));
}

std::int64_t TQmFileStream::Write(const void* buffer, std::int64_t count) {
    if (fFile == nullptr || count <= 0) {
        return 0;
    }
    const auto written =
        static_cast<std::int64_t>(std::fwrite(buffer, 1, static_cast<std::size_t>(count), fFile));
    fWriteFailed = fWriteFailed || written != count;
    // Size only grows: rewriting earlier bytes after seeking back leaves it unchanged.
    fSize = std::max(fSize, Position());
    return written;
}

std::int64_t TQmFileStream::Position() const {
    return fFile == nullptr ? 0 : static_cast<std::int64_t>(::ftello(fFile));
}

void TQmFileStream::Seek(std::int64_t position) {
    if (fFile != nullptr) {
        ::fseeko(fFile, static_cast<off_t>(std::max<std::int64_t>(position, 0)), SEEK_SET);
    }
}

std::int64_t TQmFileStream::Size() const {
    return fSize;
}

std::int64_t TQmMemoryStream::Read(void* buffer, std::int64_t count) {
    const std::int64_t available = std::max<std::int64_t>(Size() - fPosition, 0);
    const std::int64_t taken = std::clamp<std::int64_t>(count, 0, available);
    if (taken > 0) {
        std::memcpy(buffer, fData.data() + fPosition, static_cast<std::size_t>(taken));
    }
    fPosition += taken;
    return taken;
}

std::int64_t TQmMemoryStream::Write(const void* buffer, std::int64_t count) {
    if (count <= 0) {
        return 0;
    }
    const auto end = static_cast<std::size_t>(fPosition + count);
    if (end > fData.size()) {
        // A write starting past the end grows the vector to the new end, zero-filling the gap.
        fData.resize(end);
    }
    std::memcpy(fData.data() + fPosition, buffer, static_cast<std::size_t>(count));
    fPosition += count;
    return count;
}

}  // namespace quillmere
