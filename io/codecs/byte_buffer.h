#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace quillmere {

/// Growing output of a coder: coded bytes are appended, the caller takes them when it wants to
/// write them out.
class TQmByteSink {
  public:
    void Put(std::uint8_t value) { fBytes.push_back(value); }
    void Append(std::span<const std::uint8_t> bytes) {
        fBytes.insert(fBytes.end(), bytes.begin(), bytes.end());
    }
    /// Empties the sink and keeps its memory for the next image.
    void Clear() { fBytes.clear(); }

    std::size_t Size() const { return fBytes.size(); }
    std::span<const std::uint8_t> Bytes() const { return fBytes; }
    /// Hands the bytes over and leaves the sink empty.
    std::vector<std::uint8_t> Take() { return std::move(fBytes); }

  private:
    std::vector<std::uint8_t> fBytes;
};

/// Read cursor over bytes it does not own. Reads stop at the end of the data: a read that would
/// pass it answers false and moves nothing.
class TQmByteSource {
  public:
    explicit TQmByteSource(std::span<const std::uint8_t> data) : fData(data) {}

    std::size_t Position() const { return fPosition; }
    /// Moves to `position`, at most to the end of the data.
    void Seek(std::size_t position) {
        fPosition = position < fData.size() ? position : fData.size();
    }
    std::size_t Remaining() const { return fData.size() - fPosition; }

    bool ReadByte(std::uint8_t& value) {
        if (fPosition >= fData.size()) {
            return false;
        }
        value = fData[fPosition++];
        return true;
    }
    /// The next `count` bytes, or fewer at the end of the data; the cursor moves past them.
    std::span<const std::uint8_t> ReadUpTo(std::size_t count) {
        const std::size_t taken = count < Remaining() ? count : Remaining();
        const std::span<const std::uint8_t> bytes = fData.subspan(fPosition, taken);
        fPosition += taken;
        return bytes;
    }

  private:
    std::span<const std::uint8_t> fData;
    std::size_t fPosition = 0;
};

/// How a decoder ended. Whatever the status, every decoder writes its whole target: the part the
/// data did not cover is 0.
enum TQmDecodeStatus : std::uint8_t {
    qmdsComplete,   // the target is complete (or the data's end code came first, see each coder)
    qmdsShortData,  // the data ended before the target was complete
    qmdsInvalid     // a code or structure that the format does not allow stopped decoding
};

struct TQmDecodeResult {
    TQmDecodeStatus Status = qmdsComplete;
    std::size_t Consumed = 0;  // input bytes used
    std::size_t Produced = 0;  // target bytes decoded from the data
};

}  // namespace quillmere
