#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace quillmere {

/// Pixel storage in a temporary file "IMG-XXXXXXXX.tmp", for images larger than memory allows.
/// The file is mapped into memory, so every row address stays valid until Close; it is deleted
/// by Close and by the destructor, whatever ends the image's life.
class TQmFileBuffer {
  public:
    TQmFileBuffer() = default;
    ~TQmFileBuffer() { Close(); }
    TQmFileBuffer(TQmFileBuffer&& other) noexcept;
    TQmFileBuffer& operator=(TQmFileBuffer&& other) noexcept;
    TQmFileBuffer(const TQmFileBuffer&) = delete;
    TQmFileBuffer& operator=(const TQmFileBuffer&) = delete;

    /// Creates the file with `size` bytes of disk space reserved, in `folder` or, when that is
    /// empty, in the system temporary folder. Raises EQmError "Unable to create <name>".
    void Create(std::uint64_t size, const std::string& folder);
    /// Unmaps, closes and deletes the file; nothing when none is open.
    void Close();

    std::uint8_t* Data() const { return fData; }
    bool IsOpen() const { return fData != nullptr; }
    const std::filesystem::path& Path() const { return fPath; }

  private:
    int fDescriptor = -1;
    std::uint8_t* fData = nullptr;
    std::uint64_t fSize = 0;
    std::filesystem::path fPath;
};

}  // namespace quillmere
