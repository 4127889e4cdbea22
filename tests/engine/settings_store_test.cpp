// The settings store: the INI file behind it, the colour texts, the start-up read of the job's
// settings (action order, flag groups, wrong types) and the writes at "Weiter" and at a run.
#include "engine/settings_store.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "engine/batch_runner.h"
#include "engine/color_text.h"
#include "engine/job_settings.h"
#include "tests/support/temp_folder.h"

namespace quillmere {
namespace {

namespace fs = std::filesystem;

// Writes the text to one settings.ini in a folder shared by every call, then loads it; each call
// overwrites what the previous call wrote.
TSettingsStore StoreOf(const std::string& iniText) {
    static testing::TTempFolder folder;
    const fs::path path = folder.Path() / "settings.ini";
    std::ofstream(path) << iniText;
    return TSettingsStore::LoadedFrom(path);
}

// Colours keep red in the low byte: 0x0000FF is clRed, and $00FF8000 reads back as blue 255, green
// 128, red 0. Names match regardless of case, a plain decimal is accepted, and the listed texts
// are refused.
TEST(ColorText, StandardNamesAndHexDigits) {
    EXPECT_EQ(ColorToText(0x000000), "clBlack");
    EXPECT_EQ(ColorToText(0xFFFFFF), "clWhite");
    EXPECT_EQ(ColorToText(0x0000FF), "clRed");
    EXPECT_EQ(ColorToText(0xFF8000), "$00FF8000");
    const std::optional<TColor> orange = TextToColor("$00FF8000");
    ASSERT_TRUE(orange);
    EXPECT_EQ(ColorBlue(*orange), 255);
    EXPECT_EQ(ColorGreen(*orange), 128);
    EXPECT_EQ(ColorRed(*orange), 0);
    EXPECT_EQ(TextToColor("clblack"), TColor{0});
    EXPECT_EQ(TextToColor("255"), TColor{0x0000FF});
    for (const char* bad : {"", "$", "clNothing", "$FF000005", "$00GG0000", "-1", "#FF8000"}) {
        EXPECT_FALSE(TextToColor(bad)) << bad;
    }
}

TEST(SettingsStore, FirstStartShowsTheDesignedDefaults) {
    testing::TTempFolder folder;
    // Neither the file nor its folder exists yet, as on a first start.
    const fs::path file = folder.Path() / "Tervane" / "Quillmere.ini";
    TSettingsStore store = TSettingsStore::AtFile(file);
    TBatchJob job;
    ReadJobSettings(store, job);
    // A default-constructed job supplies the expected folder value, which the test does not spell
    // out.
    const TBatchJob designed;
    EXPECT_EQ(job.ActionOrder, DefaultActionOrder());
    EXPECT_EQ(job.Resize.Resolution, rrUHD);
    EXPECT_EQ(job.Resize.CustomWidth, "320");
    EXPECT_EQ(job.Resize.Portrait, rpSwitch);
    EXPECT_TRUE(job.Resize.Upsampling);
    EXPECT_EQ(job.CutBorders.FillOpacity, 255);
    EXPECT_EQ(job.Rotate.Mode, rmAdjust);
    EXPECT_FALSE(job.Destination.KeepMode);
    EXPECT_EQ(job.Destination.FormatIndex, 2);
    EXPECT_EQ(job.Destination.JPEGQuality, 100);
    EXPECT_EQ(job.Destination.NewFolderValue, designed.Destination.NewFolderValue);
    EXPECT_TRUE(ReadFormatFilter(store).All);
    EXPECT_FALSE(ReadWindowPlacement(store).Top);
    EXPECT_FALSE(fs::exists(file)) << "reading writes nothing";

    // The first write creates the file holding only the written key under the [Quillmere] section.
    WriteLanguage(store, "de");
    EXPECT_EQ(testing::FileText(file), "[Quillmere]\nLanguage=de\n");
    EXPECT_EQ(ReadLanguage(TSettingsStore::AtFile(file)), "de");
}

TEST(SettingsStore, ActionOrderRestoresUpToAnUnknownName) {
    const TActionOrder designed = DefaultActionOrder();
    struct TCase {
        std::string Text;
        TActionOrder Expected;
    };
    // In the second case, reading stops at Pos3's unknown name, so Pos4's Rotate is not taken from
    // the file; the places from Pos3 on go to the actions not yet placed.
    const TCase cases[] = {
        {"Pos1=ElAdvancedPanelBatchResize\nPos2=ElAdvancedPanelBatchColorcurve\n"
         "Pos3=ElAdvancedPanelBatchAdjustBCS\nPos4=ElAdvancedPanelBatchCutBorders\n"
         "Pos5=ElAdvancedPanelBatchRotate\nPos6=ElAdvancedPanelBatchMirror\n"
         "Pos7=ElAdvancedPanelBatchSharpenBlur\n",
         {ActionResize, ActionColorcurve, ActionAdjustBCS, ActionCutBorders, ActionRotate,
          ActionMirror, ActionSharpenBlur}},
        {"Pos1=ElAdvancedPanelBatchMirror\nPos2=ElAdvancedPanelBatchResize\nPos3=Nonsense\n"
         "Pos4=ElAdvancedPanelBatchRotate\n",
         {ActionMirror, ActionResize, ActionRotate, ActionColorcurve, ActionAdjustBCS,
          ActionCutBorders, ActionSharpenBlur}},
    };
    for (const TCase& c : cases) {
        // Reading changes the given order in place, so each case starts again from the designed
        // order.
        TActionOrder order = designed;
        ReadActionOrder(StoreOf("[Quillmere]\n" + c.Text), order);
        EXPECT_EQ(order, c.Expected) << c.Text;
    }
}

TEST(SettingsStore, FlagGroupsAndWrongTypes) {
    TBatchJob job;
    // Two resolution flags are true, FullHD then 640, and both mode flags are false; each
    // wrong-typed value leaves its field at the default, while valid values beside it, such as the
    // height and the hex fill colour, are still taken.
    ReadJobSettings(StoreOf("[Quillmere]\n"
                            "BatchResizeResolutionFullHD=1\nBatchResizeResolution640=1\n"
                            "BatchResizeModeFit=0\nBatchResizeModeStretch=0\n"
                            "BatchResizeResolutionCustomWidth=wide\n"
                            "BatchResizeResolutionCustomHeight=480\n"
                            "BatchCutBordersTop=1.5\nBatchCutBordersLeft=7\n"
                            "BatchRotateFillColor=sky\nBatchCutBordersFillColor=$00FF8000\n"
                            "BatchRotateDegrees=ninety\nBatchMirrorVertically=yes\n"
                            "DestinationOld=1\nDestinationNew=1\n"
                            "DestinationNewFilenameAdd=1\nDestinationNewFilenameAddValue=x_\n"),
                    job);
    EXPECT_EQ(job.Resize.Resolution, rr640) << "the last true flag wins";
    EXPECT_EQ(job.Resize.Mode, rmFit) << "no true flag keeps the designed choice";
    EXPECT_EQ(job.Resize.CustomWidth, "320");
    EXPECT_EQ(job.Resize.CustomHeight, "480");
    EXPECT_EQ(job.CutBorders.Top, "0");
    EXPECT_EQ(job.CutBorders.Left, "7");
    EXPECT_EQ(job.Rotate.FillColor, TColor{0});
    EXPECT_EQ(job.CutBorders.FillColor, TColor{0xFF8000});
    EXPECT_EQ(job.Rotate.Degrees, 0);
    EXPECT_FALSE(job.Mirror.Vertically);
    EXPECT_FALSE(job.Destination.KeepMode);
    EXPECT_TRUE(job.Destination.AddString());
    EXPECT_TRUE(job.Destination.NewFilename()) << "the group follows its options";
    EXPECT_EQ(job.Destination.AddStringValue, "x_");
}

TEST(SettingsStore, WritesAtWeiterSkipInvalidSizesAndWidths) {
    TBatchJob job;
    job.Resize.CustomWidth = "12x";
    job.Resize.CustomHeight = "600";
    job.CutBorders.Top = "4";
    job.CutBorders.Bottom = "";
    job.CutBorders.Left = "6";
    TSettingsStore store;
    WriteActionSettings(store, job);
    // The invalid width "12x" also keeps the valid height "600" from being written, so the two
    // sizes are stored together or not at all.
    EXPECT_FALSE(store.Contains("BatchResizeResolutionCustomWidth"));
    EXPECT_FALSE(store.Contains("BatchResizeResolutionCustomHeight"));
    EXPECT_EQ(store.ReadInteger("BatchCutBordersTop"), 4);
    // Cut-border values are written in turn up to the first invalid one: Top 4 is stored, the
    // empty Bottom stops the writing, and the valid Left after it is skipped.
    EXPECT_FALSE(store.Contains("BatchCutBordersBottom"));
    EXPECT_FALSE(store.Contains("BatchCutBordersLeft")) << "the first invalid width stops";
    EXPECT_EQ(store.ReadString("BatchRotateFillColor"), "clBlack");

    job.Resize.CustomWidth = "1024";
    job.Rotate.FillColor = 0xFF8000;
    job.Destination.SetEnumerate(true);
    // Once the width is valid, both sizes are written; the same store then reads back the sizes,
    // the hex colour and the enumerate option, which is stored by the separate destination write.
    WriteActionSettings(store, job);
    WriteDestinationSettings(store, job.Destination);
    TBatchJob restored;
    ReadJobSettings(store, restored);
    EXPECT_EQ(restored.Resize.CustomWidth, "1024");
    EXPECT_EQ(restored.Resize.CustomHeight, "600");
    EXPECT_EQ(restored.Rotate.FillColor, TColor{0xFF8000});
    EXPECT_TRUE(restored.Destination.Enumerate());
}

TEST(SettingsStore, ACrashBeforeTheRenameLeavesTheOldFile) {
    testing::TTempFolder folder;
    const fs::path file = folder.Path() / "Quillmere.ini";
    TSettingsStore store = TSettingsStore::AtFile(file);
    // Each write goes to the file at once, and here the file holds the section and the one key.
    store.WriteInteger("BatchSharpenBlur", -20);
    const std::string before = testing::FileText(file);
    ASSERT_EQ(before, "[Quillmere]\nBatchSharpenBlur=-20\n");

    // The hook runs just before the new file replaces the old one; throwing from it leaves the old
    // file unchanged and no temporary file behind.
    store.SetBeforeReplace([] { throw std::runtime_error("crash"); });
    EXPECT_THROW(store.WriteInteger("BatchSharpenBlur", 50), std::runtime_error);
    EXPECT_EQ(testing::FileText(file), before);
    EXPECT_EQ(folder.EntryCount(), 1u) << "no temporary file is left";

    store.SetBeforeReplace({});
    store.WriteInteger("BatchRotateDegrees", 15);
    // The failed write's 50 stayed in the store, so the next successful write puts it in the file
    // along with the new key.
    EXPECT_EQ(TSettingsStore::AtFile(file).ReadInteger("BatchSharpenBlur"), 50);
    EXPECT_EQ(TSettingsStore::AtFile(file).ReadInteger("BatchRotateDegrees"), 15);

    // A file that cannot be written is not reported.
    TSettingsStore nowhere = TSettingsStore::AtFile(file / "not-a-folder" / "x.ini");
    EXPECT_NO_THROW(nowhere.WriteFlag("FormatsAll", false));
}

// The window's run takes the stored number of images in flight only within the settings
// table's range; anything else, or nothing, gives the processor's default.
TEST(SettingsStore, ItemsInFlightIsTakenOnlyWithinItsRange) {
    const std::int32_t fallback = DefaultItemsInFlight();
    const struct {
        const char* Stored;
        std::int32_t Expected;
    } cases[] = {
        {"", fallback},
        {"ItemsInFlight=1\n", 1},
        {"ItemsInFlight=16\n", 16},
        {"ItemsInFlight=0\n", fallback},
        {"ItemsInFlight=17\n", fallback},
        {"ItemsInFlight=two\n", fallback},
    };
    // Only 1 to 16 are taken; 0, 17, a non-number and a missing key all give the default.
    for (const auto& test : cases) {
        EXPECT_EQ(ReadItemsInFlight(StoreOf(std::string("[Quillmere]\n") + test.Stored)),
                  test.Expected)
            << test.Stored;
    }
}

TEST(JobFile, RoundTripAndRefusedKeys) {
    TBatchJob job;
    job.Resize.Enabled = true;
    job.Resize.Resolution = rrCustom;
    job.Resize.CustomWidth = "800";
    job.AdjustBCS.Enabled = true;
    job.AdjustBCS.Contrast = -30;
    job.Colorcurve.Enabled = true;
    ASSERT_TRUE(SetCurvePoints(job.Colorcurve.Curve, qmccGreen, {{64, 80}, {200, 190}}));
    job.ActionOrder = {ActionSharpenBlur, ActionRotate, ActionColorcurve, ActionAdjustBCS,
                       ActionCutBorders,  ActionResize, ActionMirror};
    const TSettingsStore file = JobFileOf(job);
    EXPECT_FALSE(JobFileProblem(file));

    TBatchJob read;
    // The job is read back from the INI text, as a saved job file would be.
    ReadJobFile(StoreOf(file.ToIniText()), read);
    EXPECT_EQ(read.ActionOrder, job.ActionOrder);
    EXPECT_TRUE(read.Resize.Enabled);
    EXPECT_FALSE(read.Rotate.Enabled);
    EXPECT_EQ(read.Resize.CustomWidth, "800");
    EXPECT_EQ(read.AdjustBCS.Contrast, -30);
    // The read curve text has the end points 0,0 and 255,255 around the two points that were set.
    EXPECT_EQ(CurvePointsText(read.Colorcurve.Curve, qmccGreen), "0,0:64,80:200,190:255,255");

    // A job file is checked strictly, while the start-up read falls back quietly. Each case here
    // is reported: an unknown key (modes are stored as flag keys such as BatchResizeModeFit), a
    // wrong type, an unknown Pos name, an angle out of range, an unreadable colour and a refused
    // curve text.
    EXPECT_EQ(JobFileProblem(StoreOf("[Quillmere]\nBatchResizeMode=1\n")),
              "unknown key BatchResizeMode");
    EXPECT_TRUE(JobFileProblem(StoreOf("[Quillmere]\nBatchRotateDegrees=x\n")));
    EXPECT_TRUE(JobFileProblem(StoreOf("[Quillmere]\nPos2=Resize\n")));
    EXPECT_EQ(JobFileProblem(StoreOf("[Quillmere]\nBatchRotateDegrees=360\n")),
              "BatchRotateDegrees must be from -359 to 359, not 360");
    EXPECT_TRUE(JobFileProblem(StoreOf("[Quillmere]\nBatchRotateFillColor=sky\n")));
    EXPECT_TRUE(JobFileProblem(StoreOf("[Quillmere]\nBatchColorcurveRed=0,0:300,1\n")));
}

}  // namespace
}  // namespace quillmere
