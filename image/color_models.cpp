/*
 * Converts pixels between RGB and the inverted CMYK and CIE L*a*b* models of color.h. For CMYK
 * rows the colour profile routine is tried first, and when it returns false the plain per-pixel
 * formula fills the whole row. Lab conversion passes through linear light and XYZ with the D65
 * white point: a cached 256-entry table decodes sRGB, and the power curve encodes it. Z is scaled
 * by different constants in each direction and values are truncated on the way in, so a round trip
 * need not give back the same bytes.
 */
#include "image/color_models.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "image/cmyk_profile.h"

namespace quillmere {

namespace {

// sRGB / D65 white point; Z is divided by one constant on the way to Lab and multiplied by a
// slightly different one on the way back, which keeps stored Lab data compatible with the
// files this program has always written.
constexpr double WhiteX = 0.95047;
constexpr double WhiteZToLab = 1.088883;
constexpr double WhiteZFromLab = 1.08883;
// Below this ratio the cube root is replaced by the straight line LabSlope * t + LabOffset, and
// LabFInverse uses the same split on the cube.
constexpr double LabThreshold = 0.008856;
constexpr double LabSlope = 7.787;
constexpr double LabOffset = 16.0 / 116.0;
constexpr double LabLinearL = 903.3;

// Decodes one sRGB byte to linear light, for example 128 gives c = 0.502 and ((0.502 + 0.055) /
// 1.055)^2.4 ≈ 0.216.
double ComputeSRGBToLinear(int value) {
    const double c = value / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// The transfer curve of all 256 byte values, computed once: the power function per channel
// would otherwise dominate the conversion of every pixel.
double SRGBToLinear(std::uint8_t value) {
    // The lambda runs once, on the first call; C++ makes this function-local static initialisation
    // thread-safe.
    static const std::array<double, 256> table = [] {
        std::array<double, 256> values{};
        for (int v = 0; v < 256; ++v) {
            values[static_cast<std::size_t>(v)] = ComputeSRGBToLinear(v);
        }
        return values;
    }();
    return table[value];
}

std::uint8_t LinearToSRGB(double linear) {
    const double c =
        linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(linear, 1.0 / 2.4) - 0.055;
    // nearbyint rounds half to even under the default rounding mode, and the clamp maps
    // out-of-gamut linear values (negative or above 1) to 0 or 255.
    return static_cast<std::uint8_t>(std::clamp(std::nearbyint(c * 255.0), 0.0, 255.0));
}

double LabF(double t) {
    return t > LabThreshold ? std::cbrt(t) : LabSlope * t + LabOffset;
}

double LabFInverse(double f) {
    const double cube = f * f * f;
    return cube > LabThreshold ? cube : (f - LabOffset) / LabSlope;
}

// Truncates toward zero, then clamps to the int8 range, so -3.7 gives -3 and 200.4 gives 127.
std::int8_t TruncToSignedByte(double value) {
    return static_cast<std::int8_t>(std::clamp(std::trunc(value), -128.0, 127.0));
}

}  // namespace

TCMYK RGB2CMYK(TRGB rgb) {
    // k is the brightest channel, and each channel is stored scaled by it: (r 200, g 100, b 0)
    // gives k 200, c 255, m 127 (25500 / 200), y 0.
    const int k = std::max({rgb.r, rgb.g, rgb.b});
    // Pure black would divide by zero. It becomes k 0, which CMYK2RGB turns back into 0, 0, 0
    // whatever c, m and y hold.
    if (k == 0) {
        return TCMYK{255, 255, 255, 0};
    }
    return TCMYK{static_cast<std::uint8_t>(rgb.r * 255 / k),
                 static_cast<std::uint8_t>(rgb.g * 255 / k),
                 static_cast<std::uint8_t>(rgb.b * 255 / k), static_cast<std::uint8_t>(k)};
}

TRGB CMYK2RGB(TCMYK cmyk) {
    // TRGB is ordered b, g, r, so y feeds blue and c feeds red. Continuing the example, m 127 with
    // k 200 gives g = 25400 / 255 = 99, not 100.
    return TRGB{static_cast<std::uint8_t>(cmyk.y * cmyk.k / 255),
                static_cast<std::uint8_t>(cmyk.m * cmyk.k / 255),
                static_cast<std::uint8_t>(cmyk.c * cmyk.k / 255)};
}

void RGBToCMYKRow(const TRGB* rgb, TCMYK* cmyk, std::size_t count) {
    if (!ProfileRGBToCMYKRow(rgb, cmyk, count)) {
        std::transform(rgb, rgb + count, cmyk, RGB2CMYK);
    }
}

void CMYKToRGBRow(const TCMYK* cmyk, TRGB* rgb, std::size_t count) {
    if (!ProfileCMYKToRGBRow(cmyk, rgb, count)) {
        std::transform(cmyk, cmyk + count, rgb, CMYK2RGB);
    }
}

TCIELab RGB2CIELab(TRGB rgb) {
    const double r = SRGBToLinear(rgb.r);
    const double g = SRGBToLinear(rgb.g);
    const double b = SRGBToLinear(rgb.b);
    // X and Z are divided by the white point's X and Z so that LabF sees ratios to white; Y needs
    // no division because white Y is 1.
    const double x = (0.412453 * r + 0.35758 * g + 0.180423 * b) / WhiteX;
    const double y = 0.212671 * r + 0.71516 * g + 0.072169 * b;
    const double z = (0.019334 * r + 0.119193 * g + 0.950227 * b) / WhiteZToLab;
    // White (255, 255, 255) gives y ≈ 1, so L* = 100, stored as trunc(255) = 255.
    const double lightness = y > LabThreshold ? 116.0 * std::cbrt(y) - 16.0 : LabLinearL * y;
    const double a = 500.0 * (LabF(x) - LabF(y));
    const double bStar = 200.0 * (LabF(y) - LabF(z));
    return TCIELab{static_cast<std::uint8_t>(std::clamp(std::trunc(lightness * 2.55), 0.0, 255.0)),
                   TruncToSignedByte(a), TruncToSignedByte(bStar)};
}

TRGB CIELab2RGB(TCIELab lab) {
    // Undoes the 2.55 scale (0.392... = 100 / 255), so a stored 255 gives L* 100.
    const double lightness = lab.l * 0.39215686275;
    const double fy = (lightness + 16.0) / 116.0;
    const double fx = lab.a / 500.0 + fy;
    const double fz = fy - lab.b / 200.0;
    const double x = WhiteX * LabFInverse(fx);
    // Tests lightness against 903.3 x 0.008856 ≈ 8 instead of testing the cube, which mirrors how
    // RGB2CIELab chose the linear part of L*.
    const double y = lightness > LabLinearL * LabThreshold ? fy * fy * fy : lightness / LabLinearL;
    const double z = WhiteZFromLab * LabFInverse(fz);
    // Linear RGB may fall outside 0..1 here; LinearToSRGB clamps it.
    const double r = 3.2406 * x - 1.5372 * y - 0.4986 * z;
    const double g = -0.9689 * x + 1.8758 * y + 0.0415 * z;
    const double b = 0.0557 * x - 0.204 * y + 1.057 * z;
    return TRGB{LinearToSRGB(b), LinearToSRGB(g), LinearToSRGB(r)};
}

}  // namespace quillmere
