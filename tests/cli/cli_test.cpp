// End-to-end runs of quillmere-cli in a temporary folder, and its option parsing.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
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

// Each test gets a fresh temporary folder. The helpers write and read BMP files in it and list
// what it holds.
class TCliTest : public ::testing::Test {
  protected:
    // Fills width x height pixels of 24-bit colour with (red, 20, 200). An ASSERT inside a helper
    // ends only the helper, not the test.
    void MakeBmp(const std::string& name, std::uint8_t red = 90, std::int32_t width = 5,
                 std::int32_t height = 3) {
        TQmBitmap image(width, height, qm24RGB);
        image.Fill(RGBToColor(red, 20, 200));
        ASSERT_TRUE(image.Write((fFolder.Path() / name).string(), 0, nullptr));
    }
    std::uint8_t RedOf(const std::string& name) {
        TQmBitmap image;
        EXPECT_TRUE(image.Read((fFolder.Path() / name).string(), nullptr, false));
        // Samples are stored blue, green, red, so index 2 of the first pixel is red; an image that
        // could not be read gives 0.
        return image.IsEmpty() ? 0 : image.RowPointer(0)[2];
    }
    std::vector<std::string> Names() {
        std::vector<std::string> names;
        // Folders are listed too, as in "out" below; the result is sorted, relative to the test
        // folder.
        for (const auto& entry : fs::recursive_directory_iterator(fFolder.Path())) {
            names.push_back(entry.path().lexically_relative(fFolder.Path()).string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    testing::TTempFolder fFolder;
};

TEST_F(TCliTest, HelpVersionAndBadUsage) {
    const TCliRun help = Cli(fFolder.Path(), {"--help"});
    EXPECT_EQ(help.Status, 0);
    // --help must name every one of these options on standard output.
    for (const char* option :
         {"--keep", "--output-dir", "--format", "--colors", "--quality", "--png-compression",
          "--name", "--prefix", "--suffix", "--enumerate", "--separator", "--start", "--overwrite",
          "--lang", "--quiet", "--version"}) {
        EXPECT_NE(help.Out.find(option), std::string::npos) << option;
    }
    EXPECT_EQ(Cli(fFolder.Path(), {"--version"}).Out.rfind("quillmere-cli ", 0), 0u);

    MakeBmp("a.bmp");
    // Each entry fails for one reason; the empty one has no command at all.
    const std::vector<std::vector<std::string>> bad = {
        {},
        {"convert", "a.bmp"},
        {"run"},
        {"run", "--bogus", "a.bmp"},
        {"run", "-f", "heic", "a.bmp"},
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
        // The last argument labels the failure; the empty case has none.
        EXPECT_EQ(run.Status, 2) << (arguments.empty() ? "" : arguments.back());
        EXPECT_NE(run.Err.find("quillmere-cli: "), std::string::npos);
    }
    // Bad usage must not create or touch any file.
    EXPECT_EQ(Names(), std::vector<std::string>{"a.bmp"}) << "bad usage writes nothing";
}

TEST_F(TCliTest, InfoDescribesEachFile) {
    MakeBmp("a.bmp", 90, 5, 3);
    std::ofstream(fFolder.Path() / "broken.bmp") << "broken";
    // Three files: readable, not an image, and missing.
    const TCliRun run = Cli(fFolder.Path(), {"info", "a.bmp", "broken.bmp", "gone.bmp"});
    // One failure is enough for status 1. The readable file still gets its tab-separated line on
    // standard output, and the errors go to standard error.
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
    // --keep writes each result over its source.
    const TCliRun run = Cli(fFolder.Path(), {"run", "--keep", "a.bmp", "b.bmp", "c.bmp"});
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(run.Out, "Conversion finished: 3 of 3 images saved.\n");
    // The summary goes to standard output and the progress lines to standard error.
    EXPECT_NE(run.Err.find("[3 / 3] Image: c.bmp"), std::string::npos) << "plain progress lines";
    // Only the sources remain: no temporary file is left behind.
    EXPECT_EQ(Names(), (std::vector<std::string>{"a.bmp", "b.bmp", "c.bmp"}));
}

TEST_F(TCliTest, NewNamesFormatAndFolder) {
    MakeBmp("a.bmp");
    MakeBmp("b.bmp");
    // The -o folder is two levels deep and neither level exists yet.
    const TCliRun run = Cli(
        fFolder.Path(), {"run", "-o", "out/deep", "-f", "bmp", "--colors", "mono", "--prefix", "p_",
                         "--enumerate", "--separator", "-", "--start", "9", "a.bmp", "b.bmp"});
    EXPECT_EQ(run.Status, 0) << run.Err;
    // Numbering starts at 9, and the two files come out as 09 and 10.
    EXPECT_TRUE(fs::exists(fFolder.Path() / "out/deep/p_a-09.bmp"));
    EXPECT_TRUE(fs::exists(fFolder.Path() / "out/deep/p_b-10.bmp"));
    TQmBitmap image;
    ASSERT_TRUE(image.Read((fFolder.Path() / "out/deep/p_a-09.bmp").string(), nullptr, false));
    EXPECT_EQ(image.PixelFormat(), qm1g) << "monochrome output";
}

TEST_F(TCliTest, ExistingDestinationsWithoutATerminal) {
    // Sets up an existing out/a.bmp with red 10, then rewrites the source with red 77, so RedOf
    // tells which one ended up in out.
    MakeBmp("a.bmp", 10);
    fs::create_directory(fFolder.Path() / "out");
    fs::copy_file(fFolder.Path() / "a.bmp", fFolder.Path() / "out/a.bmp");
    MakeBmp("a.bmp", 77);

    // Without a terminal the default question cannot be asked and counts as never overwrite.
    TCliRun run = Cli(fFolder.Path(), {"run", "-o", "out", "a.bmp"});
    EXPECT_EQ(run.Status, 1) << "ask without a terminal means never";
    EXPECT_NE(run.Err.find("File a.bmp → out/a.bmp: the existing file was not overwritten."),
              std::string::npos)
        << run.Err;
    EXPECT_EQ(run.Out, "Conversion finished: 0 of 1 images saved.\nWarnings: 1\n");
    EXPECT_EQ(RedOf("out/a.bmp"), 10);

    // --overwrite all replaces the file; -q leaves standard output empty.
    run = Cli(fFolder.Path(), {"run", "-o", "out", "--overwrite", "all", "-q", "a.bmp"});
    EXPECT_EQ(run.Status, 0);
    EXPECT_EQ(run.Out, "");
    EXPECT_EQ(RedOf("out/a.bmp"), 77);
}

TEST_F(TCliTest, StartQuestionsWithoutATerminalStartNothing) {
    MakeBmp("a.bmp");
    MakeBmp("b.bmp");
    // Every one of these would need a question before the start; with no terminal, nothing starts.
    const std::vector<std::vector<std::string>> refused = {
        {"run", "a.bmp"},                                // no destination group
        {"run", "--name", "x", "a.bmp", "b.bmp"},        // the same name twice
        {"run", "--enumerate", "--start", "", "a.bmp"},  // no start number
        {"run", "--enumerate", "--start", "2147483647", "a.bmp", "b.bmp"},
    };
    // Each says which options settle it.
    const char* hints[] = {"--keep", "--allow-same-name", "--start takes", "--start takes"};
    // hints[i] belongs to refused[i].
    for (std::size_t i = 0; i < refused.size(); ++i) {
        const TCliRun run = Cli(fFolder.Path(), refused[i]);
        EXPECT_EQ(run.Status, 2);
        EXPECT_NE(run.Err.find("Nothing was written."), std::string::npos);
        EXPECT_NE(run.Err.find(hints[i]), std::string::npos) << run.Err;
    }
    EXPECT_EQ(Names(), (std::vector<std::string>{"a.bmp", "b.bmp"}));
    // Both files are written to x.bmp, so one file remains.
    const TCliRun same = Cli(fFolder.Path(), {"run", "--name", "x", "--allow-same-name",
                                              "--overwrite", "all", "a.bmp", "b.bmp"});
    EXPECT_EQ(same.Status, 0) << same.Err;
    EXPECT_EQ(Names(), (std::vector<std::string>{"a.bmp", "b.bmp", "x.bmp"}));
}

TEST_F(TCliTest, MessagesInGerman) {
    MakeBmp("a.bmp");
    std::ofstream(fFolder.Path() / "kaputt.bmp") << "kaputt";
    // The language comes from LANG, which cli_run passes instead of the runner's own locale.
    TCliRun run =
        Cli(fFolder.Path(), {"run", "--keep", "a.bmp", "kaputt.bmp"}, {"LANG=de_DE.UTF-8"});
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Out, "Konvertierung abgeschlossen: 1 von 2 Bildern gespeichert.\nWarnungen: 1\n");
    EXPECT_NE(run.Err.find("Datei kaputt.bmp: Das Bild konnte nicht geladen werden. (kein Bild "
                           "dieses Typs: keine BM-Signatur)"),
              std::string::npos);
    // --lang before the command beats LANG.
    run = Cli(fFolder.Path(), {"--lang", "en", "run", "--keep", "a.bmp"}, {"LANG=de_DE.UTF-8"});
    EXPECT_EQ(run.Out, "Conversion finished: 1 of 1 images saved.\n");
}

// The texts of our own errors come from the language file; the system's reason stays as the
// system words it.
TEST_F(TCliTest, ErrorDetailsInTheMessageLanguage) {
    // The angle brackets in the name check that the path reaches the message unchanged.
    const TCliRun run = Cli(fFolder.Path(), {"--lang", "de", "run", "--keep", "fehlt<1>.bmp"});
    EXPECT_EQ(run.Status, 1);
    EXPECT_NE(run.Err.find("(Die Datei \"fehlt<1>.bmp\" kann nicht geöffnet werden. No such file "
                           "or directory)"),
              std::string::npos)
        << run.Err;
    const TCliRun info = Cli(fFolder.Path(), {"info", "--lang", "de", "fehlt.bmp"});
    EXPECT_NE(info.Err.find("Die Datei \"fehlt.bmp\" kann nicht geöffnet werden."),
              std::string::npos)
        << info.Err;

    // A reader's own detail too, its values filled in: a PNG cut short in its first chunk after
    // the header, and a size over the pixel budget.
    MakeBmp("kurz.png", 90, 20, 10);
    // Cut to 40 bytes, which ends the data inside its first chunk.
    fs::resize_file(fFolder.Path() / "kurz.png", 40);
    MakeBmp("gross.bmp", 90, 20, 10);
    // 20 x 10 = 200 pixels, one more than the budget of 199.
    const TCliRun details = Cli(fFolder.Path(), {"--lang", "de", "run", "--keep", "--max-pixels",
                                                 "199", "kurz.png", "gross.bmp"});
    EXPECT_EQ(details.Status, 1);
    EXPECT_NE(details.Err.find("Datei kurz.png: Das Bild konnte nicht geladen werden. (die Datei "
                               "endet zu früh: die PNG-Daten enden vorzeitig)"),
              std::string::npos)
        << details.Err;
    EXPECT_NE(details.Err.find("Datei gross.bmp: Das Bild konnte nicht geladen werden. (die Größe "
                               "liegt über einer Grenze: 20 x 10 Pixel, mehr als MaxImagePixels "
                               "(199) erlaubt)"),
              std::string::npos)
        << details.Err;
}

// SIGINT, SIGTERM and SIGHUP all stop the run after the item in progress, and the exit status
// tells which one did.
TEST_F(TCliTest, InterruptFinishesTheItemInProgress) {
    // 40 images of 1200 x 900 keep the run going long enough to be signalled partway through.
    std::vector<std::string> arguments = {"run", "--keep"};
    for (int i = 0; i < 40; ++i) {
        const std::string name = "big" + std::to_string(i) + ".bmp";
        MakeBmp(name, 90, 1200, 900);
        arguments.push_back(name);
    }
    // SIGINT runs with one job and the others with two, so both sequential and parallel runs are
    // stopped.
    for (const auto& [signal, jobs] : {std::pair{SIGINT, "1"}, std::pair{SIGTERM, "2"},
                                       std::pair{SIGHUP, "2"}}) {
        std::vector<std::string> withJobs = arguments;
        // --jobs must come after the command word, so it goes in at position 1.
        withJobs.insert(withJobs.begin() + 1, {"--jobs", jobs});
        TCliProcess process(fFolder.Path(), withJobs);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // Waits for the first progress line, checking every 2 ms for at most 30 s, so that the
        // signal falls inside the run.
        while (process.Err().find("[1 / 40]") == std::string::npos &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ::kill(process.Pid(), signal);
        const TCliRun run = process.Wait();
        // If the summary already says finished, the signal came too late to test anything.
        if (run.Out.find("finished") != std::string::npos) {
            GTEST_SKIP() << "the run ended before the signal arrived";
        }
        // 128 plus the signal number: SIGINT gives 130.
        EXPECT_EQ(run.Status, 128 + signal);
        EXPECT_EQ(run.Out.rfind("Conversion cancelled: ", 0), 0u) << run.Out;
        EXPECT_NE(run.Err.find("The conversion was cancelled."), std::string::npos);
        for (const std::string& name : Names()) {
            // Results pass through temporary names that start with "~$", so none may remain.
            EXPECT_EQ(name.rfind("~$", 0), std::string::npos) << "temporary file left: " << name;
        }
    }
}

// Working on several items at once changes nothing but the time: the same files, byte for byte,
// the same lines in the same order and the same exit status, with a broken file, two items
// meeting at one destination, and an item that reads what an earlier item writes.
TEST_F(TCliTest, ItemsInFlightChangeNothingButTheTime) {
    // Files maps each job count to the relative path and bytes of every file the run left behind.
    std::map<std::string, std::map<std::string, std::string>> files;
    std::map<std::string, TCliRun> runs;
    // Each job count runs in its own folder, with the same inputs made afresh.
    for (const std::string jobs : {"1", "2", "3"}) {
        const fs::path folder = fFolder.Path() / ("jobs" + jobs);
        fs::create_directories(folder / "sub");
        const auto make = [&folder](const std::string& name, std::uint8_t red, int width,
                                    int height) {
            TQmBitmap image(width, height, qm24RGB);
            for (int y = 0; y < height; ++y) {
                std::uint8_t* row = image.RowPointer(y);
                for (int x = 0; x < width * 3; ++x) {
                    // The samples change along each row and in bands of 9 rows, so resampling
                    // works on real detail; the uint8_t cast wraps.
                    row[x] = static_cast<std::uint8_t>(red + x * 7 + (y / 9) * 40);
                }
            }
            ASSERT_TRUE(image.Write((folder / name).string(), 0, nullptr));
        };
        make("a.bmp", 10, 900, 700);
        make("b.bmp", 60, 40, 30);
        make("sub/a.bmp", 110, 500, 300);
        make("x.bmp", 160, 700, 500);
        // A portrait x.png turns into a landscape result: x.bmp's replaces it before it is read.
        make("x.png", 210, 20, 30);
        // Begins with the BMP signature but holds nothing more.
        std::ofstream(folder / "broken.bmp") << "BM but nothing more";
        // With -o ., a.bmp and sub/a.bmp both give ./a.png, and x.bmp's result x.png replaces the
        // source x.png before that item is read.
        runs[jobs] = TCliProcess(folder, {"run", "--jobs", jobs, "-f", "png", "-o", ".",
                                          "--overwrite", "all", "--resize", "320x240",
                                          "--sharpen-blur", "-40", "a.bmp", "broken.bmp",
                                          "b.bmp", "sub/a.bmp", "x.bmp", "x.png", "gone.bmp"})
                         .Wait();
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            // Names that start with a dot, such as the output files, are left out of the
            // comparison.
            if (entry.is_regular_file() && entry.path().filename().string()[0] != '.') {
                files[jobs][entry.path().lexically_relative(folder).string()] =
                    ReadAll(entry.path());
            }
        }
    }
    EXPECT_EQ(runs["1"].Status, 1) << runs["1"].Err;
    EXPECT_NE(runs["1"].Err.find("File broken.bmp:"), std::string::npos) << runs["1"].Err;
    ASSERT_EQ(files["1"].count("x.png"), 1u);
    TQmBitmap twice;
    ASSERT_TRUE(twice.Read((fFolder.Path() / "jobs1" / "x.png").string(), nullptr, false));
    // x.bmp's 700 x 500 fitted into 320 x 240 is 320 wide. The original 20 x 30 x.png would give
    // 160 x 240 (scale 8), so a width of 320 shows the replacement was read.
    EXPECT_EQ(twice.Width(), 320) << "x.png is read after x.bmp's result replaced it";
    for (const std::string jobs : {"2", "3"}) {
        EXPECT_EQ(runs[jobs].Status, runs["1"].Status);
        EXPECT_EQ(runs[jobs].Out, runs["1"].Out);
        EXPECT_EQ(runs[jobs].Err, runs["1"].Err);
        // The other job counts must match the one-job run in status, both outputs and every file's
        // bytes.
        EXPECT_TRUE(files[jobs] == files["1"]) << "--jobs " << jobs << " wrote other files";
    }
}

// A JPEG whose first action is the resize is scaled while its rows are decoded; the result
// must be the bytes of scaling the whole decoded image, which a PNG of that decode gives (the
// PNG reader hands no rows on). The orientation tag's turn is done on the whole image, so a
// tagged file takes the ordinary way and must give the same too.
TEST_F(TCliTest, ResizingWhileReadingChangesNoPixel) {
    // Odd sizes (301 x 207) and a pattern without regular steps; % 251 keeps each sample below
    // 256.
    TQmBitmap photo(301, 207, qm24RGB);
    for (std::int32_t y = 0; y < photo.Height(); ++y) {
        std::uint8_t* row = photo.RowPointer(y);
        for (std::int32_t x = 0; x < photo.Width() * 3; ++x) {
            row[x] = static_cast<std::uint8_t>((x * x + 31 * y + (x ^ y)) % 251);
        }
    }
    ASSERT_TRUE(photo.Write((fFolder.Path() / "photo.jpg").string(), 0, nullptr));
    // jpegs grows with each corpus file found, so the test also runs without the corpus.
    std::vector<std::string> jpegs = {"photo.jpg"};
    // From the corpus where it is present: a tagged file, and CMYK and grey files, whose rows
    // are converted to 24-bit colour before they are handed on.
    const fs::path corpus = fs::path(QM_SHARED_DIR) / "corpus/jpeg";
    for (const auto& [source, name] :
         {std::pair{"hopper_orientation_6.jpg", "tagged.jpg"},
          std::pair{"buggie-cmyk.jpg", "cmyk.jpg"}, std::pair{"hopper_gray.jpg", "grey.jpg"}}) {
        if (fs::exists(corpus / source)) {
            fs::copy_file(corpus / source, fFolder.Path() / name);
            jpegs.push_back(name);
        }
    }
    // The same pixels as PNG files, whose rows are handed on too, and as BMP files, which are
    // read whole and so give the result to match.
    for (const char* format : {"png", "bmp"}) {
        // A run with no actions decodes every JPEG into decoded/, once as PNG and once as BMP.
        std::vector<std::string> decode = {"run", "-f", format, "-o", "decoded"};
        decode.insert(decode.end(), jpegs.begin(), jpegs.end());
        ASSERT_EQ(Cli(fFolder.Path(), decode).Status, 0);
    }
    const std::vector<std::vector<std::string>> resizes = {
        {"--resize", "100x100"},
        {"--resize", "120x50", "--resize-mode", "cover"},
        {"--resize", "100x90", "--resize-mode", "fill"},
        {"--resize", "90x300", "--resize-mode", "stretch"},
        {"--resize", "640x480"},
        {"--resize", "50%", "--sharpen-blur", "-30"},
    };
    // Runs one resize from source to a BMP in folder and returns that result's bytes.
    const auto resized = [&](const std::vector<std::string>& resize, const std::string& source,
                             const std::string& folder) {
        std::vector<std::string> job = {"run", "--overwrite", "all", "-f", "bmp", "-o",
                                        folder, source};
        job.insert(job.end(), resize.begin(), resize.end());
        EXPECT_EQ(Cli(fFolder.Path(), job).Status, 0) << source;
        // The result takes the source's file name with a .bmp extension.
        const std::string bmp = fs::path(source).filename().replace_extension(".bmp").string();
        return ReadAll(fFolder.Path() / folder / bmp);
    };
    for (const auto& resize : resizes) {
        for (const std::string& name : jpegs) {
            const std::string stem = fs::path(name).stem().string();
            // The BMP-to-BMP result is the reference; the JPEG and PNG routes must match it byte
            // for byte.
            const std::string whole = resized(resize, "decoded/" + stem + ".bmp", "from-bmp");
            EXPECT_TRUE(resized(resize, name, "from-jpeg") == whole)
                << name << " with " << resize[1];
            EXPECT_TRUE(resized(resize, "decoded/" + stem + ".png", "from-png") == whole)
                << stem << ".png with " << resize[1];
        }
    }
}

/// Whether files without a name (O_TMPFILE) can be made in the folder: only they vanish under
/// kill -9; where the file system lacks them, the results go through named temporary files.
bool MakesUnnamedFiles(const fs::path& folder) {
    // O_TMPFILE on a folder makes a file without a name. A file system that lacks it makes the
    // call fail, and the answer is false.
    const int descriptor = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (descriptor < 0) {
        return false;
    }
    ::close(descriptor);
    return true;
}

/// Whether the process still runs (has not ended, even if nobody has waited for it yet).
bool IsRunning(pid_t pid) {
    // The first fields of /proc/PID/stat are the pid, the name in parentheses and the state. A
    // zombie, which has ended but not been reaped, counts as not running. A stat file that cannot
    // be read also gives false.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string pidField;
    std::string name;
    char state = 'Z';
    stat >> pidField >> name >> state;
    return stat && state != 'Z';
}

/// Whether the process holds a file in the folder open (its temporary file: an unnamed one
/// shows as "folder/#inode (deleted)").
bool HoldsFileIn(pid_t pid, const fs::path& folder) {
    std::error_code error;
    // The error_code overloads let a process that has already ended give an empty listing instead
    // of an exception.
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        const fs::path target = fs::read_symlink(entry.path(), error);
        // The trailing "/" keeps a folder named out2 from matching out.
        if (!error && target.string().rfind(folder.string() + "/", 0) == 0) {
            return true;
        }
    }
    return false;
}

// kill -9 while a result is being written: its temporary file has no name until it is
// complete, so neither the temporary file nor a partial result is left behind.
TEST_F(TCliTest, KillNineWhileWritingLeavesNothing) {
    const fs::path out = fFolder.Path() / "out";
    fs::create_directory(out);
    if (!MakesUnnamedFiles(out)) {
        GTEST_SKIP() << "the temporary folder's file system makes no unnamed files (O_TMPFILE)";
    }
    // Noise, so that writing it as PNG takes a moment.
    TQmBitmap image(4000, 3000, qm24RGB);
    // A fixed seed makes the same noise on every run; each sample takes the top byte of the state.
    std::uint32_t state = 12345;
    for (std::int32_t y = 0; y < image.Height(); ++y) {
        std::uint8_t* row = image.RowPointer(y);
        for (std::int32_t x = 0; x < image.Width() * 3; ++x) {
            state = state * 1664525u + 1013904223u;
            row[x] = static_cast<std::uint8_t>(state >> 24);
        }
    }
    ASSERT_TRUE(image.Write((fFolder.Path() / "noise.bmp").string(), 0, nullptr));

    // PNG at the highest compression, on 4000 x 3000 pixels of noise, is written slowly.
    TCliProcess process(fFolder.Path(), {"run", "-f", "png", "--png-compression", "9", "-o",
                                         "out", "noise.bmp"});
    // /proc shows resolved paths, so the folder is compared in canonical form.
    const fs::path watched = fs::canonical(out);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool writing = false;
    // Polls every millisecond until the process is seen holding a file in out, ends, or 60 s pass.
    while (!writing && IsRunning(process.Pid()) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        writing = HoldsFileIn(process.Pid(), watched);
    }
    ::kill(process.Pid(), SIGKILL);
    const TCliRun run = process.Wait();
    // Status -1 means the process was ended by a signal; a normal exit means SIGKILL came too late
    // to test anything.
    if (!writing || run.Status != -1) {
        GTEST_SKIP() << "the run ended before it was seen writing";
    }
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(out)) {
        left.push_back(entry.path().filename().string());
    }
    // Neither a temporary file nor a partial result may be left in out.
    EXPECT_TRUE(left.empty()) << "left in the output folder: " << ::testing::PrintToString(left);
}

