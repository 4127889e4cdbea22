/*
 * Draws a metafile's text records with cairo on the device context's surface. DrawTextOut reads
 * the selected font, colours, alignment and background mode from the context state. It converts
 * the font height to pixels with EmPixels, builds per-character advances, and fills the opaque
 * box, the glyphs, the underline and the strike-out in output coordinates. With the
 * update-current-position flag set, it moves the context's current position afterwards.
 * DecodeRecordText turns a record's raw characters into code points through the selected font's
 * character set. The clip and font changes sit between one cairo_save and cairo_restore.
 */
#include "io/metafile/metafile_text.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "io/metafile/text_encoding.h"

namespace quillmere::metafile {
namespace {

// Larger text would not fit any picture we make, and huge glyphs cost memory to rasterise.
constexpr double MaxFontPixels = 4096;
// The size used when the font height is 0: 12 points, about 4.23 mm.
constexpr double DefaultFontMm = 12 * 25.4 / 72;  // 12 points

/// The em height of the font in picture pixels; 0 when the text would not be visible.
double EmPixels(TQmDeviceContext& dc, const TQmFont& font, double scaleY) {
    cairo_t* cr = dc.Cairo();
    double em = 0;
    // A negative height is the em height in logical units: -20 at a vertical scale of 2 gives 40
    // pixels.
    if (font.fHeight < 0) {
        em = -font.fHeight * scaleY;
    } else if (font.fHeight > 0) {
        // A positive height is the character cell: ascent plus descent.
        cairo_set_font_size(cr, 1);
        cairo_font_extents_t extents;
        cairo_font_extents(cr, &extents);
        const double cell = extents.ascent + extents.descent;
        em = font.fHeight * scaleY / (cell > 0.5 ? cell : 1.0);
    } else {
        // Height 0 converts the default size through the units per millimetre and the vertical
        // scale of the device-to-output matrix.
        const cairo_matrix_t& device = dc.Setup().fDeviceToOutput;
        em = DefaultFontMm * dc.Setup().fUnitsPerMmY * std::hypot(device.xy, device.yy);
    }
    // Below half a pixel, or when not finite, the text is skipped; above MaxFontPixels it is
    // capped.
    if (!std::isfinite(em) || em < 0.5) {
        return 0;
    }
    return std::min(em, MaxFontPixels);
}

// Adds the rectangle x0 ... x1 along the baseline and y0 ... y1 across it, in the frame rotated
// about origin, as a closed four-point path.
void AddQuad(TQmPath& path, TQmPointD origin, TQmPointD along, TQmPointD down, double x0, double x1,
             double y0, double y1) {
    const auto at = [&](double x, double y) {
        return TQmPointD{origin.x + along.x * x + down.x * y, origin.y + along.y * x + down.y * y};
    };
    path.MoveTo(at(x0, y0));
    path.LineTo(at(x1, y0));
    path.LineTo(at(x1, y1));
    path.LineTo(at(x0, y1));
    path.Close();
}

void FillLogicalBox(TQmDeviceContext& dc, const TQmBox& box, TColor color) {
    TQmPath path;
    AddPolygonShape(path, dc.LogicalToOutput(), box);
    dc.FillOutputPath(path, color);
}

void ClipToLogicalBox(TQmDeviceContext& dc, const TQmBox& box) {
    TQmPath path;
    AddPolygonShape(path, dc.LogicalToOutput(), box);
    // Any pending path is dropped first so that only the box becomes the clip. The clip lasts
    // until the cairo_restore in DrawTextOut.
    cairo_new_path(dc.Cairo());
    path.AddTo(dc.Cairo(), 0);
    cairo_clip(dc.Cairo());
}

}  // namespace

std::u32string DecodeRecordText(const TQmDeviceContext& dc, const std::uint8_t* chars,
                                std::size_t count, bool wide) {
    // Decoding follows the font selected when the record is played; its face name is passed along
    // with its character set.
    const TQmFont& font = dc.State().fFont;
    return wide ? DecodeUtf16Text(chars, count, font.fCharSet, font.fFaceName)
                : DecodeAnsiText(chars, count, font.fCharSet, font.fFaceName);
}

void DrawTextOut(TQmDeviceContext& dc, const TQmTextOut& text) {
    const TQmDcState& state = dc.State();
    const TQmFont& font = state.fFont;
    cairo_t* cr = dc.Cairo();
    const cairo_matrix_t m = dc.LogicalToOutput();
    // The scales are the lengths of the matrix's column vectors, so a rotation leaves them
    // unchanged.
    const double scaleX = std::hypot(m.xx, m.yx);
    const double scaleY = std::hypot(m.xy, m.yy);

    cairo_save(cr);
    // The ETO options apply only when the record has a rectangle. The opaque fill is made before
    // the clip is set.
    if (text.fHasRect && (text.fOptions & EtoOpaque)) {
        FillLogicalBox(dc, text.fRect, dc.ResolveColor(state.fBkColor));
    }
    if (text.fHasRect && (text.fOptions & EtoClipped)) {
        ClipToLogicalBox(dc, text.fRect);
    }
    // Symbol text has become Unicode Greek and mathematics, which a general face covers better
    // than whatever stands in for the Symbol face here.
    const std::string family = IsSymbolFace(font.fFaceName, font.fCharSet)
                                   ? std::string("DejaVu Sans")
                               : font.fFaceName.empty() ? std::string("sans-serif")
                                                        : font.fFaceName;
    cairo_select_font_face(cr, family.c_str(),
                           font.fItalic ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                           font.fWeight >= 600 ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    const double em = EmPixels(dc, font, scaleY);
    // With an invisible font or no characters, the text draws nothing and the current position
    // does not move.
    if (em == 0 || text.fText.empty()) {
        cairo_restore(cr);
        return;
    }
    // The baseline follows the world transform's rotation and the font's escapement; mapping
    // modes that flip an axis do not mirror the text.
    const double baseAngle = dc.AxisAligned() ? 0.0 : std::atan2(m.yx, m.xx);
    double angle = baseAngle - font.fEscapement / 10.0 * std::numbers::pi / 180;
    if (!std::isfinite(angle)) {
        angle = 0;
    }
    const TQmPointD along{std::cos(angle), std::sin(angle)};
    const TQmPointD down{-std::sin(angle), std::cos(angle)};

    cairo_matrix_t upright;
    // The font matrix starts unrotated, so the extents and advances below are measured along the
    // baseline.
    cairo_matrix_init_scale(&upright, em, em);
    cairo_set_font_matrix(cr, &upright);
    cairo_font_extents_t extents;
    cairo_font_extents(cr, &extents);

    // Advances along the baseline: the file's own spacing where it gives one for every character.
    std::vector<double> advances(text.fText.size(), 0);
    // The file's spacing is used only when it covers every character. With fewer entries, each
    // glyph's own advance is measured one character at a time.
    const bool ownSpacing = text.fDx.size() >= text.fText.size();
    for (std::size_t i = 0; i < text.fText.size(); ++i) {
        if (ownSpacing) {
            // Logical dx values are scaled by the horizontal scale: dx 10 at scale 1.5 gives 15
            // pixels.
            advances[i] = text.fDx[i] * scaleX;
        } else {
            const std::string glyph = ToUtf8(text.fText.substr(i, 1));
            cairo_text_extents_t glyphExtents;
            cairo_text_extents(cr, glyph.c_str(), &glyphExtents);
            advances[i] = glyphExtents.x_advance;
        }
        if (!std::isfinite(advances[i])) {
            advances[i] = 0;
        }
    }
    double total = 0;
    for (double advance : advances) {
        total += advance;
    }

    const std::uint32_t horizontal = state.fTextAlign & TaHorizontalMask;
    const std::uint32_t vertical = state.fTextAlign & TaVerticalMask;
    const bool updateCp = (state.fTextAlign & TaUpdateCp) != 0;
    const TQmPointD reference =
        TransformPoint(m, updateCp ? state.fCurrentPosition : text.fReference);
    // Alignment moves the start back along the baseline, by half the total when centred and by all
    // of it when right-aligned. A total of 120, centred, starts at -60.
    const double startX = horizontal == TaCenter  ? -total / 2
                          : horizontal == TaRight ? -total
                                                  : 0.0;
    // Anything other than baseline or bottom alignment counts as top, which moves the baseline
    // down by the ascent; bottom alignment moves it up by the descent.
    const double shiftY = vertical == TaBaseline ? 0.0
                          : vertical == TaBottom ? -extents.descent
                                                 : extents.ascent;
    const TQmPointD origin{reference.x + along.x * startX + down.x * shiftY,
                           reference.y + along.y * startX + down.y * shiftY};

    // An opaque background mode paints the text's cell box unless the record's opaque rectangle
    // has already been filled.
    if (state.fBkMode == BkOpaque && !(text.fHasRect && (text.fOptions & EtoOpaque))) {
        TQmPath box;
        AddQuad(box, origin, along, down, 0, total, -extents.ascent, extents.descent);
        dc.FillOutputPath(box, dc.ResolveColor(state.fBkColor));
    }

    // The font matrix is turned by the baseline angle so that the glyphs follow it.
    cairo_matrix_t rotated = upright;
    cairo_matrix_rotate(&rotated, angle);
    cairo_set_font_matrix(cr, &rotated);
    const TColor color = dc.ResolveColor(state.fTextColor);
    cairo_set_source_rgb(cr, ColorRed(color) / 255.0, ColorGreen(color) / 255.0,
                         ColorBlue(color) / 255.0);
    if (ownSpacing) {
        double x = 0;
        for (std::size_t i = 0; i < text.fText.size(); ++i) {
            const std::string glyph = ToUtf8(text.fText.substr(i, 1));
            // Characters that convert to no UTF-8 still advance the pen.
            if (!glyph.empty()) {
                cairo_move_to(cr, origin.x + along.x * x, origin.y + along.y * x);
                cairo_show_text(cr, glyph.c_str());
            }
            x += advances[i];
        }
    } else {
        cairo_move_to(cr, origin.x, origin.y);
        cairo_show_text(cr, ToUtf8(text.fText).c_str());
    }
    // The line thickness is em/14, but at least one pixel. The underline sits 0.1 em below the
    // baseline and the strike-out 0.3 em above it.
    const double thickness = std::max(1.0, em / 14);
    TQmPath lines;
    if (font.fUnderline) {
        AddQuad(lines, origin, along, down, 0, total, em * 0.1, em * 0.1 + thickness);
    }
    if (font.fStrikeOut) {
        AddQuad(lines, origin, along, down, 0, total, -em * 0.3, -em * 0.3 + thickness);
    }
    if (!lines.Empty()) {
        dc.FillOutputPath(lines, color);
    }
    cairo_restore(cr);

    // The current position moves in logical units, the pixel total divided by the horizontal
    // scale. Right alignment moves it back, and centring leaves it in place. The scaleX check
    // avoids a division by zero.
    if (updateCp && scaleX > 0) {
        const double logicalAdvance = total / scaleX;
        TQmPointD& cp = dc.State().fCurrentPosition;
        cp.x += horizontal == TaRight    ? -logicalAdvance
                : horizontal == TaCenter ? 0.0
                                         : logicalAdvance;
    }
}

}  // namespace quillmere::metafile
