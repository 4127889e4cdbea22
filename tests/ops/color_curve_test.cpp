/*
 * Tests TQmColorCurve, which keeps point lists for a master channel (qmccRGB) and for red, green
 * and blue, and turns each list into a 256-entry LUT. Levels between points follow a natural
 * spline in single precision and are truncated; levels outside the end points take the end values.
 * Each colour channel passes its own curve and then the master curve. The tests also pin the rules
 * for adding, moving and deleting points, the error and change callbacks, the preview source
 * image, and what copies and assignments share. SetCurve and TRamp set up exact curves and an
 * input that holds every level.
 */
#include "ops/color_curve.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/pixels.h"

namespace quillmere {
namespace {

using testing::GetRGB;
using testing::PaintPattern;
using testing::RowBytes;
using testing::SetRGB;

/// Sets the current channel's curve to exactly the given points, end points included.
void SetCurve(TQmColorCurve& curve, TQmCurveChannel channel,
              const std::vector<TQmCurvePoint>& points) {
    // AddCurvePoint takes no channel, so the channel must be selected first for the inner points
    // to land on it.
    curve.SetChannel(channel);
    // After a reset the channel holds the two end points (0, 0) and (255, 255), with indices 0 and
    // 1.
    curve.ResetChannelCurve(channel);
    curve.MoveCurvePoint(1, points.back());
    curve.MoveCurvePoint(0, points.front());
    // Inner points are added between the moved ends and are inserted by level. A repeated level
    // would move an existing point instead, and the count assertion below would then fail.
    for (std::size_t i = 1; i + 1 < points.size(); ++i) {
        curve.AddCurvePoint(points[i]);
    }
    ASSERT_EQ(curve.GetCurvePointCount(channel), static_cast<std::int32_t>(points.size()));
}

/// Every level once per channel: pixel v is (v, v, v).
struct TRamp : TQmBitmap {
    // 256 x 1 in qm24RGB, with pixel v at x = v holding level v in blue, green and red.
    TRamp() : TQmBitmap(256, 1, qm24RGB) {
        for (int v = 0; v < 256; ++v) {
            const auto level = static_cast<std::uint8_t>(v);
            SetRGB(*this, v, 0, {level, level, level});
        }
    }
};

TEST(ColorCurve, ResetCurvesLeaveEveryPixelUnchanged) {
    TQmColorCurve curve;
    SetCurve(curve, qmccGreen, {{0, 30}, {100, 10}, {255, 200}});
    SetCurve(curve, qmccRGB, {{0, 255}, {255, 0}});
    // After ResetAllCurves, every channel must be back to the two default end points and an
    // identity LUT, whatever curves were set before.
    curve.ResetAllCurves();
    TQmBitmap image(29, 4, qm24RGB);
    PaintPattern(image);
    TQmBitmap original;
    original.Assign(image);
    curve.ApplyCurve(image);
    for (std::int32_t y = 0; y < image.Height(); ++y) {
        EXPECT_EQ(RowBytes(image, y), RowBytes(original, y)) << "row " << y;
    }
    for (TQmCurveChannel c : {qmccRGB, qmccRed, qmccGreen, qmccBlue}) {
        EXPECT_EQ(curve.GetCurvePointCount(c), 2);
        EXPECT_EQ(curve.GetCurvePoint(c, 0), (TQmCurvePoint{0, 0}));
        EXPECT_EQ(curve.GetCurvePoint(c, 1), (TQmCurvePoint{255, 255}));
    }
}

TEST(ColorCurve, InvertedRedCurveTruncatesItsSinglePrecisionValues) {
    TQmColorCurve curve;
    SetCurve(curve, qmccRed, {{0, 255}, {255, 0}});
    TRamp ramp;
    curve.ApplyCurve(ramp);
    struct TCase {
        int level, red;
    };
    // 65 gives 189.99998 in single precision, so 189 rather than 190.
    const TCase cases[] = {{0, 255}, {1, 254}, {65, 189}, {255, 0}};
    for (const TCase& c : cases) {
        const auto level = static_cast<std::uint8_t>(c.level);
        EXPECT_EQ(GetRGB(ramp, c.level, 0), (TRGB{level, level, static_cast<std::uint8_t>(c.red)}))
            << "level " << c.level;
    }
}

TEST(ColorCurve, MasterCurveFollowsTheNaturalSplineThroughItsPoints) {
    TQmColorCurve curve;
    // The middle point is hit exactly, 128 giving 200, while levels between points come from the
    // spline.
    SetCurve(curve, qmccRGB, {{0, 0}, {128, 200}, {255, 255}});
    TRamp ramp;
    curve.ApplyCurve(ramp);
    struct TCase {
        int level, expected;
    };
    // Between the points: the spline's values (58.50, 113.61, 161.91, 225.63, 241.08, 249.77)
    // truncated.
    const TCase cases[] = {{0, 0},    {128, 200}, {255, 255}, {32, 58},  {64, 113},
                           {96, 161}, {160, 225}, {192, 241}, {224, 249}};
    for (const TCase& c : cases) {
        const auto e = static_cast<std::uint8_t>(c.expected);
        EXPECT_EQ(GetRGB(ramp, c.level, 0), (TRGB{e, e, e})) << "level " << c.level;
    }
}

TEST(ColorCurve, LevelsOutsideTheEndPointsTakeTheEndValues) {
    TQmColorCurve curve;
    // Levels 0 to 19 take the first point's 40, and levels from 200 up take the last point's 100.
    SetCurve(curve, qmccRGB, {{20, 40}, {200, 100}});
    const TQmColorCurve::TLut& lut = curve.Lut(qmccRGB);
    for (int v = 0; v < 20; ++v) {
        EXPECT_EQ(lut[static_cast<std::size_t>(v)], 40) << "level " << v;
    }
    for (int v = 200; v < 256; ++v) {
        EXPECT_EQ(lut[static_cast<std::size_t>(v)], 100) << "level " << v;
    }
    // Two points give a straight line: 40 + (110 - 20) / 180 x 60 = 70.
    EXPECT_EQ(lut[110], 70);
}

TEST(ColorCurve, RedPassesItsOwnCurveAndThenTheMasterCurve) {
    TQmColorCurve curve;
    SetCurve(curve, qmccRed, {{0, 255}, {255, 0}});
    SetCurve(curve, qmccRGB, {{0, 255}, {255, 0}});
    TRamp ramp;
    curve.ApplyCurve(ramp);
    // Green and blue have only the master curve, so their levels must match its LUT.
    const TQmColorCurve::TLut& inverted = curve.Lut(qmccRGB);
    for (int v = 0; v < 256; ++v) {
        const TRGB pixel = GetRGB(ramp, v, 0);
        const std::uint8_t invertedLevel = inverted[static_cast<std::size_t>(v)];
        EXPECT_EQ(pixel.g, invertedLevel) << "level " << v;
        EXPECT_EQ(pixel.b, invertedLevel) << "level " << v;
        // Red goes through two inverting curves, each truncated, so it may land one level off the
        // input, as levels 1 and 254 show.
        EXPECT_LE(std::abs(pixel.r - v), 1) << "level " << v;
    }
    EXPECT_EQ(GetRGB(ramp, 1, 0).r, 0);
    EXPECT_EQ(GetRGB(ramp, 254, 0).r, 255);
}

TEST(ColorCurve, AddingAtAnExistingLevelMovesThatPoint) {
    TQmColorCurve curve;
    // The return value is the index of the point that was added or moved. Level 100 goes between
    // the two ends, at index 1.
    EXPECT_EQ(curve.AddCurvePoint({100, 50}), 1);
    // The same level again replaces that point's value rather than adding a new point.
    EXPECT_EQ(curve.AddCurvePoint({100, 150}), 1);
    // Level 50 is inserted at index 1, which pushes the point at 100 to index 2.
    EXPECT_EQ(curve.AddCurvePoint({50, 20}), 1);
    EXPECT_EQ(curve.GetCurvePointCount(qmccRGB), 4);
    EXPECT_EQ(curve.GetCurvePoint(qmccRGB, 2), (TQmCurvePoint{100, 150}));
    EXPECT_EQ(curve.Lut(qmccRGB)[100], 150);
    // Levels beyond 0 ... 255 are taken as the nearest end, here the last point.
    EXPECT_EQ(curve.AddCurvePoint({300, -4}), 3);
    EXPECT_EQ(curve.GetCurvePoint(qmccRGB, 3), (TQmCurvePoint{255, 0}));
    EXPECT_EQ(curve.GetCurvePointCount(qmccRed), 2) << "other channels keep their points";
}

// Records each error callback as its action code and message, in the order of the calls.
struct TErrorLog {
    std::vector<std::pair<std::int32_t, std::string>> Errors;

