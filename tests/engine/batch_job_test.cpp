/*
 * Checks that copying a TBatchJob gives an independent value. A list of edits is applied to an
 * original: each must change the original's fingerprint while the copy's stays as it was. Colour
 * curve tables must travel with the copy, and held pictures must be shared by pointer rather than
 * duplicated. Fingerprint turns a job into text from its job-file form plus one line per item, so
 * any difference in settings or items becomes a string difference. ShapedJob supplies a job with
 * every group set, so each edit has something to change.
 */
#include "engine/batch_job.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "engine/job_settings.h"

namespace quillmere {
namespace {

/// Everything a run of the job depends on: every setting as the job file writes it, and the
/// items.
std::string Fingerprint(const TBatchJob& job) {
    // Item lines are appended after the settings text, each marked " held" when it carries a
    // picture, so renaming, removing or clearing items also changes the string.
    std::string text = JobFileOf(job).ToIniText();
    for (const TSourceItem& item : job.Items) {
        text += "\nitem " + item.FileName + " in '" + item.Subfolder + "'" +
                (item.IsClipboard() ? " held" : "");
    }
    return text;
}

/// A job with something set in every group: curves on two channels, the other actions, the
/// destination, and files as well as a held picture.
TBatchJob ShapedJob() {
    TBatchJob job;
    job.CurrentSourceType = stManual;
    job.Items.push_back(TSourceItem::File("a.jpg"));
    job.Items.push_back(TSourceItem::File("in/b.png", "in"));
    job.Items.push_back(TSourceItem::Held(std::make_shared<const TQmBitmap>(4, 3, qm24RGB)));
    job.Colorcurve.Enabled = true;
    // Two channels get points so the copy must carry more than one curve; the green curve's first
    // point (0, 30) is what ACopyHasTheCurveTablesOfTheOriginal later reads back as table entry 0.
    EXPECT_TRUE(SetCurvePoints(job.Colorcurve.Curve, qmccGreen, {{0, 30}, {128, 90}, {255, 200}}));
    EXPECT_TRUE(SetCurvePoints(job.Colorcurve.Curve, qmccRGB, {{0, 0}, {64, 100}, {255, 255}}));
    job.AdjustBCS.Enabled = true;
    job.AdjustBCS.Brightness = 12;
    job.Resize.Enabled = true;
    job.Resize.Resolution = rrPercent;
    job.Destination.SetNewName(true);
    job.Destination.NewNameValue = "holiday";
    job.Destination.SetEnumerate(true);
    return job;
}

// Each edit gets a fresh job and copy. The first expectation guards the test itself: an edit that
// left the fingerprint alone would let a shared copy pass unnoticed.
TEST(BatchJob, ACopyKeepsWhatItWasWhateverHappensToTheOriginal) {
    const std::pair<const char*, std::function<void(TBatchJob&)>> edits[] = {
        {"curve point",
         [](TBatchJob& j) {
             j.Colorcurve.Curve.AddCurvePoint({200, 10});
         }},
        {"the curves reset", [](TBatchJob& j) { j.Colorcurve.Curve.ResetAllCurves(); }},
        {"the curve replaced", [](TBatchJob& j) { j.Colorcurve.Curve = TQmColorCurve(); }},
        {"the curve switched off", [](TBatchJob& j) { j.Colorcurve.Enabled = false; }},
        {"brightness", [](TBatchJob& j) { j.AdjustBCS.Brightness = -40; }},
        {"resize mode", [](TBatchJob& j) { j.Resize.Mode = rmCover; }},
        {"action order", [](TBatchJob& j) { std::swap(j.ActionOrder[0], j.ActionOrder[6]); }},
        {"new name", [](TBatchJob& j) { j.Destination.NewNameValue = "other"; }},
        {"name group", [](TBatchJob& j) { j.Destination.SetNewFilename(false); }},
        {"an item renamed", [](TBatchJob& j) { j.Items[0].FileName = "elsewhere.jpg"; }},
        {"an item removed", [](TBatchJob& j) { j.Items.erase(j.Items.begin() + 1); }},
        {"the items cleared", [](TBatchJob& j) { j.Items.clear(); }},
    };
    for (const auto& [name, edit] : edits) {
        TBatchJob job = ShapedJob();
        const std::string before = Fingerprint(job);
        const TBatchJob copy = job;
        edit(job);
        EXPECT_NE(Fingerprint(job), before) << name << ": the edit must change the original";
        EXPECT_EQ(Fingerprint(copy), before) << name;
    }
}

TEST(BatchJob, ACopyHasTheCurveTablesOfTheOriginal) {
    TBatchJob job = ShapedJob();
    const TQmColorCurve::TLut green = job.Colorcurve.Curve.Lut(qmccGreen);
    const TBatchJob copy = job;
    // Switching to green before adding the point makes the edit land on the green table, the one
    // the copy must not see.
    job.Colorcurve.Curve.SetChannel(qmccGreen);
    job.Colorcurve.Curve.AddCurvePoint({128, 250});
    ASSERT_NE(job.Colorcurve.Curve.Lut(qmccGreen), green);
    EXPECT_EQ(copy.Colorcurve.Curve.Lut(qmccGreen), green);
    // Entry 0 still reads 30, the first point ShapedJob set, so the copy holds the original's
    // table rather than a default one.
    EXPECT_EQ(copy.Colorcurve.Curve.Lut(qmccGreen)[0], 30);
}

TEST(BatchJob, CopiesShareTheHeldPictureAndKeepItAlive) {
    auto picture = std::make_shared<const TQmBitmap>(4, 3, qm24RGB);
    const TQmBitmap* held = picture.get();
    TBatchJob job;
    job.Items.push_back(TSourceItem::Held(std::move(picture)));
    const TBatchJob copy = job;
    EXPECT_EQ(copy.Items[0].Image.get(), held) << "the pixels are not copied";
    EXPECT_EQ(held->Width(), 4);

    // The test's own pointer was moved into the item, so once the original's items are cleared
    // only the copy keeps the picture alive.
    job.Items.clear();
    ASSERT_TRUE(copy.Items[0].IsClipboard());
    EXPECT_EQ(copy.Items[0].Image.use_count(), 1) << "the copy now holds the picture alone";
    EXPECT_EQ(copy.Items[0].Image->Width(), 4);
}

}  // namespace
}  // namespace quillmere