/// Peak signal-to-noise ratio of two images of the same size, over their colour samples, in dB.
double Psnr(const TQmBitmap& a, const TQmBitmap& b) {
    // The two images are expected to be 24-bit and of the same size. A mean squared error of about
    // 6.5 per sample gives 10 * log10(65025 / 6.5), about 40 dB.
    double squares = 0;
    for (std::int32_t y = 0; y < a.Height(); ++y) {
        const std::uint8_t* rowA = a.RowPointer(y);
        const std::uint8_t* rowB = b.RowPointer(y);
        for (std::int32_t x = 0; x < a.Width() * 3; ++x) {
            const double d = static_cast<double>(rowA[x]) - rowB[x];
            squares += d * d;
        }
    }
    const double mean = squares / (3.0 * a.Width() * a.Height());
    // Identical images give infinity.
    return mean == 0 ? INFINITY : 10 * std::log10(255.0 * 255.0 / mean);
}

// Fast mode decodes a JPEG at half its size where the actions begin with a reduction; the
// result has the size of the full decode's and differs from it only by what a viewer cannot
// tell.
TEST_F(TCliTest, FastModeStaysCloseToTheFullDecode) {
    // The photos are optional; without them the test is skipped.
    const fs::path photos = fs::path(QM_SHARED_DIR) / "bench-photos";
    if (!fs::exists(photos)) {
        GTEST_SKIP() << "../shared/bench-photos is absent";
    }
    const struct {
        const char* Photo;
        const char* Size;
    } cases[] = {
        {"rachel-hisko-rEM3cK8F1pk-unsplash.jpg", "640"},     // 6000 x 4000
        {"rachel-hisko-rEM3cK8F1pk-unsplash.jpg", "fullhd"},  // the benchmark's job
        {"jon-tyson-FKkK1hnTe-Q-unsplash.jpg", "640"},        // 4032 x 3024, much detail
        {"jon-tyson-FKkK1hnTe-Q-unsplash.jpg", "25%"},        // of the whole image
    };
    for (const auto& c : cases) {
        const std::string name = c.Photo;
        const std::string what = name + " to " + c.Size;
        // The same photo serves two cases, so an existing copy is kept.
        fs::copy_file(photos / name, fFolder.Path() / name, fs::copy_options::skip_existing);
        const std::vector<std::string> job = {"run", "--overwrite", "all", "--resize", c.Size,
                                              "-f",  "png"};
        std::vector<std::string> full = job;
        // The full and fast runs differ only in --fast and their output folders.
        full.insert(full.end(), {"-o", "full", name});
        std::vector<std::string> fast = job;
        fast.insert(fast.end(), {"--fast", "-o", "fast", name});
        ASSERT_EQ(Cli(fFolder.Path(), full).Status, 0) << what;
        ASSERT_EQ(Cli(fFolder.Path(), fast).Status, 0) << what;

        const std::string png = fs::path(name).replace_extension(".png").string();
        TQmBitmap fromFull;
        TQmBitmap fromFast;
        ASSERT_TRUE(fromFull.Read((fFolder.Path() / "full" / png).string(), nullptr, false));
        ASSERT_TRUE(fromFast.Read((fFolder.Path() / "fast" / png).string(), nullptr, false));
        // The fast decode must still give a result of the full decode's size.
        ASSERT_EQ(fromFast.Width(), fromFull.Width()) << what;
        ASSERT_EQ(fromFast.Height(), fromFull.Height()) << what;
        const double psnr = Psnr(fromFull, fromFast);
        EXPECT_GT(psnr, 40.0) << what;
        // An infinite ratio means identical pixels, which would show that fast mode decoded the
        // whole image.
        EXPECT_LT(psnr, INFINITY) << what << ": the fast run decoded the whole image";
    }
}

