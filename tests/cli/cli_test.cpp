// End-to-end runs of quillmere-cli in a temporary folder, and its option parsing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "cli/cli_options.h"
#include "image/bitmap.h"
#include "tests/support/temp_folder.h"

extern char** environ;

namespace quillmere {
namespace {

namespace fs = std::filesystem;

struct TCliRun {
    int Status = -1;
    std::string Out;
    std::string Err;
};

std::string ReadAll(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

/// Starts quillmere-cli in `folder` with standard input from /dev/null and the outputs in files.
class TCliProcess {
  public:
    TCliProcess(const fs::path& folder, const std::vector<std::string>& arguments,
                const std::vector<std::string>& environment = {"LANG=en_GB.UTF-8"})
        : fOut(folder / ".stdout"), fErr(folder / ".stderr") {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, fOut.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_addopen(&actions, 2, fErr.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
        std::vector<std::string> argv = {QM_CLI_PATH};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        std::vector<char*> args;
        for (std::string& a : argv) {
            args.push_back(a.data());
        }
        args.push_back(nullptr);
        std::vector<std::string> env = environment;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry(*e);
            if (entry.rfind("LANG=", 0) != 0 && entry.rfind("LC_", 0) != 0) {
                env.push_back(entry);
            }
        }
        std::vector<char*> envp;
        for (std::string& e : env) {
            envp.push_back(e.data());
        }
        envp.push_back(nullptr);
        posix_spawn(&fPid, QM_CLI_PATH, &actions, nullptr, args.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
    }

    pid_t Pid() const { return fPid; }
    std::string Err() const { return ReadAll(fErr); }

    TCliRun Wait() {
        TCliRun run;
        int status = 0;
        ::waitpid(fPid, &status, 0);
        run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.Out = ReadAll(fOut);
        run.Err = ReadAll(fErr);
        fs::remove(fOut);
        fs::remove(fErr);
        return run;
    }

  private:
    fs::path fOut;
    fs::path fErr;
    pid_t fPid = -1;
};

TCliRun Cli(const fs::path& folder, const std::vector<std::string>& arguments,
            const std::vector<std::string>& environment = {"LANG=en_GB.UTF-8"}) {
    return TCliProcess(folder, arguments, environment).Wait();
}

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
    EXPECT_NE(run.Err.find("File broken.bmp: the image could not be loaded."), std::string::npos);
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
    EXPECT_NE(run.Err.find("Datei kaputt.bmp: Das Bild konnte nicht geladen werden."),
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

TEST(CliOptions, ParsesTheDestination) {
    const cli::TCliOptions options = cli::ParseCommandLine(
        {"-q", "run", "--output-dir=out", "-f", "png", "--png-compression", "7", "--suffix", "_s",
         "--enumerate", "--overwrite", "never", "--", "-odd.bmp", "b.bmp"});
    EXPECT_EQ(options.Command, cli::TCommand::Run);
    EXPECT_TRUE(options.Quiet);
    EXPECT_EQ(options.Files, (std::vector<std::string>{"-odd.bmp", "b.bmp"}));
    const TDestinationSettings& d = options.Destination;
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
