/*
 * Checks the TIFF reader and writer against libtiff's command-line tools and against files built
 * byte by byte. Reference images come from running tiff2rgba or tiffcp in a temporary folder and
 * reading their uncompressed output back with the test strip reader, as associated-alpha RGBA
 * bytes or as raw numeric samples. Synthetic files (subsampled YCbCr strips, old-style JPEG pages
 * cut from cjpeg output, single-row float strips, hostile directories) go through WriteTiffStrips
 * or are assembled by hand. Written files are checked by parsing their first directory with the
 * library's IFD reader. Tests that need the shared corpus or an external program skip when it is
 * absent.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "image/bitmap.h"
#include "image/color_models.h"
#include "io/codecs/bit_order.h"
#include "io/file_types.h"
#include "io/image_io.h"
#include "io/tiff/tiff.h"
#include "io/tiff/tiff_float_samples.h"
#include "io/tiff/tiff_ifd.h"
#include "tests/support/damaged_files.h"
#include "tests/support/external_tools.h"
#include "tests/support/oracle_decode.h"
#include "tests/support/pillow.h"
#include "tests/support/pixels.h"
#include "tests/support/temp_folder.h"
#include "tests/support/tiff_file.h"

namespace quillmere {
namespace {

namespace fs = std::filesystem;
using testing::BitmapRGBA;
using testing::HasProgram;
using testing::Quoted;
using testing::RunCommand;

// Built from the QM_SHARED_DIR build definition; every corpus test checks that the folder exists
// and skips otherwise.
const fs::path TiffCorpus = fs::path(QM_SHARED_DIR) / "corpus" / "tiff";

/// The image as libtiff's RGBA interface sees it (tiff2rgba), R, G, B, A with associated alpha;
/// nothing when libtiff cannot convert the file.
std::optional<std::vector<std::uint8_t>> LibtiffRGBA(const fs::path& file, const fs::path& folder,
                                                     std::int32_t& width, std::int32_t& height) {
    // Every call writes to the same name in the given folder, so the old output is removed first
    // and each call starts without the previous call's file.
    const fs::path out = folder / "rgba.tif";
    fs::remove(out);
    // "-c none" makes tiff2rgba write uncompressed strips, which can simply be concatenated below;
    // stderr is discarded because refusals are an expected outcome for some files.
    if (RunCommand("tiff2rgba -c none " + Quoted(file) + " " + Quoted(out) + " 2>/dev/null")
            .ExitCode != 0) {
        return std::nullopt;
    }
    const std::optional<testing::TTiffStrips> strips =
        testing::ReadTiffStrips(testing::ReadFileBytes(out));
    // Only four 8-bit samples per pixel is the RGBA layout this helper understands; any other
    // output counts as "libtiff cannot convert".
    if (!strips || strips->SamplesPerPixel != 4 || strips->BitsPerSample != 8) {
        return std::nullopt;
    }
    width = static_cast<std::int32_t>(strips->Width);
    height = static_cast<std::int32_t>(strips->Height);
    std::vector<std::uint8_t> rgba;
    // Uncompressed strips follow each other row by row, so joining them in order gives the raster.
    for (const auto& strip : strips->Strips) {
        rgba.insert(rgba.end(), strip.begin(), strip.end());
    }
    // Trims padding after the last row, or fills a short raster with zeros, to exactly width x
    // height x 4 bytes; a 3 x 2 image gives 24 bytes.
    rgba.resize(std::size_t{strips->Width} * strips->Height * 4);
    if (strips->FillOrder == 2) {
        ReverseBitOrder(rgba);  // tiff2rgba keeps the source's fill order
    }
    return rgba;
}

/// Colour multiplied by alpha, as libtiff's RGBA interface delivers it.
std::vector<std::uint8_t> Premultiplied(std::vector<std::uint8_t> rgba) {
    // Rounds to nearest: colour 200 with alpha 128 gives (25600 + 127) / 255 = 100. Alpha bytes
    // are left as they are, and the argument is taken by value so the caller's pixels stay
    // straight.
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        for (int c = 0; c < 3; ++c) {
            rgba[i + c] = static_cast<std::uint8_t>((rgba[i + c] * rgba[i + 3] + 127) / 255);
        }
    }
    return rgba;
}

// Forwards to the shared helper under a local name used by the tests below.
int MaxDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    return testing::MaxDifference(a, b);
}

/// How far two images are apart: the largest difference of a sample and the mean of all.
struct TDifference {
    int Max = 0;
    double Mean = 0;

    // Both limits must hold; a value equal to its limit passes.
    bool Within(const TDifference& allowed) const {
        return Max <= allowed.Max && Mean <= allowed.Mean;
    }
    std::string Text() const {
        // std::to_string prints six decimals, so only the first four characters of the mean are
        // kept: a mean of 0.734567 prints as "0.73".
        return std::to_string(Max) + "/" + std::to_string(Mean).substr(0, 4);
    }
};

TDifference Difference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    // Differing sizes or no pixels give 256 for both figures, above any 8-bit difference and above
    // every tolerance used in this file, so such a pair never passes Within.
    if (a.size() != b.size() || a.empty()) {
        return TDifference{256, 256};
    }
    TDifference difference;
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // The samples are widened to int before subtracting so that a smaller minus a larger value
        // goes negative instead of wrapping.
        const int d = std::abs(int{a[i]} - int{b[i]});
        difference.Max = std::max(difference.Max, d);
        // Each term is at most 255, so a 64-bit sum has room for any image these tests build.
        sum += static_cast<std::uint64_t>(d);
    }
    difference.Mean = static_cast<double>(sum) / static_cast<double>(a.size());
    return difference;
}

/// The colours alone, every pixel opaque.
std::vector<std::uint8_t> Opaque(std::vector<std::uint8_t> rgba) {
    // Starts at index 3, the alpha byte of the first R, G, B, A quadruple, and steps a whole pixel
    // at a time.
    for (std::size_t i = 3; i < rgba.size(); i += 4) {
        rgba[i] = 255;
    }
    return rgba;
}

bool ReadTiff(const fs::path& path, TQmBitmap& image, TQmIOParams& params) {
    // Goes through the bitmap's generic Read with the given params, which the tests inspect
    // afterwards for the TIFF fields the reader filled in.
    return image.Read(path.string(), &params, false);
}

void PaintGradient(TQmBitmap& image) {
    for (std::int32_t y = 0; y < image.Height(); ++y) {
        auto* row = reinterpret_cast<TRGB*>(image.RowPointer(y));
        for (std::int32_t x = 0; x < image.Width(); ++x) {
            // The casts wrap large values, so columns past 51 start again from low levels (x = 60
            // gives 300, stored as 44). The first TRGB member is blue, as noted in ExpectedRGBA.
            row[x] = TRGB{static_cast<std::uint8_t>(x * 5), static_cast<std::uint8_t>(y * 3),
                          static_cast<std::uint8_t>((x * y) & 0xFF)};
        }
    }
}

TEST(TiffCorpus, GoodFilesDecodeLikeLibtiff) {
    if (!fs::exists(TiffCorpus)) {
        GTEST_SKIP() << "TIFF corpus not found in " << TiffCorpus;
    }
    if (!HasProgram("tiff2rgba")) {
        GTEST_SKIP() << "libtiff-tools are not installed";
    }
    // Files known to differ from libtiff, by reason:
    const std::set<std::string> known = {
        // compressions and encodings outside this reader (LZMA, WebP, Zstandard, LogLuv,
        // ThunderScan)
        "hopper_lzma.tif", "hopper_webp.tif", "int16_zstd.tif", "logluv-3c-16b.tiff",
        "off_luv24.tif", "text.tif", "webp_lossless_rgba_alpha_fully_opaque.tif",
        // a Group 3 file without end-of-line codes, which libtiff 4.5.0 decodes white (see
        // tiff_corpus_test)
        "testfax3_bug54_1dnoEOL.tif",
        // two 8-bit samples make an alpha channel here, not for libtiff; signed samples
        "rgb_palette_alpha.tiff", "separate_planar_extra_samples.tiff",
        // signed samples: offset by half their range here, taken as unsigned by libtiff (see
        // TiffSamples.SignedAndFloatingPointFilesDecodeToLibtiffsSamples)
        "int16.tif", "int8_rgb.tif", "minisblack-1c-i16b.tiff", "seq-1c-i16-63af2488.tiff",
        "seq-1c-i32-99fddec2.tiff", "seq-1c-i8-f8446bbe.tiff", "seq-3c-i16-f7fcf423.tiff",
        "seq-3c-i8-d7550ce4.tiff", "tiled-oversize-gray-i8.tif"};
    // libtiff's RGBA interface leaves out the alpha of CMYK images: their colours are compared.
    const std::set<std::string> colourOnly = {"cmyk-4c-8b.tiff"};
    testing::TTempFolder folder;
    int compared = 0;
    std::vector<std::string> differing;
    for (const auto& entry : fs::directory_iterator(TiffCorpus)) {
        // Files with a known difference are skipped before tiff2rgba is run on them.
        if (!entry.is_regular_file() || known.count(entry.path().filename().string()) != 0) {
            continue;
        }
        std::int32_t width = 0;
        std::int32_t height = 0;
        const auto expected = LibtiffRGBA(entry.path(), folder.Path(), width, height);
        // Files libtiff cannot convert have no reference and are not counted.
        if (!expected) {
            continue;
        }
        TQmBitmap image;
        TQmIOParams params;
        // With orientation adjustment off the bitmap stays in stored row order, which is the order
        // tiff2rgba's output is compared in.
        params.SetEnableAdjustOrientation(false);
        const bool read = ReadTiff(entry.path(), image, params);
        if (params.TIFF_Orientation != 1) {
            continue;  // libtiff's RGBA interface turns some orientations, not all
        }
        const std::string name = entry.path().filename().string();
        // A copy, because the CIELab branch may replace the reference with ImageMagick's decoding.
        std::vector<std::uint8_t> reference = *expected;
        if (params.TIFF_PhotometInterpret == qmTIFF_CIELAB) {
            // libtiff converts CIELab for a display model of its own; ImageMagick converts to
            // sRGB, as this reader does.
            TQmBitmap magick;
            if (!testing::DecodeWithImageMagick(entry.path(), magick)) {
                continue;
            }
            reference = BitmapRGBA(magick);
        }
        // JPEG data and colour conversions (YCbCr, CMYK, Lab) round a little differently: a few
        // levels at edges and in saturated colours, next to nothing on average. Associated
        // alpha is divided out on reading and multiplied back for the comparison.
        const bool converted = params.TIFF_Compression == qmTIFF_JPEG ||
                               params.TIFF_Compression == qmTIFF_OLDJPEG ||
                               params.TIFF_PhotometInterpret >= qmTIFF_CMYK;
        // Three tolerance tiers: converted data may differ by 16 levels at a sample and 1 on
        // average; images with alpha by 8 and 8, since dividing associated alpha out and
        // multiplying it back rounds twice; everything else by a single level.
        const TDifference allowed = converted                 ? TDifference{16, 1.0}
                                    : image.HasAlphaChannel() ? TDifference{8, 8}
                                                              : TDifference{1, 1};
        // The checks are tried in order, so each file adds at most one entry, tagged with the
        // first thing that went wrong.
        if (!read) {
            differing.push_back(name + "(not read)");
        } else if (image.Width() != width || image.Height() != height) {
            differing.push_back(name + "(size)");
        } else if (const TDifference difference =
                       Difference(colourOnly.count(name) != 0 ? Opaque(BitmapRGBA(image))
                                                              : Premultiplied(BitmapRGBA(image)),
                                  reference);
                   !difference.Within(allowed)) {
            differing.push_back(name + "(" + difference.Text() + ")");
        }
        // Every file that reached the comparison is counted, whether it passed or not.
        ++compared;
    }
    std::sort(differing.begin(), differing.end());
    std::string list;
    for (const auto& name : differing) {
        list += name + " ";
    }
    // A lower bound on files compared, so the test cannot pass by skipping most of the corpus, for
    // instance when tiff2rgba refuses everything.
    EXPECT_GT(compared, 150);
    EXPECT_TRUE(differing.empty()) << differing.size() << " of " << compared << ": " << list;
}

TEST(TiffCorpus, BrokenFilesFailCleanly) {
    if (!fs::exists(TiffCorpus / "bad")) {
        GTEST_SKIP() << "TIFF corpus not found in " << TiffCorpus;
    }
    // Hands the folder of damaged files to the shared check, with ReadTiff as the reading
    // function.
    testing::ExpectDamagedFilesHarmless(TiffCorpus / "bad", ReadTiff);
}

TEST(TiffReader, HostileDirectoriesFail) {
    struct TCase {
        const char* Name;
        std::vector<std::uint8_t> Bytes;
    };
    // A 1-entry directory at offset 8 whose width is huge and whose strip lies past the end.
    const std::vector<std::uint8_t> header = {'I', 'I', 42, 0, 8, 0, 0, 0};
    // Builds the header plus one directory: an entry count, four 12-byte entries (ImageWidth,
    // ImageLength, BitsPerSample, StripOffsets), then the next-directory offset.
    auto directory = [&](std::uint32_t width, std::uint32_t stripOffset, std::uint32_t next) {
        std::vector<std::uint8_t> bytes = header;
        const std::uint16_t count = 4;
        bytes.insert(bytes.end(), {count, 0});
        // Each entry is tag, type, a count of 1 and the value in the 4-byte value field, all
        // little-endian; a SHORT value of count 1 sits in the field's first two bytes, which is
        // where the low bytes land.
        auto entry = [&](std::uint16_t tag, std::uint16_t type, std::uint32_t value) {
            bytes.insert(
                bytes.end(),
                {static_cast<std::uint8_t>(tag), static_cast<std::uint8_t>(tag >> 8),
                 static_cast<std::uint8_t>(type), 0, 1, 0, 0, 0, static_cast<std::uint8_t>(value),
                 static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value >> 16),
                 static_cast<std::uint8_t>(value >> 24)});
        };
        entry(256, 4, width);
        entry(257, 4, 1000);
        entry(258, 3, 8);
        entry(273, 4, stripOffset);
        // Only the low byte of the next-directory offset is written, so `next` must be below 256.
        bytes.insert(bytes.end(), {static_cast<std::uint8_t>(next), 0, 0, 0});
        return bytes;
    };
    // A 100000 x 1000 page of 8-bit samples whose only strip starts at offset 8, inside the header
    // of a file of a few dozen bytes; a file of four bytes; a header pointing to offset 200 of an
    // 8-byte file.
    for (const TCase& c :
         {TCase{"absurd size for a tiny file", directory(100000, 8, 0)},
          TCase{"no header", {'I', 'I', 43, 0}},
          TCase{"first directory past the end", {'I', 'I', 42, 0, 200, 0, 0, 0}}}) {
        TQmBitmap image;
        TImageIO io = TImageIO::CreateFromBitmap(image);
        TQmMemoryStream stream(c.Bytes);
        // Failure must show both ways: a return of -1 and the aborting flag set.
        EXPECT_EQ(io.LoadFromStreamTIFF(stream), -1) << c.Name;
        EXPECT_TRUE(io.Aborting()) << c.Name;
    }
    // A chain that points back to itself counts its page once.
    TQmBitmap image;
    TImageIO io = TImageIO::CreateFromBitmap(image);
    // The next-directory offset is 8, the directory's own offset. Expecting one image means the
    // page walk must recognise the repeated offset instead of counting the page again or looping.
    TQmMemoryStream loop(directory(10, 8, 8));
    io.LoadFromStreamTIFF(loop);
    EXPECT_EQ(io.Params().ImageCount, 1);
}

// FillOrder 2 reverses the stored bytes, so the coded data of every compression is turned back
// before it is decoded, as libtiff writes and reads it.
TEST(TiffReader, FillOrder2AppliesToTheCodedBytes) {
    // The file is read once as stored; each tiffcp copy rewrites it with FillOrder 2 in one
    // compression and must decode to exactly the same pixels.
    const fs::path source = TiffCorpus / "rgb-3c-8b.tiff";
    if (!fs::exists(source)) {
        GTEST_SKIP() << "TIFF corpus not found in " << TiffCorpus;
    }
    if (!HasProgram("tiffcp")) {
        GTEST_SKIP() << "libtiff-tools are not installed";
    }
    TQmBitmap expected;
    TQmIOParams plain;
    ASSERT_TRUE(ReadTiff(source, expected, plain));
    testing::TTempFolder folder;
    for (const char* compression : {"none", "lzw", "packbits", "zip"}) {
        const fs::path reversed = folder.Path() / (std::string(compression) + ".tif");
        ASSERT_EQ(RunCommand("tiffcp -f lsb2msb -c " + std::string(compression) + " " +
                             Quoted(source) + " " + Quoted(reversed))
                      .ExitCode,
                  0);
        TQmBitmap image;
        TQmIOParams params;
        ASSERT_TRUE(ReadTiff(reversed, image, params)) << compression;
        // Confirms tiffcp actually wrote FillOrder 2, without which the pixel comparison below
        // would prove nothing.
        EXPECT_EQ(params.TIFF_FillOrder, 2);
        EXPECT_EQ(BitmapRGBA(image), BitmapRGBA(expected)) << compression;
    }
}

/// A YCbCr test picture: luma follows the position (or stays level), chroma the block of
/// h x v pixels.
struct TYCbCrPicture {
    // Picture size in pixels, then the chroma block size: H columns by V rows.
    std::uint32_t Width, Height, H, V;
    bool LevelLuma = false;

    std::uint8_t Luma(std::uint32_t x, std::uint32_t y) const {
        // Luma grows along both axes, e.g. 30 + 18 + 13 = 61 at (2, 1). Within every picture used
        // here it stays below 256; only padding past the picture's edge can wrap.
        return LevelLuma ? 128 : static_cast<std::uint8_t>(30 + 9 * x + 13 * y);
    }
    std::uint8_t Cb(std::uint32_t x, std::uint32_t y) const {
        // Depends only on the block's column x / H and row y / V, so all pixels of a block share
        // one chroma value: with 2 x 2 blocks, pixel (3, 2) is in block (1, 1) and gets 70 + 37 +
        // 11 = 118.
        return static_cast<std::uint8_t>(70 + 37 * (x / H) + 11 * (y / V));
    }
    std::uint8_t Cr(std::uint32_t x, std::uint32_t y) const {
        return static_cast<std::uint8_t>(200 - 23 * (y / V) - 7 * (x / H));
    }

    testing::TTiffStrips Strips(std::uint32_t rowsPerStrip) const {
        testing::TTiffStrips image;
        image.Width = Width;
        image.Height = Height;
        image.SamplesPerPixel = 3;
        // Photometric 6 is YCbCr; the strips are left empty for Subsampled and Full to fill.
        image.Photometric = 6;
        image.RowsPerStrip = rowsPerStrip;
        return image;
    }

    /// Coded as data units: each block's luma samples, then Cb and Cr, the right and bottom
    /// blocks padded.
    testing::TTiffStrips Subsampled(std::uint32_t rowsPerStrip) const {
        testing::TTiffStrips image = Strips(rowsPerStrip);
        // Tag 530 (YCbCrSubsampling) as two SHORTs, the horizontal and then the vertical factor.
        image.ExtraFields.push_back({530, 3, {H, V}});
        for (std::uint32_t top = 0; top < Height; top += rowsPerStrip) {
            std::vector<std::uint8_t>& strip = image.Strips.emplace_back();
            const std::uint32_t bottom = std::min(top + rowsPerStrip, Height);
            // A strip holds whole rows of blocks, starting at `top`, so rowsPerStrip must be a
            // multiple of V for no block to straddle two strips; every case below keeps this.
            for (std::uint32_t by = top; by < bottom; by += V) {
                for (std::uint32_t bx = 0; bx < Width; bx += H) {
                    // The loops run to by + V and bx + H even past the picture's edge, so the
                    // right and bottom blocks are full, with luma computed for positions outside
                    // the picture.
                    for (std::uint32_t y = by; y < by + V; ++y) {
                        for (std::uint32_t x = bx; x < bx + H; ++x) {
                            strip.push_back(Luma(x, y));
                        }
                    }
                    // One Cb and one Cr per block, taken at its top-left pixel, which stands for
                    // the whole block because chroma depends only on the block.
                    strip.insert(strip.end(), {Cb(bx, by), Cr(bx, by)});
                }
            }
        }
        return image;
    }

    /// The same picture with a chroma sample for every pixel.
    testing::TTiffStrips Full() const {
        // The whole picture in one strip, subsampling 1 x 1, and Y, Cb, Cr interleaved for each
        // pixel.
        testing::TTiffStrips image = Strips(Height);
        image.ExtraFields.push_back({530, 3, {1, 1}});
        std::vector<std::uint8_t>& strip = image.Strips.emplace_back();
        for (std::uint32_t y = 0; y < Height; ++y) {
            for (std::uint32_t x = 0; x < Width; ++x) {
                strip.insert(strip.end(), {Luma(x, y), Cb(x, y), Cr(x, y)});
            }
        }
        return image;
    }
};

TEST(TiffReader, SubsampledYCbCrDecodesLikeItsFullResolutionTwin) {
    if (!HasProgram("tiff2rgba")) {
        GTEST_SKIP() << "libtiff-tools are not installed";
    }
    struct TCase {
        TYCbCrPicture Picture;
        std::uint32_t RowsPerStrip;
        std::vector<testing::TTiffField> Fields;
    };
    // Odd sizes end inside blocks. libtiff decodes the full-resolution twin: its own reading of
    // 4 x 4 blocks goes wrong in images more than two blocks wide and tall.
    const TCase cases[] = {
        {{7, 5, 2, 2}, 4, {}},
        {{5, 3, 2, 1}, 2, {}},
        {{9, 7, 4, 4}, 4, {}},
        {{6, 5, 1, 2}, 2, {}},
        {{11, 6, 4, 2}, 6, {}},
        {{13, 9, 1, 4}, 8, {}},
        // other luma weights and studio-range codes
        {{7, 5, 2, 2},
         2,
         {{529, 5, {2126, 10000, 7152, 10000, 722, 10000}},
          {532, 5, {16, 1, 235, 1, 128, 1, 240, 1, 128, 1, 240, 1}}}},
    };
    // Each case writes the full-resolution twin, takes libtiff's RGBA of it, then overwrites the
    // same path with the subsampled file and decodes that with our reader.
    testing::TTempFolder folder;
    const fs::path path = folder.Path() / "ycbcr.tif";
    for (const TCase& c : cases) {
        const TYCbCrPicture& picture = c.Picture;
        const std::string name = std::to_string(picture.Width) + "x" +
                                 std::to_string(picture.Height) + " in blocks of " +
                                 std::to_string(picture.H) + "x" + std::to_string(picture.V);
        testing::TTiffStrips full = picture.Full();
        // The case's extra fields go into both files, so both are decoded with the same
        // coefficients and reference levels. Rationals (type 5) are numerator, denominator pairs,
        // e.g. 2126 / 10000 and 16 / 1.
        full.ExtraFields.insert(full.ExtraFields.end(), c.Fields.begin(), c.Fields.end());
        testing::WriteFileBytes(path, testing::WriteTiffStrips(full));
        std::int32_t width = 0;
        std::int32_t height = 0;
        const auto expected = LibtiffRGBA(path, folder.Path(), width, height);
        ASSERT_TRUE(expected.has_value()) << name;
        testing::TTiffStrips subsampled = picture.Subsampled(c.RowsPerStrip);
        subsampled.ExtraFields.insert(subsampled.ExtraFields.end(), c.Fields.begin(),
                                      c.Fields.end());
        testing::WriteFileBytes(path, testing::WriteTiffStrips(subsampled));
        TQmBitmap image;
        TQmIOParams params;
        ASSERT_TRUE(ReadTiff(path, image, params)) << name;
        EXPECT_EQ(params.TIFF_PhotometInterpret, qmTIFF_YCBCR);
        // Because chroma is constant within a block, a decoder that spreads each block's sample
        // over its own pixels yields the twin's pixels; two levels allow for conversion rounding.
        EXPECT_LE(MaxDifference(BitmapRGBA(image), *expected), 2) << name;
    }
}

TEST(TiffReader, CositedChromaGoesToTheNearestPixels) {
    // Level luma, 4 x 1 blocks: with cosited chroma the last pixel of a block lies nearer the
    // next block's sample (the third is as near to both and keeps its own); centred chroma
    // covers its own block.
    const TYCbCrPicture picture{12, 1, 4, 1, true};
    // The value goes into tag 531 (YCbCrPositioning): 1 for centred, 2 for cosited.
    for (const std::uint32_t positioning : {1u, 2u}) {
        testing::TTiffStrips strips = picture.Subsampled(1);
        strips.ExtraFields.push_back({531, 3, {positioning}});
        TQmBitmap image;
        TImageIO io = TImageIO::CreateFromBitmap(image);
        TQmMemoryStream stream(testing::WriteTiffStrips(strips));
        ASSERT_EQ(io.LoadFromStreamTIFF(stream), 1);
        const auto* row = reinterpret_cast<const TRGB*>(image.RowPointer(0));
        const bool cosited = positioning == 2;
        // Pixels 0 to 2 share a colour in both modes; only pixel 3 switches to the next block's
        // colour when cosited.
        EXPECT_EQ(row[2], row[0]) << positioning;
        EXPECT_EQ(row[3], cosited ? row[4] : row[0]) << positioning;
        EXPECT_NE(row[3], cosited ? row[0] : row[4]) << positioning;
        // Pixels 8 to 11 all keep block 2's colour, even when cosited, because no sample follows
        // at pixel 12.
        EXPECT_EQ(row[11], row[8]) << "the last block has no next one";
    }
}

/// What an old-style JPEG TIFF keeps of a baseline JPEG file: the tables by their ids (64
/// quantisation values; 16 code counts and the values) and the entropy-coded data between the
/// restart markers.
struct TJpegParts {
    // Each table list is indexed by table id 0 to 3; a quantisation table is 64 bytes, a Huffman
    // table its 16 counts followed by its values.
    std::vector<std::vector<std::uint8_t>> QTables;
    std::vector<std::vector<std::uint8_t>> DCTables;
    std::vector<std::vector<std::uint8_t>> ACTables;
    // One entry per restart interval, with the restart markers removed and stuffed bytes kept.
    std::vector<std::vector<std::uint8_t>> Intervals;
};

// Walks marker segments from just after the start-of-image marker up to the start of scan, keeping
// quantisation and Huffman tables by id, then cuts the entropy-coded data at restart markers until
// end of image. Nothing when the file ends before a scan.
std::optional<TJpegParts> SplitJpeg(const std::vector<std::uint8_t>& jpeg) {
    TJpegParts parts;
    parts.QTables.resize(4);
    parts.DCTables.resize(4);
    parts.ACTables.resize(4);
    std::size_t at = 2;
    // A segment's big-endian length counts its own two length bytes but not the marker, hence end
    // = at + 2 + length.
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF && jpeg[at + 1] != 0xDA) {
        const std::size_t end = at + 2 + ((jpeg[at + 2] << 8) | jpeg[at + 3]);
        // A quantisation segment may hold several tables, each a byte with the id in its low two
        // bits followed by 64 values; the fixed step of 65 reads 8-bit tables.
        for (std::size_t p = at + 4; jpeg[at + 1] == 0xDB && p + 65 <= end; p += 65) {
            parts.QTables[jpeg[p] & 3].assign(jpeg.begin() + p + 1, jpeg.begin() + p + 65);
        }
        // A Huffman segment may hold several tables: class in the high nibble (0 for DC, otherwise
        // AC), id in the low bits, 16 counts, then as many values as the counts add up to.
        for (std::size_t p = at + 4; jpeg[at + 1] == 0xC4 && p + 17 <= end;) {
            std::size_t values = 0;
            for (std::size_t i = 1; i <= 16; ++i) {
                values += jpeg[p + i];
            }
            auto& tables = (jpeg[p] >> 4) == 0 ? parts.DCTables : parts.ACTables;
            // Stored from the first count to the last value, leaving out the class and id byte.
            tables[jpeg[p] & 3].assign(jpeg.begin() + p + 1, jpeg.begin() + p + 17 + values);
            p += 17 + values;
        }
        at = end;
    }
    if (at + 4 > jpeg.size()) {
        return std::nullopt;
    }
    // Skips the start-of-scan marker and its header to reach the entropy-coded data.
    at += 2 + ((jpeg[at + 2] << 8) | jpeg[at + 3]);
    parts.Intervals.emplace_back();
    // A stuffed 0xFF 0x00 pair is copied as two data bytes, since 0x00 is not a restart code; the
    // loop ends at the end-of-image marker or at the last byte.
    for (; at + 1 < jpeg.size() && !(jpeg[at] == 0xFF && jpeg[at + 1] == 0xD9); ++at) {
        if (jpeg[at] == 0xFF && jpeg[at + 1] >= 0xD0 && jpeg[at + 1] <= 0xD7) {
            parts.Intervals.emplace_back();
            // Skips the marker's second byte along with the loop's own step.
            ++at;
        } else {
            parts.Intervals.back().push_back(jpeg[at]);
        }
    }
    return parts;
}

/// An old-style JPEG TIFF without an interchange-format pointer: every restart interval of the
/// JPEG file a strip of `rowsPerStrip` rows, the tables after the directory, component 0 using
/// table 0 and the chroma components table 1. `fields` replace the generated ones of the same
/// tag (offsets are then as given).
std::vector<std::uint8_t> OldJpegTiff(const TJpegParts& parts, std::uint32_t width,
                                      std::uint32_t height, std::uint32_t rowsPerStrip,
                                      const std::vector<testing::TTiffField>& fields = {}) {
    // Compression 6 is old-style JPEG and photometric 6 YCbCr; each restart interval becomes a
    // strip, so rowsPerStrip must be the MCU height of the data.
    testing::TTiffStrips strips;
    strips.Width = width;
    strips.Height = height;
    strips.SamplesPerPixel = 3;
    strips.Photometric = 6;
    strips.Compression = 6;
    strips.RowsPerStrip = rowsPerStrip;
    strips.Strips = parts.Intervals;
    std::vector<std::uint8_t> tables;
    // Appends a table to the blob that follows the directory and returns where it starts in that
    // blob: the size after appending minus the table's size.
    const auto place = [&](const std::vector<std::uint8_t>& table) {
        tables.insert(tables.end(), table.begin(), table.end());
        return static_cast<std::uint32_t>(tables.size() - table.size());
    };
    const std::uint32_t q[] = {place(parts.QTables[0]), place(parts.QTables[1])};
    const std::uint32_t dc[] = {place(parts.DCTables[0]), place(parts.DCTables[1])};
    const std::uint32_t ac[] = {place(parts.ACTables[0]), place(parts.ACTables[1])};
    // The tables go after the directory, whose size does not depend on the offsets' values.
    const auto build = [&](std::uint32_t tablesAt) {
        testing::TTiffStrips image = strips;
        // Tag 512 (JPEGProc) 1 is the baseline process; tags 519, 520 and 521 give one offset per
        // component to its quantisation, DC and AC tables, the two chroma components sharing table
        // 1; the 2 x 2 subsampling matches cjpeg's -sample 2x2.
        image.ExtraFields = {{512, 3, {1}},
                             {519, 4, {tablesAt + q[0], tablesAt + q[1], tablesAt + q[1]}},
                             {520, 4, {tablesAt + dc[0], tablesAt + dc[1], tablesAt + dc[1]}},
                             {521, 4, {tablesAt + ac[0], tablesAt + ac[1], tablesAt + ac[1]}},
                             {530, 3, {2, 2}}};
        for (const testing::TTiffField& field : fields) {
            // A caller's field replaces the generated one with the same tag instead of adding a
            // second entry.
            std::erase_if(image.ExtraFields, [&](const auto& f) { return f.Tag == field.Tag; });
            image.ExtraFields.push_back(field);
        }
        return testing::WriteTiffStrips(image);
    };
    // The first build, with the blob placed at 0, only measures the file. Because the directory's
    // size does not depend on the offsets' values, the second build has the same length, and the
    // blob appended after it starts exactly where its offsets point: a 400-byte file puts
    // quantisation table 0 at 400.
    std::vector<std::uint8_t> file = build(0);
    file = build(static_cast<std::uint32_t>(file.size()));
    file.insert(file.end(), tables.begin(), tables.end());
    return file;
}

/// A JPEG file from cjpeg: 2 x 2 chroma subsampling, a restart marker after every row of MCUs.
std::optional<std::vector<std::uint8_t>> RestartedJpeg(const TQmBitmap& image,
                                                       const fs::path& folder) {
    // Without cjpeg there is no JPEG, and the callers skip.
    if (!HasProgram("cjpeg")) {
        return std::nullopt;
    }
    const fs::path ppm = folder / "in.ppm";
    // A binary PPM header: width, height, then the maximum level 255.
    std::string header =
        "P6\n" + std::to_string(image.Width()) + " " + std::to_string(image.Height()) + "\n255\n";
    std::vector<std::uint8_t> bytes(header.begin(), header.end());
    for (std::int32_t y = 0; y < image.Height(); ++y) {
        // Rows are read as TRGB, so the bitmap must be 24-bit RGB; samples are written red, green,
        // blue as PPM stores them.
        const auto* row = reinterpret_cast<const TRGB*>(image.RowPointer(y));
        for (std::int32_t x = 0; x < image.Width(); ++x) {
            bytes.insert(bytes.end(), {row[x].r, row[x].g, row[x].b});
        }
    }
    testing::WriteFileBytes(ppm, bytes);
    const fs::path jpeg = folder / "out.jpg";
    // -baseline keeps 8-bit tables, as SplitJpeg expects; -restart 1 puts a restart marker after
    // every row of MCUs, which gives one strip per MCU row.
    if (RunCommand("cjpeg -baseline -sample 2x2 -restart 1 -outfile " + Quoted(jpeg) + " " +
                   Quoted(ppm))
            .ExitCode != 0) {
        return std::nullopt;
    }
    return testing::ReadFileBytes(jpeg);
}

/// Smooth colours, which JPEG coding keeps closely.
void PaintSmooth(TQmBitmap& image) {
    for (std::int32_t y = 0; y < image.Height(); ++y) {
        auto* row = reinterpret_cast<TRGB*>(image.RowPointer(y));
        for (std::int32_t x = 0; x < image.Width(); ++x) {
            // No channel wraps in the 37 x 45 and 40 x 30 pictures used here: 4y stays at most 176
            // and 20 + 5x at most 215.
            row[x] = TRGB{static_cast<std::uint8_t>(200 - 3 * y), static_cast<std::uint8_t>(4 * y),
                          static_cast<std::uint8_t>(20 + 5 * x)};
        }
    }
}

TEST(TiffReader, OldJpegStripsFromTablesDecodeLikeLibtiff) {
    if (!HasProgram("tiff2rgba")) {
        GTEST_SKIP() << "libtiff-tools are not installed";
    }
    testing::TTempFolder folder;
    TQmBitmap source(37, 45, qm24RGB);
    PaintSmooth(source);
    const auto jpeg = RestartedJpeg(source, folder.Path());
    if (!jpeg) {
        GTEST_SKIP() << "cjpeg is not installed";
    }
    const std::optional<TJpegParts> parts = SplitJpeg(*jpeg);
    ASSERT_TRUE(parts.has_value());
    ASSERT_EQ(parts->Intervals.size(), 3u);  // rows of 16-row MCUs
    const fs::path path = folder.Path() / "ojpeg.tif";
    // 2 x 2 subsampling gives 16-row MCUs, so 45 rows make three MCU rows, and 16 rows per strip
    // gives each strip exactly one restart interval.
    testing::WriteFileBytes(path, OldJpegTiff(*parts, 37, 45, 16));
    std::int32_t width = 0;
    std::int32_t height = 0;
    const auto expected = LibtiffRGBA(path, folder.Path(), width, height);
    ASSERT_TRUE(expected.has_value());
    TQmBitmap image;
    TQmIOParams params;
    ASSERT_TRUE(ReadTiff(path, image, params));
    EXPECT_EQ(params.TIFF_Compression, qmTIFF_OLDJPEG);
    const TDifference difference = Difference(BitmapRGBA(image), *expected);
    // Against libtiff's decoding of the same data: at most 2 levels at a sample and half a level
    // on average.
    EXPECT_TRUE(difference.Within({2, 0.5})) << difference.Text();
    // Against the picture itself: what lossy coding of smooth colours loses.
    EXPECT_TRUE(Difference(BitmapRGBA(image), BitmapRGBA(source)).Within({24, 2}));
}

TEST(TiffReader, HostileOldJpegTablesFail) {
    testing::TTempFolder folder;
    TQmBitmap source(37, 45, qm24RGB);
    PaintGradient(source);
    const auto jpeg = RestartedJpeg(source, folder.Path());
    if (!jpeg) {
        GTEST_SKIP() << "cjpeg is not installed";
    }
    const std::optional<TJpegParts> parts = SplitJpeg(*jpeg);
    ASSERT_TRUE(parts.has_value());
    // A Huffman table of 16 counts of 255: far more values than any table holds.
    TJpegParts overfull = *parts;
    // Sixteen counts of 255 would mean 4080 values, and the table holds no values after its
    // counts.
    overfull.DCTables[0].assign(16, 255);
    struct TCase {
        const char* Name;
        std::vector<std::uint8_t> File;
    };
    // An offset far beyond the end of any file built here.
    const std::uint32_t far = 0x7FFFFFF0;
    const TCase cases[] = {
        {"quantisation table past the end",
         OldJpegTiff(*parts, 37, 45, 16, {{519, 4, {far, far, far}}})},
        {"Huffman table past the end", OldJpegTiff(*parts, 37, 45, 16, {{521, 4, {8, far, far}}})},
        {"fewer tables than components", OldJpegTiff(*parts, 37, 45, 16, {{520, 4, {8}}})},
        {"Huffman counts beyond 256 values", OldJpegTiff(overfull, 37, 45, 16)},
        {"lossless process", OldJpegTiff(*parts, 37, 45, 16, {{512, 3, {14}}})},
        {"huge size for the data", OldJpegTiff(*parts, 60000, 60000, 16)},
    };
    for (const TCase& c : cases) {
        TQmBitmap image;
        TImageIO io = TImageIO::CreateFromBitmap(image);
        TQmMemoryStream stream(c.File);
        // Only the aborting flag is checked here, not the return value.
        io.LoadFromStreamTIFF(stream);
        EXPECT_TRUE(io.Aborting()) << c.Name;
    }
    // A table whose values run past the end of the file: the counts sit in its last 16 bytes.
    std::vector<std::uint8_t> file = OldJpegTiff(*parts, 37, 45, 16);
    const auto end = static_cast<std::uint32_t>(file.size());
    file = OldJpegTiff(*parts, 37, 45, 16, {{520, 4, {end - 16, end - 16, end - 16}}});
    // Sixteen counts of 16 call for 256 values, which would have to follow the counts where the
    // file has already ended.
    std::fill(file.end() - 16, file.end(), std::uint8_t{16});
    TQmBitmap image;
    TImageIO io = TImageIO::CreateFromBitmap(image);
    TQmMemoryStream stream(file);
    io.LoadFromStreamTIFF(stream);
    EXPECT_TRUE(io.Aborting()) << "Huffman values past the end";
}

/// The tags of the first directory of a file we wrote.
struct TWrittenTags {
    // Tag values of the first directory; Photometric and ExtraSamples start at -1 and Predictor at
    // 1, values the tests below can tell apart from written ones.
    std::int64_t Compression = 0;
    std::int64_t Photometric = 0;
    std::int64_t Samples = 0;
    std::vector<std::int64_t> Bits;
    std::int64_t Predictor = 0;
    std::size_t Strips = 0;
    std::size_t ColorMapEntries = 0;
    std::uint64_t IPTCCount = 0;
    std::int64_t ExtraSamples = -1;
};

// Parses the header and first directory of a file this writer produced and reads Compression,
// Photometric, SamplesPerPixel, BitsPerSample, Predictor, the number of StripOffsets (one per
// strip), ColorMap and ExtraSamples, with the struct's initial values as fallbacks, plus the IPTC
// entry's count.
TWrittenTags TagsOf(const std::vector<std::uint8_t>& file) {
    TQmMemoryStream stream(file);
    const auto header = ReadTIFFHeader(stream, 0);
    EXPECT_TRUE(header.has_value());
    // The writer is expected to produce little-endian files.
    EXPECT_FALSE(header->BigEndian);
    TQmTIFFIFDReader ifd(stream, 0, *header);
    EXPECT_TRUE(ifd.ReadDirectory(header->FirstIFD));
    TWrittenTags tags;
    tags.Compression = ifd.ReadInteger(259, 0);
    tags.Photometric = ifd.ReadInteger(262, -1);
    tags.Samples = ifd.ReadInteger(277, 0);
    tags.Bits = ifd.ReadArrayIntegers(258);
    tags.Predictor = ifd.ReadInteger(317, 1);
    tags.Strips = ifd.ReadArrayIntegers(273).size();
    // A colour map holds its red, green and blue entries one after the other, so a third of its
    // values is the number of palette entries.
    tags.ColorMapEntries = ifd.ReadArrayIntegers(320).size() / 3;
    tags.ExtraSamples = ifd.ReadInteger(338, -1);
    if (const TQmTIFFEntry* iptc = ifd.FindTAG(33723)) {
        tags.IPTCCount = iptc->Count;
    }
    return tags;
}

// The parameters are copied into the writer and copied back afterwards, so a test can see what the
// writer settled on; a writer that aborts fails the calling test.
std::vector<std::uint8_t> WriteTiff(TQmBitmap& image, TQmIOParams& params) {
    TImageIO io = TImageIO::CreateFromBitmap(image);
    io.Params().Assign(params);
    TQmMemoryStream stream;
    io.SaveToStreamTIFF(stream);
    EXPECT_FALSE(io.Aborting());
    params.Assign(io.Params());
    return stream.Data();
}

TEST(TiffWriter, LayoutsRoundTripThroughOurReaderAndLibtiff) {
    struct TCase {
        const char* Name;
        TQmPixelFormat Format;
        std::int32_t Bits;
        std::int32_t Samples;
        TQmIOTIFFCompression Compression;
        std::int64_t CompressionTag;
        std::int64_t Photometric;
        bool Lossless;
    };
    // CompressionTag is the TIFF compression code expected in the file, Photometric the
    // interpretation: 0 white-is-zero, 1 black-is-zero, 2 RGB, 3 palette, 5 separated, 6 YCbCr.
    // Lossless is false where JPEG, a 16-colour palette or CMYK conversion may change pixels.
    const TCase cases[] = {
        {"RGB none", qm24RGB, 8, 3, qmTIFF_UNCOMPRESSED, 1, 2, true},
        {"RGB LZW", qm24RGB, 8, 3, qmTIFF_LZW, 5, 2, true},
        {"RGB PackBits", qm24RGB, 8, 3, qmTIFF_PACKBITS, 32773, 2, true},
        {"RGB Deflate", qm24RGB, 8, 3, qmTIFF_ZIP, 32946, 2, true},
        {"RGB JPEG", qm24RGB, 8, 3, qmTIFF_JPEG, 7, 6, false},
        {"256 colours", qm8p, 8, 1, qmTIFF_UNCOMPRESSED, 1, 3, true},
        {"256 colours LZW", qm8p, 8, 1, qmTIFF_LZW, 5, 3, true},
        {"16 colours PackBits", qm8p, 4, 1, qmTIFF_PACKBITS, 32773, 3, false},
        {"monochrome", qm1g, 1, 1, qmTIFF_UNCOMPRESSED, 1, 1, true},
        {"monochrome G4", qm1g, 1, 1, qmTIFF_G4FAX, 4, 0, true},
        {"monochrome G3 2D", qm1g, 1, 1, qmTIFF_G3FAX2D, 3, 0, true},
        {"monochrome MH", qm1g, 1, 1, qmTIFF_CCITT1D, 2, 0, true},
        {"grey", qm8g, 8, 1, qmTIFF_PACKBITS, 32773, 1, true},
        {"16-bit grey", qm16g, 16, 1, qmTIFF_LZW, 5, 1, true},
        {"48-bit RGB", qm48RGB, 16, 3, qmTIFF_ZIP, 32946, 2, true},
        {"CMYK", qmCMYK, 8, 4, qmTIFF_LZW, 5, 5, false},
        {"G4 in colour falls back", qm24RGB, 8, 3, qmTIFF_G4FAX, 1, 2, true},
    };
    testing::TTempFolder folder;
    for (const TCase& c : cases) {
        // Every case starts from the same 24-bit gradient, converted to the case's format before
        // writing.
        TQmBitmap source(61, 47, qm24RGB);
        PaintGradient(source);
        if (c.Format == qm8p || c.Format == qm1g) {
            source.SetPixelFormat(c.Format);
        } else if (c.Format != qm24RGB) {
            source.SetPixelFormat(c.Format);
        }
        TQmIOParams params;
        params.BitsPerSample = c.Bits;
        params.SamplesPerPixel = c.Samples;
        params.TIFF_Compression = c.Compression;
        const std::vector<std::uint8_t> file = WriteTiff(source, params);
        const TWrittenTags tags = TagsOf(file);
        EXPECT_EQ(tags.Compression, c.CompressionTag) << c.Name;
        EXPECT_EQ(tags.Photometric, c.Photometric) << c.Name;
        if (c.Photometric == 3) {
            // A palette has 2 to the power of the bits per sample entries: 256 for 8 bits, 16 for
            // 4.
            EXPECT_EQ(tags.ColorMapEntries, std::size_t{1} << c.Bits) << c.Name;
        }
        const fs::path path = folder.Path() / "out.tif";
        testing::WriteFileBytes(path, file);
        TQmBitmap back;
        TQmIOParams read;
        // 16-bit formats are read natively so their samples are not reduced to 8 bits before
        // comparing.
        read.NativePixelFormat = c.Format == qm16g || c.Format == qm48RGB;
        ASSERT_TRUE(ReadTiff(path, back, read)) << c.Name;
        ASSERT_EQ(back.Width(), source.Width());
        // Exact pixel equality is checked only for lossless 8-bit-or-less layouts; 16-bit grey is
        // compared by raw row bytes instead.
        if (c.Lossless && c.Format != qm48RGB && c.Format != qm16g) {
            EXPECT_EQ(BitmapRGBA(back), BitmapRGBA(source)) << c.Name;
        }
        if (c.Format == qm16g) {
            EXPECT_EQ(back.PixelFormat(), qm16g);
            EXPECT_EQ(testing::RowBytes(back, 20), testing::RowBytes(source, 20));
        }
        std::int32_t width = 0;
        std::int32_t height = 0;
        // Runs only when tiff2rgba can convert the written file; our plain read then must be
        // within 1 level of it for lossless cases, 40 otherwise.
        if (const auto libtiff = LibtiffRGBA(path, folder.Path(), width, height)) {
            TQmBitmap ours;
            TQmIOParams plain;
            ASSERT_TRUE(ReadTiff(path, ours, plain));
            EXPECT_LE(MaxDifference(BitmapRGBA(ours), *libtiff), c.Lossless ? 1 : 40) << c.Name;
        }
    }
}

TEST(TiffWriter, JPEGPagesDescribeTheirComponents) {
    // Whatever the image, the page's samples are the JPEG data's components, so that libtiff
    // reads the page; our reader reads every one back.
    struct TCase {
        const char* Name;
        TQmPixelFormat Format;
        TQmIOJPEGColorspace ColorSpace;
        std::int64_t Samples;
        std::int64_t Photometric;
    };
    // Each case pairs a JPEG colour space with the samples per pixel and photometric value the
    // page must then declare: 1 grey, 3 YCbCr, 3 RGB, 4 separated.
    const TCase cases[] = {
        {"grey", qm24RGB, qmJPEG_GRAYLEV, 1, 1},
        {"YCbCr from 256 colours", qm8p, qmJPEG_YCbCr, 3, 6},
        {"RGB from black and white", qm1g, qmJPEG_RGB, 3, 2},
        {"CMYK", qm24RGB, qmJPEG_CMYK, 4, 5},
    };
    testing::TTempFolder folder;
    for (const TCase& c : cases) {
        TQmBitmap source(40, 30, qm24RGB);
        PaintSmooth(source);
        // Converting to the case's format first means the writer gets palette or black-and-white
        // bitmaps as well as RGB.
        source.SetPixelFormat(c.Format);
        TQmIOParams params;
        params.TIFF_Compression = qmTIFF_JPEG;
        params.TIFF_JPEGColorSpace = c.ColorSpace;
        const std::vector<std::uint8_t> file = WriteTiff(source, params);
        const TWrittenTags tags = TagsOf(file);
        EXPECT_EQ(tags.Samples, c.Samples) << c.Name;
        EXPECT_EQ(tags.Bits, std::vector<std::int64_t>(static_cast<std::size_t>(c.Samples), 8))
            << c.Name;
        EXPECT_EQ(tags.Photometric, c.Photometric) << c.Name;
        TQmBitmap back;
        TImageIO io = TImageIO::CreateFromBitmap(back);
        TQmMemoryStream stream(file);
        ASSERT_EQ(io.LoadFromStreamTIFF(stream), 1) << c.Name;
        EXPECT_EQ(back.Width(), 40) << c.Name;
        // Grey pages lose colour, so only the colour cases are compared with the source converted
        // back to 24-bit RGB.
        if (c.ColorSpace != qmJPEG_GRAYLEV) {
            TQmBitmap expected;
            expected.Assign(source);
            expected.SetPixelFormat(qm24RGB);
            EXPECT_TRUE(Difference(BitmapRGBA(back), BitmapRGBA(expected)).Within({40, 4}))
                << c.Name;
        }
        const fs::path path = folder.Path() / "jpeg.tif";
        testing::WriteFileBytes(path, file);
        std::int32_t width = 0;
        std::int32_t height = 0;
        const auto libtiff = LibtiffRGBA(path, folder.Path(), width, height);
        // libtiff must be able to read every JPEG page written here, and its decoding must lie
        // near ours.
        ASSERT_TRUE(libtiff.has_value()) << c.Name;
        EXPECT_TRUE(Difference(*libtiff, BitmapRGBA(back)).Within({40, 4})) << c.Name;
    }
}

TEST(TiffWriter, DefaultsForTrueColour) {
    TQmBitmap image(1000, 700, qm24RGB);
    PaintGradient(image);
    TQmIOParams params;
    const TWrittenTags tags = TagsOf(WriteTiff(image, params));
    // With default parameters an RGB bitmap is written uncompressed as RGB, three 8-bit samples
    // per pixel.
    EXPECT_EQ(tags.Compression, 1);
    EXPECT_EQ(tags.Photometric, 2);
    EXPECT_EQ(tags.Samples, 3);
    EXPECT_EQ(tags.Bits, (std::vector<std::int64_t>{8, 8, 8}));
    // 700 rows of 3000 bytes: 2100000 / 524288 gives four strips of 175 rows.
    EXPECT_EQ(tags.Strips, 4u);
}

TEST(TiffWriter, AlphaIsWrittenOnlyWhenItShows) {
    TQmBitmap image(20, 10, qm24RGB);
    PaintGradient(image);
    image.AlphaChannel();
    TQmIOParams params;
    // The alpha channel has been requested but not written to, and the file is expected to have
    // three samples.
    EXPECT_EQ(TagsOf(WriteTiff(image, params)).Samples, 3);
    image.AlphaChannel().RowPointer(3)[4] = 17;
    TQmIOParams withAlpha;
    const std::vector<std::uint8_t> file = WriteTiff(image, withAlpha);
    // One changed alpha value makes the channel show: four samples, with ExtraSamples 2, the TIFF
    // code for unassociated alpha.
    EXPECT_EQ(TagsOf(file).Samples, 4);
    EXPECT_EQ(TagsOf(file).ExtraSamples, 2);
    TQmBitmap back;
    TImageIO io = TImageIO::CreateFromBitmap(back);
    TQmMemoryStream stream(file);
    ASSERT_EQ(io.LoadFromStreamTIFF(stream), 1);
    ASSERT_TRUE(back.HasAlphaChannel());
    // The alpha value must come back exactly, so the page holds alpha as it was, not colours
    // multiplied by it.
    EXPECT_EQ(back.AlphaChannel().RowPointer(3)[4], 17);
}

TEST(TiffWriter, IPTCCountIsInFourByteUnits) {
    TQmBitmap image(4, 4, qm24RGB);
    TQmIOParams params;
    params.IPTC_Info.Records.assign(12, 7);
    // Twelve bytes of IPTC records give a count of 12 / 4 = 3.
    EXPECT_EQ(TagsOf(WriteTiff(image, params)).IPTCCount, 3u);
}

TEST(TiffReader, ThreePagesCountAndTheFirstIsRead) {
    if (!HasProgram("tiffcp")) {
        GTEST_SKIP() << "libtiff-tools are not installed";
    }
    testing::TTempFolder folder;
    std::string inputs;
    // Pages 10, 11 and 12 pixels wide, so the width tells which page was read.
    for (int page = 0; page < 3; ++page) {
        TQmBitmap image(10 + page, 5, qm24RGB);
        PaintGradient(image);
        const fs::path path = folder.Path() / ("page" + std::to_string(page) + ".tif");
        ASSERT_TRUE(image.Write(path.string(), qmftTIFF, nullptr));
        inputs += Quoted(path) + " ";
    }
    const fs::path joined = folder.Path() / "joined.tif";
    ASSERT_EQ(RunCommand("tiffcp " + inputs + Quoted(joined)).ExitCode, 0);
    TQmBitmap image;
    TQmIOParams params;
    ASSERT_TRUE(ReadTiff(joined, image, params));
    EXPECT_EQ(params.ImageCount, 3);
    EXPECT_EQ(image.Width(), 10);
    // The index counts from 0: index 2 is the third page, 12 pixels wide.
    params.TIFF_ImageIndex = 2;
    ASSERT_TRUE(ReadTiff(joined, image, params));
    EXPECT_EQ(image.Width(), 12);
}

TEST(TiffBatch, MonochromeKeepsAFaxCompressionOfItsSource) {
    if (!fs::exists(TiffCorpus / "fax4.tiff")) {
        GTEST_SKIP() << "TIFF corpus not found in " << TiffCorpus;
    }
    testing::TTempFolder folder;
    TQmBitmap image;
    // With params enabled on the bitmap, the Write call below passes no params of its own, and the
    // written tags are expected to carry the fax compression of the file read.
    image.SetParamsEnabled(true);
    ASSERT_TRUE(image.Read((TiffCorpus / "fax4.tiff").string(), nullptr, false));
    ASSERT_EQ(image.PixelFormat(), qm1g);
    const fs::path out = folder.Path() / "mono.tif";
    ASSERT_TRUE(image.Write(out.string(), qmftTIFF, nullptr));
    const TWrittenTags tags = TagsOf(testing::ReadFileBytes(out));
    // Compression 4 is CCITT Group 4 and photometric 0 white-is-zero.
    EXPECT_EQ(tags.Compression, 4);
    EXPECT_EQ(tags.Photometric, 0);
    TQmBitmap back;
    TQmIOParams params;
    ASSERT_TRUE(ReadTiff(out, back, params));
    EXPECT_EQ(BitmapRGBA(back), BitmapRGBA(image));
}

TEST(TiffSamples, NarrowFloatsDecode) {
    struct TCase {
        std::int32_t Bits;
        std::vector<std::uint8_t> BigEndianBytes;
        double Value;
    };
    const double infinity = std::numeric_limits<double>::infinity();
    const TCase cases[] = {
        {16, {0x3C, 0x00}, 1.0},        {16, {0xC0, 0x00}, -2.0},
        {16, {0x7B, 0xFF}, 65504.0},    {16, {0x00, 0x01}, std::ldexp(1.0, -24)},
        {16, {0x7C, 0x00}, infinity},   {16, {0xFC, 0x00}, -infinity},
        {24, {0x3F, 0x00, 0x00}, 1.0},  {24, {0x3E, 0x80, 0x00}, 0.75},
        {24, {0xBF, 0x00, 0x00}, -1.0}, {24, {0x00, 0x00, 0x01}, std::ldexp(1.0, -78)},
    };
    for (const TCase& c : cases) {
        // The same bytes reversed give the little-endian form, so every value is checked in both
        // byte orders.
        std::vector<std::uint8_t> little(c.BigEndianBytes.rbegin(), c.BigEndianBytes.rend());
        // The second argument is the index of the sample in the buffer, here the first.
        EXPECT_EQ(ReadFloatSample(c.BigEndianBytes.data(), 0, c.Bits, true), c.Value);
        EXPECT_EQ(ReadFloatSample(little.data(), 0, c.Bits, false), c.Value);
    }
    const std::uint8_t halfNaN[] = {0x7E, 0x00};
    // Checked on its own because a NaN never compares equal, not even to itself.
    EXPECT_TRUE(std::isnan(ReadFloatSample(halfNaN, 0, 16, true)));
}

/// What libtiff decodes from a file (compression and predictor undone), each sample as a
/// number: floating-point samples as they are, signed ones with their sign.
struct TLibtiffSamples {
    std::uint32_t Width = 0;
    std::uint32_t Height = 0;
    std::int32_t Samples = 0;
    std::int32_t Bits = 0;
    // The photometric value as tiffcp wrote it; ExpectedRGBA derives the number of colour samples
    // from it.
    std::int32_t Photometric = 0;
    // True when SampleFormat is 3, floating point.
    bool Floating = false;
    std::vector<double> Values;  // sample c of pixel i at [i * Samples + c]

    double At(std::size_t pixel, std::int32_t c) const {
        return Values[pixel * static_cast<std::size_t>(Samples) + static_cast<std::size_t>(c)];
    }
};

// Assembles `size` bytes in the given order into an unsigned value and, for signed samples with
// the top bit set, subtracts 2 to the power of the bit count: one byte of 254 gives 254 - 256 =
// -2.
double IntegerSample(const std::uint8_t* bytes, std::size_t size, bool bigEndian, bool isSigned) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < size; ++i) {
        value = (value << 8) | bytes[bigEndian ? i : size - 1 - i];
    }
    const std::uint64_t sign = std::uint64_t{1} << (size * 8 - 1);
    return isSigned && (value & sign) != 0
               ? static_cast<double>(value) - 2.0 * static_cast<double>(sign)
               : static_cast<double>(value);
}

// tiffcp with "-c none -s" rewrites the file as uncompressed strips with any predictor undone, so
// the bytes can be read as plain samples. Sample sizes that are not whole bytes and rasters too
// short for the stated size give nothing.
std::optional<TLibtiffSamples> LibtiffSamples(const fs::path& file, const fs::path& folder) {
    const auto plain = testing::CopyWithTiffcp(file, "-c none -s", folder);
    if (!plain || plain->BitsPerSample % 8 != 0) {
        return std::nullopt;
    }
    TLibtiffSamples out;
    out.Width = plain->Width;
    out.Height = plain->Height;
    out.Samples = plain->SamplesPerPixel;
    out.Bits = plain->BitsPerSample;
    out.Photometric = plain->Photometric;
    out.Floating = plain->SampleFormat == 3;
    std::vector<std::uint8_t> bytes;
    for (const auto& strip : plain->Strips) {
        bytes.insert(bytes.end(), strip.begin(), strip.end());
    }
    const std::size_t pixels = std::size_t{out.Width} * out.Height;
    const auto samples = static_cast<std::size_t>(out.Samples);
    const auto size = static_cast<std::size_t>(out.Bits / 8);
    if (bytes.size() < pixels * samples * size) {
        return std::nullopt;
    }
    out.Values.resize(pixels * samples);
    for (std::size_t i = 0; i < out.Values.size(); ++i) {
        // Separate planes come one after the other.
        const std::size_t at = plain->SeparatePlanes ? (i % samples) * pixels + i / samples : i;
        // Float samples are located by sample index, integer ones by byte offset; SampleFormat 2
        // marks signed integers.
        out.Values[i] = out.Floating ? ReadFloatSample(bytes.data(), at, out.Bits, plain->BigEndian)
                                     : IntegerSample(&bytes[at * size], size, plain->BigEndian,
                                                     plain->SampleFormat == 2);
    }
    return out;
}

/// The level 0..255 a floating-point sample should read as on the range [low, high] (both 0
/// when the samples are taken as they stand).
std::uint8_t ExpectedFloatLevel(double value, double low, double high) {
    // On an empty range (low equal to high, as when not normalising) the value is used as it
    // stands. The float multiplication and truncation are part of the expected level: 0.5 on [0,
    // 1] reads 127, not 128; NaN reads 0 and infinities clamp to 0 or 255.
    const double unit = high > low ? (value - low) / (high - low) : value;
    return std::isnan(unit)
               ? 0
               : static_cast<std::uint8_t>(static_cast<float>(std::clamp(unit, 0.0, 1.0)) * 255.0F);
}

/// The image as R, G, B, A bytes that the samples should read as: floating-point ones on the
/// range of their colour samples when normalising, signed ones offset by half their range.
std::vector<std::uint8_t> ExpectedRGBA(const TLibtiffSamples& file, bool normalize) {
    // Separated (photometric 5) has four colour samples; grey photometrics 0 and 1, or a single
    // sample, have one; everything else three. Samples beyond these are not looked at and alpha is
    // written as 255.
    const std::int32_t colours = file.Photometric == 5                          ? 4
                                 : (file.Photometric <= 1 || file.Samples == 1) ? 1
                                                                                : 3;
    double low = 0.0;
    double high = 0.0;
    bool any = false;
    const std::size_t pixels = std::size_t{file.Width} * file.Height;
    // The range covers only the finite colour samples of all pixels. If none are finite, low and
    // high stay 0 and the values are taken as they stand.
    for (std::size_t i = 0; normalize && i < pixels; ++i) {
        for (std::int32_t c = 0; c < colours; ++c) {
            const double v = file.At(i, c);
            if (std::isfinite(v)) {
                low = any ? std::min(low, v) : v;
                high = any ? std::max(high, v) : v;
                any = true;
            }
        }
    }
    auto level = [&](std::size_t pixel, std::int32_t c) {
        const double v = file.At(pixel, c);
        if (file.Floating) {
            return ExpectedFloatLevel(v, low, high);
        }
        // Signed samples are offset by half their range and reduced to their top 8 bits: for 16
        // bits, -32768 reads 0 and 0 reads 32768 >> 8 = 128.
        const double offset = std::ldexp(1.0, file.Bits - 1);
        return static_cast<std::uint8_t>(static_cast<std::uint64_t>(v + offset) >> (file.Bits - 8));
    };
    std::vector<std::uint8_t> rgba;
    for (std::size_t i = 0; i < pixels; ++i) {
        TRGB pixel;  // blue, green, red
        if (colours == 1) {
            const std::uint8_t v = level(i, 0);
            pixel = TRGB{v, v, v};
        } else if (colours == 4) {
            // Each CMYK level enters the conversion as 255 minus the level read.
            pixel = CMYK2RGB(TCMYK{static_cast<std::uint8_t>(255 - level(i, 0)),
                                   static_cast<std::uint8_t>(255 - level(i, 1)),
                                   static_cast<std::uint8_t>(255 - level(i, 2)),
                                   static_cast<std::uint8_t>(255 - level(i, 3))});
        } else {
            // Sample 0 is red, 1 green and 2 blue; TRGB takes its members in blue, green, red
            // order.
            pixel = TRGB{level(i, 2), level(i, 1), level(i, 0)};
        }
        rgba.insert(rgba.end(), {pixel.r, pixel.g, pixel.b, 255});
    }
    return rgba;
}

// Floating-point files of every sample size, predictor and layout, and signed integer files,
// against the samples libtiff decodes from them (tiff2rgba refuses floating-point samples).
TEST(TiffSamples, SignedAndFloatingPointFilesDecodeToLibtiffsSamples) {
    if (!fs::exists(TiffCorpus)) {
        GTEST_SKIP() << "TIFF corpus not found in " << TiffCorpus;
    }
    if (!HasProgram("tiffcp")) {
        GTEST_SKIP() << "libtiff-tools are not installed";
    }
    struct TCase {
        const char* Name;
        // For a grey sequence file, a native read must give exactly i / (n - 1) at sample i.
        std::int32_t Sequence;  // n: grey sample i is i / (n - 1); 0: no known sequence
    };
    const TCase cases[] = {
        {"10ct_32bit_128.tiff", 0},  // no photometric tag, values -pi to pi
        {"caspian.tif", 0},          // doubles in separate planes
        {"cmyk-3c-32b-float.tiff", 0},
        {"gradient-1c-32b-float.tiff", 0},
        {"gradient-1c-64b-float.tiff", 0},
        {"gradient-3c-32b-float.tiff", 0},
        {"predictor-3-gray-f32.tif", 0},
        {"predictor-3-rgb-f32.tif", 0},
        {"random-fp16.tiff", 0},
        {"random-fp16-pred2.tiff", 0},
        {"random-fp16-pred3.tiff", 0},
        {"seq-1c-32f-390fe673.tiff", 256},
        {"seq-1c-32f-deflate-fpredict-390fe673.tiff", 256},
        {"seq-1c-64f-afa8560e.tiff", 256},
        {"seq-1c-64f-deflate-fpredict-afa8560e.tiff", 256},
        {"seq-3c-32f-9a471c2b.tiff", 0},
        {"seq-3c-64f-9fff098a.tiff", 0},
        {"test_float64_predictor2_be_lzw.tif", 0},
        {"test_float64_predictor2_le_lzw.tif", 0},
        {"int16.tif", 0},
        {"int8_rgb.tif", 0},
        {"minisblack-1c-i16b.tiff", 0},
        {"seq-1c-i8-f8446bbe.tiff", 0},
        {"seq-1c-i16-63af2488.tiff", 0},
        {"seq-1c-i32-99fddec2.tiff", 0},
        {"seq-3c-i8-d7550ce4.tiff", 0},
        {"seq-3c-i16-f7fcf423.tiff", 0},
        {"tiled-oversize-gray-i8.tif", 0},
    };
    testing::TTempFolder folder;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const fs::path path = TiffCorpus / c.Name;
        const std::optional<TLibtiffSamples> libtiff = LibtiffSamples(path, folder.Path());
        ASSERT_TRUE(libtiff.has_value());
        for (const bool normalize : {true, false}) {
            TQmBitmap image;
            TQmIOParams params;
            // Each file is read twice: floats scaled to their own finite range, and floats taken
            // as they stand.
            params.TIFF_Normalize32fImages = normalize;
            ASSERT_TRUE(ReadTiff(path, image, params));
            ASSERT_EQ(image.PixelFormat(), qm24RGB);
            // A maximum difference of at most 0 means the bytes must match exactly.
            EXPECT_LE(MaxDifference(BitmapRGBA(image), ExpectedRGBA(*libtiff, normalize)), 0)
                << (normalize ? "normalised" : "as they stand");
        }
        if (c.Sequence > 0) {
            TQmBitmap grey;
            TQmIOParams native;
            native.NativePixelFormat = true;
            ASSERT_TRUE(ReadTiff(path, grey, native));
            ASSERT_EQ(grey.PixelFormat(), qm32f);
            for (std::int32_t i = 0; i < c.Sequence; ++i) {
                // Sample i lies in row i / width at column i % width; with n = 256, sample 255
                // must be exactly 1.0.
                const auto* row = reinterpret_cast<const float*>(grey.RowPointer(i / grey.Width()));
                ASSERT_EQ(row[i % grey.Width()], static_cast<float>(i / (c.Sequence - 1.0))) << i;
            }
        }
    }
}

// The scale of a floating-point image: set by its finite colour samples only; not-a-number
// reads black, infinities as the ends of the scale, alpha as it stands.
TEST(TiffSamples, FloatScaleComesFromFiniteColourSamples) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    auto floatTiff = [](const std::vector<float>& values, std::uint16_t samples,
                        std::uint16_t photometric) {
        testing::TTiffStrips tiff;
        // One row, so the width is the number of values divided by samples per pixel.
        tiff.Width = static_cast<std::uint32_t>(values.size() / samples);
        tiff.Height = 1;
        tiff.BitsPerSample = 32;
        tiff.SamplesPerPixel = samples;
        tiff.SampleFormat = 3;
        tiff.Photometric = photometric;
        tiff.RowsPerStrip = 1;
        // Four bytes per float, copied from the floats as they lie in memory.
        tiff.Strips.emplace_back(values.size() * 4);
        std::memcpy(tiff.Strips[0].data(), values.data(), values.size() * 4);
        return testing::WriteTiffStrips(tiff);
    };
    struct TCase {
        const char* Name;
        std::vector<std::uint8_t> File;
        std::vector<std::uint8_t> RGBA;
    };
    // Grey: finite values span [0.5, 1.5], so NaN reads 0, +inf 255, -inf 0, 0.5 gives 0 and 1.5
    // gives 255. RGB: one range [0.25, 0.75] over all channels gives 0, 127, 255 for the second
    // pixel. RGBA: colours 0.2 to 0.6 map to 0, 127, 255, while alpha 0.5 is taken as it stands,
    // 127.
    const TCase cases[] = {
        {"grey",
         floatTiff({nan, infinity, -infinity, 0.5F, 1.5F}, 1, 1),
         {0, 0, 0, 255, 255, 255, 255, 255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255, 255}},
        {"RGB on one range",
         floatTiff({nan, infinity, -infinity, 0.25F, 0.5F, 0.75F}, 3, 2),
         {0, 255, 0, 255, 0, 127, 255, 255}},
        {"RGBA", floatTiff({0.2F, 0.4F, 0.6F, 0.5F}, 4, 2), {0, 127, 255, 127}},
    };
    for (const TCase& c : cases) {
        TQmBitmap image;
        TImageIO io = TImageIO::CreateFromBitmap(image);
        TQmMemoryStream stream(c.File);
        // A return of 1 is what a successful stream load gives throughout this file.
        ASSERT_EQ(io.LoadFromStreamTIFF(stream), 1) << c.Name;
        EXPECT_EQ(BitmapRGBA(image), c.RGBA) << c.Name;
    }
}

}  // namespace
}  // namespace quillmere