// What stops a run before its first item is said once: a folder that cannot be made.
TEST_F(TCliTest, UnmakeableFolderIsReportedOnceBeforeTheFirstItem) {
    MakeBmp("a.bmp");
    MakeBmp("b.bmp");
    // a.bmp is a file, so the folder a.bmp/sub cannot be made.
    const TCliRun run = Cli(fFolder.Path(), {"run", "-o", "a.bmp/sub", "a.bmp", "b.bmp"});
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Err.rfind("quillmere-cli: cannot create the destination folder \"a.bmp/sub\"", 0),
              0U)
        << run.Err;
    // A single line on standard error: the message alone, with no progress lines.
    EXPECT_EQ(std::count(run.Err.begin(), run.Err.end(), '\n'), 1) << run.Err;
    EXPECT_EQ(run.Out, "");
}

// The pixel budget is an option of both commands, and info calls a file without pixels
// unreadable as the runner does.
TEST_F(TCliTest, PixelBudgetAndImagesWithoutPixels) {
    // 20 x 10 = 200 pixels; the budget is inclusive, so 199 refuses the file and 200 accepts it.
    MakeBmp("a.bmp", 90, 20, 10);
    TCliRun run = Cli(fFolder.Path(), {"info", "--max-pixels", "199", "a.bmp"});
    EXPECT_EQ(run.Status, 1);
    EXPECT_NE(run.Err.find("MaxImagePixels (199)"), std::string::npos) << run.Err;
    run = Cli(fFolder.Path(), {"run", "--max-pixels", "199", "-o", "out", "a.bmp"});
    EXPECT_EQ(run.Status, 1);
    EXPECT_NE(run.Err.find("MaxImagePixels (199)"), std::string::npos) << run.Err;
    run = Cli(fFolder.Path(), {"info", "--max-pixels", "200", "a.bmp"});
    EXPECT_EQ(run.Status, 0) << run.Err;
    // A budget of 0 is a usage error.
    run = Cli(fFolder.Path(), {"info", "--max-pixels", "0", "a.bmp"});
    EXPECT_EQ(run.Status, 2);

    // A BMP header of 0 x 0 pixels and 24 bits.
    std::string empty = std::string("BM") + std::string(4, '\0') + std::string(4, '\0') +
                        std::string("\x36\0\0\0\x28\0\0\0", 8) + std::string(8, '\0') +
                        std::string("\x01\0\x18\0", 4) + std::string(24, '\0');
    // Binary mode, so the NUL bytes are written as they are.
    std::ofstream(fFolder.Path() / "empty.bmp", std::ios::binary) << empty;
    run = Cli(fFolder.Path(), {"info", "empty.bmp"});
    EXPECT_EQ(run.Status, 1) << run.Out;
    // A file without pixels gets no info line, only an error.
    EXPECT_EQ(run.Out, "");
    EXPECT_NE(run.Err.find("File empty.bmp"), std::string::npos) << run.Err;
}

