/*
 * Sniffs whether a stream is a TIFF, an HD Photo or a camera raw file built on TIFF. A probe reads
 * the header from offset 0, settles byte order and classic or BigTIFF layout, and loads only the
 * first image directory into a list of entries. The classifiers then look tags up in that list
 * and, for camera raw, also match fixed byte signatures in the file head. The probe moves the
 * stream's position and does not restore it.
 */
#include "io/tiff/tiff_detect.h"

#include <algorithm>
#include <array>
#include <vector>

namespace quillmere {

namespace {

struct TTiffEntry {
    std::uint16_t Tag = 0;
    std::uint16_t Type = 0;
    std::uint64_t Count = 0;
    std::uint64_t Value = 0;  // the value itself when it fits in the entry
};

/// Reads the first image directory of a TIFF or BigTIFF stream.
class TTiffProbe {
  public:
    explicit TTiffProbe(TQmStream& stream) : fStream(stream) {}

    /// Whether the header is a TIFF (42), BigTIFF (43) or, when allowed, an HD Photo (0x01BC)
    /// header and its first directory could be read.
    bool ReadFirstDirectory(bool acceptHDPhoto, bool littleEndianOnly) {
        std::array<std::uint8_t, 16> header{};
        fStream.Seek(0);
        if (!fStream.ReadExact(header.data(), 8)) {
            return false;
        }
        if (header[0] == 'I' && header[1] == 'I') {
            fBigEndian = false;
        } else if (header[0] == 'M' && header[1] == 'M' && !littleEndianOnly) {
            fBigEndian = true;
        } else {
            return false;
        }
        const std::uint16_t magic = static_cast<std::uint16_t>(Number(header.data() + 2, 2));
        std::uint64_t offset = 0;
        if (magic == 42 || (acceptHDPhoto && magic == 0x01BC)) {
            offset = Number(header.data() + 4, 4);
        } else if (magic == 43) {
            fBig = true;
            // BigTIFF's header holds the offset size at bytes 4-5, which must be 8, and an
            // eight-byte first-directory offset at byte 8.
            if (!fStream.ReadExact(header.data() + 8, 8) || Number(header.data() + 4, 2) != 8) {
                return false;
            }
            offset = Number(header.data() + 8, 8);
        } else {
            return false;
        }
        return ReadDirectory(offset);
    }

    // Only the first entry with a tag is found, so a duplicate tag is ignored.
    const TTiffEntry* Find(std::uint16_t tag) const {
        const auto found = std::find_if(fEntries.begin(), fEntries.end(),
                                        [tag](const TTiffEntry& e) { return e.Tag == tag; });
        return found == fEntries.end() ? nullptr : &*found;
    }

  private:
    // Assembles `size` bytes as an unsigned number in the file's byte order; for little-endian
    // {0x2A, 0x00} the loop takes index 1 then 0 and gives 42.
    std::uint64_t Number(const std::uint8_t* bytes, int size) const {
        std::uint64_t value = 0;
        for (int i = 0; i < size; ++i) {
            const int index = fBigEndian ? i : size - 1 - i;
            value = (value << 8) | bytes[index];
        }
        return value;
    }

    bool ReadDirectory(std::uint64_t offset) {
        const int countSize = fBig ? 8 : 2;
        const int entrySize = fBig ? 20 : 12;
        std::array<std::uint8_t, 20> buffer{};
        if (offset >= static_cast<std::uint64_t>(fStream.Size())) {
            return false;
        }
        fStream.Seek(static_cast<std::int64_t>(offset));
        if (!fStream.ReadExact(buffer.data(), countSize)) {
            return false;
        }
        const std::uint64_t count = Number(buffer.data(), countSize);
        // A directory cannot hold more entries than the file has room for.
        if (count == 0 || count > static_cast<std::uint64_t>(fStream.Size()) / 12) {
            return false;
        }
        // For a 1200-byte file the bound above is 100 entries; it uses the classic 12-byte entry
        // size for BigTIFF too, and a file too short for its entries still fails at the ReadExact
        // below.
        for (std::uint64_t i = 0; i < count; ++i) {
            if (!fStream.ReadExact(buffer.data(), entrySize)) {
                return false;
            }
            TTiffEntry entry;
            entry.Tag = static_cast<std::uint16_t>(Number(buffer.data(), 2));
            entry.Type = static_cast<std::uint16_t>(Number(buffer.data() + 2, 2));
            entry.Count = Number(buffer.data() + 4, fBig ? 8 : 4);
            // The value field follows tag, type and count: at byte 8 in a 12-byte entry, at byte
            // 12 in a 20-byte one.
            const std::uint8_t* value = buffer.data() + (fBig ? 12 : 8);
            // SHORT values sit in the first bytes of the value field.
            entry.Value = entry.Type == 3 && entry.Count == 1 ? Number(value, 2)
                                                              : Number(value, fBig ? 8 : 4);
            fEntries.push_back(entry);
        }
        return true;
    }

