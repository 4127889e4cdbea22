#pragma once

#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace quillmere {

/// "%1", "%2", ... of `pattern` replaced by `values` in order; a value is put in as it stands,
/// so a path that holds "%2" itself stays as it is.
inline std::string FilledIn(const std::string& pattern, const std::vector<std::string>& values) {
    std::string filled;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char digit = i + 1 < pattern.size() ? pattern[i + 1] : '\0';
        const auto index = static_cast<std::size_t>(digit - '1');
        if (pattern[i] == '%' && digit >= '1' && digit <= '9' && index < values.size()) {
            filled += values[index];
            ++i;
        } else {
            filled += pattern[i];
        }
    }
    return filled;
}

/// The exception every part of the core raises; its text is shown to the user as it stands.
/// Texts the language files translate also carry their key and values, so that a front end can
/// show them in the user's language.
class EQmError : public std::runtime_error {
  public:
    explicit EQmError(const std::string& message) : std::runtime_error(message) {}
    /// The English `pattern` with its values is the message; `textKey` names the pattern in the
    /// language files.
    EQmError(std::string textKey, const std::string& pattern, std::vector<std::string> values)
        : std::runtime_error(FilledIn(pattern, values)),
          fTextKey(std::move(textKey)),
          fValues(std::move(values)) {}

    /// The language files' key of the text; empty for a text that is not translated.
    const std::string& TextKey() const { return fTextKey; }
    const std::vector<std::string>& Values() const { return fValues; }

  private:
    std::string fTextKey;
    std::vector<std::string> fValues;
};

/// "Cannot open file "<path>". <reason>": a file that cannot be read. The reason is the system's
/// text and stays as the system gives it.
inline EQmError CannotOpenFile(const std::string& path, int error) {
    return EQmError("ErrorCannotOpenFile", "Cannot open file \"%1\". %2",
                    {path, std::strerror(error)});
}

/// "Cannot create file "<path>". <reason>": a file that cannot be written.
inline EQmError CannotCreateFile(const std::string& path, int error) {
    return EQmError("ErrorCannotCreateFile", "Cannot create file \"%1\". %2",
                    {path, std::strerror(error)});
}

/// "Unsupported pixel format": an image of a layout the operation does not know.
inline EQmError UnsupportedPixelFormat() {
    return EQmError("ErrorUnsupportedPixelFormat", "Unsupported pixel format", {});
}

/// Raised when a camera raw engine that needs the external imaging library is asked for.
class EQmRAWException : public EQmError {
  public:
    using EQmError::EQmError;
};

}  // namespace quillmere
