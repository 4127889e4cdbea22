#include "io/limits.h"

#include <algorithm>
#include <string>

namespace quillmere {

namespace {

std::string SizeText(std::int64_t width, std::int64_t height) {
    return std::to_string(width) + " x " + std::to_string(height) + " pixels";
}

}  // namespace

std::optional<TLoadFailure> DeclaredSizeProblem(std::int64_t width, std::int64_t height,
                                                std::int64_t dataBytes, TNamedLimit pixelsPerByte) {
    // Sides are at most 32 bits each, so their product fits.
    const std::int64_t pixels = width * height;
    if (pixels > limits::MaxImagePixels) {
        return TLoadFailure{lfTooLarge, SizeText(width, height) + ", more than MaxImagePixels (" +
                                            std::to_string(limits::MaxImagePixels) + ")"};
    }
    const std::int64_t bytes = std::max<std::int64_t>(dataBytes, 0);
    const std::int64_t describable = bytes > limits::MaxImagePixels / pixelsPerByte.Value
                                         ? limits::MaxImagePixels
                                         : bytes * pixelsPerByte.Value;
    if (pixels > std::max(limits::AlwaysAllowedPixels, describable)) {
        return TLoadFailure{lfTooLarge, SizeText(width, height) + " from " + std::to_string(bytes) +
                                            " bytes of data, more than " + pixelsPerByte.Name +
                                            " (" + std::to_string(pixelsPerByte.Value) +
                                            ") can describe"};
    }
    return std::nullopt;
}

std::optional<TLoadFailure> DecodedSizeProblem(std::uint64_t decodedBytes, std::uint64_t codedBytes,
                                               std::uint64_t maxExpansion) {
    if (decodedBytes <= codedBytes * maxExpansion + limits::DecodeSlackBytes) {
        return std::nullopt;
    }
    return TLoadFailure{lfTooLarge, std::to_string(decodedBytes) + " bytes to decode from " +
                                        std::to_string(codedBytes) +
                                        " bytes of data, more than an expansion of " +
                                        std::to_string(maxExpansion) + " allows"};
}

std::uint64_t MaxGifPixelsFor(std::uint64_t bytes) {
    const std::uint64_t codes = bytes * 8 / 3 + 2;
    return std::min(codes * 4096, codes * (codes + 1) / 2);
}

TLoadFailure NoMemoryFor(std::int64_t width, std::int64_t height) {
    return {lfOther, "no memory for " + SizeText(width, height)};
}

TLoadFailure SideOverLimit(std::int64_t width, std::int64_t height, TNamedLimit limit) {
    return {lfTooLarge, SizeText(width, height) + ", a side over " + limit.Name + " (" +
                            std::to_string(limit.Value) + ")"};
}

}  // namespace quillmere
