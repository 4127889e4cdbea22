/*
 * Drives TBatchRunner end to end against small BMP files in a temporary folder, with TScript
 * standing in for the user interface. TScript records captions, progress, warnings, saved paths
 * and event pumps, and answers each question from a queue of scripted answers. The tests cover
 * in-place rewriting, enumerated names, overwrite answers, cancelling mid-run, failed writes, held
 * pictures, colour depths, action order, event pumping and the start checks of Validate. Run
 * returns a TBatchResult whose warnings and saved files are compared with what the callbacks saw.
 * PrepareOutput is also tested on its own for file type, writer parameters and pixel format.
 */
#include "engine/batch_runner.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>

#include "engine/action_pipeline.h"
#include "image/bitmap.h"
#include "io/load_failure.h"
#include "tests/support/temp_folder.h"

namespace quillmere {
namespace {

namespace fs = std::filesystem;

/// Callbacks that record what the runner shows and answer its questions from a script.
struct TScript {
    // Answers are consumed front first, one per question, so a test lists them in the order the
    // runner asks.
    std::deque<TQuestionAnswer> Answers;
    std::vector<TQuestion> Questions;
    std::vector<TQmMessageText> Warnings;
    std::vector<TQmMessageText> ImageCaptions;
    std::vector<TQmMessageText> StepCaptions;
    // Pairs of percent and count text, one entry per progress report.
    std::vector<std::pair<int, std::string>> Progress;
    std::vector<std::string> Saved;
    int Pumps = 0;
    std::function<void(std::size_t)> OnImage;  // called with the 1-based number of each image

    // Every callback captures this, so the script must outlive any run that is given them.
    TBatchCallbacks Callbacks() {
        TBatchCallbacks callbacks;
        callbacks.ImageCaption = [this](const TQmMessageText& caption) {
            ImageCaptions.push_back(caption);
            // Empty captions are recorded but not counted as images. The number passed is the
            // caption's index in ImageCaptions, so when the run opens with one empty caption, the
            // first image gets 1.
            if (OnImage && !caption.Empty()) {
                OnImage(ImageCaptions.size() - 1);
            }
        };
        callbacks.StepCaption = [this](const TQmMessageText& caption) {
            StepCaptions.push_back(caption);
        };
        callbacks.Progress = [this](int percent, const std::string& count) {
            Progress.emplace_back(percent, count);
        };
        callbacks.PumpEvents = [this] { ++Pumps; };
        callbacks.Question = [this](const TQuestion& question) {
            Questions.push_back(question);
            // An unscripted question fails the test but still returns a default answer, so the run
            // can go on to its end.
            EXPECT_FALSE(Answers.empty()) << "an unexpected question";
            if (Answers.empty()) {
                return TQuestionAnswer{};
            }
            const TQuestionAnswer answer = Answers.front();
            Answers.pop_front();
            return answer;
        };
        callbacks.WarningLine = [this](const TQmMessageText& line, TWarningPosition position) {
            // Only wpAppend adds at the end; any other position puts the line first, ahead of
            // warnings already recorded.
            if (position == wpAppend) {
                Warnings.push_back(line);
            } else {
                Warnings.insert(Warnings.begin(), line);
            }
        };
        callbacks.ImageSaved = [this](const std::string& path) { Saved.push_back(path); };
        return callbacks;
    }
};

// Builds message, raw value, message: the shape of the single-value warnings and questions
// compared below.
TQmMessageText Line(int first, const std::string& value, int second) {
    return TQmMessageText().Msg(first).Raw(value).Msg(second);
}

TQmMessageText Line(int first, const std::string& value, int second, const std::string& value2,
                    int third) {
    return TQmMessageText().Msg(first).Raw(value).Msg(second).Raw(value2).Msg(third);
}

/// A folder of small BMP files, each of its own colour.
class TRunnerTest : public ::testing::Test {
  protected:
    std::string MakeBmp(const std::string& name, std::uint8_t shade = 90) {
        TQmBitmap image(5, 3, qm24RGB);
        // The shade becomes the red component, so RedOf can later tell which source or run wrote a
        // file.
        image.Fill(RGBToColor(shade, 20, 200));
        const std::string path = (fFolder.Path() / name).string();
        EXPECT_TRUE(image.Write(path, 0, nullptr));
        return path;
    }
    std::string MakeFile(const std::string& name, const std::string& content) {
        const std::string path = (fFolder.Path() / name).string();
        // Writes plain text, giving a file that exists but is not a valid image, or an empty file
        // when content is empty.
        std::ofstream(path) << content;
        return path;
    }
    TBatchJob JobOf(const std::vector<std::string>& paths) {
        TBatchJob job;
        job.CurrentSourceType = stManual;
        for (const std::string& path : paths) {
            job.Items.push_back(TSourceItem::File(path));
        }
        return job;
    }
    /// Every name in a folder that starts with "~$": temporary files left behind.
    static int LeftoverTemporaries(const fs::path& folder) {
        int count = 0;
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            // The iterator is recursive, so temporaries in subfolders count too; rfind at position
            // 0 matches only a prefix.
            count += entry.path().filename().string().rfind("~$", 0) == 0;
        }
        return count;
    }
    static std::uint8_t RedOf(const std::string& path) {
        TQmBitmap image;
        EXPECT_TRUE(image.Read(path, nullptr, false));
        // Byte 2 of the first row is the first pixel's red component in the 24-bit layout these
        // files use.
        return image.RowPointer(0)[2];
    }

