// Fast mode's decision: which read parameters a job asks for, and what the reader then makes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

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
    // The size asked of the JPEG reader; 0 x 0 when the read stays as it is.
    std::int32_t WantedWidth;
    std::int32_t WantedHeight;
};

TEST(ShrinkOnLoad, AsksForTwiceTheResultWhereTheActionsBeginWithAReduction) {
    const testing::TTempFolder folder;
    const fs::path photo = Photo(folder);
    std::vector<TCase> cases;
    cases.push_back({"640 x 480", FastJob(rr640), 1280, 960});
    {
        TBatchJob job = FastJob(rr640);
        job.Resize.ShrinkOnLoad = false;
        cases.push_back({"fast mode off", std::move(job), 0, 0});
    }
    {
        TBatchJob job = FastJob(rrCustom);
        job.Resize.CustomWidth = "6400";
        job.Resize.CustomHeight = "4800";
        cases.push_back({"an enlargement", std::move(job), 0, 0});
    }
    {
        TBatchJob job = FastJob(rr640);
        job.Rotate.Enabled = true;
        job.Rotate.Degrees = 90;
        // The turned 2400 x 3200 image fits 480 x 640 (the portrait exchange): twice that is
        // 960 x 1280, which the file holds as 1280 x 960.
        cases.push_back({"after a quarter turn", std::move(job), 1280, 960});
    }
    {
        TBatchJob job = FastJob(rr640);
        job.Rotate.Enabled = true;
        job.Rotate.Degrees = 30;
        cases.push_back({"after another turn", std::move(job), 0, 0});
    }
    {
        TBatchJob job = FastJob(rr640);
        job.AdjustBCS.Enabled = true;
        job.AdjustBCS.Brightness = 10;
        job.ActionOrder = {ActionAdjustBCS, ActionResize, ActionRotate, ActionColorcurve,
                           ActionCutBorders, ActionMirror, ActionSharpenBlur};
        cases.push_back({"after a colour action", std::move(job), 0, 0});
    }
    {
        TBatchJob job = FastJob(rrCustom);
        job.Resize.CustomWidth = "100";
        job.Resize.CustomHeight = "300";
        job.Resize.Mode = rmStretch;
        job.Resize.Portrait = rpFit;
        cases.push_back({"stretched", std::move(job), 200, 600});
    }
    for (const TCase& c : cases) {
        TQmIOParams params;
        params.SetEnableAdjustOrientation(true);
        PrepareShrinkOnLoad(c.Job, TSourceItem::File(photo.string()), params);
        if (c.WantedWidth == 0) {
            EXPECT_EQ(params.JPEG_Scale, qmJPEG_FULLSIZE) << c.Name;
            EXPECT_EQ(params.Width, 0) << c.Name;
            continue;
        }
        EXPECT_EQ(params.JPEG_Scale, qmJPEG_AUTOCALC) << c.Name;
        EXPECT_EQ(params.Width, c.WantedWidth) << c.Name;
        EXPECT_EQ(params.Height, c.WantedHeight) << c.Name;
        // The reader then decodes the smallest scale that still holds the wanted size.
        TQmBitmap image;
        ASSERT_TRUE(image.Read(photo.string(), &params, true)) << c.Name;
        EXPECT_GE(image.Width(), c.WantedWidth) << c.Name;
        EXPECT_GE(image.Height(), c.WantedHeight) << c.Name;
        EXPECT_LT(image.Width(), 3200) << c.Name;
    }
}

// Camera raw files take their preview only where it holds twice the box; clipboard images are
// not read at all.
TEST(ShrinkOnLoad, CameraRawPreviewAndClipboardImages) {
    TQmIOParams raw;
    PrepareShrinkOnLoad(FastJob(rrFullHD), TSourceItem::File("shot.nef"), raw);
    EXPECT_TRUE(raw.RAW_GetEmbeddedJpeg);
    EXPECT_EQ(raw.RAW_EmbeddedJpegMinWidth, 3840);
    EXPECT_EQ(raw.RAW_EmbeddedJpegMinHeight, 2160);

    TQmIOParams held;
    PrepareShrinkOnLoad(FastJob(rrFullHD),
                        TSourceItem::Held(std::make_unique<TQmBitmap>(10, 10, qm24RGB)), held);
    EXPECT_FALSE(held.RAW_GetEmbeddedJpeg);
    EXPECT_EQ(held.JPEG_Scale, qmJPEG_FULLSIZE);
}

}  // namespace
}  // namespace quillmere
