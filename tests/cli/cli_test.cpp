// End-to-end runs of quillmere-cli in a temporary folder, and its option parsing.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "cli/cli_options.h"
#include "image/bitmap.h"
#include "io/io_params.h"
#include "tests/cli/cli_run.h"
#include "tests/support/temp_folder.h"

namespace quillmere {
namespace {

namespace fs = std::filesystem;

class TCliTest : public ::testing::Test {
  protected:
    void MakeBmp(const std::string& name, std::uint8_t red = 90, std::int32_t width = 5,
                 std::int32_t height = 3) {
        TQmBitmap image(width, height, qm24RGB);
        image.Fill(RGBToColor(red, 20, 200));
        ASSERT_TRUE(image.Write((fFolder.Path() / name).string(), 0, nullptr));
    }
    std::uint8_t RedOf(const std::string& name) {
        TQmBitmap image;
        EXPECT_TRUE(image.Read((fFolder.Path() / name).string(), nullptr, false));
        return image.IsEmpty() ? 0 : image.RowPointer(0)[2];
    }
    std::vector<std::string> Names() {
        std::vector<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(fFolder.Path())) {
            names.push_back(fs::relative(entry.path(), fFolder.Path()).string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    testing::TTempFolder fFolder;
};

TEST_F(TCliTest, HelpVersionAndBadUsage) {
    const TCliRun help = Cli(fFolder.Path(), {"--help"});
    EXPECT_EQ(help.Status, 0);
    for (const char* option :
         {"--keep", "--output-dir", "--format", "--colors", "--quality", "--png-compression",
          "--name", "--prefix", "--suffix", "--enumerate", "--separator", "--start", "--overwrite",
          "--lang", "--quiet", "--version"}) {
        EXPECT_NE(help.Out.find(option), std::string::npos) << option;
    }
    EXPECT_EQ(Cli(fFolder.Path(), {"--version"}).Out.rfind("quillmere-cli ", 0), 0u);

    MakeBmp("a.bmp");
    const std::vector<std::vector<std::string>> bad = {
        {},
        {"convert", "a.bmp"},
        {"run"},
        {"run", "--bogus", "a.bmp"},
        {"run", "-f", "webp", "a.bmp"},
        {"run", "--quality", "50", "a.bmp"},
        {"run", "-f", "jpg", "--quality", "101", "a.bmp"},
        {"run", "--name", "a/b", "a.bmp"},
        {"run", "--prefix", "x", "--suffix", "y", "a.bmp"},
        {"run", "--separator", "ab", "a.bmp"},
        {"run", "--start", "-3", "a.bmp"},
        {"run", "--overwrite", "sometimes", "a.bmp"},
        {"info", "--keep", "a.bmp"},
    };
    for (const auto& arguments : bad) {
        const TCliRun run = Cli(fFolder.Path(), arguments);
        EXPECT_EQ(run.Status, 2) << (arguments.empty() ? "" : arguments.back());
        EXPECT_NE(run.Err.find("quillmere-cli: "), std::string::npos);
    }
    EXPECT_EQ(Names(), std::vector<std::string>{"a.bmp"}) << "bad usage writes nothing";
}

TEST_F(TCliTest, InfoDescribesEachFile) {
    MakeBmp("a.bmp", 90, 5, 3);
    std::ofstream(fFolder.Path() / "broken.bmp") << "broken";
    const TCliRun run = Cli(fFolder.Path(), {"info", "a.bmp", "broken.bmp", "gone.bmp"});
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Out,
              "a.bmp\twidth=5 height=3 format=qm24RGB type=5 bits=8 samples=3 dpi=300x300 "
              "alpha=no images=1\n");
    EXPECT_NE(run.Err.find("File broken.bmp: the image could not be loaded. (not an image of this "
                           "type: no BM signature)"),
              std::string::npos);
    EXPECT_NE(run.Err.find("File gone.bmp: an error occurred while processing the image (Cannot "
                           "open file \"gone.bmp\". No such file or directory)"),
              std::string::npos);
}

TEST_F(TCliTest, KeepModeRewritesInPlace) {
    MakeBmp("a.bmp");
    MakeBmp("b.bmp");
    MakeBmp("c.bmp");
    const TCliRun run = Cli(fFolder.Path(), {"run", "--keep", "a.bmp", "b.bmp", "c.bmp"});
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(run.Out, "Conversion finished: 3 of 3 images saved.\n");
    EXPECT_NE(run.Err.find("[3 / 3] Image: c.bmp"), std::string::npos) << "plain progress lines";
    EXPECT_EQ(Names(), (std::vector<std::string>{"a.bmp", "b.bmp", "c.bmp"}));
}

TEST_F(TCliTest, NewNamesFormatAndFolder) {
    MakeBmp("a.bmp");
    MakeBmp("b.bmp");
    const TCliRun run = Cli(
        fFolder.Path(), {"run", "-o", "out/deep", "-f", "bmp", "--colors", "mono", "--prefix", "p_",
                         "--enumerate", "--separator", "-", "--start", "9", "a.bmp", "b.bmp"});
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_TRUE(fs::exists(fFolder.Path() / "out/deep/p_a-09.bmp"));
    EXPECT_TRUE(fs::exists(fFolder.Path() / "out/deep/p_b-10.bmp"));
    TQmBitmap image;
    ASSERT_TRUE(image.Read((fFolder.Path() / "out/deep/p_a-09.bmp").string(), nullptr, false));
    EXPECT_EQ(image.PixelFormat(), qm1g) << "monochrome output";
}

TEST_F(TCliTest, ExistingDestinationsWithoutATerminal) {
    MakeBmp("a.bmp", 10);
    fs::create_directory(fFolder.Path() / "out");
    fs::copy_file(fFolder.Path() / "a.bmp", fFolder.Path() / "out/a.bmp");
    MakeBmp("a.bmp", 77);

    TCliRun run = Cli(fFolder.Path(), {"run", "-o", "out", "a.bmp"});
    EXPECT_EQ(run.Status, 1) << "ask without a terminal means never";
    EXPECT_NE(run.Err.find("File a.bmp → out/a.bmp: the existing file was not overwritten."),
              std::string::npos)
        << run.Err;
    EXPECT_EQ(run.Out, "Conversion finished: 0 of 1 images saved.\nWarnings: 1\n");
    EXPECT_EQ(RedOf("out/a.bmp"), 10);

    run = Cli(fFolder.Path(), {"run", "-o", "out", "--overwrite", "all", "-q", "a.bmp"});
    EXPECT_EQ(run.Status, 0);
    EXPECT_EQ(run.Out, "");
    EXPECT_EQ(RedOf("out/a.bmp"), 77);
}

TEST_F(TCliTest, StartQuestionsWithoutATerminalStartNothing) {
    MakeBmp("a.bmp");
    MakeBmp("b.bmp");
    const std::vector<std::vector<std::string>> refused = {
        {"run", "a.bmp"},                                // no destination group
        {"run", "--name", "x", "a.bmp", "b.bmp"},        // the same name twice
        {"run", "--enumerate", "--start", "", "a.bmp"},  // no start number
        {"run", "--enumerate", "--start", "2147483647", "a.bmp", "b.bmp"},
    };
    for (const auto& arguments : refused) {
        const TCliRun run = Cli(fFolder.Path(), arguments);
        EXPECT_EQ(run.Status, 2);
        EXPECT_NE(run.Err.find("Nothing was written."), std::string::npos);
    }
    EXPECT_EQ(Names(), (std::vector<std::string>{"a.bmp", "b.bmp"}));
}

TEST_F(TCliTest, MessagesInGerman) {
    MakeBmp("a.bmp");
    std::ofstream(fFolder.Path() / "kaputt.bmp") << "kaputt";
    TCliRun run =
        Cli(fFolder.Path(), {"run", "--keep", "a.bmp", "kaputt.bmp"}, {"LANG=de_DE.UTF-8"});
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Out, "Konvertierung abgeschlossen: 1 von 2 Bildern gespeichert.\nWarnungen: 1\n");
    EXPECT_NE(run.Err.find("Datei kaputt.bmp: Das Bild konnte nicht geladen werden. (kein Bild "
                           "dieses Typs: no BM signature)"),
              std::string::npos);
    run = Cli(fFolder.Path(), {"--lang", "en", "run", "--keep", "a.bmp"}, {"LANG=de_DE.UTF-8"});
    EXPECT_EQ(run.Out, "Conversion finished: 1 of 1 images saved.\n");
}

TEST_F(TCliTest, InterruptFinishesTheItemInProgress) {
    std::vector<std::string> arguments = {"run", "--keep"};
    for (int i = 0; i < 40; ++i) {
        const std::string name = "big" + std::to_string(i) + ".bmp";
        MakeBmp(name, 90, 1200, 900);
        arguments.push_back(name);
    }
    TCliProcess process(fFolder.Path(), arguments);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (process.Err().find("[1 / 40]") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ::kill(process.Pid(), SIGINT);
    const TCliRun run = process.Wait();
    if (run.Out.find("finished") != std::string::npos) {
        GTEST_SKIP() << "the run ended before the interrupt arrived";
    }
    EXPECT_EQ(run.Status, 130);
    EXPECT_EQ(run.Out.rfind("Conversion cancelled: ", 0), 0u) << run.Out;
    EXPECT_NE(run.Err.find("The conversion was cancelled."), std::string::npos);
    for (const std::string& name : Names()) {
        EXPECT_EQ(name.rfind("~$", 0), std::string::npos) << "temporary file left: " << name;
    }
}

TEST_F(TCliTest, ActionsInTheGivenOrder) {
    MakeBmp("a.bmp", 90, 5, 3);
    const TCliRun run = Cli(fFolder.Path(), {"run",
                                             "-q",
                                             "-o",
                                             "out",
                                             "--resize",
                                             "640",
                                             "--resize-mode",
                                             "fill",
                                             "--no-enlarge",
                                             "--fill-color",
                                             "white",
                                             "--rotate",
                                             "90",
                                             "--rotate-mode",
                                             "fill",
                                             "--order",
                                             "resize,rotate",
                                             "--mirror",
                                             "hv",
                                             "--sharpen-blur",
                                             "-40",
                                             "a.bmp"});
    ASSERT_EQ(run.Status, 0) << run.Err;
    TQmBitmap image;
    ASSERT_TRUE(image.Read((fFolder.Path() / "out" / "a.bmp").string(), nullptr, false));
    EXPECT_EQ(image.Width(), 480) << "the 640 x 480 canvas turned by 90 degrees";
    EXPECT_EQ(image.Height(), 640);
    EXPECT_EQ(image.RowPointer(0)[0], 255) << "the white canvas";
}

TEST_F(TCliTest, OrientationIsAppliedBeforeATopBorderCut) {
    const fs::path corpus = fs::path(QM_SHARED_DIR) / "corpus" / "jpeg";
    if (!fs::exists(corpus / "Landscape_6.jpg")) {
        GTEST_SKIP() << "no corpus at " << corpus;
    }
    // Landscape_6 is stored turned and tagged with orientation 6; upright it is Landscape_1.
    for (const char* name : {"Landscape_1.jpg", "Landscape_6.jpg"}) {
        const TCliRun run =
            Cli(fFolder.Path(), {"run", "-q", "-o", "out", "-f", "bmp", "--cut-borders",
                                 "300,0,0,0", (corpus / name).string()});
        ASSERT_EQ(run.Status, 0) << run.Err;
    }
    TQmBitmap upright;
    TQmBitmap turned;
    ASSERT_TRUE(
        upright.Read((fFolder.Path() / "out" / "Landscape_1.bmp").string(), nullptr, false));
    ASSERT_TRUE(turned.Read((fFolder.Path() / "out" / "Landscape_6.bmp").string(), nullptr, false));
    ASSERT_EQ(turned.Width(), 1800);
    ASSERT_EQ(turned.Height(), 900);
    ASSERT_EQ(upright.Height(), 900);
    std::int64_t difference = 0;
    for (std::int32_t y = 0; y < 900; y += 7) {
        for (std::int32_t x = 0; x < 1800 * 3; x += 11) {
            difference += std::abs(upright.RowPointer(y)[x] - turned.RowPointer(y)[x]);
        }
    }
    EXPECT_LT(difference / (129 * 491), 8) << "the same upright picture, up to JPEG noise";
}

TEST_F(TCliTest, JobFilesAndStoredSettings) {
    MakeBmp("a.bmp", 90, 40, 30);
    const std::string config = "XDG_CONFIG_HOME=" + (fFolder.Path() / "config").string();
    const std::vector<std::string> environment = {"LANG=en_GB.UTF-8", config};
    const fs::path settings = fFolder.Path() / "config" / "Tervane" / "Quillmere.ini";

    TCliRun run = Cli(fFolder.Path(),
                      {"run", "--save-job", "job.ini", "--resize", "20x10", "--resize-mode",
                       "stretch", "-o", "out", "-f", "png", "--png-compression", "7"},
                      environment);
    ASSERT_EQ(run.Status, 0) << run.Err;
    const std::string job = ReadAll(fFolder.Path() / "job.ini");
    EXPECT_NE(job.find("BatchResizeOn=1\n"), std::string::npos) << job;
    EXPECT_NE(job.find("BatchResizeResolutionCustomWidth=20\n"), std::string::npos);
    EXPECT_NE(job.find("DestinationNewExtensionPNGCompression=7\n"), std::string::npos);

    // Options given on the command line override the job file.
    run = Cli(fFolder.Path(), {"run", "-q", "--job", "job.ini", "--resize", "8x6", "a.bmp"},
              environment);
    ASSERT_EQ(run.Status, 0) << run.Err;
    TQmBitmap image;
    TQmIOParams params;
    ASSERT_TRUE(image.Read((fFolder.Path() / "out" / "a.png").string(), &params, false));
    EXPECT_EQ(params.FileType, 8);
    EXPECT_EQ(image.Width(), 8);
    EXPECT_EQ(image.Height(), 6);
    EXPECT_FALSE(fs::exists(settings)) << "without --use-settings the store is left alone";

    run =
        Cli(fFolder.Path(),
            {"run", "-q", "--use-settings", "--rotate", "15", "-o", "out2", "a.bmp"}, environment);
    ASSERT_EQ(run.Status, 0) << run.Err;
    const std::string stored = ReadAll(settings);
    EXPECT_NE(stored.find("Pos1=ElAdvancedPanelBatchRotate\n"), std::string::npos) << stored;
    EXPECT_NE(stored.find("BatchRotateDegrees=15\n"), std::string::npos);
    EXPECT_NE(stored.find("DestinationNewFolderNewValue=out2\n"), std::string::npos);

    // The next run with --use-settings starts from them: the same folder, no rotation switched on.
    run = Cli(fFolder.Path(), {"run", "-q", "--use-settings", "--name", "again", "a.bmp"},
              environment);
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_TRUE(fs::exists(fFolder.Path() / "out2" / "again.bmp"));
}

TEST_F(TCliTest, InvalidActionValuesAreRefusedBeforeAnything) {
    MakeBmp("a.bmp");
    std::ofstream(fFolder.Path() / "bad.ini") << "[Quillmere]\nBatchRotateDegrees=far\n";
    const std::vector<std::pair<std::vector<std::string>, std::string>> bad = {
        {{"--rotate", "360"}, "from -359 to 359"},
        {{"--rotate", "x"}, "--rotate"},
        {{"--sharpen-blur", "-101"}, "from -100 to 100"},
        {{"--brightness", "1.5"}, "--brightness"},
        {{"--fill-opacity", "256"}, "from 0 to 255"},
        {{"--resize", "0x10"}, "--resize width"},
        {{"--resize", "huge"}, "uhd, fullhd, hd, 1024, 640"},
        {{"--resize-mode", "crop"}, "fit|stretch|fill"},
        {{"--portrait", "turn"}, "--portrait"},
        {{"--mirror", "d"}, "h|v|hv"},
        {{"--cut-borders", "1,2,3"}, "TOP,BOTTOM,LEFT,RIGHT"},
        {{"--cut-borders", "1,2,3,100000"}, "from 0 to 99999"},
        {{"--cut-color", "sky"}, "#RRGGBB"},
        {{"--curve", "alpha=0,0:255,255"}, "CHANNEL"},
        {{"--curve", "rgb=10,300"}, "levels 0 to 255"},
        {{"--order", "rotate,rotate"}, "at most once"},
        {{"--job", "missing.ini"}, "missing.ini"},
        {{"--job", "bad.ini"}, "BatchRotateDegrees must be a whole number"},
    };
    for (const auto& [options, expected] : bad) {
        std::vector<std::string> arguments = {"run", "-o", "out"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.push_back("a.bmp");
        const TCliRun run = Cli(fFolder.Path(), arguments);
        EXPECT_EQ(run.Status, 2) << options[0];
        EXPECT_NE(run.Err.find(expected), std::string::npos) << run.Err;
    }
    EXPECT_FALSE(fs::exists(fFolder.Path() / "out")) << "nothing was written";
}

TEST(CliOptions, ParsesTheDestination) {
    const cli::TCliOptions options = cli::ParseCommandLine(
        {"-q", "run", "--output-dir=out", "-f", "png", "--png-compression", "7", "--suffix", "_s",
         "--enumerate", "--overwrite", "never", "--", "-odd.bmp", "b.bmp"});
    EXPECT_EQ(options.Command, cli::TCommand::Run);
    EXPECT_TRUE(options.Quiet);
    EXPECT_EQ(options.Files, (std::vector<std::string>{"-odd.bmp", "b.bmp"}));
    TBatchJob job;
    cli::ApplyJobEdits(options, job);
    const TDestinationSettings& d = job.Destination;
    EXPECT_FALSE(d.KeepMode);
    EXPECT_TRUE(d.NewFolder);
    EXPECT_EQ(d.NewFolderValue, "out");
    EXPECT_TRUE(d.NewExtension);
    EXPECT_EQ(d.FormatIndex, 5);
    EXPECT_EQ(d.PNGCompression, 7);
    EXPECT_TRUE(d.AddString());
    EXPECT_FALSE(d.AddStringFront);
    EXPECT_EQ(d.AddStringValue, "_s");
    EXPECT_TRUE(d.Enumerate());
    EXPECT_FALSE(d.NewName());
    EXPECT_EQ(options.Overwrite, cli::TOverwritePolicy::Never);
}

}  // namespace
}  // namespace quillmere
