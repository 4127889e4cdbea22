/*
 * Moves EXIF metadata between TIFF directories and the flat TQmExifFields record. One table binds
 * each known tag, by directory, to a member pointer whose variant type decides how the value is
 * read and written, so reading and writing walk the same list. Reading starts at the main
 * directory and follows the EXIF, interop and GPS pointer tags, keeping a set of visited offsets
 * so no directory is read twice. A standalone block also yields the JPEG thumbnail from the
 * directory after the main one. Writing builds a little-endian TIFF block in memory, child
 * directories before parents so each parent can store their offsets.
 */
#include "io/exif.h"

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <variant>

#include "io/byte_order.h"

namespace quillmere {

namespace {

// The four directories a bound tag can live in. The main one holds the pointers to the EXIF and
// GPS ones, and the EXIF one points to interop.
enum class TDir { Main, Exif, Gps, Interop };

// Pointer tags whose value is the offset of a child directory within the TIFF block.
constexpr std::uint16_t TagExifIFD = 34665;
constexpr std::uint16_t TagGpsIFD = 34853;
constexpr std::uint16_t TagInteropIFD = 40965;
constexpr std::uint16_t TagCompression = 259;
// Thumbnail tags of the directory after the main one; they are read and written here but bound to
// no field.
constexpr std::uint16_t TagThumbnailOffset = 513;
constexpr std::uint16_t TagThumbnailLength = 514;
constexpr std::uint32_t OldJPEGCompression = 6;

using F = TQmExifFields;

/// Where a tag's value lives in the fields; the type tells how it is stored.
using TField =
    std::variant<std::string F::*, std::int32_t F::*, double F::*, std::optional<std::int32_t> F::*,
                 std::optional<double> F::*, std::vector<std::int32_t> F::*,
                 std::vector<double> F::*, std::vector<std::uint8_t> F::*>;

// One row of the binding table. Dir and Tag find the entry, Type picks among encodings where one
// field type fits several, and Field says which member receives the value.
struct TBinding {
    TDir Dir;
    std::uint16_t Tag;
    /// ASCII text, BYTE for the UTF-16 XP texts and GPS version, SHORT/LONG numbers,
    /// RATIONAL/SRATIONAL fractions, UNDEFINED bytes.
    TQmTIFFType Type;
    TField Field;
};

// clang-format off
const TBinding Bindings[] = {
    {TDir::Main, 270, qmttASCII, &F::EXIF_ImageDescription},
    {TDir::Main, 271, qmttASCII, &F::EXIF_Make},
    {TDir::Main, 272, qmttASCII, &F::EXIF_Model},
    {TDir::Main, 274, qmttSHORT, &F::EXIF_Orientation},
    {TDir::Main, 282, qmttRATIONAL, &F::EXIF_XResolution},
    {TDir::Main, 283, qmttRATIONAL, &F::EXIF_YResolution},
    {TDir::Main, 296, qmttSHORT, &F::EXIF_ResolutionUnit},
    {TDir::Main, 305, qmttASCII, &F::EXIF_Software},
    {TDir::Main, 306, qmttASCII, &F::EXIF_DateTime},
    {TDir::Main, 315, qmttASCII, &F::EXIF_Artist},
    {TDir::Main, 318, qmttRATIONAL, &F::EXIF_WhitePoint},
    {TDir::Main, 319, qmttRATIONAL, &F::EXIF_PrimaryChromaticities},
    {TDir::Main, 529, qmttRATIONAL, &F::EXIF_YCbCrCoefficients},
    {TDir::Main, 531, qmttSHORT, &F::EXIF_YCbCrPositioning},
    {TDir::Main, 532, qmttRATIONAL, &F::EXIF_ReferenceBlackWhite},
    {TDir::Main, 33432, qmttASCII, &F::EXIF_Copyright},
    {TDir::Main, 18246, qmttSHORT, &F::EXIF_Rating},
    {TDir::Main, 40091, qmttBYTE, &F::EXIF_XPTitle},
    {TDir::Main, 40092, qmttBYTE, &F::EXIF_XPComment},
    {TDir::Main, 40093, qmttBYTE, &F::EXIF_XPAuthor},
    {TDir::Main, 40094, qmttBYTE, &F::EXIF_XPKeywords},
    {TDir::Main, 40095, qmttBYTE, &F::EXIF_XPSubject},

    {TDir::Exif, 33434, qmttRATIONAL, &F::EXIF_ExposureTime},
    {TDir::Exif, 33437, qmttRATIONAL, &F::EXIF_FNumber},
    {TDir::Exif, 34850, qmttSHORT, &F::EXIF_ExposureProgram},
    {TDir::Exif, 34855, qmttSHORT, &F::EXIF_ISOSpeedRatings},
    {TDir::Exif, 36864, qmttUNDEFINED, &F::EXIF_ExifVersion},
    {TDir::Exif, 36867, qmttASCII, &F::EXIF_DateTimeOriginal},
    {TDir::Exif, 36868, qmttASCII, &F::EXIF_DateTimeDigitized},
    {TDir::Exif, 37122, qmttRATIONAL, &F::EXIF_CompressedBitsPerPixel},
    {TDir::Exif, 37377, qmttSRATIONAL, &F::EXIF_ShutterSpeedValue},
    {TDir::Exif, 37378, qmttRATIONAL, &F::EXIF_ApertureValue},
    {TDir::Exif, 37379, qmttSRATIONAL, &F::EXIF_BrightnessValue},
    {TDir::Exif, 37380, qmttSRATIONAL, &F::EXIF_ExposureBiasValue},
    {TDir::Exif, 37381, qmttRATIONAL, &F::EXIF_MaxApertureValue},
    {TDir::Exif, 37382, qmttRATIONAL, &F::EXIF_SubjectDistance},
    {TDir::Exif, 37383, qmttSHORT, &F::EXIF_MeteringMode},
    {TDir::Exif, 37384, qmttSHORT, &F::EXIF_LightSource},
    {TDir::Exif, 37385, qmttSHORT, &F::EXIF_Flash},
    {TDir::Exif, 37386, qmttRATIONAL, &F::EXIF_FocalLength},
    {TDir::Exif, 37396, qmttSHORT, &F::EXIF_SubjectArea},
    {TDir::Exif, 37500, qmttUNDEFINED, &F::EXIF_MakerNote},
    {TDir::Exif, 37510, qmttUNDEFINED, &F::EXIF_UserComment},
    {TDir::Exif, 37520, qmttASCII, &F::EXIF_SubsecTime},
    {TDir::Exif, 37521, qmttASCII, &F::EXIF_SubsecTimeOriginal},
    {TDir::Exif, 37522, qmttASCII, &F::EXIF_SubsecTimeDigitized},
    {TDir::Exif, 40960, qmttUNDEFINED, &F::EXIF_FlashPixVersion},
    {TDir::Exif, 40961, qmttSHORT, &F::EXIF_ColorSpace},
    {TDir::Exif, 40962, qmttLONG, &F::EXIF_ExifImageWidth},
    {TDir::Exif, 40963, qmttLONG, &F::EXIF_ExifImageHeight},
    {TDir::Exif, 40964, qmttASCII, &F::EXIF_RelatedSoundFile},
    {TDir::Exif, 41486, qmttRATIONAL, &F::EXIF_FocalPlaneXResolution},
    {TDir::Exif, 41487, qmttRATIONAL, &F::EXIF_FocalPlaneYResolution},
    {TDir::Exif, 41488, qmttSHORT, &F::EXIF_FocalPlaneResolutionUnit},
    {TDir::Exif, 41492, qmttSHORT, &F::EXIF_SubjectLocation},
    {TDir::Exif, 41493, qmttRATIONAL, &F::EXIF_ExposureIndex},
    {TDir::Exif, 41495, qmttSHORT, &F::EXIF_SensingMethod},
    {TDir::Exif, 41728, qmttUNDEFINED, &F::EXIF_FileSource},
    {TDir::Exif, 41729, qmttUNDEFINED, &F::EXIF_SceneType},
    {TDir::Exif, 41986, qmttSHORT, &F::EXIF_ExposureMode},
    {TDir::Exif, 41987, qmttSHORT, &F::EXIF_WhiteBalance},
    {TDir::Exif, 41988, qmttRATIONAL, &F::EXIF_DigitalZoomRatio},
    {TDir::Exif, 41989, qmttSHORT, &F::EXIF_FocalLengthIn35mmFilm},
    {TDir::Exif, 41990, qmttSHORT, &F::EXIF_SceneCaptureType},
    {TDir::Exif, 41991, qmttSHORT, &F::EXIF_GainControl},
    {TDir::Exif, 41992, qmttSHORT, &F::EXIF_Contrast},
    {TDir::Exif, 41993, qmttSHORT, &F::EXIF_Saturation},
    {TDir::Exif, 41994, qmttSHORT, &F::EXIF_Sharpness},
    {TDir::Exif, 41996, qmttSHORT, &F::EXIF_SubjectDistanceRange},
    {TDir::Exif, 42016, qmttASCII, &F::EXIF_ImageUniqueID},
    {TDir::Exif, 42032, qmttASCII, &F::EXIF_CameraOwnerName},
    {TDir::Exif, 42033, qmttASCII, &F::EXIF_BodySerialNumber},
    {TDir::Exif, 42034, qmttRATIONAL, &F::EXIF_LensSpecification},
    {TDir::Exif, 42035, qmttASCII, &F::EXIF_LensMake},
    {TDir::Exif, 42036, qmttASCII, &F::EXIF_LensModel},
    {TDir::Exif, 42037, qmttASCII, &F::EXIF_LensSerialNumber},
    {TDir::Exif, 42240, qmttRATIONAL, &F::EXIF_Gamma},

    {TDir::Interop, 1, qmttASCII, &F::EXIF_InteropIndex},
    {TDir::Interop, 2, qmttUNDEFINED, &F::EXIF_InteropVersion},

    {TDir::Gps, 0, qmttBYTE, &F::EXIF_GPSVersionID},
    {TDir::Gps, 1, qmttASCII, &F::EXIF_GPSLatitudeRef},
    {TDir::Gps, 2, qmttRATIONAL, &F::EXIF_GPSLatitude},
    {TDir::Gps, 3, qmttASCII, &F::EXIF_GPSLongitudeRef},
    {TDir::Gps, 4, qmttRATIONAL, &F::EXIF_GPSLongitude},
    {TDir::Gps, 5, qmttBYTE, &F::EXIF_GPSAltitudeRef},
    {TDir::Gps, 6, qmttRATIONAL, &F::EXIF_GPSAltitude},
    {TDir::Gps, 7, qmttRATIONAL, &F::EXIF_GPSTimeStamp},
    {TDir::Gps, 8, qmttASCII, &F::EXIF_GPSSatellites},
    {TDir::Gps, 9, qmttASCII, &F::EXIF_GPSStatus},
    {TDir::Gps, 10, qmttASCII, &F::EXIF_GPSMeasureMode},
    {TDir::Gps, 11, qmttRATIONAL, &F::EXIF_GPSDOP},
    {TDir::Gps, 12, qmttASCII, &F::EXIF_GPSSpeedRef},
    {TDir::Gps, 13, qmttRATIONAL, &F::EXIF_GPSSpeed},
    {TDir::Gps, 14, qmttASCII, &F::EXIF_GPSTrackRef},
    {TDir::Gps, 15, qmttRATIONAL, &F::EXIF_GPSTrack},
    {TDir::Gps, 16, qmttASCII, &F::EXIF_GPSImgDirectionRef},
    {TDir::Gps, 17, qmttRATIONAL, &F::EXIF_GPSImgDirection},
    {TDir::Gps, 18, qmttASCII, &F::EXIF_GPSMapDatum},
    {TDir::Gps, 19, qmttASCII, &F::EXIF_GPSDestLatitudeRef},
    {TDir::Gps, 20, qmttRATIONAL, &F::EXIF_GPSDestLatitude},
    {TDir::Gps, 21, qmttASCII, &F::EXIF_GPSDestLongitudeRef},
    {TDir::Gps, 22, qmttRATIONAL, &F::EXIF_GPSDestLongitude},
    {TDir::Gps, 23, qmttASCII, &F::EXIF_GPSDestBearingRef},
    {TDir::Gps, 24, qmttRATIONAL, &F::EXIF_GPSDestBearing},
    {TDir::Gps, 25, qmttASCII, &F::EXIF_GPSDestDistanceRef},
    {TDir::Gps, 26, qmttRATIONAL, &F::EXIF_GPSDestDistance},
    {TDir::Gps, 27, qmttUNDEFINED, &F::EXIF_GPSProcessingMethod},
    {TDir::Gps, 28, qmttUNDEFINED, &F::EXIF_GPSAreaInformation},
    {TDir::Gps, 29, qmttASCII, &F::EXIF_GPSDateStamp},
};
// clang-format on

// Directories of real files hold a few dozen values; longer lists are damage, not data.
constexpr std::size_t MaxListValues = 64;

// Cuts a list to its first MaxListValues entries, so a damaged count cannot grow a field; raw byte
// fields are not cut.
template <typename T>
std::vector<T> Limited(std::vector<T> values) {
    if (values.size() > MaxListValues) {
        values.resize(MaxListValues);
    }
    return values;
}

/// Copies the value of one bound tag from the directory into the fields.
void ReadBinding(const TBinding& binding, TQmTIFFIFDReader& dir, F& fields) {
    // An absent tag leaves the field as it was, which is why whole-block reads start from fresh
    // fields.
    if (dir.FindTAG(binding.Tag) == nullptr) {
        return;
    }
    const std::uint16_t tag = binding.Tag;
    std::visit(
        [&](auto member) {
            using TValue = std::remove_reference_t<decltype(fields.*member)>;
            // fields.*member yields a reference, so TValue is the member's plain type and the
            // branches below are picked at compile time.
            TValue& value = fields.*member;
            if constexpr (std::is_same_v<TValue, std::string>) {
                // BYTE-typed strings hold the UTF-16 XP texts and need the wide reader; all others
                // are ASCII.
                value = binding.Type == qmttBYTE ? dir.ReadWideString(tag) : dir.ReadString(tag);
            } else if constexpr (std::is_same_v<TValue, std::int32_t>) {
                // Passes the field's current value as the reader's default.
                value = static_cast<std::int32_t>(dir.ReadInteger(tag, value));
            } else if constexpr (std::is_same_v<TValue, double>) {
                value = dir.ReadRational(tag, value);
            } else if constexpr (std::is_same_v<TValue, std::optional<std::int32_t>>) {
                // -1 stands for absent, so any negative reading leaves the optional empty, as a
                // missing one does.
                const std::int64_t number = dir.ReadInteger(tag, -1);
                value =
                    number < 0 ? std::nullopt : std::optional(static_cast<std::int32_t>(number));
            } else if constexpr (std::is_same_v<TValue, std::optional<double>>) {
                const std::vector<double> numbers = dir.ReadArrayRationals(tag);
                // Only the first of the rationals is kept; an empty list leaves the optional
                // empty.
                value = numbers.empty() ? std::nullopt : std::optional(numbers.front());
            } else if constexpr (std::is_same_v<TValue, std::vector<std::int32_t>>) {
                value.clear();
                // Each integer is narrowed to 32 bits after the list is cut to 64 entries.
                for (std::int64_t number : Limited(dir.ReadArrayIntegers(tag))) {
                    value.push_back(static_cast<std::int32_t>(number));
                }
            } else if constexpr (std::is_same_v<TValue, std::vector<double>>) {
                value = Limited(dir.ReadArrayRationals(tag));
            } else {
                // The only remaining member type is a byte vector, which receives the entry's raw
                // bytes uncut.
                value = dir.ReadRawData(tag);
            }
        },
        binding.Field);
}

void ReadDirectory(TDir which, TQmTIFFIFDReader& dir, F& fields) {
    for (const TBinding& binding : Bindings) {
        if (binding.Dir == which) {
            ReadBinding(binding, dir, fields);
        }
    }
}

/// Adds the entry of one bound tag whose field holds a value.
void WriteBinding(const TBinding& binding, const F& fields, TQmTIFFIFDWriter& dir) {
    const std::uint16_t tag = binding.Tag;
    std::visit(
        [&](auto member) {
            using TValue = std::remove_cvref_t<decltype(fields.*member)>;
            const TValue& value = fields.*member;
            if constexpr (std::is_same_v<TValue, std::string>) {
                binding.Type == qmttBYTE ? dir.WriteWideString(tag, value)
                                         : dir.WriteString(tag, value);
            } else if constexpr (std::is_same_v<TValue, std::int32_t>) {
                // Plain integer fields are passed on as one SHORT whatever the table type and even
                // when zero, and plain doubles likewise always go to WriteSingleRational.
                dir.WriteSingleShort(tag, static_cast<std::uint32_t>(value));
            } else if constexpr (std::is_same_v<TValue, double>) {
                // The binding's type is handed on, so the writer gets RATIONAL or SRATIONAL as the
                // table says.
                dir.WriteSingleRational(tag, value, binding.Type);
            } else if constexpr (std::is_same_v<TValue, std::optional<std::int32_t>>) {
                // An empty optional writes no entry; a value is stored as LONG, a single BYTE or a
                // SHORT, as the table type says.
                if (!value) {
                    return;
                }
                if (binding.Type == qmttLONG) {
                    dir.WriteSingleLong(tag, static_cast<std::uint32_t>(*value));
                } else if (binding.Type == qmttBYTE) {
                    // Narrowed to one byte, so for example 300 is written as 44.
                    const auto byte = static_cast<std::uint8_t>(*value);
                    dir.WriteArrayOfByte(tag, std::span(&byte, 1), qmttBYTE);
                } else {
                    dir.WriteSingleShort(tag, static_cast<std::uint32_t>(*value));
                }
            } else if constexpr (std::is_same_v<TValue, std::optional<double>>) {
                if (value) {
                    dir.WriteSingleRational(tag, *value, binding.Type);
                }
            } else if constexpr (std::is_same_v<TValue, std::vector<std::int32_t>>) {
                if (value.empty()) {
                    return;
                }
                // BYTE bindings narrow each element to 8 bits; other integer lists are written as
                // SHORTs.
                if (binding.Type == qmttBYTE) {
                    std::vector<std::uint8_t> bytes(value.begin(), value.end());
                    dir.WriteArrayOfByte(tag, bytes, qmttBYTE);
                } else {
                    dir.WriteMultiShort(tag, value);
                }
            } else if constexpr (std::is_same_v<TValue, std::vector<double>>) {
                if (!value.empty()) {
                    dir.WriteMultiRational(tag, value, binding.Type);
                }
            } else {
                // Byte vectors are written under the table type even when empty.
                dir.WriteArrayOfByte(tag, value, binding.Type);
            }
        },
        binding.Field);
}

void WriteBindings(TDir which, const F& fields, TQmTIFFIFDWriter& dir) {
    for (const TBinding& binding : Bindings) {
        if (binding.Dir == which) {
            WriteBinding(binding, fields, dir);
        }
    }
}

/// Reads the directory a pointer tag of `parent` names, unless it was read before.
bool ReadLinked(TQmTIFFIFDReader& parent, std::uint16_t pointerTag, TQmTIFFIFDReader& child,
                std::set<std::uint64_t>& visited) {
    // A missing pointer reads as 0, so 0 or a negative offset means no child. The visited set
    // stops two pointers, or a loop, from reading one directory twice.
    const std::int64_t offset = parent.ReadInteger(pointerTag, 0);
    if (offset <= 0 || !visited.insert(static_cast<std::uint64_t>(offset)).second) {
        return false;
    }
    return child.ReadDirectory(static_cast<std::uint64_t>(offset));
}

/// The thumbnail of the directory after the main one, when it is JPEG data inside the block.
std::vector<std::uint8_t> ReadThumbnail(TQmStream& stream, std::int64_t base,
                                        const TQmTIFFHeader& header, std::uint64_t offset,
                                        std::set<std::uint64_t>& visited) {
    TQmTIFFIFDReader dir(stream, base, header);
    // The offset is the main directory's next-directory link. 0 ends the chain, and an offset
    // already visited, such as the main one's, is refused.
    if (offset == 0 || !visited.insert(offset).second || !dir.ReadDirectory(offset)) {
        return {};
    }
    const std::int64_t start = dir.ReadInteger(TagThumbnailOffset, 0);
    const std::int64_t length = dir.ReadInteger(TagThumbnailLength, 0);
    const std::int64_t available = stream.Size() - base;
    // Bounds are checked without adding start and length: with 1000 bytes after base, start 900
    // and length 200 fail because 200 exceeds 1000 - 900.
    if (start <= 0 || length <= 0 || start > available || length > available - start) {
        return {};
    }
    std::vector<std::uint8_t> data(static_cast<std::size_t>(length));
    stream.Seek(base + start);
    // A short read, or data not starting with the JPEG start-of-image marker 0xFF 0xD8, gives no
    // thumbnail.
    if (!stream.ReadExact(data.data(), length) || data.size() < 2 || data[0] != 0xFF ||
        data[1] != 0xD8) {
        return {};
    }
    return data;
}

}  // namespace

// Fills fields from the given main directory and its linked ones. Tags absent from the file leave
// fields untouched, so callers that want a clean result pass fresh fields.
void ReadExifDirectories(TQmTIFFIFDReader& main, TQmStream& stream, std::int64_t base,
                         const TQmTIFFHeader& header, TQmExifFields& fields) {
    ReadDirectory(TDir::Main, main, fields);
    std::set<std::uint64_t> visited;
    TQmTIFFIFDReader exif(stream, base, header);
    if (ReadLinked(main, TagExifIFD, exif, visited)) {
        // EXIF data counts as present once the EXIF directory itself was read, even if it binds no
        // known tag.
        fields.EXIF_HasEXIFData = true;
        ReadDirectory(TDir::Exif, exif, fields);
        TQmTIFFIFDReader interop(stream, base, header);
        if (ReadLinked(exif, TagInteropIFD, interop, visited)) {
            ReadDirectory(TDir::Interop, interop, fields);
        }
    }
    // The GPS pointer belongs in the main directory; some writers put it beside the EXIF tags.
    TQmTIFFIFDReader gps(stream, base, header);
    // The main directory wins when it has the GPS pointer, and otherwise the EXIF reader is asked.
    // The shared visited set keeps a GPS pointer aimed at an already read directory from being
    // followed.
    TQmTIFFIFDReader& gpsParent = main.FindTAG(TagGpsIFD) != nullptr ? main : exif;
    if (ReadLinked(gpsParent, TagGpsIFD, gps, visited)) {
        ReadDirectory(TDir::Gps, gps, fields);
    }
}

bool ReadExifBlock(const std::vector<std::uint8_t>& tiffData, TQmExifFields& fields) {
    TQmMemoryStream stream(tiffData);
    // The block is a complete TIFF stream starting at offset 0, so base is 0 throughout.
    const std::optional<TQmTIFFHeader> header = ReadTIFFHeader(stream, 0);
    if (!header) {
        return false;
    }
    TQmTIFFIFDReader main(stream, 0, *header);
    if (!main.ReadDirectory(header->FirstIFD)) {
        return false;
    }
    // Reading goes into a fresh record that is moved into fields only on success. A failed header
    // or main directory therefore leaves fields unchanged, and absent tags end up at their
    // defaults.
    TQmExifFields read;
    ReadExifDirectories(main, stream, 0, *header, read);
    // This visited set is separate from the one used above and holds only the main directory, so
    // the thumbnail link cannot point back to it.
    std::set<std::uint64_t> visited{header->FirstIFD};
    read.EXIF_Thumbnail = ReadThumbnail(stream, 0, *header, main.NextIFD(), visited);
    read.EXIF_HasEXIFData = true;
    fields = std::move(read);
    return true;
}

std::vector<std::uint8_t> WriteExifBlock(const TQmExifFields& fields, bool withThumbnail) {
    TQmMemoryStream stream;
    // A little-endian TIFF header: byte order II, the number 42, then four bytes for the first
    // directory's offset, which are patched at the end.
    std::uint8_t header[8] = {'I', 'I', 42, 0, 0, 0, 0, 0};
    stream.Write(header, sizeof header);

    // Children are written before parents: GPS and interop first, then EXIF with the interop
    // pointer, then the thumbnail, then the main directory with the EXIF and GPS pointers.
    TQmTIFFIFDWriter gps(stream, 0);
    WriteBindings(TDir::Gps, fields, gps);
    // An empty directory is not written and leaves offset 0, so no pointer tag to it is added.
    const std::uint32_t gpsOffset = gps.HasEntries() ? gps.WriteDirectory(0) : 0;

    TQmTIFFIFDWriter interop(stream, 0);
    WriteBindings(TDir::Interop, fields, interop);
    const std::uint32_t interopOffset = interop.HasEntries() ? interop.WriteDirectory(0) : 0;

    TQmTIFFIFDWriter exif(stream, 0);
    WriteBindings(TDir::Exif, fields, exif);
    if (interopOffset != 0) {
        exif.WriteSingleLong(TagInteropIFD, interopOffset);
    }
    const std::uint32_t exifOffset = exif.HasEntries() ? exif.WriteDirectory(0) : 0;

    std::uint32_t thumbnailOffset = 0;
    if (withThumbnail && !fields.EXIF_Thumbnail.empty()) {
        TQmTIFFIFDWriter thumbnail(stream, 0);
        // The JPEG bytes are written before their directory so that their offset can go into the
        // thumbnail-offset tag.
        const std::uint32_t data = thumbnail.WriteData(fields.EXIF_Thumbnail);
        thumbnail.WriteSingleShort(TagCompression, OldJPEGCompression);
        // 282, 283 and 296 are the tags the table binds to the resolution fields; the thumbnail
        // repeats the main image's values.
        thumbnail.WriteSingleRational(282, fields.EXIF_XResolution);
        thumbnail.WriteSingleRational(283, fields.EXIF_YResolution);
        thumbnail.WriteSingleShort(296, static_cast<std::uint32_t>(fields.EXIF_ResolutionUnit));
        thumbnail.WriteSingleLong(TagThumbnailOffset, data);
        thumbnail.WriteSingleLong(TagThumbnailLength,
                                  static_cast<std::uint32_t>(fields.EXIF_Thumbnail.size()));
        thumbnailOffset = thumbnail.WriteDirectory(0);
    }

    TQmTIFFIFDWriter main(stream, 0);
    WriteBindings(TDir::Main, fields, main);
    if (exifOffset != 0) {
        main.WriteSingleLong(TagExifIFD, exifOffset);
    }
    if (gpsOffset != 0) {
        main.WriteSingleLong(TagGpsIFD, gpsOffset);
    }
    // The main directory is always written. Its next-directory link is the thumbnail's offset, or
    // 0, which is where ReadThumbnail looks when the block is read back.
    const std::uint32_t mainOffset = main.WriteDirectory(thumbnailOffset);

    // The main directory's offset is known only now, so the placeholder in bytes 4 to 7 is filled
    // and rewritten in place.
    PutLE32(header + 4, mainOffset);
    stream.Seek(4);
    stream.Write(header + 4, 4);
    return stream.Data();
}

}  // namespace quillmere
