#include "platform/data_folder.h"

#include <cstdlib>
#include <system_error>

#include "platform/file_ops.h"

namespace quillmere {

std::vector<std::filesystem::path> ProgramDataFolders() {
    return {ProgramFolder(), std::filesystem::path(QM_INSTALLED_DATA_FOLDER)};
}

std::optional<std::filesystem::path> FirstFolderHolding(
    const std::vector<std::filesystem::path>& folders, const std::string& name) {
    for (const std::filesystem::path& folder : folders) {
        std::error_code error;
        if (std::filesystem::is_regular_file(folder / name, error)) {
            return folder;
        }
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> ProgramDataFolderHolding(const std::string& name) {
    return FirstFolderHolding(ProgramDataFolders(), name);
}

std::filesystem::path ApplicationDataFolder() {
    // The base directory rules ask to ignore a relative XDG_DATA_HOME, as it would depend on
    // the folder the program happens to be started from.
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    std::filesystem::path base;
    if (dataHome != nullptr && std::filesystem::path(dataHome).is_absolute()) {
        base = dataHome;
    } else if (const char* home = std::getenv("HOME")) {
        base = std::filesystem::path(home) / ".local" / "share";
    } else {
        // Without a home a report still has somewhere to go.
        base = std::filesystem::temp_directory_path();
    }
    return base / "Tervane Software" / "Quillmere";
}

}  // namespace quillmere
