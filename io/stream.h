#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace quillmere {

/// A byte stream with a position: what readers read from and writers write to.
class TQmStream {
  public:
    virtual ~TQmStream() = default;

    /// Reads up to `count` bytes; answers how many were read (fewer at the end of the data).
    virtual std::int64_t Read(void* buffer, std::int64_t count) = 0;
    /// Writes `count` bytes; answers how many were written (fewer when the medium failed).
    virtual std::int64_t Write(const void* buffer, std::int64_t count) = 0;
    virtual std::int64_t Position() const = 0;
    /// Moves to an absolute position; positions past the end are allowed and read nothing.
    virtual void Seek(std::int64_t position) = 0;
    virtual std::int64_t Size() const = 0;

    /// Reads exactly `count` bytes or answers false.
    bool ReadExact(void* buffer, std::int64_t count) { return Read(buffer, count) == count; }
    /// The bytes from the position to the end, as many as can be read: for libraries that take
    /// a whole file in memory.
    std::vector<std::uint8_t> ReadRest();
};

/// A file opened through the system's buffered file streams. Opening and creating raise
/// EQmError with the texts the user sees: "Cannot open file \"<path>\". <reason>" and
/// "Cannot create file \"<path>\". <reason>".
class TQmFileStream final : public TQmStream {
  public:
    /// Opens an existing file for reading.
    static std::unique_ptr<TQmFileStream> OpenRead(const std::string& path);
    /// Creates a file for writing, replacing any file of that name.
    static std::unique_ptr<TQmFileStream> Create(const std::string& path);
    ~TQmFileStream() override;

    std::int64_t Read(void* buffer, std::int64_t count) override;
    std::int64_t Write(const void* buffer, std::int64_t count) override;
    std::int64_t Position() const override;
    void Seek(std::int64_t position) override;
    std::int64_t Size() const override;

    /// Flushes and closes; false when buffered data could not be written (a full disk shows
    /// only here). Closing twice is harmless.
    bool Close();

  private:
    TQmFileStream(std::FILE* file, std::int64_t size) : fFile(file), fSize(size) {}

    std::FILE* fFile;
    std::int64_t fSize;
    bool fWriteFailed = false;
};

/// Bytes in memory, read from and written to like a file.
class TQmMemoryStream final : public TQmStream {
  public:
    TQmMemoryStream() = default;
    explicit TQmMemoryStream(std::vector<std::uint8_t> data) : fData(std::move(data)) {}

    std::int64_t Read(void* buffer, std::int64_t count) override;
    std::int64_t Write(const void* buffer, std::int64_t count) override;
    std::int64_t Position() const override { return fPosition; }
    void Seek(std::int64_t position) override { fPosition = position < 0 ? 0 : position; }
    std::int64_t Size() const override { return static_cast<std::int64_t>(fData.size()); }

    const std::vector<std::uint8_t>& Data() const { return fData; }

  private:
    std::vector<std::uint8_t> fData;
    std::int64_t fPosition = 0;
};

}  // namespace quillmere
