// Import of corpus metafiles at the size the import gives them: the largest enhanced metafile
// (capped to 8000 pixels wide), a large placeable WMF full of text, and a small drawing.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "io/metafile/metafile.h"

namespace quillmere {
namespace {

std::vector<std::uint8_t> ReadCorpusFile(const std::string& name) {
    std::ifstream file(std::filesystem::path(QM_SHARED_DIR) / "corpus" / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

void BM_ImportMetafile(benchmark::State& state, const std::string& name) {
    const std::vector<std::uint8_t> data = ReadCorpusFile(name);
    if (data.empty()) {
        state.SkipWithError("corpus file not found (QM_SHARED_DIR)");
        return;
    }
    std::int64_t pixels = 0;
    for (auto _ : state) {
        TQmBitmap image;
        if (!ImportMetafileImage(data.data(), data.size(), -1, -1, true, 0, image)) {
            state.SkipWithError("import failed");
            break;
        }
        pixels = std::int64_t{image.Width()} * image.Height();
    }
    state.counters["megapixels"] = static_cast<double>(pixels) / 1e6;
}

BENCHMARK_CAPTURE(BM_ImportMetafile, LargestEmf, std::string("emf/test_libuemf_ref.emf"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_ImportMetafile, TextHeavyWmf, std::string("wmf/symbol-font-tables.wmf"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_ImportMetafile, SmallEmf, std::string("emf/fulltest.emf"))
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quillmere
