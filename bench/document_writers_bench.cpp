// Writing a 12-megapixel photograph as PDF (uncompressed, LZW, DCT), EPS (run-length, DCT), PSD
// and PCX, next to ImageMagick's convert writing the same formats from the same pixels, in one
// run. Rates are megabytes of source pixels (width x height x 3) per second; "out_MB" is the
// size of the file written.
//
// ImageMagick reads its input from its own memory-mapped cache format (MPC), so its times are
// almost all writing. Debian's ImageMagick policy refuses the coder names PDF and EPS (a guard
// against reading untrusted PostScript through Ghostscript); the same writers are reached by
// their names EPDF and EPS2, which writing does not involve Ghostscript for.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "image/bitmap.h"
#include "io/file_types.h"
#include "io/image_io.h"

namespace quillmere {
namespace {

constexpr std::int32_t PhotoWidth = 4000;
constexpr std::int32_t PhotoHeight = 3000;
constexpr std::int64_t SourceBytes = std::int64_t{PhotoWidth} * PhotoHeight * 3;

/// A folder below the system temporary folder for the files written, removed at exit.
const std::filesystem::path& WorkFolder() {
    static const struct TFolder {
        std::filesystem::path Path;
        TFolder() {
            std::string pattern =
                (std::filesystem::temp_directory_path() / "qmbench-XXXXXX").string();
            Path = ::mkdtemp(pattern.data());
        }
        ~TFolder() {
            std::error_code ignored;
            std::filesystem::remove_all(Path, ignored);
        }
    } folder;
    return folder.Path;
}

/// The photograph, cut to 4000 x 3000 from a 12-megapixel camera photo of the benchmark set, or
/// a synthetic picture of smooth gradients and fine detail where the set is absent.
const TQmBitmap& Photo() {
    static const std::unique_ptr<TQmBitmap> photo = [] {
        auto image = std::make_unique<TQmBitmap>();
        const std::string path =
            std::string(QM_SHARED_DIR) + "/bench-photos/jon-tyson-FKkK1hnTe-Q-unsplash.jpg";
        if (!std::filesystem::exists(path) || !image->Read(path, nullptr, false)) {
            image->Allocate(PhotoWidth, PhotoHeight, qm24RGB);
            for (std::int32_t y = 0; y < PhotoHeight; ++y) {
                std::uint8_t* row = image->RowPointer(y);
                for (std::int32_t x = 0; x < PhotoWidth; ++x) {
                    row[3 * x] = static_cast<std::uint8_t>(x / 16);
                    row[3 * x + 1] = static_cast<std::uint8_t>(y / 12 + ((x * y) % 7));
                    row[3 * x + 2] = static_cast<std::uint8_t>((x + y) / 28);
                }
            }
        }
        image->SetWidth(PhotoWidth);
        image->SetHeight(PhotoHeight);
        return image;
    }();
    return *photo;
}

/// The photograph in ImageMagick's pixel cache format, written once.
const std::string& MagickSource() {
    static const std::string source = [] {
        const std::filesystem::path ppm = WorkFolder() / "photo.ppm";
        {
            std::ofstream out(ppm, std::ios::binary);
            out << "P6\n" << PhotoWidth << " " << PhotoHeight << "\n255\n";
            std::vector<char> row(static_cast<std::size_t>(PhotoWidth) * 3);
            for (std::int32_t y = 0; y < PhotoHeight; ++y) {
                const std::uint8_t* pixels = Photo().RowPointer(y);
                for (std::size_t x = 0; x < static_cast<std::size_t>(PhotoWidth); ++x) {
                    row[3 * x] = static_cast<char>(pixels[3 * x + 2]);
                    row[3 * x + 1] = static_cast<char>(pixels[3 * x + 1]);
                    row[3 * x + 2] = static_cast<char>(pixels[3 * x]);
                }
                out.write(row.data(), static_cast<std::streamsize>(row.size()));
            }
        }
        const std::string mpc = (WorkFolder() / "photo.mpc").string();
        if (std::system(("convert '" + ppm.string() + "' '" + mpc + "' 2>/dev/null").c_str()) !=
            0) {
            return std::string();
        }
        return mpc;
    }();
    return source;
}

void ReportSize(benchmark::State& state, const std::filesystem::path& file) {
    std::error_code error;
    const auto size = std::filesystem::file_size(file, error);
    state.counters["out_MB"] = error ? 0.0 : static_cast<double>(size) / 1e6;
    state.SetBytesProcessed(state.iterations() * SourceBytes);
}

/// Writes the photograph through the dispatcher, as a batch run writes its results.
void WriteOurs(benchmark::State& state, std::int32_t fileType, const char* extension,
               void (*configure)(TQmIOParams&)) {
    TQmBitmap image;
    image.Assign(Photo());
    TQmIOParams params;
    params.UpdateBPSAndSPP(image.PixelFormat());
    configure(params);
    const std::filesystem::path file = WorkFolder() / (std::string("ours.") + extension);
    for (auto _ : state) {
        if (!image.Write(file.string(), fileType, &params)) {
            state.SkipWithError("the write failed");
            break;
        }
    }
    ReportSize(state, file);
}

/// Runs convert with the options, writing through the named coder.
void WriteMagick(benchmark::State& state, const std::string& options, const std::string& coder,
                 const std::string& extension) {
    if (MagickSource().empty()) {
        state.SkipWithError("ImageMagick's convert is not installed");
        return;
    }
    const std::filesystem::path file = WorkFolder() / ("magick." + extension);
    const std::string command = "convert '" + MagickSource() + "' " + options + " " + coder + ":'" +
                                file.string() + "' 2>/dev/null";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("convert failed");
            break;
        }
    }
    ReportSize(state, file);
}

