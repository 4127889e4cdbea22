/*
 * Turns the command-line inputs into source items and prepares the subfolders their results need.
 * GatherInputs lists each folder input's readable images with their subfolder, takes any other
 * input as a file, and adds up non-images and unlistable folders. PrepareSubfolders later creates
 * those subfolders under the new folder and drops the items of any that cannot be made, one
 * problem per folder.
 */
#include "cli/input_files.h"

#include <filesystem>
#include <map>
#include <system_error>

#include "engine/output_naming.h"
#include "io/folder_listing.h"

namespace quillmere::cli {

namespace {

namespace fs = std::filesystem;

/// The folder of `image` relative to the input folder it was found in; empty at its top.
std::string SubfolderOf(const std::string& image, const std::string& inputFolder) {
    // Image "in/a/b/x.png" under input "in" gives "a/b"; an image directly in "in" gives ".",
    // returned as empty.
    const fs::path relative = fs::path(image).parent_path().lexically_relative(inputFolder);
    return relative.empty() || relative == "." ? std::string() : relative.string();
}

}  // namespace

TInputImages GatherInputs(const std::vector<std::string>& inputs, bool recursive) {
    TInputImages gathered;
    const std::vector<std::string> extensions = ReadableExtensions();
    for (const std::string& input : inputs) {
        std::error_code ignored;
        // An input that is not a folder, or cannot be checked, becomes a file item as given.
        if (!fs::is_directory(input, ignored)) {
            gathered.Items.push_back(TSourceItem::File(input));
            continue;
        }
        TFolderListing listing = ListImageFiles(input, extensions, recursive);
        for (std::string& image : listing.Images) {
            std::string subfolder = SubfolderOf(image, input);
            gathered.Items.push_back(TSourceItem::File(std::move(image), std::move(subfolder)));
        }
        gathered.OtherFiles += listing.OtherFiles;
        gathered.Unreadable.insert(gathered.Unreadable.end(), listing.Unreadable.begin(),
                                   listing.Unreadable.end());
    }
    return gathered;
}

std::vector<TFolderProblem> PrepareSubfolders(TBatchJob& job) {
    std::map<std::string, TFolderProblem> problems;
    for (const TSourceItem& item : job.Items) {
        if (item.Subfolder.empty()) {
            continue;
        }
        const std::string folder = NewFolderOf(job, item);
        if (folder.empty()) {
            continue;
        }
        // A folder already known to fail only counts one more image and is not retried.
        if (const auto known = problems.find(folder); known != problems.end()) {
            ++known->second.Images;
            continue;
        }
        std::error_code error;
        fs::create_directories(folder, error);
        // Checked by is_directory rather than the error, so an existing folder passes and a file
        // of that name fails.
        if (!fs::is_directory(folder)) {
            const std::string reason =
                error ? error.message() : std::string("a file of that name is in the way");
            problems.emplace(folder, TFolderProblem{folder, reason, 1});
        }
    }
    std::erase_if(job.Items, [&](const TSourceItem& item) {
        return !item.Subfolder.empty() && problems.count(NewFolderOf(job, item)) > 0;
    });
    std::vector<TFolderProblem> list;
    for (auto& [folder, problem] : problems) {
        list.push_back(std::move(problem));
    }
    return list;
}

}  // namespace quillmere::cli