TEST_F(TCliTest, ActionsInTheGivenOrder) {
    MakeBmp("a.bmp", 90, 5, 3);
    // The 5 x 3 image is not enlarged, but fill mode puts it on a white 640 x 480 canvas, and the
    // rotation by 90 degrees comes after the resize.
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
    // The corner is canvas, not the blue sample of the image itself.
    EXPECT_EQ(image.RowPointer(0)[0], 255) << "the white canvas";
}

TEST_F(TCliTest, OrientationIsAppliedBeforeATopBorderCut) {
    // The tagged and upright photos come from the corpus, which may be absent.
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
    // The upright photo is 1800 x 1200, and cutting 300 rows from the top leaves 900.
    ASSERT_EQ(turned.Width(), 1800);
    ASSERT_EQ(turned.Height(), 900);
    ASSERT_EQ(upright.Height(), 900);
    std::int64_t difference = 0;
    // Samples every 7th row and every 11th sample: 129 rows times 491 samples, the divisor below.
    for (std::int32_t y = 0; y < 900; y += 7) {
        for (std::int32_t x = 0; x < 1800 * 3; x += 11) {
            difference += std::abs(upright.RowPointer(y)[x] - turned.RowPointer(y)[x]);
        }
    }
    // The mean absolute difference must stay under 8 levels.
    EXPECT_LT(difference / (129 * 491), 8) << "the same upright picture, up to JPEG noise";
}

