/*
 * Checks the parameter set used when reading and writing images: its defaults when it stands
 * alone, what SetDefaultParams and ResetInfo each reset or keep, how Assign copies fields between
 * sets, and how bit depth and sample count follow a pixel format. Most tests build a fresh
 * TQmIOParams. One attaches a set to a bitmap through SetParamsEnabled, to show that a set owned
 * by an image takes some of its defaults from that image.
 */
#include "io/io_params.h"

#include <gtest/gtest.h>

#include "image/bitmap.h"

namespace quillmere {
namespace {

// A set with no image behind it reports 300 dpi both ways, three 8-bit samples and no orientation
// adjustment, with both orientation fields at 1, the upright value.
TEST(IOParams, StandaloneDefaults) {
    TQmIOParams params;
    EXPECT_EQ(params.FileType, 0);
    EXPECT_EQ(params.BitsPerSample, 8);
    EXPECT_EQ(params.SamplesPerPixel, 3);
    EXPECT_EQ(params.DpiX(), 300);
    EXPECT_EQ(params.DpiY(), 300);
    EXPECT_TRUE(params.GetMetaData);
    EXPECT_FALSE(params.EnableAdjustOrientation());
    EXPECT_EQ(params.EXIF_Orientation, 1);
    EXPECT_EQ(params.TIFF_Orientation, 1);
}

// The palette vector and its count are filled by hand, so the test shows that SetDefaultParams
// empties both together and also resets FileType.
TEST(IOParams, SetDefaultParamsFreesThePalette) {
    TQmIOParams params;
    params.ColorMap.assign(4, TRGB{1, 2, 3});
    params.ColorMapCount = 4;
    params.FileType = 8;
    params.SetDefaultParams();
    EXPECT_TRUE(params.ColorMap.empty());
    EXPECT_EQ(params.ColorMapCount, 0);
    EXPECT_EQ(params.FileType, 0);
}

// Assign takes FileName, ColorMap and the 300 dpi of the standalone set, yet the set stays bound
// to the 9 x 4 image: after SetDefaultParams its DpiX is 0, where a standalone set would give 300.
TEST(IOParams, AssignCopiesFieldsButKeepsItsOwnOwner) {
    TQmBitmap image(9, 4, qm8g);
    image.SetParamsEnabled(true);
    TQmIOParams standalone;
    standalone.FileName = "a.bmp";
    standalone.ColorMap.assign(2, TRGB{4, 5, 6});
    image.Params()->Assign(standalone);
    EXPECT_EQ(image.Params()->FileName, "a.bmp");
    EXPECT_EQ(image.Params()->ColorMap.size(), 2u);
    EXPECT_EQ(image.Params()->DpiX(), 300);
    image.Params()->SetDefaultParams();
    EXPECT_EQ(image.Params()->Width, 9) << "defaults still come from the image it belongs to";
    EXPECT_EQ(image.Params()->DpiX(), 0);
}

// Only qm1g and qm16g change the bit depth. 48-bit RGB, CMYK and float still report 8 bits with 3
// samples, and only qm8g switches the JPEG colour space to greyscale.
TEST(IOParams, UpdateBPSAndSPPFollowsThePixelFormat) {
    struct TCase {
        TQmPixelFormat format;
        std::int32_t bits, samples;
    };
    const TCase cases[] = {{qm1g, 1, 1},    {qm8p, 8, 1},    {qm8g, 8, 1},
                           {qm16g, 16, 1},  {qm32RGB, 8, 4}, {qm24RGB, 8, 3},
                           {qm48RGB, 8, 3}, {qmCMYK, 8, 3},  {qm32f, 8, 3}};
    for (const TCase& c : cases) {
        TQmIOParams params;
        params.UpdateBPSAndSPP(c.format);
        EXPECT_EQ(params.BitsPerSample, c.bits) << int(c.format);
        EXPECT_EQ(params.SamplesPerPixel, c.samples) << int(c.format);
        EXPECT_EQ(params.JPEG_ColorSpace, c.format == qm8g ? qmJPEG_GRAYLEV : qmJPEG_YCbCr);
    }
}

// SetDpiX and SetDpiY write through to the EXIF resolution, which starts at the same 300 as the
// dpi.
TEST(IOParams, ResolutionAlsoSetsTheExifResolution) {
    TQmIOParams params;
    EXPECT_EQ(params.EXIF_XResolution, 300);
    params.SetDpiX(72);
    params.SetDpiY(96);
    EXPECT_EQ(params.EXIF_XResolution, 72);
    EXPECT_EQ(params.EXIF_YResolution, 96);
}

// After ResetInfo the EXIF resolution is 0 while DpiX stays 72, so the two no longer agree.
// Orientation returns to 1, and Width and BitsPerSample survive.
TEST(IOParams, ResetInfoForgetsMetadataButNotTheImage) {
    TQmIOParams params;
    params.Width = 40;
    params.BitsPerSample = 1;
    params.SetDpiX(72);
    params.EXIF_Orientation = 6;
    params.ResetInfo();
    EXPECT_EQ(params.EXIF_Orientation, 1);
    EXPECT_EQ(params.EXIF_XResolution, 0);
    EXPECT_EQ(params.Width, 40);
    EXPECT_EQ(params.BitsPerSample, 1);
    EXPECT_EQ(params.DpiX(), 72);
}

TEST(IOParams, FormatDefaults) {
    TQmIOParams params;
    EXPECT_EQ(params.BMP_Version, qmBMP_BM3);
    EXPECT_EQ(params.BMP_Compression, qmBMP_UNCOMPRESSED);
    EXPECT_FALSE(params.BMP_HandleTransparency);
    EXPECT_EQ(params.JPEG_Quality, 80);
    EXPECT_EQ(params.PNG_Compression, 5);
    EXPECT_EQ(params.PNG_Filter, qmPNG_FILTER_NONE);
}

// Each field is first moved off its default, so that both the Assign copy and the later
// SetDefaultParams can be seen. PS_Title defaults to "No Title", yet ResetInfo empties it.
TEST(IOParams, PcxPsdPdfAndPostScriptDefaults) {
    TQmIOParams params;
    params.PCX_Version = 3;
    params.PCX_Compression = qmPCX_UNCOMPRESSED;
    params.PSD_LoadLayers = true;
    params.PSD_HasMergedImage = false;
    params.PSD_LargeDocumentFormat = true;
    params.PDF_PaperWidth = 0;
    params.PDF_PageMargin = 20;
    params.PDF_Compression = qmPDF_JPEG;
    params.PDF_Title = "t";
    params.PS_PaperHeight = 1;
    params.PS_Compression = qmPS_RLE;
    TQmIOParams copy;
    copy.Assign(params);
    EXPECT_EQ(copy.PDF_Title, "t");
    EXPECT_EQ(copy.PS_Compression, qmPS_RLE);

    params.SetDefaultParams();
    EXPECT_EQ(params.PCX_Version, 5);
    EXPECT_EQ(params.PCX_Compression, qmPCX_RLE);
    EXPECT_FALSE(params.PSD_LoadLayers);
    EXPECT_TRUE(params.PSD_ReplaceLayers);
    EXPECT_TRUE(params.PSD_HasMergedImage);
    EXPECT_FALSE(params.PSD_LargeDocumentFormat);
    EXPECT_EQ(params.PDF_PaperWidth, 595);
    EXPECT_EQ(params.PDF_PaperHeight, 842);
    EXPECT_EQ(params.PDF_PageMargin, 0);
    EXPECT_EQ(params.PDF_Compression, qmPDF_G4FAX);
    EXPECT_TRUE(params.PDF_Title.empty());
    EXPECT_EQ(params.PS_PaperWidth, 595);
    EXPECT_EQ(params.PS_PaperHeight, 842);
    EXPECT_EQ(params.PS_Compression, qmPS_G4FAX);
    EXPECT_EQ(params.PS_Title, "No Title");
    params.ResetInfo();
    EXPECT_TRUE(params.PS_Title.empty()) << "the PostScript title is a text field of the file";
}

}  // namespace
}  // namespace quillmere
