#pragma once

#include <stdexcept>
#include <string>

namespace quillmere {

/// The exception every part of the core raises; its text is shown to the user as it stands.
class EQmError : public std::runtime_error {
  public:
    explicit EQmError(const std::string& message) : std::runtime_error(message) {}
};

/// Raised when a camera raw engine that needs the external imaging library is asked for.
class EQmRAWException : public EQmError {
  public:
    using EQmError::EQmError;
};

}  // namespace quillmere
