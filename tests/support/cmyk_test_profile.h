#pragma once

#include <lcms2.h>

#include <algorithm>
#include <filesystem>

namespace quillmere::testing {

/// Writes a small CMYK output profile for tests of the profile conversion. Its press is plain:
/// ink C, M, Y take away R, G, B, and black takes away all three; separation uses no black at
/// all, so a grey comes out as equal C, M and Y where the formula conversion uses black only.
/// False when the profile cannot be made.
inline bool WriteTestCMYKProfile(const std::filesystem::path& file) {
    struct TTransforms {
        cmsHTRANSFORM toLab;
        cmsHTRANSFORM toRGB;
    };
    // CMYK (0 = no ink) to PCS Lab through sRGB.
    const auto inkToLab = [](const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) {
        const auto* t = static_cast<const TTransforms*>(cargo);
        const double black = 1.0 - in[3] / 65535.0;
        cmsUInt16Number rgb[3];
        for (int i = 0; i < 3; ++i) {
            rgb[i] = static_cast<cmsUInt16Number>((1.0 - in[i] / 65535.0) * black * 65535.0 + 0.5);
        }
        cmsDoTransform(t->toLab, rgb, out, 1);
        return 1;
    };
    // PCS Lab to CMYK through sRGB, without black.
    const auto labToInk = [](const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) {
        const auto* t = static_cast<const TTransforms*>(cargo);
        cmsUInt16Number rgb[3];
        cmsDoTransform(t->toRGB, in, rgb, 1);
        for (int i = 0; i < 3; ++i) {
            out[i] = static_cast<cmsUInt16Number>(65535 - rgb[i]);
        }
        out[3] = 0;
        return 1;
    };

    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    TTransforms transforms{
        cmsCreateTransform(srgb, TYPE_RGB_16, lab, TYPE_Lab_16, INTENT_PERCEPTUAL, 0),
        cmsCreateTransform(lab, TYPE_Lab_16, srgb, TYPE_RGB_16, INTENT_PERCEPTUAL, 0)};

    cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(profile, 4.3);
    cmsSetDeviceClass(profile, cmsSigOutputClass);
    cmsSetColorSpace(profile, cmsSigCmykData);
    cmsSetPCS(profile, cmsSigLabData);
    cmsWriteTag(profile, cmsSigMediaWhitePointTag, cmsD50_XYZ());

    // The stored table form wants curves on both sides of the grid: identity ones here.
    const auto table = [](int inputs, int outputs, int gridPoints, cmsSAMPLER16 sampler,
                          void* cargo) {
        cmsPipeline* pipeline = cmsPipelineAlloc(nullptr, inputs, outputs);
        cmsStage* grid = cmsStageAllocCLut16bit(nullptr, static_cast<cmsUInt32Number>(gridPoints),
                                                inputs, outputs, nullptr);
        cmsStageSampleCLut16bit(grid, sampler, cargo, 0);
        cmsPipelineInsertStage(pipeline, cmsAT_END,
                               cmsStageAllocToneCurves(nullptr, inputs, nullptr));
        cmsPipelineInsertStage(pipeline, cmsAT_END, grid);
        cmsPipelineInsertStage(pipeline, cmsAT_END,
                               cmsStageAllocToneCurves(nullptr, outputs, nullptr));
        return pipeline;
    };
    cmsPipeline* forward = table(4, 3, 17, inkToLab, &transforms);
    cmsPipeline* backward = table(3, 4, 33, labToInk, &transforms);

    const bool written = transforms.toLab != nullptr && transforms.toRGB != nullptr &&
                         cmsWriteTag(profile, cmsSigAToB0Tag, forward) &&
                         cmsWriteTag(profile, cmsSigBToA0Tag, backward) &&
                         cmsSaveProfileToFile(profile, file.c_str());
    cmsPipelineFree(forward);
    cmsPipelineFree(backward);
    cmsCloseProfile(profile);
    cmsDeleteTransform(transforms.toLab);
    cmsDeleteTransform(transforms.toRGB);
    cmsCloseProfile(lab);
    cmsCloseProfile(srgb);
    return written;
}

}  // namespace quillmere::testing
