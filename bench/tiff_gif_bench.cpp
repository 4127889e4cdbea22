// GIF and TIFF coding of a 12-megapixel photo by our readers and writers, next to libtiff's tiffcp
// doing the same compressions on the same image in the same run. tiffcp runs as a separate
// process and always reads one TIFF and writes another, so its figures include a process start
// and an uncompressed side: BM_TiffcpWrite12MP/none and BM_TiffcpRead12MP/none, a plain copy,
// show that floor. Every figure is in megapixels per second of wall time (the MP counter).
//   build/bench/quillmere_bench --benchmark_filter='(Gif|Tiff|Tiffcp)(Write|Read)12MP'
//       --benchmark_repetitions=3 --benchmark_enable_random_interleaving=true

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

#include "image/bitmap.h"
#include "io/image_io.h"

namespace quillmere {
namespace {

namespace fs = std::filesystem;

// 4032 x 3024.
const fs::path Photo =
    fs::path(QM_SHARED_DIR) / "bench-photos" / "jon-tyson-FKkK1hnTe-Q-unsplash.jpg";

/// One TIFF compression as our writer names it and as tiffcp's -c option names it; both write
/// deflate at zlib's default level, LZW with the horizontal predictor, JPEG at quality 80 (tiffcp
/// wants JPEG strips of a multiple of 16 rows).
struct TTiffCompression {
    const char* Name;
    TQmIOTIFFCompression Ours;
    const char* Tiffcp;
};

const TTiffCompression TiffCompressions[] = {
    {"none", qmTIFF_UNCOMPRESSED, "none"},
    {"lzw_predictor", qmTIFF_LZW, "lzw:2"},
    {"deflate", qmTIFF_ZIP, "zip"},
    {"jpeg", qmTIFF_JPEG, "jpeg:80 -r 48"},
};
const TTiffCompression& TiffNone = TiffCompressions[0];

std::string Quoted(const fs::path& path) {
    return "'" + path.string() + "'";
}

/// The files every benchmark works on, made once: the photo decoded, our uncompressed TIFF of
/// it (tiffcp's input when it writes), and for each compression the file tiffcp writes, which
/// both readers read.
struct TBenchFiles {
    fs::path Folder = fs::temp_directory_path() / "quillmere-tiff-gif-bench";
    fs::path Plain = Folder / "plain.tif";
    fs::path Gif = Folder / "photo.gif";
    TQmBitmap Image;
    double Megapixels = 0;
    bool Ready = false;

    TBenchFiles() {
        if (!fs::exists(Photo) || !Image.Read(Photo.string(), nullptr, false)) {
            return;
        }
        fs::create_directories(Folder);
        Megapixels = double(Image.Width()) * Image.Height() / 1e6;
        TImageIO io = TImageIO::CreateFromBitmap(Image);
        io.SaveToFileTIFF(Plain.string());
        io.SaveToFileGIF(Gif.string());
        Ready = true;
        for (const TTiffCompression& c : TiffCompressions) {
            Ready = Ready && std::system(TiffcpCommand(c, Plain, LibtiffFile(c)).c_str()) == 0;
        }
    }

    ~TBenchFiles() {
        std::error_code ignored;
        fs::remove_all(Folder, ignored);
    }
    TBenchFiles(const TBenchFiles&) = delete;
    TBenchFiles& operator=(const TBenchFiles&) = delete;

    fs::path LibtiffFile(const TTiffCompression& c) const {
        return Folder / ("libtiff-" + std::string(c.Name) + ".tif");
    }

    static std::string TiffcpCommand(const TTiffCompression& c, const fs::path& in,
                                     const fs::path& out) {
        return "tiffcp -c " + std::string(c.Tiffcp) + " " + Quoted(in) + " " + Quoted(out) +
               " 2>/dev/null";
    }
};

TBenchFiles& Files(benchmark::State& state) {
    static TBenchFiles files;
    if (!files.Ready) {
        state.SkipWithError("bench photo or tiffcp (libtiff-tools) missing");
    }
    return files;
}

void CountMegapixels(benchmark::State& state, const TBenchFiles& files) {
    state.counters["MP"] =
        benchmark::Counter(files.Megapixels, benchmark::Counter::kIsIterationInvariantRate);
}

void RunTool(benchmark::State& state, const std::string& command) {
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError(("failed: " + command).c_str());
            break;
        }
    }
}

// 256 colours: the writer runs the quantiser over the true-colour photo, as a batch does.
void BM_GifWrite12MP(benchmark::State& state) {
    TBenchFiles& files = Files(state);
    const fs::path out = files.Folder / "out.gif";
    for (auto _ : state) {
        TImageIO io = TImageIO::CreateFromBitmap(files.Image);
        io.SaveToFileGIF(out.string());
    }
    CountMegapixels(state, files);
}

void BM_GifRead12MP(benchmark::State& state) {
    TBenchFiles& files = Files(state);
    TQmBitmap image;
    for (auto _ : state) {
        TImageIO io = TImageIO::CreateFromBitmap(image);
        benchmark::DoNotOptimize(io.LoadFromFileGIF(files.Gif.string()));
    }
    CountMegapixels(state, files);
}

void BM_TiffWrite12MP(benchmark::State& state, const TTiffCompression& c) {
    TBenchFiles& files = Files(state);
    const fs::path out = files.Folder / "out.tif";
    for (auto _ : state) {
        TImageIO io = TImageIO::CreateFromBitmap(files.Image);
        io.Params().TIFF_Compression = c.Ours;
        io.SaveToFileTIFF(out.string());
    }
    CountMegapixels(state, files);
}

void BM_TiffcpWrite12MP(benchmark::State& state, const TTiffCompression& c) {
    TBenchFiles& files = Files(state);
    RunTool(state, TBenchFiles::TiffcpCommand(c, files.Plain, files.Folder / "tiffcp-out.tif"));
    CountMegapixels(state, files);
}

void BM_TiffRead12MP(benchmark::State& state, const TTiffCompression& c) {
    TBenchFiles& files = Files(state);
    TQmBitmap image;
    for (auto _ : state) {
        TImageIO io = TImageIO::CreateFromBitmap(image);
        benchmark::DoNotOptimize(io.LoadFromFileTIFF(files.LibtiffFile(c).string()));
    }
    CountMegapixels(state, files);
}

void BM_TiffcpRead12MP(benchmark::State& state, const TTiffCompression& c) {
    TBenchFiles& files = Files(state);
    RunTool(state, TBenchFiles::TiffcpCommand(TiffNone, files.LibtiffFile(c),
                                              files.Folder / "tiffcp-out.tif"));
    CountMegapixels(state, files);
}

BENCHMARK(BM_GifWrite12MP)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GifRead12MP)->Unit(benchmark::kMillisecond)->UseRealTime();

// Each TIFF benchmark once for every compression, named after it ("BM_TiffWrite12MP/deflate").
const bool TiffBenchmarksRegistered = [] {
    using TBody = void (*)(benchmark::State&, const TTiffCompression&);
    const std::pair<const char*, TBody> bodies[] = {
        {"BM_TiffWrite12MP", BM_TiffWrite12MP},
        {"BM_TiffcpWrite12MP", BM_TiffcpWrite12MP},
        {"BM_TiffRead12MP", BM_TiffRead12MP},
        {"BM_TiffcpRead12MP", BM_TiffcpRead12MP},
    };
    for (const auto& [name, body] : bodies) {
        for (const TTiffCompression& c : TiffCompressions) {
            benchmark::RegisterBenchmark((std::string(name) + "/" + c.Name).c_str(), body, c)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
    }
    return true;
}();

}  // namespace
}  // namespace quillmere