TEST_F(TCliTest, JobFilesAndStoredSettings) {
    MakeBmp("a.bmp", 90, 40, 30);
    // XDG_CONFIG_HOME keeps the stored settings inside the test folder.
    const std::string config = "XDG_CONFIG_HOME=" + (fFolder.Path() / "config").string();
    const std::vector<std::string> environment = {"LANG=en_GB.UTF-8", config};
    const fs::path settings = fFolder.Path() / "config" / "Tervane" / "Quillmere.ini";

    // With --save-job and no input files, the run writes only job.ini.
    TCliRun run = Cli(fFolder.Path(),
                      {"run", "--save-job", "job.ini", "--resize", "20x10", "--resize-mode",
                       "stretch", "-o", "out", "-f", "png", "--png-compression", "7"},
                      environment);
    ASSERT_EQ(run.Status, 0) << run.Err;
    const std::string job = testing::FileText(fFolder.Path() / "job.ini");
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
    // Reading and writing the store both need --use-settings.
    EXPECT_FALSE(fs::exists(settings)) << "without --use-settings the store is left alone";

    run =
        Cli(fFolder.Path(),
            {"run", "-q", "--use-settings", "--rotate", "15", "-o", "out2", "a.bmp"}, environment);
    ASSERT_EQ(run.Status, 0) << run.Err;
    const std::string stored = testing::FileText(settings);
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
    // A stored value that is not a number has to be refused like a bad option.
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
    // Each case alone must give status 2 and a message that contains its expected text.
    for (const auto& [options, expected] : bad) {
        std::vector<std::string> arguments = {"run", "-o", "out"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.push_back("a.bmp");
        const TCliRun run = Cli(fFolder.Path(), arguments);
        EXPECT_EQ(run.Status, 2) << options[0];
        EXPECT_NE(run.Err.find(expected), std::string::npos) << run.Err;
    }
    // Every check happens before the -o folder is made.
    EXPECT_FALSE(fs::exists(fFolder.Path() / "out")) << "nothing was written";
}

TEST_F(TCliTest, LanguagesAreCheckedAndACopiedProgramStillSpeaks) {
    MakeBmp("a.bmp");
    // Both an unknown language and an invalid code are refused, and the message lists the
    // languages there are.
    for (const std::string& language : {std::string("fr"), std::string("xx")}) {
        const TCliRun refused = Cli(fFolder.Path(), {"--lang", language, "info", "a.bmp"});
        EXPECT_EQ(refused.Status, 2) << language;
        EXPECT_NE(refused.Err.find("--lang " + language + ": no such language (there are: de en)"),
                  std::string::npos)
            << refused.Err;
    }
    // Language codes are accepted in upper case.
    EXPECT_EQ(Cli(fFolder.Path(), {"--lang", "EN", "info", "a.bmp"}).Status, 0);

    // A copy without language files beside it runs in English and says why.
    const fs::path copy = fFolder.Path() / "elsewhere" / "quillmere-cli";
    fs::create_directories(copy.parent_path());
    // QM_CLI_PATH is the program built for the tests.
    fs::copy_file(QM_CLI_PATH, copy);
    const TCliRun run =
        TCliProcess(fFolder.Path(), {"run", "-f", "png", "-o", "out", "a.bmp"},
                    {"LANG=de_DE.UTF-8"}, copy.string())
            .Wait();
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_TRUE(fs::exists(fFolder.Path() / "out" / "a.png"));
    // The summary is checked only when the program says it fell back to built-in English.
    if (run.Err.find("built-in English") != std::string::npos) {
        EXPECT_EQ(run.Out, "Conversion finished: 1 of 1 images saved.\n");
    }
}

TEST_F(TCliTest, ProgressLinesWarningsAndPathsWithAngleBrackets) {
    MakeBmp("c<x>d.bmp");
    MakeBmp("b.bmp");
    // The first file is missing, so its warning has to sit between the first and second progress
    // lines.
    const TCliRun run = Cli(fFolder.Path(), {"run", "-f", "JPEG", "-o", "out", "--overwrite",
                                             "all", "gone.bmp", "c<x>d.bmp", "b.bmp"});
    EXPECT_EQ(run.Status, 1);
    // Each item's line comes first, then what went wrong with it; paths keep their brackets.
    const std::size_t first = run.Err.find("[1 / 3] Image: gone.bmp");
    const std::size_t warning = run.Err.find("File gone.bmp:");
    const std::size_t second = run.Err.find("[2 / 3] Image: c<x>d.bmp");
    EXPECT_NE(first, std::string::npos) << run.Err;
    EXPECT_LT(first, warning) << run.Err;
    EXPECT_LT(warning, second) << run.Err;
    // The counter starts at 1.
    EXPECT_EQ(run.Err.find("[0 /"), std::string::npos) << run.Err;
    EXPECT_TRUE(fs::exists(fFolder.Path() / "out" / "c<x>d.jpg"));
    // Format names are taken in any case and give the usual extension: Tiff gives .tif, JPEG gives
    // .jpg.
    EXPECT_EQ(Cli(fFolder.Path(), {"run", "-f", "Tiff", "-o", "out", "b.bmp"}).Status, 0);
    EXPECT_TRUE(fs::exists(fFolder.Path() / "out" / "b.tif"));
}

TEST_F(TCliTest, KeepRefusesNewModeOptionsAndSkipExistingIsNoFailure) {
    MakeBmp("a.bmp");
    MakeBmp("b.bmp");
    // Each of these options needs new destinations, which --keep rules out.
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{"-f", "png"}, {"-o", "out"}, {"--name", "x"},
          {"--prefix", "p_"}, {"--enumerate"}, {"--colors", "mono"}}) {
        std::vector<std::string> arguments = {"run", "--keep"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.push_back("a.bmp");
        const TCliRun run = Cli(fFolder.Path(), arguments);
        EXPECT_EQ(run.Status, 2) << options.front();
        EXPECT_NE(run.Err.find("--keep replaces each source"), std::string::npos) << run.Err;
    }

    ASSERT_EQ(Cli(fFolder.Path(), {"run", "-f", "png", "-o", "out", "a.bmp"}).Status, 0);
    // The write time taken here shows later whether --skip-existing touched a.png.
    const auto before = fs::last_write_time(fFolder.Path() / "out" / "a.png");
    const TCliRun again =
        Cli(fFolder.Path(), {"run", "-f", "png", "-o", "out", "--skip-existing", "a.bmp", "b.bmp"});
    EXPECT_EQ(again.Status, 0) << again.Err;
    EXPECT_EQ(again.Out,
              "Conversion finished: 1 of 2 images saved.\nLeft alone because they exist: 1\n");
    // A skipped file is counted in the summary but gets no warning and does not raise the status.
    EXPECT_EQ(again.Err.find("File a.bmp"), std::string::npos) << again.Err;
    EXPECT_EQ(fs::last_write_time(fFolder.Path() / "out" / "a.png"), before);
    EXPECT_TRUE(fs::exists(fFolder.Path() / "out" / "b.png"));
    // --skip-existing and --overwrite all contradict each other.
    EXPECT_EQ(Cli(fFolder.Path(), {"run", "-f", "png", "-o", "out", "--skip-existing",
                                   "--overwrite", "all", "a.bmp"})
                  .Status,
              2);
}

TEST_F(TCliTest, StoredValuesOutOfRangeGiveWayToTheirDefaults) {
    MakeBmp("a.bmp");
    const fs::path settings = fFolder.Path() / "config" / "Tervane" / "Quillmere.ini";
    fs::create_directories(settings.parent_path());
    // Format 99 is out of range for the stored setting.
    std::ofstream(settings) << "[Quillmere]\nDestinationNewExtension=1\n"
                               "DestinationNewExtensionFormat=99\n";
    const TCliRun run =
        Cli(fFolder.Path(), {"run", "--use-settings", "-o", "out", "a.bmp"},
            {"LANG=en_GB.UTF-8", "XDG_CONFIG_HOME=" + (fFolder.Path() / "config").string()});
    EXPECT_EQ(run.Status, 0) << run.Err;
    // The default takes its place and gives a.jpg here, and the store is written back with it.
    EXPECT_TRUE(fs::exists(fFolder.Path() / "out" / "a.jpg"));
    EXPECT_NE(ReadAll(settings).find("DestinationNewExtensionFormat=2"), std::string::npos);
}

