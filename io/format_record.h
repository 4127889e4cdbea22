#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "io/image_shape.h"
#include "io/writer_settings.h"

namespace quillmere {

class TImageIO;
class TQmBitmap;
class TQmStream;
class TQmIOParams;

/// The first bytes of a file and its whole size, as content recognition sees them.
struct TFormatHead {
    std::vector<std::uint8_t> Bytes;
    std::int64_t Size = 0;

    bool Has(std::size_t count) const { return Bytes.size() >= count; }
    bool At(std::size_t offset, const char* text) const {
        const std::size_t length = std::strlen(text);
        return Has(offset + length) && std::memcmp(Bytes.data() + offset, text, length) == 0;
    }
    std::uint8_t Byte(std::size_t offset) const { return Has(offset + 1) ? Bytes[offset] : 0; }
    std::uint16_t LE16(std::size_t offset) const {
        return static_cast<std::uint16_t>(Byte(offset) | (Byte(offset + 1) << 8));
    }
    std::uint32_t LE32(std::size_t offset) const {
        return static_cast<std::uint32_t>(LE16(offset)) |
               (static_cast<std::uint32_t>(LE16(offset + 2)) << 16);
    }
};

/// A width and a height in pixels.
struct TPixelSize {
    std::int32_t Width = 0;
    std::int32_t Height = 0;
};

/// What a reduced read (a smaller decoding of a large image) is asked for.
struct TReducedReadRequest {
    /// The least size the read must give, from the size the whole image is read as; nothing
    /// where no reduction is wanted.
    std::function<std::optional<TPixelSize>(TPixelSize whole)> WantedFor;
    /// For files whose size is known only once decoded: the least long and short side a smaller
    /// picture of the file must have; nothing where the wanted size depends on the image's own.
    std::optional<TPixelSize> LeastSides;
};

/// What becomes of an alpha channel in a written file.
enum class TAlphaOutput {
    Kept,
    /// The writer itself shows the image merged onto white.
    MergedByWriter,
    /// The writer has no alpha channel: the image is merged onto white before it is written, so
    /// that what was transparent shows as white and not as whatever colour it held.
    MergedOnWhite,
    /// The writer leaves the alpha channel out unless its parameters ask for it (BMP's
    /// BMP_HandleTransparency); the colours are written as they are.
    LeftOut
};

/// Kinds of metadata a writer carries over from the file read.
enum TMetadataKind : std::uint8_t { mkExif = 1, mkIptc = 2, mkXmp = 4 };

/// Which of the keep-mode switches lets the writer settings reach a file of the format that
/// replaces its source (otherwise keep mode writes as the source was made).
enum class TKeepModeSwitch { None, Quality, Compression };

/// What a format's writer does with an image, as the rest of the program may rely on.
struct TWriterTraits {
    /// Takes the quality (0 to 100) of the writer settings.
    bool Quality = false;
    /// Takes the PNG compression level of the writer settings.
    bool Compression = false;
    /// Embeds the colour profile; without it the colours are converted to sRGB first.
    bool ColorProfile = false;
    TAlphaOutput Alpha = TAlphaOutput::Kept;
    /// Keeps 16 bits per sample.
    bool SixteenBit = false;
    /// Holds several images in one file (pages, frames).
    bool SeveralImages = false;
    /// TMetadataKind bits.
    std::uint8_t Metadata = 0;
    TKeepModeSwitch KeepMode = TKeepModeSwitch::None;
};

/// Everything the program knows of one file format, defined once in the format's own folder and
/// listed in the registry (io/format_registry.cpp). Absent functions mean the format cannot do
/// that: a record without Load is not read, one without Save not written.
struct TFormatRecord {
    /// The file type number; stored with parameters and settings, so it never changes.
    std::int32_t FileType = 0;
    const char* FullName = "";
    /// Upper-case extensions without dots, separated by ";", that name the format for reading.
    const char* Extensions = "";
    /// The same for saving, where it differs (null: as for reading).
    const char* SavingExtensions = nullptr;
    /// The place in the output list, stored as the job's format index; -1 when the format is
    /// not offered as output. The output extension and the --format word come with it.
    std::int32_t OutputIndex = -1;
    const char* OutputExtension = nullptr;
    /// The output list's text, "JPEG Image (.jpg)".
    const char* OutputListText = nullptr;
    /// Video: recognised (so that it can be told apart) but never read as an image.
    bool Video = false;
    /// A read of the file can give several images that a run keeps together (pages, frames).
    bool ReadsSeveralImages = false;

    /// Whether the head (and, where needed, more of the stream) shows a file of this format.
    bool (*Sniff)(const TFormatHead& head, TQmStream& stream) = nullptr;
    /// What a read would make, from the headers alone; nothing where the headers leave a doubt.
    std::optional<TImageShape> (*Probe)(TImageIO& io, TQmStream& stream) = nullptr;
    /// Reads the stream into the dispatcher's image; false when the read failed.
    bool (*Load)(TImageIO& io, TQmStream& stream, const std::string& fileName) = nullptr;
    /// Writes the dispatcher's image to the stream; failure shows in the dispatcher's Aborting.
    void (*Save)(TImageIO& io, TQmStream& stream) = nullptr;
    /// Prepares the read's parameters for a smaller decoding and answers the size the whole
    /// image is read as; nothing when the file gets no reduced read.
    std::optional<TPixelSize> (*ReducedRead)(const std::string& fileName,
                                             const TReducedReadRequest& request,
                                             TQmIOParams& readParams) = nullptr;
    /// Writes the coded data of a source file of another format as this format without
    /// decoding it, where the source allows; false (nothing written) where it does not.
    bool (*Transcode)(const std::string& sourceFile, std::int32_t sourceType,
                      const TWriterSettings& settings, TQmStream& stream) = nullptr;

    /// Puts the writer settings that concern the format into the writing parameters: the
    /// quality or compression where Writer says so, then the format's own options.
    void (*TakeQuality)(const TWriterSettings& settings, TQmIOParams& params) = nullptr;
    void (*TakeOptions)(const TWriterSettings& settings, TQmIOParams& params) = nullptr;
    /// Whether the writer would not code the image as the settings ask (a fax coding of an image
    /// that is not black and white), so the run can say so.
    bool (*MissesRequestedCoding)(const TQmBitmap& image,
                                  const TWriterSettings& settings) = nullptr;
    TWriterTraits Writer = {};

    bool CanRead() const { return Load != nullptr; }
    bool CanWrite() const { return Save != nullptr; }
};

}  // namespace quillmere
