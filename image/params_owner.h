#pragma once

#include <cstdint>

namespace quillmere {

/// What a parameter record learns from the object it is attached to (an image container or a
/// load/save dispatcher).
class TQmParamsOwner {
  public:
    virtual std::int32_t OwnerWidth() const = 0;
    virtual std::int32_t OwnerHeight() const = 0;
    /// True for an image container: its parameters start without a resolution.
    virtual bool OwnerIsImage() const = 0;

  protected:
    ~TQmParamsOwner() = default;
};

}  // namespace quillmere