    TQmStream& fStream;
    bool fBigEndian = false;
    bool fBig = false;
    std::vector<TTiffEntry> fEntries;
};

// Any one of three tests suffices; the third asks for tags 330 and 37398 and a first image under
// 200 pixels on both sides. It reads width and length without a null check, so callers must
// already have found tags 256 and 257, as ClassifyTiff does.
bool ShowsCameraRawTraits(const TTiffProbe& probe) {
    constexpr std::uint16_t Byte = 1;
    constexpr std::uint16_t Short = 3;
    const TTiffEntry* dngVersion = probe.Find(50706);
    if (dngVersion != nullptr && dngVersion->Type == Byte && dngVersion->Count == 4) {
        return true;
    }
    const TTiffEntry* photometric = probe.Find(262);
    if (photometric != nullptr && photometric->Type == Short && photometric->Count == 1 &&
        (photometric->Value == 32803 || photometric->Value == 34892)) {
        return true;
    }
    const TTiffEntry* width = probe.Find(256);
    const TTiffEntry* length = probe.Find(257);
    return probe.Find(330) != nullptr && probe.Find(37398) != nullptr && width->Value < 200 &&
           length->Value < 200;
}

}  // namespace

bool IsHDPhoto(TQmStream& stream) {
    TTiffProbe probe(stream);
    // HD Photo is accepted only as a little-endian header with its own magic, and then needs all
    // five of the tags below in its first directory.
    if (!probe.ReadFirstDirectory(true, true)) {
        return false;
    }
    for (int tag : {48129, 48256, 48257, 48320, 48321}) {
        if (probe.Find(static_cast<std::uint16_t>(tag)) == nullptr) {
            return false;
        }
    }
    return true;
}

bool HasCameraMakerSignature(const TFormatHead& head) {
    // The head must hold more than 16 bytes and have them available; the signatures below reach up
    // to byte 13.
    if (head.Size <= 16 || !head.Has(16)) {
        return false;
    }
    const bool tiffOrder = head.At(0, "MM") || head.At(0, "II");
    // Signatures are literal strings at fixed offsets; three of the five tests also require a TIFF
    // byte-order mark at offset 0.
    return (tiffOrder && (head.At(2, "RO") || head.At(2, "OR") || head.At(2, "RS"))) ||
           head.At(0, "FUJIFILM") || head.At(1, "MRM") || (tiffOrder && head.At(8, "CR")) ||
           (tiffOrder && head.Byte(6) == 'H' && head.At(11, "CDR"));
}

TTiffVerdict ClassifyTiff(TQmStream& stream, const TFormatHead& head) {
    TTiffProbe probe(stream);
    // Only classic TIFF or BigTIFF of either byte order is probed here, not HD Photo; a first
    // directory without width and length tags is not taken as a TIFF.
    if (head.Size <= 20 || !probe.ReadFirstDirectory(false, false) || probe.Find(256) == nullptr ||
        probe.Find(257) == nullptr) {
        return TTiffVerdict::NotTiff;
    }
    // Directory traits are tested before the head signatures, so a file showing both is RawTraits.
    if (ShowsCameraRawTraits(probe)) {
        return TTiffVerdict::RawTraits;
    }
    return HasCameraMakerSignature(head) ? TTiffVerdict::CameraRaw : TTiffVerdict::Tiff;
}

}  // namespace quillmere
