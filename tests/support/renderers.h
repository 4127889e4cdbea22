#pragma once

#include <optional>
#include <string>

#include "tests/support/oracle.h"

namespace quillmere::testing {

/// Independent renderers of the documents we write: poppler for PDF, Ghostscript for
/// PostScript. Each renders at 72 dots per inch, one pixel per point.
inline bool PopplerAvailable() {
    static const bool available = CommandOutput("pdftoppm -v 2>&1").has_value();
    return available;
}

inline bool GhostscriptAvailable() {
    static const bool available = CommandOutput("gs --version").has_value();
    return available;
}

/// The first page of a PDF as poppler draws it.
inline std::optional<TDecodedImage> RenderPdfWithPoppler(const std::string& path) {
    const auto output = CommandOutput("pdftoppm -r 72 -f 1 -l 1 " + ShellQuote(path));
    return output ? ParsePPM(*output) : std::nullopt;
}

/// A PostScript page of `width` x `height` points as Ghostscript draws it.
inline std::optional<TDecodedImage> RenderPsWithGhostscript(const std::string& path, int width,
                                                            int height) {
    const auto output = CommandOutput("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ppmraw -r72 -g" +
                                      std::to_string(width) + "x" + std::to_string(height) +
                                      " -sOutputFile=- " + ShellQuote(path));
    return output ? ParsePPM(*output) : std::nullopt;
}

}  // namespace quillmere::testing
