#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "image/bitmap.h"

namespace quillmere {

/// The channel a curve belongs to: the master curve applies to all three colours after the
/// colour's own curve.
enum TQmCurveChannel : std::int32_t { qmccRGB = 0, qmccRed = 1, qmccGreen = 2, qmccBlue = 3 };

inline constexpr int QmCurveChannelCount = 4;
inline constexpr std::int32_t QmMaxCurvePoints = 32;

/// A control point: input level X, output level Y, both 0 ... 255.
struct TQmCurvePoint {
    std::int32_t X = 0;
    std::int32_t Y = 0;

    friend bool operator==(const TQmCurvePoint&, const TQmCurvePoint&) = default;
};

/// How a refused edit is reported (fErrorAction): the editor beeps, shows the text, or stays
/// silent (any other value).
enum TQmCurveErrorAction : std::int32_t { qmceBeep = 1, qmceMessage = 2 };

/// Receives a refused edit: the error action in force and the refusal text.
using TQmCurveErrorEvent = std::function<void(std::int32_t errorAction, const std::string& text)>;

/// Four colour curves (master, red, green, blue), each a natural cubic spline through 2 ... 32
/// control points with strictly increasing X, and a 256-entry table per curve. Edits work on
/// the current channel. This is the model behind the curve editor; it draws nothing.
///
/// A curve is a value: a copy has the same curves, tables and editor state, so that a run or an
/// estimate can take the job's curve while the editor goes on changing the original. The error
/// and change handlers are not copied (see TListeners).
class TQmColorCurve {
  public:
    using TLut = std::array<std::uint8_t, 256>;

    /// Every curve reset to (0, 0), (255, 255); nothing is notified.
    TQmColorCurve();
    /// Declared so that a move copies too: it costs no allocation, and the source of a move
    /// stays a whole curve.
    TQmColorCurve(const TQmColorCurve&) = default;
    TQmColorCurve& operator=(const TQmColorCurve&) = default;

    // --- Curves -------------------------------------------------------------------------------
    /// Resets every channel to the identity, clears the selection and notifies the change.
    void ResetAllCurves();
    /// Resets one channel to the identity, clears the selection and notifies the change.
    void ResetChannelCurve(TQmCurveChannel channel);

    TQmCurveChannel Channel() const { return fChannel; }
    /// Makes `channel` the one that is edited, and recomputes its table.
    void SetChannel(TQmCurveChannel channel);

    /// Puts a point on the current channel: replaces the Y of a point with the same X or inserts
    /// a new one in X order, and notifies the change. Levels outside 0 ... 255 are limited to
    /// it. Refused with "You cannot add more than 32 points" when 32 are in use. The point's
    /// index, or -1.
    std::int32_t AddCurvePoint(TQmCurvePoint point);
    /// Moves a point of the current channel, as the editor does when the user drags it: X stays
    /// strictly between the neighbours' X, both levels within 0 ... 255. Raises
    /// std::out_of_range for an index outside 0 ... count - 1.
    void MoveCurvePoint(std::int32_t index, TQmCurvePoint point);
    /// Removes a point of the current channel other than the first and the last; refused with
    /// "You cannot delete the first and last points." otherwise. Clears the selection and
    /// notifies the change.
    void DeleteCurvePoint(std::int32_t index);

    /// Raises std::out_of_range for an index outside 0 ... count - 1.
    TQmCurvePoint GetCurvePoint(TQmCurveChannel channel, std::int32_t index) const;
    std::int32_t GetCurvePointCount(TQmCurveChannel channel) const;
    /// The table of a channel: output level per input level.
    const TLut& Lut(TQmCurveChannel channel) const;

    // --- Editor state -------------------------------------------------------------------------
    std::int32_t SelectedPoint() const { return fSelectedPoint; }
    void SetSelectedPoint(std::int32_t index) { fSelectedPoint = index; }
    std::int32_t ErrorAction() const { return fErrorAction; }
    void SetErrorAction(std::int32_t action) { fErrorAction = action; }
    /// Called for a refused edit when the error action is to beep or to show the text.
    void SetOnError(TQmCurveErrorEvent handler) { fListeners.OnError = std::move(handler); }
    /// Called after every accepted edit and every reset.
    void SetOnChange(TQmNotifyEvent handler) { fListeners.OnChange = std::move(handler); }
    bool Modified() const { return fModified; }
    void SetModified(bool modified) { fModified = modified; }

    // --- Images -------------------------------------------------------------------------------
    /// Keeps a qm24RGB copy of the image for the editor's preview; ApplyCurve falls back to it.
    void AssignSource(const TQmBitmap& image);
    /// Empties the preview copy; the curves stay.
    void Clear();
    const TQmBitmap& Source() const { return *fSource; }

    /// Maps every pixel of the image through the colour's curve and then the master curve. An
    /// empty image first receives a copy of the preview image; an image in another format is
    /// converted to qm24RGB first (where it cannot be, it is left alone).
    void ApplyCurve(TQmBitmap& bitmap) const;

  private:
    /// Whoever watches this very object: the editor that shows it. A new copy starts without
    /// listeners and a curve assigned to keeps its own, because a copy taken for a run lives on
    /// another thread and must never call into the window.
    struct TListeners {
        TQmCurveErrorEvent OnError;
        TQmNotifyEvent OnChange;

        TListeners() = default;
        TListeners(const TListeners&) {}
        TListeners& operator=(const TListeners&) { return *this; }
    };

    void ResetChannel(TQmCurveChannel channel);
    void ComputeLut(TQmCurveChannel channel);
    void ComputeSecondDerivatives(TQmCurveChannel channel);
    float SplineValue(TQmCurveChannel channel, std::int32_t segment, std::int32_t x) const;
    void ReportError(const std::string& text) const;
    void NotifyChange();

    std::array<std::array<TQmCurvePoint, QmMaxCurvePoints>, QmCurveChannelCount> fPoints{};
    std::array<std::int32_t, QmCurveChannelCount> fPointCount{};
    std::array<std::array<float, QmMaxCurvePoints>, QmCurveChannelCount> fPointU{};
    std::array<std::array<float, QmMaxCurvePoints>, QmCurveChannelCount> fPointP{};
    std::array<TLut, QmCurveChannelCount> fLut{};
    TQmCurveChannel fChannel = qmccRGB;
    std::int32_t fSelectedPoint = -1;
    std::int32_t fErrorAction = qmceBeep;
    /// The preview image, shared by copies: it is replaced, never changed in place.
    std::shared_ptr<const TQmBitmap> fSource = std::make_shared<const TQmBitmap>();
    TListeners fListeners;
    bool fModified = false;
};

}  // namespace quillmere
