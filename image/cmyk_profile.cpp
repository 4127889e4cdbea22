#include "image/cmyk_profile.h"

#include <lcms2.h>

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>

#include "image/global_settings.h"

namespace quillmere {

namespace {

struct TContextDeleter {
    void operator()(cmsContext context) const { cmsDeleteContext(context); }
};
struct TProfileDeleter {
    void operator()(void* profile) const { cmsCloseProfile(profile); }
};
struct TTransformDeleter {
    void operator()(void* transform) const { cmsDeleteTransform(transform); }
};
using TContext = std::unique_ptr<std::remove_pointer_t<cmsContext>, TContextDeleter>;
using TProfile = std::unique_ptr<void, TProfileDeleter>;
using TTransform = std::unique_ptr<void, TTransformDeleter>;

// A broken or foreign profile only means the formula is used, so the engine's messages are
// not wanted.
void IgnoreEngineMessage(cmsContext, cmsUInt32Number, const char*) {}

/// The pair of transforms between sRGB and one CMYK profile.
class TCMYKTransforms {
  public:
    /// Null when the file cannot be read or is not a CMYK profile.
    static std::shared_ptr<const TCMYKTransforms> Load(const std::string& path) {
        auto transforms = std::shared_ptr<TCMYKTransforms>(new TCMYKTransforms());
        return transforms->Open(path) ? std::move(transforms) : nullptr;
    }

    void ToCMYK(const TRGB* rgb, TCMYK* cmyk, std::size_t count) const {
        for (std::size_t done = 0; done < count; done += Chunk) {
            const std::size_t n = std::min(Chunk, count - done);
            std::array<std::uint16_t, 3 * Chunk> in;
            std::array<std::uint16_t, 4 * Chunk> out;
            for (std::size_t i = 0; i < n; ++i) {
                const TRGB& c = rgb[done + i];
                in[3 * i] = Widen(c.b);
                in[3 * i + 1] = Widen(c.g);
                in[3 * i + 2] = Widen(c.r);
            }
            cmsDoTransform(fToCMYK.get(), in.data(), out.data(), static_cast<cmsUInt32Number>(n));
            for (std::size_t i = 0; i < n; ++i) {
                cmyk[done + i] = TCMYK{High(out[4 * i]), High(out[4 * i + 1]), High(out[4 * i + 2]),
                                       High(out[4 * i + 3])};
            }
        }
    }

    void ToRGB(const TCMYK* cmyk, TRGB* rgb, std::size_t count) const {
        for (std::size_t done = 0; done < count; done += Chunk) {
            const std::size_t n = std::min(Chunk, count - done);
            std::array<std::uint16_t, 4 * Chunk> in;
            std::array<std::uint16_t, 3 * Chunk> out;
            for (std::size_t i = 0; i < n; ++i) {
                const TCMYK& c = cmyk[done + i];
                in[4 * i] = Widen(c.c);
                in[4 * i + 1] = Widen(c.m);
                in[4 * i + 2] = Widen(c.y);
                in[4 * i + 3] = Widen(c.k);
            }
            cmsDoTransform(fToRGB.get(), in.data(), out.data(), static_cast<cmsUInt32Number>(n));
            for (std::size_t i = 0; i < n; ++i) {
                rgb[done + i] = TRGB{High(out[3 * i]), High(out[3 * i + 1]), High(out[3 * i + 2])};
            }
        }
    }

  private:
    // Pixels go through the engine in blocks on the stack: no allocation per row.
    static constexpr std::size_t Chunk = 256;
    // Our CMYK bytes are stored inverted (255 = no ink); the reversed 16-bit CMYK layout makes
    // the engine invert on the way in and out. RGB words are in our byte order blue, green, red.
    static constexpr cmsUInt32Number RGBFormat = TYPE_BGR_16;
    static constexpr cmsUInt32Number CMYKFormat = TYPE_CMYK_16_REV;

    TCMYKTransforms() = default;

    static std::uint16_t Widen(std::uint8_t v) { return static_cast<std::uint16_t>(v * 257); }
    static std::uint8_t High(std::uint16_t v) { return static_cast<std::uint8_t>(v >> 8); }

    bool Open(const std::string& path) {
        fContext.reset(cmsCreateContext(nullptr, nullptr));
        if (!fContext) {
            return false;
        }
        cmsSetLogErrorHandlerTHR(fContext.get(), IgnoreEngineMessage);
        const TProfile cmyk(cmsOpenProfileFromFileTHR(fContext.get(), path.c_str(), "r"));
        const TProfile srgb(cmsCreate_sRGBProfileTHR(fContext.get()));
        if (!cmyk || !srgb || cmsGetColorSpace(cmyk.get()) != cmsSigCmykData) {
            return false;
        }
        fToCMYK.reset(cmsCreateTransformTHR(fContext.get(), srgb.get(), RGBFormat, cmyk.get(),
                                            CMYKFormat, INTENT_PERCEPTUAL, 0));
        fToRGB.reset(cmsCreateTransformTHR(fContext.get(), cmyk.get(), CMYKFormat, srgb.get(),
                                           RGBFormat, INTENT_PERCEPTUAL, 0));
        return fToCMYK && fToRGB;
    }

    // Declared first so that it is destroyed last, after the transforms made in it.
    TContext fContext;
    TTransform fToCMYK;
    TTransform fToRGB;
};

/// The transforms of the configured profile, made when a profile is first needed and made again
/// only if the setting names another file. Null when the formula is to be used.
std::shared_ptr<const TCMYKTransforms> ConfiguredTransforms() {
    const TQmGlobalSettings& settings = QmGlobalSettings();
    if (!settings.UseCMYKProfile || settings.CMYKProfilePath.empty()) {
        return nullptr;
    }
    static std::mutex mutex;
    static std::string loadedPath;
    static std::shared_ptr<const TCMYKTransforms> loaded;
    static bool tried = false;
    const std::lock_guard lock(mutex);
    if (!tried || loadedPath != settings.CMYKProfilePath) {
        loaded = TCMYKTransforms::Load(settings.CMYKProfilePath);
        loadedPath = settings.CMYKProfilePath;
        tried = true;
    }
    return loaded;
}

}  // namespace

bool ProfileRGBToCMYKRow(const TRGB* rgb, TCMYK* cmyk, std::size_t count) {
    const std::shared_ptr<const TCMYKTransforms> transforms = ConfiguredTransforms();
    if (transforms == nullptr) {
        return false;
    }
    transforms->ToCMYK(rgb, cmyk, count);
    return true;
}

bool ProfileCMYKToRGBRow(const TCMYK* cmyk, TRGB* rgb, std::size_t count) {
    const std::shared_ptr<const TCMYKTransforms> transforms = ConfiguredTransforms();
    if (transforms == nullptr) {
        return false;
    }
    transforms->ToRGB(cmyk, rgb, count);
    return true;
}

}  // namespace quillmere
