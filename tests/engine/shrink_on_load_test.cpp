// Fast mode's decision: which read parameters a job asks for, and what the reader then makes.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "engine/action_pipeline.h"
#include "engine/action_table.h"
#include "engine/batch_job.h"
#include "engine/shrink_on_load.h"
#include "image/bitmap.h"
#include "io/file_types.h"
#include "io/io_params.h"
#include "tests/support/temp_folder.h"

namespace quillmere {
namespace {

namespace fs = std::filesystem;

/// A 3200 x 2400 JPEG made by our writer.
fs::path Photo(const testing::TTempFolder& folder) {
    TQmBitmap image(3200, 2400, qm24RGB);
    for (std::int32_t y = 0; y < image.Height(); ++y) {
        std::uint8_t* row = image.RowPointer(y);
        for (std::int32_t x = 0; x < image.Width() * 3; ++x) {
            row[x] = static_cast<std::uint8_t>((x / 3 + y) & 0xFF);
        }
    }
    const fs::path path = folder.Path() / "photo.jpg";
    EXPECT_TRUE(image.Write(path.string(), qmftJPEG, nullptr));
    return path;
}

TBatchJob FastJob(TResizeResolution resolution) {
    TBatchJob job;
    job.Resize.Enabled = true;
    job.Resize.ShrinkOnLoad = true;
    job.Resize.Resolution = resolution;
    return job;
}

struct TCase {
    const char* Name;
    TBatchJob Job;
    // Whether the JPEG is decoded at half its size.
    bool Halved;
    // Whether the whole image lies turned at the resize, whose plan takes its size.
    bool Turned = false;
};

TEST(ShrinkOnLoad, HalvesAJpegWhereTheHalfHoldsOneAndAHalfTimesTheResult) {
    const testing::TTempFolder folder;
    const fs::path photo = Photo(folder);
    std::vector<TCase> cases;
    cases.push_back({"640 x 480", FastJob(rr640), true});
    {
        TBatchJob job = FastJob(rr640);
        job.Resize.ShrinkOnLoad = false;
        cases.push_back({"fast mode off", std::move(job), false});
    }
    {
        TBatchJob job = FastJob(rrCustom);
        job.Resize.CustomWidth = "6400";
        job.Resize.CustomHeight = "4800";
        cases.push_back({"an enlargement", std::move(job), false});
    }
    {
        TBatchJob job = FastJob(rr640);
        job.Rotate.Enabled = true;
        job.Rotate.Degrees = 90;
        cases.push_back({"after a quarter turn", std::move(job), true, true});
    }
    {
        TBatchJob job = FastJob(rr640);
        job.Rotate.Enabled = true;
        job.Rotate.Degrees = 30;
        cases.push_back({"after another turn", std::move(job), false});
    }
    {
        TBatchJob job = FastJob(rr640);
        job.AdjustBCS.Enabled = true;
        job.AdjustBCS.Brightness = 10;
        job.ActionOrder = {ActionAdjustBCS, ActionResize, ActionRotate, ActionColorcurve,
                           ActionCutBorders, ActionMirror, ActionSharpenBlur};
        cases.push_back({"after a colour action", std::move(job), false});
    }
    {
        TBatchJob job = FastJob(rrCustom);
        job.Resize.CustomWidth = "100";
        job.Resize.CustomHeight = "300";
        job.Resize.Mode = rmStretch;
        job.Resize.Portrait = rpFit;
        cases.push_back({"stretched", std::move(job), true});
    }
    {
        TBatchJob job = FastJob(rrPercent);
        job.Resize.Percent = 33;
        cases.push_back({"a third", std::move(job), true});
    }
    {
        // 1.5 x 1200 x 900 needs more than the half's 1600 x 1200.
        TBatchJob job = FastJob(rrCustom);
        job.Resize.CustomWidth = "1200";
        job.Resize.CustomHeight = "900";
        cases.push_back({"less than a half", std::move(job), false});
    }
    for (const TCase& c : cases) {
        TQmIOParams params;
        params.SetEnableAdjustOrientation(true);
        const std::optional<TResizeTarget> whole =
            PrepareShrinkOnLoad(c.Job, TSourceItem::File(photo.string()), params);
        if (!c.Halved) {
            EXPECT_EQ(params.JPEG_Scale, qmJPEG_FULLSIZE) << c.Name;
            EXPECT_FALSE(whole) << c.Name;
            continue;
        }
        ASSERT_TRUE(whole) << c.Name;
        EXPECT_EQ(whole->Width, c.Turned ? 2400 : 3200) << c.Name;
        EXPECT_EQ(whole->Height, c.Turned ? 3200 : 2400) << c.Name;
        EXPECT_EQ(params.JPEG_Scale, qmJPEG_HALF) << c.Name;
        TQmBitmap image;
        ASSERT_TRUE(image.Read(photo.string(), &params, true)) << c.Name;
        EXPECT_EQ(image.Width(), 1600) << c.Name;
        EXPECT_EQ(image.Height(), 1200) << c.Name;
    }
}

// A metafile is rendered at one and a half times the result instead of its own size; the
// resize, planned by its own size, gives the result a whole render gives (a quarter of it,
// not a quarter of the smaller render).
TEST(ShrinkOnLoad, MetafileRenderedSmallerKeepsTheWholeResult) {
    const fs::path emf = fs::path(QM_SHARED_DIR) / "corpus/emf/fulltest.emf";
    if (!fs::exists(emf)) {
        GTEST_SKIP() << "../shared/corpus is absent";
    }
    TBatchJob job = FastJob(rrPercent);
    job.Resize.Percent = 25;
    job.Resize.Bicubic = false;  // the sizes, not the filter, are what this checks

    TQmBitmap whole;
    ASSERT_TRUE(whole.Read(emf.string(), nullptr, false));
    ASSERT_TRUE(ApplyResize(whole, job.Resize));

    TQmIOParams params;
    const std::optional<TResizeTarget> wholeSize =
        PrepareShrinkOnLoad(job, TSourceItem::File(emf.string()), params);
    ASSERT_TRUE(wholeSize);
    TQmBitmap smaller;
    ASSERT_TRUE(smaller.Read(emf.string(), &params, false));
    EXPECT_LT(smaller.Width(), wholeSize->Width / 2);
    ASSERT_TRUE(ApplyResize(smaller, job.Resize, wholeSize));
    EXPECT_EQ(smaller.Width(), whole.Width());
    EXPECT_EQ(smaller.Height(), whole.Height());
}

// Camera raw files take their preview only where it holds one and a half times the box, and
// not for a percentage of their own size, which is not known before they are decoded;
// clipboard images are not read at all.
TEST(ShrinkOnLoad, CameraRawPreviewAndClipboardImages) {
    TQmIOParams raw;
    PrepareShrinkOnLoad(FastJob(rrFullHD), TSourceItem::File("shot.nef"), raw);
    EXPECT_TRUE(raw.RAW_GetEmbeddedJpeg);
    EXPECT_EQ(raw.RAW_EmbeddedJpegMinWidth, 2880);
    EXPECT_EQ(raw.RAW_EmbeddedJpegMinHeight, 1620);

    TQmIOParams rawByPercent;
    PrepareShrinkOnLoad(FastJob(rrPercent), TSourceItem::File("shot.nef"), rawByPercent);
    EXPECT_FALSE(rawByPercent.RAW_GetEmbeddedJpeg);

    TQmIOParams held;
    PrepareShrinkOnLoad(FastJob(rrFullHD),
                        TSourceItem::Held(std::make_unique<TQmBitmap>(10, 10, qm24RGB)), held);
    EXPECT_FALSE(held.RAW_GetEmbeddedJpeg);
    EXPECT_EQ(held.JPEG_Scale, qmJPEG_FULLSIZE);
}

}  // namespace
}  // namespace quillmere
