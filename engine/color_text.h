#pragma once

#include <optional>
#include <string>

#include "image/color.h"

namespace quillmere {

/// The settings store's text of a colour: the name of a standard colour ("clBlack", "clWhite",
/// ...) for the colours that have one, otherwise "$" and eight hexadecimal digits 00BBGGRR.
std::string ColorToText(TColor color);

/// Reads a colour text as ColorToText writes it; standard names are compared without regard to
/// letter case, and a plain decimal number is taken as the colour value. Nothing when the text
/// is not a colour, or names one of the system's symbolic colours (high byte set).
std::optional<TColor> TextToColor(const std::string& text);

}  // namespace quillmere
