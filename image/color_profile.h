#pragma once

#include <cstdint>
#include <vector>

namespace quillmere {

/// The ICC colour profile that describes an image's pixels, kept as the profile's bytes so that
/// writers can embed it unchanged.
class TQmICC {
  public:
    bool IsEmpty() const { return fRaw.empty(); }
    void Clear() { fRaw.clear(); }
    const std::vector<std::uint8_t>& Raw() const { return fRaw; }
    void SetRaw(std::vector<std::uint8_t> raw) { fRaw = std::move(raw); }

  private:
    std::vector<std::uint8_t> fRaw;
};

}  // namespace quillmere