    void Attach(TQmColorCurve& curve) {
        curve.SetOnError([this](std::int32_t action, const std::string& text) {
            Errors.emplace_back(action, text);
        });
    }
};

TEST(ColorCurve, ThirtyThirdPointIsRefused) {
    TQmColorCurve curve;
    TErrorLog log;
    log.Attach(curve);
    // Levels 8, 16, and so on up to 240 rise with x, so each new point is inserted at index x.
    // Together with the two ends this reaches 32 points.
    for (std::int32_t x = 1; x <= 30; ++x) {
        ASSERT_EQ(curve.AddCurvePoint({x * 8, x}), x);
    }
    // The refused add returns -1, leaves the count at 32, and reports the error with action code
    // 1.
    EXPECT_EQ(curve.AddCurvePoint({250, 0}), -1);
    EXPECT_EQ(curve.GetCurvePointCount(qmccRGB), 32);
    ASSERT_EQ(log.Errors.size(), 1u);
    EXPECT_EQ(log.Errors[0], std::make_pair(1, std::string("You cannot add more than 32 points")));
}

TEST(ColorCurve, EndPointsCannotBeDeleted) {
    TQmColorCurve curve;
    TErrorLog log;
    log.Attach(curve);
    // With qmceMessage set, each refused delete is reported with action code 2.
    curve.SetErrorAction(qmceMessage);
    curve.DeleteCurvePoint(0);  // two points
    curve.DeleteCurvePoint(1);
    curve.AddCurvePoint({60, 90});
    curve.DeleteCurvePoint(0);  // three points
    curve.DeleteCurvePoint(2);
    // Index -1 is refused with the same end-point message, so it also counts towards the five
    // errors.
    curve.DeleteCurvePoint(-1);
    EXPECT_EQ(curve.GetCurvePointCount(qmccRGB), 3);
    ASSERT_EQ(log.Errors.size(), 5u);
    for (const auto& error : log.Errors) {
        EXPECT_EQ(error,
                  std::make_pair(2, std::string("You cannot delete the first and last points.")));
    }

    // Action 0 suppresses the callback, so the count of recorded errors stays at 5.
    curve.SetErrorAction(0);  // silent
    curve.DeleteCurvePoint(0);
    EXPECT_EQ(log.Errors.size(), 5u);
}

TEST(ColorCurve, DeletingAnInnerPointRestoresTheCurveAndNotifies) {
    TQmColorCurve curve;
    int changes = 0;
    curve.SetOnChange([&changes] { ++changes; });
    curve.SetChannel(qmccBlue);
    curve.AddCurvePoint({60, 200});
    curve.SetSelectedPoint(1);
    // Counting starts only after setup, so exactly one notification must come from the delete
    // itself.
    changes = 0;
    curve.DeleteCurvePoint(1);
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(curve.Modified());
    // Deleting a point clears the selection to -1.
    EXPECT_EQ(curve.SelectedPoint(), -1);
    EXPECT_EQ(curve.GetCurvePointCount(qmccBlue), 2);
    // With only the two default ends left, the blue LUT is the identity again.
    for (int v = 0; v < 256; ++v) {
        ASSERT_EQ(curve.Lut(qmccBlue)[static_cast<std::size_t>(v)], v);
    }
}

TEST(ColorCurve, MovedPointsStayInLevelOrder) {
    TQmColorCurve curve;
    curve.AddCurvePoint({100, 100});
    // A moved point is kept strictly between its neighbours: 300 becomes 254, one below the last
    // point at 255.
    curve.MoveCurvePoint(1, {300, 20});
    EXPECT_EQ(curve.GetCurvePoint(qmccRGB, 1), (TQmCurvePoint{254, 20}));
    // The first point can rise no higher than 253, just below its neighbour, which is now at 254.
    curve.MoveCurvePoint(0, {255, 0});
    EXPECT_EQ(curve.GetCurvePoint(qmccRGB, 0), (TQmCurvePoint{253, 0}));
    // Indices beyond the point list throw std::out_of_range, both for moving and for reading.
    EXPECT_THROW(curve.MoveCurvePoint(3, {1, 1}), std::out_of_range);
    EXPECT_THROW(curve.GetCurvePoint(qmccRGB, 3), std::out_of_range);
}

TEST(ColorCurve, EmptyImageReceivesThePreviewImage) {
    TQmColorCurve curve;
    SetCurve(curve, qmccGreen, {{0, 255}, {255, 0}});
    // RGBToColor takes red first, so the TRGB read back lists these as {30, 20, 10}.
    TQmBitmap preview(4, 2, RGBToColor(10, 20, 30), 255);
    curve.AssignSource(preview);
    TQmBitmap image;
    // An empty target receives a copy of the preview with the curves applied: inverted green turns
    // 20 into 235.
    curve.ApplyCurve(image);
    ASSERT_EQ(image.Width(), 4);
    EXPECT_EQ(GetRGB(image, 3, 1), (TRGB{30, 235, 10}));
    EXPECT_EQ(GetRGB(curve.Source(), 3, 1), (TRGB{30, 20, 10})) << "the preview stays as it was";

    // Clear drops only the preview image. The curves and LUTs stay, and applying to an empty image
    // with no preview leaves it empty.
    curve.Clear();
    EXPECT_TRUE(curve.Source().IsEmpty());
    TQmBitmap stillEmpty;
    curve.ApplyCurve(stillEmpty);
    EXPECT_TRUE(stillEmpty.IsEmpty());
    EXPECT_EQ(curve.GetCurvePointCount(qmccGreen), 2) << "the curves stay";
    EXPECT_EQ(curve.Lut(qmccGreen)[0], 255);
}

TEST(ColorCurve, OtherFormatsAreConvertedToColourFirst) {
    TQmColorCurve curve;
    SetCurve(curve, qmccRed, {{0, 255}, {255, 0}});
    TQmBitmap grey(3, 2, qm8g);
    grey.Fill(65);
    // Grey 65 is first converted to qm24RGB, and its inverted red then truncates 189.99998 to 189.
    curve.ApplyCurve(grey);
    ASSERT_EQ(grey.PixelFormat(), qm24RGB);
    EXPECT_EQ(GetRGB(grey, 2, 1), (TRGB{65, 65, 189}));

    TQmBitmap palette(2, 2, qm8p);
    // AssignSource converts its own copy to qm24RGB and leaves the caller's qm8p image untouched.
    curve.AssignSource(palette);
    EXPECT_EQ(curve.Source().PixelFormat(), qm24RGB);
    EXPECT_EQ(palette.PixelFormat(), qm8p) << "the caller's image stays as it is";
}

TEST(ColorCurve, ACopyHasTheCurvesAndPreviewButNotTheListeners) {
    TQmColorCurve curve;
    SetCurve(curve, qmccBlue, {{0, 40}, {90, 200}, {255, 255}});
    SetCurve(curve, qmccRGB, {{0, 255}, {255, 0}});
    curve.AssignSource(TQmBitmap(4, 2, RGBToColor(10, 20, 30), 255));
    int changes = 0;
    curve.SetOnChange([&changes] { ++changes; });
    TErrorLog log;
    log.Attach(curve);

    // The copy takes the point lists, the LUTs and the preview image, but not the change or error
    // callbacks.
    TQmColorCurve copy = curve;
    for (TQmCurveChannel c : {qmccRGB, qmccRed, qmccGreen, qmccBlue}) {
        EXPECT_EQ(copy.GetCurvePointCount(c), curve.GetCurvePointCount(c)) << c;
        EXPECT_EQ(copy.Lut(c), curve.Lut(c)) << c;
    }
    TQmBitmap fromCurve;
    TQmBitmap fromCopy;
    curve.ApplyCurve(fromCurve);
    copy.ApplyCurve(fromCopy);
    ASSERT_EQ(fromCopy.Height(), 2) << "the copy has the preview image";
    EXPECT_EQ(RowBytes(fromCopy, 1), RowBytes(fromCurve, 1));

    // A copy lives apart: its edits reach neither the original nor the original's listeners.
    copy.AddCurvePoint({128, 128});
    // Deleting index 0 on the copy is refused, yet the original's error log stays empty, which
    // shows the callback was not copied.
    copy.DeleteCurvePoint(0);
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(log.Errors.empty());
    EXPECT_EQ(curve.GetCurvePointCount(qmccRGB), 2);
    // Replacing the original's preview must not touch the copy's, which stays 4 pixels wide.
    curve.AssignSource(TQmBitmap(1, 1, qm24RGB));
    EXPECT_EQ(copy.Source().Width(), 4);

    // A curve assigned to keeps its listeners: the editor still watches the object it shows.
    curve = TQmColorCurve();
    curve.AddCurvePoint({100, 50});
    EXPECT_EQ(changes, 1);
}

}  // namespace
}  // namespace quillmere