TEST_F(TCliTest, WebPOutputLossyAndLossless) {
    MakeBmp("a.bmp", 90, 64, 48);
    EXPECT_EQ(Cli(fFolder.Path(), {"run", "-f", "WebP", "--quality", "60", "-o", "lossy", "a.bmp"})
                  .Status,
              0);
    EXPECT_EQ(Cli(fFolder.Path(), {"run", "-f", "webp", "--lossless", "-o", "exact", "a.bmp"}).Status,
              0);
    // --lossless without a WebP output format is a usage error.
    EXPECT_EQ(Cli(fFolder.Path(), {"run", "--lossless", "-o", "x", "a.bmp"}).Status, 2);
    // The lossless file holds the very pixels; read back by our own reader.
    TQmBitmap source;
    TQmBitmap exact;
    ASSERT_TRUE(source.Read((fFolder.Path() / "a.bmp").string(), nullptr, false));
    ASSERT_TRUE(exact.Read((fFolder.Path() / "exact" / "a.webp").string(), nullptr, false));
    ASSERT_EQ(exact.Width(), 64);
    for (std::int32_t y = 0; y < 48; ++y) {
        // Each row's 64 x 3 samples must be equal byte for byte.
        EXPECT_EQ(std::memcmp(source.RowPointer(y), exact.RowPointer(y), 64 * 3), 0) << y;
    }
    EXPECT_TRUE(fs::exists(fFolder.Path() / "lossy" / "a.webp"));
}

TEST_F(TCliTest, InfoInWords) {
    MakeBmp("a.bmp", 90, 4000, 3000);
    const TCliRun run = Cli(fFolder.Path(), {"info", "--human", "a.bmp"});
    EXPECT_EQ(run.Status, 0) << run.Err;
    // 4000 x 3000 is 12.0 megapixels, and 3 bytes per pixel make 36,000,000 bytes, shown as 36.0
    // MB.
    EXPECT_EQ(run.Out,
              "a.bmp: Windows Bitmap, 4000 x 3000 pixels (12.0 megapixels), true colour (24 bit), "
              "300 x 300 dpi, 36.0 MB\n");
    // --human belongs to info only.
    EXPECT_EQ(Cli(fFolder.Path(), {"run", "--human", "a.bmp"}).Status, 2);
}

