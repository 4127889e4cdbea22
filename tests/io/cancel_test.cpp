// A cancel request set by another thread while a large image is read or written: the operation
// stops partway (its progress never reaches 100 %), soon after the request, and fails as
// cancelled rather than succeeding or blaming the file. The images are made here, by our own
// writers, one format at a time so that the temporary folder holds one large file at most.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>

#include "image/bitmap.h"
#include "io/file_types.h"
#include "io/io_params.h"
#include "io/load_failure.h"
#include "tests/support/temp_folder.h"

namespace quillmere {
namespace {

namespace fs = std::filesystem;
using TClock = std::chrono::steady_clock;

// 64 megapixels: a read takes seconds without the request, far more than the time to notice it.
constexpr std::int32_t Side = 8000;
// The WebP encoder takes several seconds for a picture of Side x Side; a smaller one still
// decodes in more slices of its data than the request needs.
constexpr std::int32_t WebPSide = 4000;
// Far beyond the second a cancelled read takes on a quiet machine, so that a loaded machine or
// a sanitized build cannot fail it (a request that comes while a reader takes a whole file into
// memory waits for that read). A reader that ignores the request shows in its progress, which
// then reaches 100 %.
constexpr auto ReturnBound = std::chrono::seconds(10);

/// One format of the table: how its file is written.
struct TFormatCase {
    const char* Name;
    const char* Extension;
    std::int32_t FileType;
    TQmPixelFormat Format;
    bool Progressive;
    std::int32_t Side;
};

std::string PrintName(const ::testing::TestParamInfo<TFormatCase>& info) {
    return info.param.Name;
}

void PrintTo(const TFormatCase& format, std::ostream* out) {
    *out << format.Name;
}

/// A smooth square picture: cheap to code in every format, yet every row differs.
std::unique_ptr<TQmBitmap> Picture(TQmPixelFormat format, std::int32_t side) {
    auto image = std::make_unique<TQmBitmap>();
    if (!image->Allocate(side, side, format)) {
        return nullptr;
    }
    const std::int32_t bytes = format == qm8p ? side : side * 3;
    for (std::int32_t y = 0; y < side; ++y) {
        std::uint8_t* row = image->RowPointer(y);
        for (std::int32_t x = 0; x < bytes; ++x) {
            row[x] = static_cast<std::uint8_t>((x / 7 + y / 5) & 0xFF);
        }
    }
    if (format == qm8p) {
        for (std::size_t i = 0; i < 256; ++i) {
            const auto level = static_cast<std::uint8_t>(i);
            image->PaletteBuffer()[i] = TRGB{level, static_cast<std::uint8_t>(255 - level), level};
        }
        image->SetPaletteUsed(256);
    }
    return image;
}

/// Sets the request from a thread of its own at the first progress report of the operation, or
/// after 50 ms where the operation reports nothing before it works (a progressive JPEG decodes
/// every scan before its first row), and notes when it did.
class TCanceller {
  public:
    TCanceller()
        : fThread([this] {
              std::unique_lock lock(fMutex);
              fWake.wait_for(lock, std::chrono::milliseconds(50), [this] { return fReported; });
              fRequestedAt = TClock::now();
              fRequest = true;
          }) {}
    ~TCanceller() { Join(); }

    const std::atomic<bool>* Request() const { return &fRequest; }
    /// For the image's progress event; it runs on the operation's thread.
    void Report(int percent) {
        fHighest = std::max(fHighest.load(), percent);
        const std::lock_guard lock(fMutex);
        if (!fReported) {
            fReported = true;
            fWake.notify_one();
        }
    }
    void Join() {
        if (fThread.joinable()) {
            fThread.join();
        }
    }
    int Highest() const { return fHighest; }
    TClock::time_point RequestedAt() const { return fRequestedAt; }

  private:
    std::atomic<bool> fRequest = false;
    std::atomic<int> fHighest = -1;
    std::mutex fMutex;
    std::condition_variable fWake;
    bool fReported = false;
    TClock::time_point fRequestedAt;
    std::thread fThread;
};

class TCancelTest : public ::testing::TestWithParam<TFormatCase> {
  protected:
    fs::path Written() {
        const TFormatCase& format = GetParam();
        const std::unique_ptr<TQmBitmap> picture = Picture(format.Format, format.Side);
        EXPECT_NE(picture, nullptr);
        if (picture == nullptr) {
            return {};
        }
        TQmIOParams params;
        params.UpdateBPSAndSPP(picture->PixelFormat());
        params.PNG_Compression = 1;
        params.JPEG_Progressive = format.Progressive;
        const fs::path file = fFolder.Path() / (std::string("large.") + format.Extension);
        EXPECT_TRUE(picture->Write(file.string(), format.FileType, &params));
        return file;
    }

    testing::TTempFolder fFolder;
};

TEST_P(TCancelTest, AReadStopsPartwayAndFailsAsCancelled) {
    const fs::path file = Written();
    ASSERT_FALSE(file.empty());
    TQmBitmap image;
    TQmIOParams params;
    TCanceller canceller;
    params.CancelRequest = canceller.Request();
    image.SetOnProgress([&canceller](int percent) { canceller.Report(percent); });

    const bool read = image.Read(file.string(), &params, true);
    const TClock::time_point returned = TClock::now();
    canceller.Join();

    EXPECT_FALSE(read);
    EXPECT_EQ(params.LoadFailure, CancelledFailure());
    EXPECT_LT(canceller.Highest(), 100) << "every row was read";
    EXPECT_LT(returned - canceller.RequestedAt(), ReturnBound);
}

TEST_P(TCancelTest, AWriteStopsPartwayAndFails) {
    const TFormatCase& format = GetParam();
    const std::unique_ptr<TQmBitmap> picture = Picture(format.Format, format.Side);
    ASSERT_NE(picture, nullptr);
    TQmIOParams params;
    params.UpdateBPSAndSPP(picture->PixelFormat());
    params.JPEG_Progressive = format.Progressive;
    TCanceller canceller;
    params.CancelRequest = canceller.Request();
    picture->SetOnProgress([&canceller](int percent) { canceller.Report(percent); });

    const fs::path file = fFolder.Path() / (std::string("cancelled.") + format.Extension);
    const bool written = picture->Write(file.string(), format.FileType, &params);
    const TClock::time_point returned = TClock::now();
    canceller.Join();

    EXPECT_FALSE(written);
    EXPECT_LT(canceller.Highest(), 100) << "every row was written";
    EXPECT_LT(returned - canceller.RequestedAt(), ReturnBound);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, TCancelTest,
    ::testing::Values(TFormatCase{"Bmp", "bmp", qmftBMP, qm24RGB, false, Side},
                      TFormatCase{"Png", "png", qmftPNG, qm24RGB, false, Side},
                      TFormatCase{"Jpeg", "jpg", qmftJPEG, qm24RGB, false, Side},
                      TFormatCase{"ProgressiveJpeg", "jpg", qmftJPEG, qm24RGB, true, Side},
                      TFormatCase{"Tiff", "tif", qmftTIFF, qm24RGB, false, Side},
                      TFormatCase{"Pcx", "pcx", qmftPCX, qm24RGB, false, Side},
                      TFormatCase{"Psd", "psd", qmftPSD, qm24RGB, false, Side},
                      TFormatCase{"Gif", "gif", qmftGIF, qm8p, false, Side},
                      TFormatCase{"WebP", "webp", qmftWEBP, qm24RGB, false, WebPSide}),
    PrintName);

}  // namespace
}  // namespace quillmere
