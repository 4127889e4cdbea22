#include "platform/temporary_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/error.h"

namespace quillmere {

namespace {

// Longest name one folder entry may have on the usual Linux file systems.
constexpr std::size_t MaxNameBytes = 255;
constexpr int FreshNameAttempts = 100;

/// The file descriptors of this process as paths. Opening such a path reaches the open file
/// itself, not whatever its name now is, and it is the only way to give an unnamed file a name
/// without special privileges.
bool DescriptorPathsAvailable() {
    static const bool available = ::access("/proc/self/fd", X_OK) == 0;
    return available;
}

std::string DescriptorPath(int descriptor) {
    return "/proc/self/fd/" + std::to_string(descriptor);
}

/// Six random letters and digits: the unique part of a temporary name.
std::string RandomPart() {
    static constexpr char Alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[6] = {};
    if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        // Without the random source a counter and the process id still make clashes unlikely;
        // the exclusive creation makes them harmless.
        static std::atomic<unsigned> counter = 0;
        const unsigned seed = static_cast<unsigned>(::getpid()) * 2654435761U + ++counter;
        for (std::size_t i = 0; i < sizeof bytes; ++i) {
            bytes[i] = static_cast<unsigned char>(seed >> (i * 5));
        }
    }
    std::string part;
    for (const unsigned char byte : bytes) {
        part += Alphabet[byte % (sizeof Alphabet - 1)];
    }
    return part;
}

/// "~$" + base + "-" + random + ".tmp", the base shortened so that the name fits a folder entry.
std::string FreshName(const std::string& base) {
    const std::string tail = "-" + RandomPart() + ".tmp";
    const std::size_t room = MaxNameBytes - 2 - tail.size();
    return "~$" + base.substr(0, room) + tail;
}

/// The same file as the descriptor: the check that a name still holds what this process made.
bool NameHoldsDescriptor(const std::string& path, int descriptor) {
    struct stat named {};
    struct stat open {};
    return ::lstat(path.c_str(), &named) == 0 && ::fstat(descriptor, &open) == 0 &&
           named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

/// Moves without replacing; file systems without the no-replace rename get a hard link and an
/// unlink, which refuses an existing name just the same.
TMoveOutcome RenameWithoutReplacing(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return moMoved;
    }
    if (errno == EEXIST) {
        return moDestinationExists;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return moFailed;
    }
    if (::link(from.c_str(), to.c_str()) != 0) {
        return errno == EEXIST ? moDestinationExists : moFailed;
    }
    ::unlink(from.c_str());
    return moMoved;
}

}  // namespace

TTemporaryFile::TTemporaryFile(const std::string& destination, bool allowAnonymous) {
    const std::size_t slash = destination.find_last_of('/');
    fFolder = slash == std::string::npos ? std::string("./") : destination.substr(0, slash + 1);
    const std::string name =
        slash == std::string::npos ? destination : destination.substr(slash + 1);
    const std::size_t dot = name.find_last_of('.');
    fBase = dot == std::string::npos ? name : name.substr(0, dot);

    if (allowAnonymous && DescriptorPathsAvailable()) {
        fDescriptor = ::open(fFolder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (fDescriptor >= 0) {
            fWritePath = DescriptorPath(fDescriptor);
            fShownPath = destination;
            return;
        }
    }
    for (int attempt = 0; attempt < FreshNameAttempts; ++attempt) {
        fName = FreshName(fBase);
        fShownPath = fFolder + fName;
        fDescriptor =
            ::open(fShownPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fDescriptor >= 0) {
            fWritePath = DescriptorPathsAvailable() ? DescriptorPath(fDescriptor) : fShownPath;
            return;
        }
        if (errno != EEXIST) {
            break;
        }
    }
    const int error = errno;
    fName.clear();
    throw CannotCreateFile(fShownPath, error);
}

TTemporaryFile::~TTemporaryFile() {
    if (!fMoved && !fName.empty() && NameHoldsDescriptor(fFolder + fName, fDescriptor)) {
        ::unlink((fFolder + fName).c_str());
    }
    ::close(fDescriptor);
}

std::int64_t TTemporaryFile::Size() const {
    struct stat info {};
    return ::fstat(fDescriptor, &info) == 0 ? static_cast<std::int64_t>(info.st_size) : -1;
}

bool TTemporaryFile::LinkUnderFreshName() {
    for (int attempt = 0; attempt < FreshNameAttempts; ++attempt) {
        fName = FreshName(fBase);
        if (::linkat(AT_FDCWD, fWritePath.c_str(), AT_FDCWD, (fFolder + fName).c_str(),
                     AT_SYMLINK_FOLLOW) == 0) {
            return true;
        }
        if (errno != EEXIST) {
            break;
        }
    }
    fName.clear();
    return false;
}

TMoveOutcome TTemporaryFile::MoveTo(const std::string& destination, bool replace) {
    if (fMoved) {
        return moFailed;
    }
    if (!replace && IsAnonymous()) {
        // Giving the unnamed file its final name is the whole move, and it never replaces.
        if (::linkat(AT_FDCWD, fWritePath.c_str(), AT_FDCWD, destination.c_str(),
                     AT_SYMLINK_FOLLOW) == 0) {
            fMoved = true;
            return moMoved;
        }
        return errno == EEXIST ? moDestinationExists : moFailed;
    }
    if (!replace) {
        const TMoveOutcome outcome = RenameWithoutReplacing(fFolder + fName, destination);
        fMoved = outcome == moMoved;
        return outcome;
    }
    // A replaced file keeps its permission bits: rewriting a picture must not make it readable
    // to others or take away its owner's rights. A link is not followed to find them.
    struct stat existing {};
    if (::lstat(destination.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
        ::fchmod(fDescriptor, existing.st_mode & 07777);
    }
    // Only a rename replaces in one step, and only a named file can be renamed.
    if (IsAnonymous() && !LinkUnderFreshName()) {
        return moFailed;
    }
    const std::string named = fFolder + fName;
    if (!NameHoldsDescriptor(named, fDescriptor) ||
        ::rename(named.c_str(), destination.c_str()) != 0) {
        return moFailed;
    }
    fMoved = true;
    return moMoved;
}

bool EntryExists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

}  // namespace quillmere
