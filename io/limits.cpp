/*
 * Turns the global pixel budget into the size checks readers make and builds the failures those
 * checks return. MaxImagePixels reads the budget from the global settings, AlwaysAllowedPixels and
 * MaxSequencePixels are derived from it, and every check compares against it. DeclaredSizeProblem
 * runs OverPixelBudget first, so it multiplies the sides only after both are known to be
 * non-negative and within 32 bits. Each failure carries its numbers as decimal strings for the
 * placeholders of its text.
 */
#include "io/limits.h"

#include <algorithm>
#include <climits>
#include <string>

#include "image/global_settings.h"

namespace quillmere {

namespace {

/// 4096 x 4096.
constexpr std::int64_t BelievedPixels = std::int64_t{1} << 24;

}  // namespace

namespace limits {

// The settings are read on every call, so a changed budget applies to every later check and
// message.
std::int64_t MaxImagePixels() {
    return QmGlobalSettings().MaxImagePixels;
}

TNamedLimit MaxSequencePixels() {
    return {"MaxSequencePixels", MaxImagePixels()};
}

// When the budget is below 2^24, the budget itself is the believed size, so this value never
// exceeds MaxImagePixels.
std::int64_t AlwaysAllowedPixels() {
    return std::min(BelievedPixels, MaxImagePixels());
}

}  // namespace limits

// The side tests come first and short-circuit, so the product is formed only for sides of at most
// INT32_MAX, and it fits in 64 bits. With the default budget of 2^28, 20000 x 20000 = 400000000
// fails.
std::optional<TLoadFailure> OverPixelBudget(std::int64_t width, std::int64_t height,
                                            const TQmNamedText& text) {
    // Sides come from 32-bit fields at most; a negative one is no size at all.
    if (width < 0 || height < 0 || width > INT32_MAX || height > INT32_MAX ||
        width * height > limits::MaxImagePixels()) {
        return TLoadFailure{lfTooLarge,
                            text,
                            {std::to_string(width), std::to_string(height),
                             std::to_string(limits::MaxImagePixels())}};
    }
    return std::nullopt;
}

std::optional<TLoadFailure> DeclaredSizeProblem(std::int64_t width, std::int64_t height,
                                                std::int64_t dataBytes, TNamedLimit pixelsPerByte) {
    if (auto overBudget = OverPixelBudget(width, height)) {
        return overBudget;
    }
    const std::int64_t pixels = width * height;
    const std::int64_t budget = limits::MaxImagePixels();
    // A negative data length counts as none, which leaves only AlwaysAllowedPixels.
    const std::int64_t bytes = std::max<std::int64_t>(dataBytes, 0);
    // Comparing bytes with budget / Value, instead of multiplying first, keeps bytes * Value from
    // overflowing. Above that point the budget is the cap. Example: with 8192 pixels per byte,
    // 1000 bytes describe 8192000 pixels; 4000 x 4000 still passes as under 2^24, but 5000 x 5000
    // fails.
    const std::int64_t describable =
        bytes > budget / pixelsPerByte.Value ? budget : bytes * pixelsPerByte.Value;
    if (pixels > std::max(limits::AlwaysAllowedPixels(), describable)) {
        return TLoadFailure{
            lfTooLarge,
            {"LoadDeclaredSizeTooLarge",
             "%1 x %2 pixels from %3 bytes of data, more than %4 (%5) can describe"},
            {std::to_string(width), std::to_string(height), std::to_string(bytes),
             pixelsPerByte.Name, std::to_string(pixelsPerByte.Value)}};
    }
    return std::nullopt;
}

std::optional<TLoadFailure> DecodedSizeProblem(std::uint64_t decodedBytes, std::uint64_t codedBytes,
                                               std::uint64_t maxExpansion) {
    // Example: 10000 coded bytes at an expansion of 8000 allow 80000000 + 1048576 decoded bytes.
    if (decodedBytes <= codedBytes * maxExpansion + limits::DecodeSlackBytes) {
        return std::nullopt;
    }
    return TLoadFailure{
        lfTooLarge,
        {"LoadDecodedSizeTooLarge",
         "%1 bytes to decode from %2 bytes of data, more than an expansion of %3 allows"},
        {std::to_string(decodedBytes), std::to_string(codedBytes), std::to_string(maxExpansion)}};
}

std::uint64_t MaxGifPixelsFor(std::uint64_t bytes) {
    // Counts one code per 3 bits, plus two. Example: 3 bytes give 10 codes, and min(40960, 55) =
    // 55 pixels.
    const std::uint64_t codes = bytes * 8 / 3 + 2;
    return std::min(codes * 4096, codes * (codes + 1) / 2);
}

TLoadFailure NoMemoryFor(std::int64_t width, std::int64_t height) {
    return {lfOther,
            {"LoadNoMemoryForSize", "no memory for %1 x %2 pixels"},
            {std::to_string(width), std::to_string(height)}};
}

// The limit's name and value fill %3 and %4, so the message cites the constant that was broken.
TLoadFailure SideOverLimit(std::int64_t width, std::int64_t height, TNamedLimit limit) {
    return {
        lfTooLarge,
        {"LoadSideOverLimit", "%1 x %2 pixels, a side over %3 (%4)"},
        {std::to_string(width), std::to_string(height), limit.Name, std::to_string(limit.Value)}};
}

}  // namespace quillmere
