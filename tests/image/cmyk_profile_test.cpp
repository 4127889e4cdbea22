/*
 * Tests that RGB/CMYK separation follows a configured CMYK ICC profile, and that it falls back to
 * the RGB2CMYK and CMYK2RGB formulas when no usable CMYK profile is set or profiles are switched
 * off. Before each test, the fixture writes a test press profile into a temporary folder. The
 * fixture also holds a TSettingsGuard for the global settings the tests change. The helpers ToCMYK
 * and ToRGB send one pixel through the same row converters a whole bitmap uses, so single-pixel
 * results can be compared with whole-image conversion.
 */
#include "image/cmyk_profile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "image/bitmap.h"
#include "image/color_models.h"
#include "image/global_settings.h"
#include "tests/support/cmyk_test_profile.h"
#include "tests/support/settings_guard.h"
#include "tests/support/temp_folder.h"

namespace quillmere {
namespace {

// TRGB is filled in its b, g, r member order, so this helper takes red, green, blue and reverses
// them; Rgb(0, 0, 255) is pure blue.
TRGB Rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return TRGB{b, g, r};
}

// A count of 1 turns the row converter into a one-pixel converter, so the result comes from
// whichever transform the current settings select.
TCMYK ToCMYK(TRGB rgb) {
    TCMYK cmyk;
    RGBToCMYKRow(&rgb, &cmyk, 1);
    return cmyk;
}

TRGB ToRGB(TCMYK cmyk) {
    TRGB rgb;
    CMYKToRGBRow(&cmyk, &rgb, 1);
    return rgb;
}

class CMYKProfile : public ::testing::Test {
  protected:
    void SetUp() override {
        // Each test gets its own profile file inside the fixture's folder, and the ASSERT keeps a
        // test from running when the file could not be written.
        fProfile = fFolder.Path() / "press.icc";
        ASSERT_TRUE(testing::WriteTestCMYKProfile(fProfile));
    }

    testing::TSettingsGuard fGuard;
    testing::TTempFolder fFolder;
    std::filesystem::path fProfile;
};

TEST_F(CMYKProfile, ConfiguredProfileSeparatesAndRoundTrips) {
    // Setting the path is all it takes for conversion to use the profile: a mid grey must separate
    // into equal cyan and magenta near 128, with k at 255, which the message calls no black, and
    // must differ from the formula's result.
    QmGlobalSettings().CMYKProfilePath = fProfile.string();
    const TCMYK grey = ToCMYK(Rgb(128, 128, 128));
    EXPECT_EQ(grey.k, 255) << "this press puts no black into a grey";
    EXPECT_NEAR(grey.c, 128, 12);
    EXPECT_EQ(grey.c, grey.m);
    EXPECT_NE(grey, RGB2CMYK(Rgb(128, 128, 128)));

    // Every pixel of a row goes through the same transform, more than one block at a time.
    TQmBitmap image(700, 3, qm24RGB);
    // Red rises and blue falls across the 700 columns while green is set by the row, so the rows
    // hold many distinct colours.
    for (std::int32_t y = 0; y < 3; ++y) {
        for (std::int32_t x = 0; x < 700; ++x) {
            reinterpret_cast<TRGB*>(image.RowPointer(y))[x] =
                Rgb(static_cast<std::uint8_t>(x * 255 / 699), static_cast<std::uint8_t>(80 * y),
                    static_cast<std::uint8_t>(255 - x * 255 / 699));
        }
    }
    TQmBitmap original;
    original.Assign(image);
    // Pixel 600 of row 0 must come out of the whole-bitmap conversion exactly as the one-pixel
    // helper gives it, so the block path and the single-pixel path agree.
    image.SetPixelFormat(qmCMYK);
    EXPECT_EQ(reinterpret_cast<const TCMYK*>(image.RowPointer(0))[600],
              ToCMYK(reinterpret_cast<const TRGB*>(original.RowPointer(0))[600]));
    image.SetPixelFormat(qm24RGB);
    // The round trip back to 24-bit is compared over all 700 * 3 bytes of each row, and the
    // largest absolute byte difference may be at most 16.
    int worst = 0;
    for (std::int32_t y = 0; y < 3; ++y) {
        for (std::int64_t i = 0; i < 700 * 3; ++i) {
            worst = std::max(worst, std::abs(image.RowPointer(y)[i] - original.RowPointer(y)[i]));
        }
    }
    EXPECT_LE(worst, 16) << "interpolation in the profile's tables, saturated colours near black";
}

TEST_F(CMYKProfile, WithoutAUsableProfileTheFormulaIsUsed) {
    // Five cases must match the formulas in both directions: an empty path, a file that does not
    // exist, a text file, a valid sRGB profile of the wrong colour space, and the press profile
    // with UseCMYKProfile false.
    const std::filesystem::path notAProfile = fFolder.Path() / "broken.icc";
    std::ofstream(notAProfile) << "not a colour profile";
    const std::filesystem::path rgbProfile = fFolder.Path() / "srgb.icc";
    // A well-formed profile that is not CMYK is built with Little CMS and saved so it can be
    // offered as the configured path.
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    ASSERT_TRUE(cmsSaveProfileToFile(srgb, rgbProfile.c_str()));
    cmsCloseProfile(srgb);

    struct TCase {
        const char* what;
        std::string path;
        bool useProfile;
    };
    const TCase cases[] = {
        {"no profile", "", true},
        {"missing file", (fFolder.Path() / "absent.icc").string(), true},
        {"not a profile", notAProfile.string(), true},
        {"an RGB profile", rgbProfile.string(), true},
        {"profiles switched off", fProfile.string(), false},
    };
    for (const TCase& c : cases) {
        QmGlobalSettings().CMYKProfilePath = c.path;
        QmGlobalSettings().UseCMYKProfile = c.useProfile;
        EXPECT_EQ(ToCMYK(Rgb(128, 64, 32)), RGB2CMYK(Rgb(128, 64, 32))) << c.what;
        const TCMYK ink{200, 100, 50, 150};
        EXPECT_EQ(ToRGB(ink), CMYK2RGB(ink)) << c.what;
    }
}

}  // namespace
}  // namespace quillmere
