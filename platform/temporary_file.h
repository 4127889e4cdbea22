#pragma once

#include <cstdint>
#include <string>

namespace quillmere {

/// How moving a finished temporary file into place ended.
enum TMoveOutcome { moMoved, moDestinationExists, moFailed };

/// The temporary file a result is written to before it is moved over its destination. It is
/// created exclusively in the destination's folder and never through a link, so nobody who can
/// write into that folder can redirect the data with a planted link, and two runs writing the
/// same destination never share it. Where the file system allows, the file has no name at all
/// until it is moved into place, so a killed run leaves nothing behind; elsewhere it is named
/// "~$" + the destination's base name + a random part + ".tmp". A file that is never moved into
/// place is removed when the object ends.
class TTemporaryFile {
  public:
    /// Creates the temporary file for `destination`; raises EQmError "Cannot create file" when
    /// the folder does not take one. `allowAnonymous` false forces the named kind (for tests of
    /// the path that file systems without anonymous files take).
    explicit TTemporaryFile(const std::string& destination, bool allowAnonymous = true);
    ~TTemporaryFile();
    TTemporaryFile(const TTemporaryFile&) = delete;
    TTemporaryFile& operator=(const TTemporaryFile&) = delete;

    /// The path a writer opens to fill the file. It reaches this very file even if somebody
    /// renames or replaces its name meanwhile.
    const std::string& WritePath() const { return fWritePath; }
    /// The path shown in messages: the temporary name, or the destination for an unnamed file.
    const std::string& ShownPath() const { return fShownPath; }
    /// True when the file has no name in the folder.
    bool IsAnonymous() const { return fName.empty(); }
    /// Size of what was written so far, -1 when it cannot be told.
    std::int64_t Size() const;

    /// Moves the file to `destination`. Without `replace` an existing entry of that name (a
    /// file, a folder or a link, even a dangling one) is left alone and the answer is
    /// moDestinationExists; with it an existing file or link is replaced by this file, never
    /// followed. A replaced regular file's permission bits carry over.
    TMoveOutcome MoveTo(const std::string& destination, bool replace);

  private:
    bool LinkUnderFreshName();

    std::string fFolder;
    std::string fBase;
    std::string fName;
    std::string fWritePath;
    std::string fShownPath;
    int fDescriptor = -1;
    bool fMoved = false;
};

/// True when a directory entry of that name exists, whatever it is; links are not followed.
bool EntryExists(const std::string& path);

}  // namespace quillmere
