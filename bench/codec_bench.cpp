// JPEG and PNG coding of photo-sized images by our readers and writers, next to libjpeg-turbo's
// own djpeg and cjpeg on the same files in the same run (run as separate processes, so their
// figures include a process start of a few milliseconds and the PPM they read or write).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "image/bitmap.h"
#include "io/image_io.h"

namespace quillmere {
namespace {

namespace fs = std::filesystem;

const fs::path Photos = fs::path(QM_SHARED_DIR) / "bench-photos";
// 24 and 12 megapixels.
const fs::path JpegPhoto = Photos / "rachel-hisko-rEM3cK8F1pk-unsplash.jpg";
const fs::path PngPhoto = Photos / "jon-tyson-FKkK1hnTe-Q-unsplash.jpg";

/// The files every benchmark works on, made once: the 24-megapixel photo as our JPEG at quality
/// 90 with 4:2:0 sampling and as a PPM for cjpeg, the 12-megapixel one as a PNG at level 6.
struct TBenchFiles {
    fs::path Folder = fs::temp_directory_path() / "quillmere-codec-bench";
    fs::path Jpeg = Folder / "photo24.jpg";
    fs::path Ppm = Folder / "photo24.ppm";
    fs::path Png = Folder / "photo12.png";
    TQmBitmap Image24;
    TQmBitmap Image12;
    bool Ready = false;

    TBenchFiles() {
        if (!fs::exists(JpegPhoto) || !fs::exists(PngPhoto)) {
            return;
        }
        fs::create_directories(Folder);
        if (!Image24.Read(JpegPhoto.string(), nullptr, false) ||
            !Image12.Read(PngPhoto.string(), nullptr, false)) {
            return;
        }
        TQmIOParams jpegParams;
        jpegParams.JPEG_Quality = 90;
        jpegParams.JPEG_CromaSubsampling = qmJPEG_HIGH;
        Image24.Write(Jpeg.string(), 0, &jpegParams);
        Image12.Write(Png.string(), 0, &PngParams());
        const std::string toPpm = "djpeg -outfile '" + Ppm.string() + "' '" + Jpeg.string() + "'";
        Ready = std::system(toPpm.c_str()) == 0;
    }

    static TQmIOParams& PngParams() {
        static TQmIOParams params = [] {
            TQmIOParams p;
            p.PNG_Compression = 6;
            p.PNG_Filter = qmPNG_FILTER_PAETH;  // what the batch chooses for level 6
            return p;
        }();
        return params;
    }
};

TBenchFiles& Files(benchmark::State& state) {
    static TBenchFiles files;
    if (!files.Ready) {
        state.SkipWithError("bench photos or djpeg/cjpeg (libjpeg-turbo-progs) missing");
    }
    return files;
}

void RunTool(benchmark::State& state, const std::string& command) {
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError(("failed: " + command).c_str());
            break;
        }
    }
}

void BM_JpegDecode24MP(benchmark::State& state) {
    TBenchFiles& files = Files(state);
    TQmBitmap image;
    for (auto _ : state) {
        TImageIO io = TImageIO::CreateFromBitmap(image);
        benchmark::DoNotOptimize(io.LoadFromFileJpeg(files.Jpeg.string()));
    }
}

void BM_DjpegDecode24MP(benchmark::State& state) {
    TBenchFiles& files = Files(state);
    RunTool(state, "djpeg -outfile /dev/null '" + files.Jpeg.string() + "'");
}

void BM_JpegEncode24MP(benchmark::State& state) {
    TBenchFiles& files = Files(state);
    const fs::path out = files.Folder / "out.jpg";
    TQmIOParams params;
    params.JPEG_Quality = 90;
    for (auto _ : state) {
        TImageIO io = TImageIO::CreateFromBitmap(files.Image24);
        io.Params().Assign(params);
        io.SaveToFileJpeg(out.string());
    }
}

void BM_CjpegEncode24MP(benchmark::State& state) {
    TBenchFiles& files = Files(state);
    RunTool(state, "cjpeg -quality 90 -sample 2x2 -outfile '" +
                       (files.Folder / "cjpeg.jpg").string() + "' '" + files.Ppm.string() + "'");
}

void BM_PngDecode12MP(benchmark::State& state) {
    TBenchFiles& files = Files(state);
    TQmBitmap image;
    for (auto _ : state) {
        TImageIO io = TImageIO::CreateFromBitmap(image);
        benchmark::DoNotOptimize(io.LoadFromFilePNG(files.Png.string()));
    }
}

void BM_PngEncode12MP(benchmark::State& state) {
    TBenchFiles& files = Files(state);
    const fs::path out = files.Folder / "out.png";
    for (auto _ : state) {
        TImageIO io = TImageIO::CreateFromBitmap(files.Image12);
        io.Params().Assign(TBenchFiles::PngParams());
        io.SaveToFilePNG(out.string());
    }
}

BENCHMARK(BM_JpegDecode24MP)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DjpegDecode24MP)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_JpegEncode24MP)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CjpegEncode24MP)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PngDecode12MP)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PngEncode12MP)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace quillmere
