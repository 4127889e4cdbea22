#pragma once

#include <map>
#include <optional>
#include <vector>

#include "platform/clipboard.h"

namespace quillmere::testing {

/// A clipboard held in memory that can refuse to open a number of times. It installs itself as
/// the program's clipboard for its lifetime.
class TFakeClipboard final : public TQmClipboard {
  public:
    TFakeClipboard() : fPrevious(SetQmClipboard(this)) {}
    ~TFakeClipboard() override { SetQmClipboard(fPrevious); }
    TFakeClipboard(const TFakeClipboard&) = delete;
    TFakeClipboard& operator=(const TFakeClipboard&) = delete;

    /// Offers the format; nullopt stands for an empty data handle.
    void Offer(TQmClipboardFormat format, std::optional<std::vector<std::uint8_t>> data) {
        fFormats[format] = std::move(data);
    }
    void RefuseOpening(int times) { fRefusals = times; }
    int OpenAttempts() const { return fAttempts; }
    bool IsOpen() const { return fOpen; }

    bool Open() override {
        ++fAttempts;
        if (fRefusals > 0) {
            --fRefusals;
            return false;
        }
        fOpen = true;
        return true;
    }
    void Close() override { fOpen = false; }
    bool HasFormat(TQmClipboardFormat format) const override {
        return fOpen && fFormats.count(format) != 0;
    }
    std::optional<std::vector<std::uint8_t>> Data(TQmClipboardFormat format) const override {
        const auto found = fFormats.find(format);
        return fOpen && found != fFormats.end() ? found->second : std::nullopt;
    }

  private:
    TQmClipboard* fPrevious;
    std::map<TQmClipboardFormat, std::optional<std::vector<std::uint8_t>>> fFormats;
    int fRefusals = 0;
    int fAttempts = 0;
    bool fOpen = false;
};

}  // namespace quillmere::testing
