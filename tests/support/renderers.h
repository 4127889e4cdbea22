#pragma once

#include <optional>
#include <string>

#include "tests/support/oracle.h"

namespace quillmere::testing {

/// Independent renderers of the documents we write: poppler for PDF, Ghostscript for PDF and
/// PostScript. Each renders at 72 dots per inch, one pixel per point.
inline bool PopplerAvailable() {
    static const bool available = CommandOutput("pdftocairo -v").has_value() &&
                                  CommandOutput("pdftoppm -v").has_value() &&
                                  ImageMagickAvailable();
    return available;
}

inline bool GhostscriptAvailable() {
    static const bool available = CommandOutput("gs --version").has_value();
    return available;
}

/// The first page of a PDF as poppler draws it with pdftoppm, whose renderer smooths images
/// even at their own size (poppler 22 shifts colours by up to a dozen levels): good to show
/// that a document renders, not for comparing pixels.
inline std::optional<TDecodedImage> RenderPdfWithPdftoppm(const std::string& path) {
    const auto output = CommandOutput("pdftoppm -r 72 -f 1 -l 1 " + ShellQuote(path));
    return output ? ParsePPM(*output) : std::nullopt;
}

/// The first page of a PDF as poppler's cairo renderer draws it, which keeps pixels drawn at
/// their own size exact.
inline std::optional<TDecodedImage> RenderPdfWithPopplerCairo(const std::string& path) {
    const auto output = CommandOutput("pdftocairo -png -r 72 -f 1 -l 1 -singlefile " +
                                      ShellQuote(path) + " - | convert png:- -depth 8 ppm:-");
    return output ? ParsePPM(*output) : std::nullopt;
}

/// A page of `width` x `height` points (PostScript; a PDF page has its own size) as
/// Ghostscript draws it.
inline std::optional<TDecodedImage> RenderWithGhostscript(const std::string& path, int width,
                                                          int height) {
    auto output = CommandOutput("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ppmraw -r72 -g" +
                                std::to_string(width) + "x" + std::to_string(height) +
                                " -sOutputFile=- " + ShellQuote(path));
    if (!output) {
        return std::nullopt;
    }
    // Ghostscript names itself in a comment line after the magic number.
    if (output->compare(0, 4, "P6\n#") == 0) {
        output->erase(3, output->find('\n', 3) - 2);
    }
    return ParsePPM(*output);
}

}  // namespace quillmere::testing