// A name from a job file or the stored settings is held to the same rule as the options: it
// must not lead out of the chosen folder. The message names the value and where it came from.
TEST_F(TCliTest, NamesFromJobFilesAndStoredSettingsStayInTheFolder) {
    MakeBmp("a.bmp");
    // The same stored name, pointing two levels up, is used both as the job file and as the
    // settings store.
    const std::string names =
        "[Quillmere]\nDestinationNewFilename=1\nDestinationNewFilenameNew=1\n"
        "DestinationNewFilenameNewValue=../../escaped\n";
    std::ofstream(fFolder.Path() / "job.ini") << names;
    fs::create_directories(fFolder.Path() / "config" / "Tervane");
    std::ofstream(fFolder.Path() / "config" / "Tervane" / "Quillmere.ini") << names;
    const std::vector<std::string> environment = {
        "LANG=en_GB.UTF-8", "XDG_CONFIG_HOME=" + (fFolder.Path() / "config").string()};
    // Each route pairs its options with the origin the message must name.
    const std::vector<std::pair<std::vector<std::string>, std::string>> routes = {
        {{"--job", "job.ini"}, "--job job.ini, key DestinationNewFilenameNewValue"},
        {{"--use-settings"}, "Quillmere.ini, key DestinationNewFilenameNewValue"},
        {{"--name", ".."}, "--name: the name value \"..\" is not a file name"},
    };
    const std::vector<std::string> before = Names();
    for (const auto& [options, source] : routes) {
        std::vector<std::string> arguments = {"run", "-o", "out", "--overwrite", "all"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.push_back("a.bmp");
        const TCliRun run = Cli(fFolder.Path(), arguments, environment);
        EXPECT_EQ(run.Status, 2) << source << run.Err;
        EXPECT_NE(run.Err.find(source), std::string::npos) << run.Err;
        EXPECT_NE(run.Err.find("Nothing was read or written."), std::string::npos) << run.Err;
    }
    // Not even the out folder may be made.
    EXPECT_EQ(Names(), before) << "nothing was written, not even the folder";
}

// Anyone who can write into the destination folder may plant links there: at the old fixed
// temporary name, and at the destination itself. Neither is followed.
TEST_F(TCliTest, PlantedLinksRedirectNothing) {
    MakeBmp("a.bmp");
    fs::create_directory(fFolder.Path() / "out");
    std::ofstream(fFolder.Path() / "victim.txt") << "victim";
    // Links to victim.txt are placed at the temporary name and at the destination itself.
    fs::create_symlink(fFolder.Path() / "victim.txt", fFolder.Path() / "out" / "~$a.tmp");
    fs::create_symlink(fFolder.Path() / "victim.txt", fFolder.Path() / "out" / "a.png");

    TCliRun run = Cli(fFolder.Path(), {"run", "-o", "out", "-f", "png", "a.bmp"});
    // A link at the destination counts as an existing file, and the default does not overwrite it.
    EXPECT_EQ(run.Status, 1) << "the linked destination exists and is not overwritten";
    EXPECT_TRUE(fs::is_symlink(fFolder.Path() / "out" / "a.png"));
    run = Cli(fFolder.Path(), {"run", "-o", "out", "-f", "png", "--overwrite", "all", "a.bmp"});
    EXPECT_EQ(run.Status, 0) << run.Err;
    // With --overwrite all the link is replaced by a regular file holding the result, and
    // victim.txt keeps its text.
    EXPECT_FALSE(fs::is_symlink(fFolder.Path() / "out" / "a.png")) << "replaced as a file";
    EXPECT_EQ(RedOf("out/a.png"), 90);
    EXPECT_EQ(testing::FileText(fFolder.Path() / "victim.txt"), "victim");
    // The planted temporary-name link is still there, untouched.
    EXPECT_EQ(Names(),
              (std::vector<std::string>{"a.bmp", "out", "out/a.png", "out/~$a.tmp", "victim.txt"}));
}

// Two runs writing the same names at once: each result is whole, whichever run wrote it.
TEST_F(TCliTest, TwoRunsIntoOneFolder) {
    std::vector<std::string> arguments = {"run", "-q",  "-o",          "out",
                                          "-f",  "png", "--overwrite", "all"};
    // Red 10 * i marks each picture; 110 for i = 11 still fits a byte.
    for (int i = 0; i < 12; ++i) {
        const std::string name = "p" + std::to_string(i) + ".bmp";
        MakeBmp(name, static_cast<std::uint8_t>(10 * i), 600, 400);
        arguments.push_back(name);
    }
    const fs::path second = fFolder.Path() / "second";
    fs::create_directory(second);
    // second/out links to the real out, and second's sources link to the real files, so both runs
    // write the same names into one folder.
    fs::create_directory_symlink(fFolder.Path() / "out", second / "out");
    for (int i = 0; i < 12; ++i) {
        fs::create_symlink(fFolder.Path() / ("p" + std::to_string(i) + ".bmp"),
                           second / ("p" + std::to_string(i) + ".bmp"));
    }
    fs::create_directory(fFolder.Path() / "out");
    TCliProcess one(fFolder.Path(), arguments);
    TCliProcess two(second, arguments);
    const TCliRun first = one.Wait();
    const TCliRun other = two.Wait();
    EXPECT_EQ(first.Status, 0) << first.Err;
    EXPECT_EQ(other.Status, 0) << other.Err;
    for (int i = 0; i < 12; ++i) {
        TQmBitmap image;
        const std::string name = "out/p" + std::to_string(i) + ".png";
        ASSERT_TRUE(image.Read((fFolder.Path() / name).string(), nullptr, false)) << name;
        EXPECT_EQ(image.Width(), 600);
        // Row 399 is read to check that each result is whole, down to its last row.
        EXPECT_EQ(image.RowPointer(399)[2], 10 * i) << name;
    }
    // Exactly the 12 results: no temporary file remains from either run.
    EXPECT_EQ(std::distance(fs::directory_iterator(fFolder.Path() / "out"), {}), 12);
}

TEST_F(TCliTest, FolderInputsGiveTheirImagesInNaturalOrder) {
    for (const char* folder : {"in/sub/deeper", "in/.hidden"}) {
        fs::create_directories(fFolder.Path() / folder);
    }
    // Numbers in names sort by value and case is ignored: Img1, img2, img10.
    MakeBmp("in/img10.bmp", 10);
    MakeBmp("in/img2.bmp", 2);
    MakeBmp("in/Img1.BMP", 1);
    MakeBmp("in/.secret.bmp");
    MakeBmp("in/sub/deeper/d.bmp", 4);
    MakeBmp("in/.hidden/h.bmp");
    std::ofstream(fFolder.Path() / "in/notes.txt") << "not an image";
    std::ofstream(fFolder.Path() / "in/sub/readme.md") << "not an image";

    const TCliRun flat = Cli(fFolder.Path(), {"run", "-o", "flat", "-f", "png", "in"});
    EXPECT_EQ(flat.Status, 0) << flat.Err;
    const std::size_t first = flat.Err.find("[1 / 3] Image: in/Img1.BMP");
    const std::size_t second = flat.Err.find("[2 / 3] Image: in/img2.bmp");
    const std::size_t third = flat.Err.find("[3 / 3] Image: in/img10.bmp");
    EXPECT_TRUE(first < second && second < third && third != std::string::npos) << flat.Err;
    // Without -r only in/notes.txt counts as not an image; hidden files are skipped.
    EXPECT_NE(flat.Err.find("as they are not images: 1\n"), std::string::npos) << flat.Err;

    const TCliRun deep = Cli(fFolder.Path(), {"run", "-r", "-o", "deep", "-f", "png", "in"});
    EXPECT_EQ(deep.Status, 0) << deep.Err;
    EXPECT_NE(deep.Err.find("[4 / 4] Image: in/sub/deeper/d.bmp"), std::string::npos) << deep.Err;
    // -r adds sub/deeper/d.bmp and sub/readme.md; the hidden folder stays out.
    EXPECT_NE(deep.Err.find("as they are not images: 2\n"), std::string::npos) << deep.Err;
    EXPECT_EQ(RedOf("deep/sub/deeper/d.png"), 4) << "the subfolders are kept under -o";
    EXPECT_EQ(RedOf("deep/img10.png"), 10);
    EXPECT_FALSE(fs::exists(fFolder.Path() / "deep/h.png")) << "hidden folders are left out";

    // Without -o the results go beside their sources.
    EXPECT_EQ(Cli(fFolder.Path(), {"run", "-r", "--prefix", "n_", "in/sub"}).Status, 0);
    // Without -o each result goes beside its source, keeping the BMP format.
    EXPECT_EQ(RedOf("in/sub/deeper/n_d.bmp"), 4);

    const TCliRun info = Cli(fFolder.Path(), {"info", "in"});
    EXPECT_EQ(info.Status, 0);
    // info goes through folders in the same order.
    EXPECT_EQ(info.Out.rfind("in/Img1.BMP\twidth=5", 0), 0u) << info.Out;
}

TEST_F(TCliTest, ASubfolderThatCannotBeMadeLeavesOutItsImagesOnly) {
    fs::create_directories(fFolder.Path() / "in/sub");
    MakeBmp("in/a.bmp");
    MakeBmp("in/sub/b.bmp");
    fs::create_directories(fFolder.Path() / "out");
    // A file where out/sub must go makes that subfolder impossible to create.
    std::ofstream(fFolder.Path() / "out/sub") << "a file where the folder should go";
    const TCliRun run = Cli(fFolder.Path(), {"run", "-r", "-o", "out", "-f", "png", "in"});
    EXPECT_EQ(run.Status, 1);
    EXPECT_NE(run.Err.find("Cannot create the folder \"out/sub/\""), std::string::npos) << run.Err;
    EXPECT_NE(run.Err.find("its 1 images are left out"), std::string::npos) << run.Err;
    EXPECT_TRUE(fs::exists(fFolder.Path() / "out/a.png"));
    // The left-out image is counted neither as saved nor in the total.
    EXPECT_EQ(run.Out, "Conversion finished: 1 of 1 images saved.\n");
}

TEST_F(TCliTest, DryRunSaysWhatWouldBeWrittenAndWritesNothing) {
    fs::create_directories(fFolder.Path() / "x");
    MakeBmp("a.bmp");
    MakeBmp("x/a.bmp");
    MakeBmp("b.bmp");
    std::ofstream(fFolder.Path() / "broken.bmp") << "broken";
    fs::create_directories(fFolder.Path() / "out");
    std::ofstream(fFolder.Path() / "out/b.png") << "older result";
    const std::vector<std::string> before = Names();

    // The second a.bmp has the same destination as the first; broken.bmp is reported but does not
    // fail the dry run.
    const TCliRun run = Cli(fFolder.Path(), {"run", "--dry-run", "-o", "out/new", "-f", "png",
                                             "a.bmp", "x/a.bmp", "broken.bmp"});
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(run.Out,
              "a.bmp -> out/new/a.png\n"
              "x/a.bmp -> out/new/a.png (the result of a.bmp is there by then: asked before "
              "replacing (left alone without a terminal))\n"
              "Nothing was written (--dry-run).\n");
    EXPECT_NE(run.Err.find("File broken.bmp: the image could not be loaded."), std::string::npos)
        << run.Err;
    // The dry run makes no folder and changes no file.
    EXPECT_EQ(Names(), before) << "not even the new folder is made";

    const TCliRun existing = Cli(
        fFolder.Path(), {"run", "--dry-run", "--overwrite", "all", "-o", "out", "-f", "png", "b.bmp"});
    // out/b.png already exists, so the line says it would be replaced.
    EXPECT_EQ(existing.Out, "b.bmp -> out/b.png (exists: replaced)\nNothing was written (--dry-run).\n");
    const TCliRun keep = Cli(fFolder.Path(), {"run", "--dry-run", "--keep", "b.bmp"});
    EXPECT_EQ(keep.Out, "b.bmp -> b.bmp (replaces the source)\nNothing was written (--dry-run).\n");
    EXPECT_EQ(Names(), before);

    // A start check refuses a dry run as it refuses the run.
    EXPECT_EQ(Cli(fFolder.Path(), {"run", "--dry-run", "a.bmp"}).Status, 2);
    EXPECT_EQ(Cli(fFolder.Path(), {"run", "--dry-run", "--save-job", "j.ini", "a.bmp"}).Status, 2);
}

TEST_F(TCliTest, TwoItemsWithOneDestinationAreSaidBeforeTheRun) {
    fs::create_directories(fFolder.Path() / "one");
    fs::create_directories(fFolder.Path() / "two");
    MakeBmp("one/x.bmp", 11);
    MakeBmp("two/x.bmp", 22);
    // Both x.bmp files give out/x.bmp; the warning comes before the first progress line.
    const TCliRun run = Cli(fFolder.Path(), {"run", "--overwrite", "all", "-o", "out", "-f", "bmp",
                                             "one/x.bmp", "two/x.bmp"});
    EXPECT_EQ(run.Status, 0) << run.Err;
    const std::string warning = "one/x.bmp and two/x.bmp both give out/x.bmp";
    EXPECT_LT(run.Err.find(warning), run.Err.find("[1 / 2] Image:")) << run.Err;
    EXPECT_EQ(RedOf("out/x.bmp"), 22) << "the later item replaces the first";
    EXPECT_NE(run.Out.find("Replaced by a later item of this run: 1\n"), std::string::npos)
        << run.Out;

    // With never, the second item's result is not stored, so the first file (red 11) stays and the
    // status is 1.
    const TCliRun german = Cli(fFolder.Path(), {"run", "--lang", "de", "--overwrite", "never",
                                                "-o", "out2", "-f", "bmp", "one/x.bmp", "two/x.bmp"});
    EXPECT_EQ(german.Status, 1) << "the second result is not stored";
    EXPECT_NE(german.Err.find("one/x.bmp und two/x.bmp ergeben beide out2/x.bmp"), std::string::npos)
        << german.Err;
    EXPECT_EQ(RedOf("out2/x.bmp"), 11);
}

TEST_F(TCliTest, ResizeToOneSideAPercentageOrCoveringTheBox) {
    // 200 x 100: a red band on the left, green in the middle, a blue band on the right.
    TQmBitmap bands(200, 100, qm24RGB);
    // Column bands: 0 to 39 red, 40 to 159 green, 160 to 199 blue.
    bands.Fill(RGBToColor(0, 255, 0));
    for (std::int32_t y = 0; y < 100; ++y) {
        for (std::int32_t x = 0; x < 200; ++x) {
            std::uint8_t* pixel = bands.RowPointer(y) + 3 * x;
            pixel[2] = x < 40 ? 255 : 0;
            pixel[1] = x >= 40 && x < 160 ? 255 : 0;
            pixel[0] = x >= 160 ? 255 : 0;
        }
    }
    ASSERT_TRUE(bands.Write((fFolder.Path() / "bands.bmp").string(), 0, nullptr));
    const struct {
        std::vector<std::string> Options;
        std::int32_t Width;
        std::int32_t Height;
    } cases[] = {
        {{"--resize", "100x"}, 100, 50},
        {{"--resize", "x20"}, 40, 20},
        {{"--resize", "x300", "--no-enlarge"}, 200, 100},
        {{"--resize", "50%"}, 100, 50},
        {{"--resize", "150%"}, 300, 150},
        {{"--resize", "150%", "--no-enlarge"}, 200, 100},
        {{"--resize", "640"}, 640, 320},
        {{"--resize", "60x60", "--resize-mode", "cover"}, 60, 60},
        {{"--resize", "400x100", "--resize-mode", "cover", "--no-enlarge"}, 200, 100},
    };
    for (const auto& c : cases) {
        // --fast-resize in every case; only the sizes and the cover crop are checked.
        std::vector<std::string> arguments = {"run", "--overwrite", "all", "-o", "out",
                                              "--fast-resize"};
        arguments.insert(arguments.end(), c.Options.begin(), c.Options.end());
        arguments.push_back("bands.bmp");
        const TCliRun run = Cli(fFolder.Path(), arguments);
        ASSERT_EQ(run.Status, 0) << c.Options[1] << run.Err;
        TQmBitmap result;
        ASSERT_TRUE(result.Read((fFolder.Path() / "out/bands.bmp").string(), nullptr, false));
        EXPECT_EQ(result.Width(), c.Width) << c.Options[1];
        EXPECT_EQ(result.Height(), c.Height) << c.Options[1];
        if (c.Options.size() > 3 && c.Options[3] == "cover" && c.Width == 60) {
            // Scaled to 120 x 60, then 30 columns cut on each side: only the green middle stays.
            for (const std::int32_t x : {0, 59}) {
                const std::uint8_t* pixel = result.RowPointer(30) + 3 * x;
                EXPECT_LT(pixel[2], 40) << x;
                EXPECT_GT(pixel[1], 215) << x;
                EXPECT_LT(pixel[0], 40) << x;
            }
        }
    }
    // Each of these is malformed or out of range.
    for (const char* bad : {"0%", "1001%", "x", "12x0", "50%%", "640x480x2"}) {
        EXPECT_EQ(Cli(fFolder.Path(), {"run", "-o", "out", "--resize", bad, "bands.bmp"}).Status, 2)
            << bad;
    }
    // A single side cannot be combined with fill.
    const TCliRun mixed = Cli(fFolder.Path(), {"run", "-o", "out", "--resize", "640x",
                                               "--resize-mode", "fill", "bands.bmp"});
    EXPECT_EQ(mixed.Status, 2);
    EXPECT_NE(mixed.Err.find("other from each image's aspect ratio"), std::string::npos);
    const std::string help = Cli(fFolder.Path(), {"--help"}).Out;
    // The help has to show the named sizes, cover and the enlarging default.
    for (const char* text : {"1024 1024x768", "640 640x480", "cover", "enlarging is on by default"}) {
        EXPECT_NE(help.find(text), std::string::npos) << text;
    }
}

TEST_F(TCliTest, TranslucentFillsGiveImagesWithoutAlphaTransparency) {
    MakeBmp("red.bmp", 255, 20, 10);
    // A 2-pixel border that is filled fully transparent.
    const std::vector<std::string> cut = {"--cut-borders", "2,2,2,2", "--cut-mode", "fill",
                                          "--cut-color", "black", "--cut-opacity", "0"};
    // Runs one action into a folder and format of the same name and reads the result back.
    const auto run = [&](const std::vector<std::string>& action, const std::string& format) {
        std::vector<std::string> arguments = {"run", "-o", format, "-f", format};
        arguments.insert(arguments.end(), action.begin(), action.end());
        arguments.push_back("red.bmp");
        const TCliRun done = Cli(fFolder.Path(), arguments);
        EXPECT_EQ(done.Status, 0) << format << done.Err;
        auto image = std::make_unique<TQmBitmap>();
        EXPECT_TRUE(image->Read((fFolder.Path() / format / ("red." + format)).string(), nullptr,
                                false));
        return image;
    };
    const auto pngFile = run(cut, "png");
    const TQmBitmap& png = *pngFile;
    ASSERT_TRUE(png.HasAlphaChannel()) << "the border is transparent, so the image has alpha";
    // The corner is transparent and the middle at row 5, column 10 is opaque.
    EXPECT_EQ(png.AlphaChannelOpt()->RowPointer(0)[0], 0);
    EXPECT_EQ(png.AlphaChannelOpt()->RowPointer(5)[10], 255);
    EXPECT_EQ(png.RowPointer(5)[3 * 10 + 2], 255) << "the picture stays as it was";

    // Formats without alpha show the transparent border merged onto white.
    for (const char* format : {"pcx", "jpg"}) {
        // pcx and jpg have no alpha, so the border is merged onto white.
        const auto flatFile = run(cut, format);
        const TQmBitmap& flat = *flatFile;
        ASSERT_FALSE(flat.IsEmpty()) << format;
        EXPECT_FALSE(flat.HasAlphaChannel()) << format;
        const std::uint8_t* corner = flat.RowPointer(0);
        EXPECT_GE(std::min({corner[0], corner[1], corner[2]}), 245) << format;
        const std::uint8_t* middle = flat.RowPointer(5) + 3 * 10;  // the source's 255, 20, 200
        // A tolerance of 10 allows for JPEG loss.
        EXPECT_NEAR(middle[2], 255, 10) << format;
        EXPECT_NEAR(middle[1], 20, 10) << format;
        EXPECT_NEAR(middle[0], 200, 10) << format;
    }

    // 20 x 10 fitted into 40 x 10 keeps its size and is centred: columns 10 to 29 hold the picture
    // and 0 to 9 and 30 to 39 the transparent fill.
    const auto filledFile =
        run({"--resize", "40x10", "--resize-mode", "fill", "--fill-opacity", "0"}, "tif");
    const TQmBitmap& filled = *filledFile;
    ASSERT_TRUE(filled.HasAlphaChannel());
    EXPECT_EQ(filled.Width(), 40);
    EXPECT_EQ(filled.AlphaChannelOpt()->RowPointer(5)[0], 0);
    EXPECT_EQ(filled.AlphaChannelOpt()->RowPointer(5)[20], 255);
}

TEST(CliOptions, ParsesTheDestination) {
    // -q comes before the command, --output-dir uses the = form, and -- ends the options, so
    // -odd.bmp is a file.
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
    // The png format becomes index 5.
    EXPECT_EQ(d.FormatIndex, 5);
    EXPECT_EQ(d.PNGCompression, 7);
    EXPECT_TRUE(d.AddString());
    // --suffix adds the text after the name, not in front.
    EXPECT_FALSE(d.AddStringFront);
    EXPECT_EQ(d.AddStringValue, "_s");
    EXPECT_TRUE(d.Enumerate());
    EXPECT_FALSE(d.NewName());
    EXPECT_EQ(options.Overwrite, cli::TOverwritePolicy::Never);
}

}  // namespace
}  // namespace quillmere
