#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quillmere {

/// The folders that may hold the program's own files (language files, manuals), in the order
/// they are searched: the program's folder first, so a build or an unpacked copy uses its own
/// files, then the data folder of the installation.
std::vector<std::filesystem::path> ProgramDataFolders();

/// The first of `folders` that holds a regular file called `name`; nothing when none does.
std::optional<std::filesystem::path> FirstFolderHolding(
    const std::vector<std::filesystem::path>& folders, const std::string& name);

/// The first of ProgramDataFolders() that holds a regular file called `name`.
std::optional<std::filesystem::path> ProgramDataFolderHolding(const std::string& name);

/// The per-user application-data folder, $XDG_DATA_HOME/Tervane Software/Quillmere;
/// ~/.local/share stands for an unset or relative XDG_DATA_HOME, the temporary folder for a
/// missing home. Not created here.
std::filesystem::path ApplicationDataFolder();

}  // namespace quillmere