void BM_Ours_PDF_Uncompressed(benchmark::State& state) {
    WriteOurs(state, qmftPDF, "pdf",
              [](TQmIOParams& p) { p.PDF_Compression = qmPDF_UNCOMPRESSED; });
}
void BM_Magick_PDF_Uncompressed(benchmark::State& state) {
    WriteMagick(state, "-compress none", "epdf", "pdf");
}
void BM_Ours_PDF_LZW(benchmark::State& state) {
    WriteOurs(state, qmftPDF, "pdf", [](TQmIOParams& p) { p.PDF_Compression = qmPDF_LZW; });
}
void BM_Magick_PDF_LZW(benchmark::State& state) {
    WriteMagick(state, "-compress lzw", "epdf", "pdf");
}
void BM_Ours_PDF_DCT(benchmark::State& state) {
    WriteOurs(state, qmftPDF, "pdf", [](TQmIOParams& p) { p.PDF_Compression = qmPDF_JPEG; });
}
void BM_Magick_PDF_DCT(benchmark::State& state) {
    WriteMagick(state, "-compress jpeg -quality 80", "epdf", "pdf");
}
void BM_Ours_EPS_RLE(benchmark::State& state) {
    WriteOurs(state, qmftPS, "eps", [](TQmIOParams& p) { p.PS_Compression = qmPS_RLE; });
}
void BM_Magick_EPS_RLE(benchmark::State& state) {
    WriteMagick(state, "-compress rle", "eps2", "eps");
}
void BM_Ours_EPS_DCT(benchmark::State& state) {
    WriteOurs(state, qmftPS, "eps", [](TQmIOParams& p) { p.PS_Compression = qmPS_JPEG; });
}
void BM_Magick_EPS_DCT(benchmark::State& state) {
    WriteMagick(state, "-compress jpeg -quality 80", "eps2", "eps");
}
void BM_Ours_PSD(benchmark::State& state) {
    WriteOurs(state, qmftPSD, "psd", [](TQmIOParams&) {});
}
void BM_Magick_PSD(benchmark::State& state) {
    WriteMagick(state, "", "psd", "psd");
}
void BM_Ours_PCX(benchmark::State& state) {
    WriteOurs(state, qmftPCX, "pcx", [](TQmIOParams&) {});
}
void BM_Magick_PCX(benchmark::State& state) {
    WriteMagick(state, "", "pcx", "pcx");
}

// Each pair back to back, so that the machine's drift affects both alike.
BENCHMARK(BM_Ours_PDF_Uncompressed)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Magick_PDF_Uncompressed)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Ours_PDF_LZW)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Magick_PDF_LZW)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Ours_PDF_DCT)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Magick_PDF_DCT)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Ours_EPS_RLE)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Magick_EPS_RLE)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Ours_EPS_DCT)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Magick_EPS_DCT)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Ours_PSD)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Magick_PSD)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Ours_PCX)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Magick_PCX)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace quillmere
