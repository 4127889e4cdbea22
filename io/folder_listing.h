#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quillmere {

/// The extensions (lower case, no dots) of every format of the registry that this program
/// decodes: what the window's explorer shows, its folder import lists with all formats switched
/// on, and the command line takes from a folder.
std::vector<std::string> ReadableExtensions();

/// Whether the file's extension, letter case aside, is one of `extensions` (lower case).
bool HasExtension(const std::string& path, const std::vector<std::string>& extensions);

/// Compares names as people count: runs of digits by their value ("img2" before "img10"), the
/// rest without regard to letter case (ASCII, Latin-1, Greek and Cyrillic letters; other
/// characters by their code point). Names are UTF-8. Negative, 0 or positive, as with strcmp.
int NaturalCompare(std::string_view a, std::string_view b);

/// What a folder holds for a batch.
struct TFolderListing {
    /// Full paths of the images: each folder's files in natural order of their names, then, when
    /// subfolders are listed, each subfolder in the same order, depth first.
    std::vector<std::string> Images;
    /// Files passed over because their extension is not one of those asked for.
    std::size_t OtherFiles = 0;
    /// Subfolders that could not be listed, with the reason.
    std::vector<std::string> Unreadable;
};

/// The files of `folder` whose extension, letter case aside, is one of `extensions` (lower case,
/// no dots); hidden files and folders left out. With `recursive` its subfolders too; links to
/// folders are not followed, so a link loop cannot make the listing endless. Reads the disk:
/// not for a window's thread.
TFolderListing ListImageFiles(const std::string& folder, const std::vector<std::string>& extensions,
                              bool recursive = false);

}  // namespace quillmere
