#pragma once

#include <string>
#include <vector>

#include "engine/batch_job.h"

namespace quillmere::cli {

/// The images the command line takes from its inputs: a file as given, a folder as its images.
struct TInputImages {
    /// In the order of the inputs; a folder's images in natural order of their names, each with
    /// the subfolder (relative to the folder given) its result keeps under a new folder.
    std::vector<TSourceItem> Items;
    /// Files in the folders that are not images of a readable type.
    std::size_t OtherFiles = 0;
    /// Folders that could not be listed, each with the reason.
    std::vector<std::string> Unreadable;
};

/// Takes every readable image of each folder among `inputs` (with `recursive`, of its subfolders
/// too) and every other input as a file.
TInputImages GatherInputs(const std::vector<std::string>& inputs, bool recursive);

/// A folder a result should go to that could not be created.
struct TFolderProblem {
    std::string Folder;
    std::string Reason;
    std::size_t Images = 0;
};

/// Creates the subfolders under the new folder that results of folder inputs go to, before the
/// first item, and takes the items of a subfolder that cannot be created out of the job, so
/// that each such folder is one clear message rather than one failed write per image.
std::vector<TFolderProblem> PrepareSubfolders(TBatchJob& job);

}  // namespace quillmere::cli