    testing::TTempFolder fFolder;
};

TEST_F(TRunnerTest, KeepModeRewritesEachFileInPlace) {
    TBatchJob job = JobOf({MakeBmp("a.bmp"), MakeBmp("b.bmp"), MakeBmp("c.bmp")});
    job.Destination.KeepMode = true;
    TScript script;
    TBatchRunner runner;
    // Keep mode needs no further destination settings, so Validate starts the run without asking
    // anything.
    ASSERT_EQ(runner.Validate(job, script.Callbacks()).Decision, sdStart);
    const TBatchResult result = runner.Run(job, script.Callbacks());
    EXPECT_TRUE(result.Finished);
    EXPECT_EQ(result.SavedCount, 3);
    EXPECT_EQ(result.TotalCount, 3);
    EXPECT_EQ(result.WarningCount, 0);
    EXPECT_TRUE(script.Questions.empty());
    EXPECT_EQ(LeftoverTemporaries(fFolder.Path()), 0);
    EXPECT_EQ(script.Saved, result.SavedFiles);
    EXPECT_EQ(script.Saved.front(), job.Items.front().FileName);
    EXPECT_FALSE(runner.ConvertingImages());

    // There is one report per item, with the rounded share done: 1/3 gives 33, 2/3 (66.7) gives
    // 67, and 3/3 gives 100.
    ASSERT_EQ(script.Progress.size(), 3u);
    EXPECT_EQ(script.Progress[0], std::make_pair(33, std::string("<B>1</B> / <B>3</B>")));
    EXPECT_EQ(script.Progress[1].first, 67);
    EXPECT_EQ(script.Progress[2].first, 100);
    // The first image's caption sits at index 1, after the caption recorded before any image.
    EXPECT_EQ(script.ImageCaptions[1],
              TQmMessageText().Msg(70).Raw("<B>" + job.Items[0].FileName + "</B>"));
    EXPECT_EQ(script.StepCaptions.back(), TQmMessageText().Msg(71).Raw("<B>").Msg(72).Raw("</B>"));
}

TEST_F(TRunnerTest, UnreadableFilesWarnAndTheRunGoesOn) {
    const std::string broken = MakeFile("broken.bmp", "not an image");
    const std::string empty = MakeFile("empty.bmp", "");
    // There are five items: two good, one with wrong content, one missing and one empty. That
    // gives three warnings and two saves.
    TBatchJob job = JobOf({MakeBmp("a.bmp"), broken, (fFolder.Path() / "gone.bmp").string(), empty,
                           MakeBmp("b.bmp")});
    job.Destination.SetNewName(true);
    job.Destination.NewNameValue = "out";
    job.Destination.SetEnumerate(true);
    job.Destination.EnumerateStart = "8";
    TScript script;
    TBatchRunner runner;
    const TBatchResult result = runner.Run(job, script.Callbacks());
    EXPECT_EQ(result.SavedCount, 2);
    ASSERT_EQ(result.WarningCount, 3);
    // Content that does not open with the bitmap signature BM is reported with the signature it
    // looked for.
    EXPECT_EQ(result.Warnings[0], TQmMessageText()
                                      .Msg(11)
                                      .Raw(broken)
                                      .Msg(10)
                                      .Raw(" (")
                                      .Msg(118)
                                      .Raw(": ")
                                      .Named(NoSignature, {"BM"})
                                      .Raw(")"));
    // The missing file's warning is checked part by part, because its text comes from an exception
    // with a fallback string rather than a fixed message.
    EXPECT_TRUE(result.Warnings[1].StartsWith(11));
    EXPECT_EQ(result.Warnings[1].Parts()[2].Key, 30) << "a file that cannot be opened";
    // The language files' text, with the English text of the exception for a file without it.
    EXPECT_EQ(result.Warnings[1].Parts()[4].Value, "ErrorCannotOpenFile");
    EXPECT_NE(result.Warnings[1].Parts()[4].Fallback.find("Cannot open file"), std::string::npos);
    EXPECT_EQ(result.Warnings[2], TQmMessageText()
                                      .Msg(11)
                                      .Raw(empty)
                                      .Msg(10)
                                      .Raw(" (")
                                      .Msg(115)
                                      .Raw(": ")
                                      .Named({"LoadFileEmpty", "the file is empty"})
                                      .Raw(")"));
    EXPECT_EQ(script.Warnings, result.Warnings);
    // Numbers 08 to 12: failed items use theirs up.
    EXPECT_EQ(result.SavedFiles,
              (std::vector<std::string>{(fFolder.Path() / "out_08.bmp").string(),
                                        (fFolder.Path() / "out_12.bmp").string()}));
}

TEST_F(TRunnerTest, OverwriteAnswers) {
    struct TCase {
        std::vector<TQuestionAnswer> answers;
        int questions;
        int saved;
        int warnings;
        bool finished;
    };
    // Each answer is a button then a radio choice. Each case lists the answers, then the questions
    // expected, files saved, warnings and whether the run finished.
    const TCase cases[] = {
        {{{100, 200}}, 1, 3, 0, true},                          // overwrite all: asked once
        {{{100, 201}, {100, 201}, {100, 201}}, 3, 3, 0, true},  // this one: asked each time
        {{{100, 202}, {100, 201}, {100, 202}}, 3, 1, 2, true},  // not this one
        {{{100, 203}}, 1, 0, 3, true},                          // never: asked once
        {{{101, 201}}, 1, 0, 0, true},  // cancel: the run ends, finished, nothing more
    };
    for (const TCase& c : cases) {
        // A fresh output folder per case already holds a.bmp, b.bmp and c.bmp in shade 10, so
        // every save meets an existing file.
        const testing::TTempFolder out;
        std::vector<std::string> sources;
        for (const char* name : {"a.bmp", "b.bmp", "c.bmp"}) {
            sources.push_back(MakeBmp(name, 10));
            fs::copy_file(sources.back(), out.Path() / name);
        }
        TBatchJob job = JobOf(sources);
        job.Destination.NewFolder = true;
        job.Destination.NewFolderValue = out.Path().string();
        // The sources get a new colour so that a replaced file shows.
        for (const std::string& source : sources) {
            // Rewriting the sources in shade 77 after the copies lets the red byte tell a replaced
            // target (77) from one left alone (10).
            MakeBmp(fs::path(source).filename().string(), 77);
        }
        TScript script;
        script.Answers.assign(c.answers.begin(), c.answers.end());
        TBatchRunner runner;
        const TBatchResult result = runner.Run(job, script.Callbacks());
        SCOPED_TRACE(c.answers.front().Radio);
        EXPECT_EQ(static_cast<int>(script.Questions.size()), c.questions);
        EXPECT_EQ(result.SavedCount, c.saved);
        EXPECT_EQ(result.WarningCount, c.warnings);
        EXPECT_EQ(result.Finished, c.finished);
        EXPECT_EQ(LeftoverTemporaries(out.Path()), 0);
        int replaced = 0;
        for (const char* name : {"a.bmp", "b.bmp", "c.bmp"}) {
            replaced += RedOf((out.Path() / name).string()) == 77;
        }
        // Replaced files must equal saved ones: a refused or cancelled overwrite leaves the target
        // in shade 10.
        EXPECT_EQ(replaced, c.saved);
        const TQuestion& first = script.Questions.front();
        EXPECT_EQ(first.Kind, qkOverwrite);
        // Every case is first asked about a.bmp, with radio 201, the answer for this one file,
        // preselected.
        EXPECT_EQ(first.Instruction, Line(23, "a.bmp", 24));
        EXPECT_EQ(first.DefaultRadio, 201);
        if (c.warnings > 0) {
            const std::string target = (out.Path() / fs::path(sources[0]).filename()).string();
            // A skipped file's warning names both the source and the target it would have
            // replaced.
            EXPECT_EQ(result.Warnings.front(), Line(11, sources[0], 22, target, 27));
        }
    }
}

TEST_F(TRunnerTest, CancelWhileItemFiveOfTenIsInProgress) {
    std::vector<std::string> sources;
    for (int i = 1; i <= 10; ++i) {
        // Item 2 is broken, so of items 1 to 5 only four can be saved.
        sources.push_back(i == 2 ? MakeFile("2.bmp", "broken")
                                 : MakeBmp(std::to_string(i) + ".bmp"));
    }
    TBatchJob job = JobOf(sources);
    job.Destination.SetAddString(true);
    TScript script;
    TBatchRunner runner;
    // The request arrives while item 5 is being shown, so items 6 to 10 are never started.
    script.OnImage = [&runner](std::size_t number) {
        if (number == 5) {
            runner.RequestCancel();
        }
    };
    // RequestCancel before Run must not carry over; otherwise the run would stop at its first
    // item.
    runner.RequestCancel();  // ignored: no run in progress
    const TBatchResult result = runner.Run(job, script.Callbacks());
    EXPECT_FALSE(result.Finished);
    EXPECT_EQ(result.SavedCount, 4) << "items 1, 3, 4 and 5; item 5 finishes";
    EXPECT_EQ(script.Progress.size(), 5u) << "item 5 still shows its progress";
    // WarningCount counts the broken item and the cancellation line, while Warnings also holds the
    // empty separator line, hence 2 against 3 entries.
    EXPECT_EQ(result.WarningCount, 2);
    ASSERT_EQ(result.Warnings.size(), 3u);
    EXPECT_EQ(result.Warnings[0], TQmMessageText().Msg(64)) << "the cancellation line stands first";
    EXPECT_TRUE(result.Warnings[1].Empty()) << "followed by an empty line";
    EXPECT_EQ(script.Warnings, result.Warnings);
    EXPECT_FALSE(runner.ConvertingImages());
}

TEST_F(TRunnerTest, CancelWithoutEarlierWarningsIsTheOnlyLine) {
    TBatchJob job = JobOf({MakeBmp("a.bmp"), MakeBmp("b.bmp")});
    job.Destination.KeepMode = true;
    TScript script;
    TBatchRunner runner;
    // Cancelling at the first image still lets that item finish, so one of two is saved. With no
    // earlier warning, no empty separator line follows.
    script.OnImage = [&runner](std::size_t) { runner.RequestCancel(); };
    const TBatchResult result = runner.Run(job, script.Callbacks());
    EXPECT_EQ(result.Warnings, std::vector<TQmMessageText>{TQmMessageText().Msg(64)});
    EXPECT_EQ(result.SavedCount, 1);
}

TEST_F(TRunnerTest, FailedWritesLeaveNoTemporaryFile) {
    const std::string source = MakeBmp("a.bmp");
    TBatchJob job = JobOf({source});
    TScript script;
    TBatchRunner runner;
    TBatchResult result;

    // A destination folder that is a file: creating the temporary file raises.
    MakeFile("blocked", "");
    job.Destination.NewExtension = false;
    job.Destination.NewFolder = true;
    job.Destination.NewFolderValue = (fFolder.Path() / "blocked").string();
    result = runner.Run(job, script.Callbacks());
    ASSERT_EQ(result.WarningCount, 1);
    EXPECT_EQ(result.Warnings[0].Parts()[2].Key, 30);
    EXPECT_EQ(result.Warnings[0].Parts()[4].Value, "ErrorCannotCreateFile");
    EXPECT_NE(result.Warnings[0].Parts()[4].Fallback.find("Cannot create file"), std::string::npos);
    // The exception raised while creating the file must not leave a partly written temporary
    // anywhere in the test folder.
    EXPECT_EQ(LeftoverTemporaries(fFolder.Path()), 0);
}

TEST_F(TRunnerTest, ClipboardImagesAreNumbered) {
    TBatchJob job;
    job.CurrentSourceType = stClipboard;
    auto image = std::make_unique<TQmBitmap>(2, 2, qm24RGB);
    job.Items.push_back(TSourceItem::Held(std::move(image)));
    // The second held picture is a default bitmap with no pixels. It is not saved and gives the
    // only warning, which cites it by item number 2.
    job.Items.push_back(TSourceItem::Held(std::make_unique<TQmBitmap>()));
    job.Destination.SetNewName(true);
    job.Destination.NewNameValue = "clip";
    job.Destination.SetEnumerate(true);
    job.Destination.NewExtension = true;
    // Format index 8 yields the .bmp extension, as the expected name shows, and enumeration with
    // no start set numbers the first item 1.
    job.Destination.FormatIndex = 8;
    job.Destination.NewFolder = true;
    job.Destination.NewFolderValue = fFolder.Path().string();
    TScript script;
    TBatchRunner runner;
    ASSERT_EQ(runner.Validate(job, script.Callbacks()).Decision, sdStart);
    const TBatchResult result = runner.Run(job, script.Callbacks());
    EXPECT_EQ(result.SavedFiles,
              std::vector<std::string>{(fFolder.Path() / "clip_1.bmp").string()});
    EXPECT_EQ(result.Warnings, std::vector<TQmMessageText>{Line(9, "2", 10)});
    // A held item has no path, so its caption shows the item number in bold instead.
    EXPECT_EQ(script.ImageCaptions[2], TQmMessageText().Msg(70).Raw("<B>2</B>"));
}

TEST_F(TRunnerTest, TheRunWorksOnItsOwnCopyOfTheJob) {
    const std::string a = MakeBmp("a.bmp", 10);
    const std::string b = MakeBmp("b.bmp", 20);
    const std::string c = MakeBmp("c.bmp", 30);
    const std::string broken = MakeFile("broken.bmp", "not an image");
    TBatchJob job = JobOf({a, b, c});
    job.Destination.SetAddString(true);
    job.Destination.AddStringValue = "run_";
    TScript script;
    TBatchRunner runner;
    // One item at a time, so that items 2 and 3 start only after the edits below: a run that
    // read the caller's job would name, read and brighten them as edited.
    runner.SetItemsInFlight(1);
    // The expected red bytes 10, 20 and 30 are the unedited shades. A brightness of 100 or the
    // broken file would have changed them or added warnings.
    script.OnImage = [&](std::size_t number) {
        if (number == 1) {
            job.Destination.AddStringValue = "edited_";
            job.AdjustBCS.Enabled = true;
            job.AdjustBCS.Brightness = 100;
            job.Items[1].FileName = broken;
            job.Items[2].FileName = broken;
        }
    };
    const TBatchResult result = runner.Run(job, script.Callbacks());
    EXPECT_EQ(result.WarningCount, 0);
    const std::vector<std::string> expected = {(fFolder.Path() / "run_a.bmp").string(),
                                               (fFolder.Path() / "run_b.bmp").string(),
                                               (fFolder.Path() / "run_c.bmp").string()};
    ASSERT_EQ(result.SavedFiles, expected);
    EXPECT_EQ(RedOf(expected[0]), 10);
    EXPECT_EQ(RedOf(expected[1]), 20);
    EXPECT_EQ(RedOf(expected[2]), 30);
}

TEST_F(TRunnerTest, HeldPicturesStayAsTheyWereForTheNextRun) {
    auto picture = std::make_shared<TQmBitmap>(2, 1, qm24RGB);
    picture->Fill(RGBToColor(0, 20, 40));
    picture->RowPointer(0)[2] = 200;  // the left pixel's red
    // The first six bytes are both pixels, three bytes each in 24-bit RGB, kept to compare after
    // each run.
    const std::vector<std::uint8_t> held(picture->RowPointer(0), picture->RowPointer(0) + 6);
    TBatchJob job;
    job.CurrentSourceType = stClipboard;
    job.Items.push_back(TSourceItem::Held(picture));
    job.Mirror.Enabled = job.Mirror.Horizontally = true;
    job.Destination.SetNewName(true);
    job.Destination.NewNameValue = "clip";
    job.Destination.NewExtension = true;
    job.Destination.FormatIndex = 8;
    job.Destination.NewFolder = true;
    job.Destination.NewFolderValue = fFolder.Path().string();
    for (int run = 1; run <= 2; ++run) {
        TScript script;
        // Only the second run finds clip.bmp already written and is asked; the first run asks
        // nothing and leaves the answer unused.
        script.Answers = {{ButtonOK, OverwriteAll}};
        const TBatchResult result = TBatchRunner().Run(job, script.Callbacks());
        ASSERT_EQ(result.SavedCount, 1) << run;
        TQmBitmap written;
        ASSERT_TRUE(written.Read(result.SavedFiles[0], nullptr, false));
        // Mirrored horizontally, the left pixel's red at byte 2 moves to the right pixel's red at
        // byte 5.
        EXPECT_EQ(written.RowPointer(0)[5], 200) << "run " << run << " mirrors the held picture";
        // The held picture must be unchanged after each run, so the second run mirrors the same
        // starting pixels as the first.
        EXPECT_EQ(std::vector<std::uint8_t>(picture->RowPointer(0), picture->RowPointer(0) + 6),
                  held)
            << "run " << run;
    }
}

TEST_F(TRunnerTest, ReducedColourDepthsAreStoredAsPaletteFiles) {
    for (const TColorDepth depth : {cd256Colors, cd16Colors}) {
        TBatchJob job = JobOf({MakeBmp("a.bmp")});
        job.Destination.NewExtension = true;
        job.Destination.FormatIndex = 8;
        job.Destination.Colors = depth;
        job.Destination.SetAddString(true);
        // The enum's number in the prefix keeps the two depths writing different files.
        job.Destination.AddStringValue = "depth" + std::to_string(depth) + "_";
        TScript script;
        TBatchRunner runner;
        const TBatchResult result = runner.Run(job, script.Callbacks());
        ASSERT_EQ(result.SavedCount, 1) << depth;
        TQmIOParams params;
        TQmBitmap image;
        ASSERT_TRUE(image.Read(result.SavedFiles[0], &params, false));
        EXPECT_EQ(params.BitsPerSample, 8) << "16 colours too are stored with 8 bits";
        EXPECT_EQ(params.SamplesPerPixel, 1);
    }
}

TEST_F(TRunnerTest, ActionsRunInOrderAndTheFirstFailureStopsTheItem) {
    TBatchJob job = JobOf({MakeBmp("a.bmp"), MakeBmp("b.bmp")});
    job.Destination.KeepMode = true;
    job.ActionOrder = {ActionMirror,     ActionCutBorders, ActionResize,     ActionRotate,
                       ActionColorcurve, ActionAdjustBCS,  ActionSharpenBlur};
    job.Mirror.Enabled = true;
    job.CutBorders.Enabled = true;
    // Cutting 3 columns from each side of a 5-pixel width needs 6, so cut borders fails on each
    // item.
    job.CutBorders.Left = job.CutBorders.Right = "3";  // 5 pixels wide: nothing is left
    job.Resize.Enabled = true;
    TScript script;
    TSettingsStore settings;
    TBatchRunner runner;
    // The runner records each action it reaches under Pos1, Pos2 and so on in this store, which
    // shows how far an item got.
    runner.SetSettingsStore(settings);
    const TBatchResult result = runner.Run(job, script.Callbacks());
    EXPECT_EQ(result.SavedCount, 0);
    ASSERT_EQ(result.WarningCount, 2);
    // Both items fail with the same message; the second names its own file.
    EXPECT_EQ(result.Warnings[1], Line(11, job.Items[1].FileName, 65));
    std::vector<TQmMessageText> steps;
    for (const TQmMessageText& caption : script.StepCaptions) {
        if (!caption.Parts().empty()) {  // the run starts by clearing the caption
            steps.push_back(caption);
        }
    }
    ASSERT_EQ(steps.size(), 4u) << "mirror and cut borders for each item, no resize";
    // steps[1] is the first item's second step, the one that fails.
    EXPECT_EQ(steps[1], TQmMessageText().Msg(71).Raw("<B>").Msg(104).Raw("</B>"));
    EXPECT_EQ(settings.ReadString("Pos1"), ActionMirror);
    EXPECT_EQ(settings.ReadString("Pos2"), ActionCutBorders);
    EXPECT_FALSE(settings.Contains("Pos3")) << "positions after the failure are not reached";

    // Cutting 1 from each side leaves 3 columns, so every action runs and Pos7 records the last
    // one in the order.
    job.CutBorders.Left = job.CutBorders.Right = "1";
    ASSERT_EQ(runner.Run(job, script.Callbacks()).SavedCount, 2);
    EXPECT_EQ(settings.ReadString("Pos7"), ActionSharpenBlur);
}

TEST_F(TRunnerTest, EventsArePumpedAtMostEvery75Milliseconds) {
    TBatchJob job = JobOf({MakeBmp("a.bmp"), MakeBmp("b.bmp"), MakeBmp("c.bmp")});
    job.Destination.KeepMode = true;
    // The start value only sets the clock's origin; the pump decision depends on the differences
    // between reads.
    std::int64_t now = 1000;
    // Each look at the clock advances it by 30 ms; a pump is due when more than 75 ms passed.
    TBatchRunner runner([&now] { return now += 30; });
    TScript script;
    runner.Run(job, script.Callbacks());
    // 3 items x 3 pump points (caption, saving step, progress) = 9 chances, 30 ms apart: the
    // first pumps and then every third.
    EXPECT_EQ(script.Pumps, 3);
}

TEST_F(TRunnerTest, EmptyListFinishesAtOnce) {
    TBatchJob job;
    job.Destination.KeepMode = true;
    TScript script;
    TBatchRunner runner;
    const TBatchResult result = runner.Run(job, script.Callbacks());
    EXPECT_TRUE(result.Finished);
    EXPECT_EQ(result.TotalCount, 0);
    // No items means no progress report at all, not a report of 0 or 100 percent.
    EXPECT_TRUE(script.Progress.empty());
}

// --- Start checks --------------------------------------------------------------------------------

TEST_F(TRunnerTest, StartChecks) {
    // Each case gives a setup, the number of items, the answers, the expected decision, the field
    // to focus and the message number the question starts with.
    struct TCase {
        const char* name;
        std::function<void(TBatchJob&)> setUp;
        std::size_t items;
        std::vector<TQuestionAnswer> answers;
        TStartDecision decision;
        TFocusField focus;
        int instruction;  // message of the question asked, 0 for none
    };
    const TCase cases[] = {
        {"no group, OK", [](TBatchJob&) {}, 1, {{100, 0}}, sdStay, ffNewName, 40},
        {"no group, cancel", [](TBatchJob&) {}, 1, {{101, 0}}, sdAbandon, ffNone, 40},
        {"keep mode",
         [](TBatchJob& j) { j.Destination.KeepMode = true; },
         2,
         {},
         sdStart,
         ffNone,
         0},
        {"clipboard without format",
         [](TBatchJob& j) {
             // This clipboard case has a folder but no new extension, so the check stops at the
             // format and focuses that field.
             j.CurrentSourceType = stClipboard;
             j.Destination.SetNewName(true);
             j.Destination.SetEnumerate(true);
             j.Destination.NewFolder = true;
         },
         1,
         {{100, 0}},
         sdStay,
         ffFormat,
         43},
        {"clipboard without folder",
         [](TBatchJob& j) {
             // This clipboard case has a new extension but no folder, and cancelling the question
             // abandons the start.
             j.CurrentSourceType = stClipboard;
             j.Destination.SetAddString(true);
             j.Destination.NewExtension = true;
         },
         1,
         {{101, 0}},
         sdAbandon,
         ffNone,
         57},
        {"same name twice, adjust",
         [](TBatchJob& j) { j.Destination.SetNewName(true); },
         2,
         {{100, 0}},
         sdStay,
         ffNewName,
         66},
        {"same name twice, ignore",
         [](TBatchJob& j) { j.Destination.SetNewName(true); },
         2,
         {{101, 0}},
         sdStart,
         ffNone,
         66},
        {"same name once",
         [](TBatchJob& j) { j.Destination.SetNewName(true); },
         1,
         {},
         sdStart,
         ffNone,
         0},
        {"empty start number",
         [](TBatchJob& j) {
             // An empty start number cannot be read, so the user is sent back to that field.
             j.Destination.SetEnumerate(true);
             j.Destination.EnumerateStart = "";
         },
         1,
         {{100, 0}},
         sdStay,
         ffEnumerationStart,
         113},
        {"start number too large for the last item",
         [](TBatchJob& j) {
             // 2147483647 is the largest 32-bit signed integer. With two items the second would
             // need 2147483648, beyond it, while the one-item case below fits.
             j.Destination.SetEnumerate(true);
             j.Destination.EnumerateStart = "2147483647";
         },
         2,
         {{101, 0}},
         sdAbandon,
         ffNone,
         113},
        {"largest start number",
         [](TBatchJob& j) {
             j.Destination.SetEnumerate(true);
             j.Destination.EnumerateStart = "2147483647";
         },
         1,
         {},
         sdStart,
         ffNone,
         0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TBatchJob job;
        job.CurrentSourceType = stManual;
        for (std::size_t i = 0; i < c.items; ++i) {
            // The paths need not exist for these checks to pass, as the keep mode case starting
            // with them shows.
            job.Items.push_back(TSourceItem::File("/x/" + std::to_string(i) + ".bmp"));
        }
        c.setUp(job);
        TScript script;
        script.Answers.assign(c.answers.begin(), c.answers.end());
        const TValidation validation = TBatchRunner().Validate(job, script.Callbacks());
        EXPECT_EQ(validation.Decision, c.decision);
        EXPECT_EQ(validation.Focus, c.focus);
        ASSERT_EQ(script.Questions.size(), c.instruction == 0 ? 0u : 1u);
        if (c.instruction != 0) {
            EXPECT_TRUE(script.Questions[0].Instruction.StartsWith(c.instruction));
        }
        // OK to the question about no naming group turns new names on in the caller's job, so
        // Validate edits the job it is given.
        if (c.instruction == 40 && c.decision == sdStay) {
            EXPECT_TRUE(job.Destination.NewName()) << "OK switches new names on";
        }
        if (c.instruction == 66) {
            EXPECT_EQ(script.Questions[0].Kind, qkAdjustIgnore);
            EXPECT_EQ(script.Questions[0].Content,
                      TQmMessageText().Msg(67).Raw("\r\n\r\n").Msg(69));
        }
    }
}

TEST(PrepareOutput, FormatAndWriterParameters) {
    struct TCase {
        std::int32_t index, compression;
        std::int32_t type;
        TQmIOPNGFilter filter;
    };
    // For index 5 the PNG filter follows the compression: 5 gives none, 7 Paeth and 9 all. For
    // index 2, compression 9 leaves the filter at none and the quality of 42 is applied.
    for (const TCase& c : {TCase{5, 5, 8, qmPNG_FILTER_NONE}, TCase{5, 7, 8, qmPNG_FILTER_PAETH},
                           TCase{5, 9, 8, qmPNG_FILTER_ALL}, TCase{2, 9, 3, qmPNG_FILTER_NONE}}) {
        TQmBitmap image(2, 2, qm24RGB);
        image.SetParamsEnabled(true);
        TImageProc proc = TImageProc::CreateFromBitmap(&image);
        TDestinationSettings destination;
        destination.NewExtension = true;
        destination.FormatIndex = c.index;
        destination.PNGCompression = c.compression;
        destination.JPEGQuality = 42;
        PrepareOutput(image, proc, destination);
        EXPECT_EQ(image.FileType(), c.type);
        EXPECT_EQ(image.Params()->PNG_Filter, c.filter);
        EXPECT_EQ(image.Params()->JPEG_Quality, c.index == 2 ? 42 : 80)
            << "the quality is set for JPEG only";
    }
}

TEST(PrepareOutput, ColourDepths) {
    // The depths are applied to the same image in turn, so each step starts from the previous
    // result: grey becomes true colour, then 1-bit for both monochrome and standard.
    TQmBitmap image(2, 2, qm8g);
    image.SetParamsEnabled(true);
    TImageProc proc = TImageProc::CreateFromBitmap(&image);
    TDestinationSettings destination;
    destination.FormatIndex = 8;
    destination.Colors = cdTrueColor;
    PrepareOutput(image, proc, destination);
    EXPECT_EQ(image.PixelFormat(), qm24RGB);
    destination.Colors = cdMonochrome;
    PrepareOutput(image, proc, destination);
    EXPECT_EQ(image.PixelFormat(), qm1g);
    destination.Colors = cdStandard;
    PrepareOutput(image, proc, destination);
    EXPECT_EQ(image.PixelFormat(), qm1g);

    destination.Colors = cd256Colors;
    PrepareOutput(image, proc, destination);
    EXPECT_EQ(image.PixelFormat(), qm8p);
    EXPECT_EQ(image.Params()->BitsPerSample, 8);

    TQmBitmap photo(8, 8, RGBToColor(200, 100, 50), 255);
    photo.SetParamsEnabled(true);
    TImageProc photoProc = TImageProc::CreateFromBitmap(&photo);
    // Sixteen colours keep the 8-bit palette pixel format in memory with a 16-entry palette, while
    // the writer parameters are set to 4 bits per sample.
    destination.Colors = cd16Colors;
    PrepareOutput(photo, photoProc, destination);
    EXPECT_EQ(photo.PixelFormat(), qm8p);
    EXPECT_EQ(photo.PaletteUsed(), 16);
    EXPECT_EQ(photo.Params()->BitsPerSample, 4);
    EXPECT_EQ(photo.Params()->SamplesPerPixel, 1);
}

}  // namespace
}  // namespace quillmere
