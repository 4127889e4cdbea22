#include "io/file_detect.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "io/file_types.h"
#include "io/format_registry.h"

namespace quillmere {

namespace {

// Enough for every signature below; TIFF directories are read with their own seeks.
constexpr std::int64_t HeadBytes = 512;

/// The first bytes of the stream and its whole size.
struct THead {
    std::vector<std::uint8_t> fBytes;
    std::int64_t fSize = 0;

    bool Has(std::size_t count) const { return fBytes.size() >= count; }
    bool At(std::size_t offset, const char* text) const {
        const std::size_t length = std::strlen(text);
        return Has(offset + length) && std::memcmp(fBytes.data() + offset, text, length) == 0;
    }
    std::uint8_t Byte(std::size_t offset) const { return Has(offset + 1) ? fBytes[offset] : 0; }
    std::uint32_t LE32(std::size_t offset) const {
        std::uint32_t value = 0;
        for (int i = 3; i >= 0; --i) {
            value = (value << 8) | Byte(offset + static_cast<std::size_t>(i));
        }
        return value;
    }
    std::uint16_t LE16(std::size_t offset) const {
        return static_cast<std::uint16_t>(Byte(offset) | (Byte(offset + 1) << 8));
    }
};

// --- TIFF structure ----------------------------------------------------------------------------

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
            if (!fStream.ReadExact(header.data() + 8, 8) || Number(header.data() + 4, 2) != 8) {
                return false;
            }
            offset = Number(header.data() + 8, 8);
        } else {
            return false;
        }
        return ReadDirectory(offset);
    }

    const TTiffEntry* Find(std::uint16_t tag) const {
        const auto found = std::find_if(fEntries.begin(), fEntries.end(),
                                        [tag](const TTiffEntry& e) { return e.Tag == tag; });
        return found == fEntries.end() ? nullptr : &*found;
    }

  private:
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
        for (std::uint64_t i = 0; i < count; ++i) {
            if (!fStream.ReadExact(buffer.data(), entrySize)) {
                return false;
            }
            TTiffEntry entry;
            entry.Tag = static_cast<std::uint16_t>(Number(buffer.data(), 2));
            entry.Type = static_cast<std::uint16_t>(Number(buffer.data() + 2, 2));
            entry.Count = Number(buffer.data() + 4, fBig ? 8 : 4);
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

bool IsHDPhoto(TQmStream& stream) {
    TTiffProbe probe(stream);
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

bool HasCameraMakerSignature(const THead& head) {
    if (head.fSize <= 16 || !head.Has(16)) {
        return false;
    }
    const bool tiffOrder = head.At(0, "MM") || head.At(0, "II");
    return (tiffOrder && (head.At(2, "RO") || head.At(2, "OR") || head.At(2, "RS"))) ||
           head.At(0, "FUJIFILM") || head.At(1, "MRM") || (tiffOrder && head.At(8, "CR")) ||
           (tiffOrder && head.Byte(6) == 'H' && head.At(11, "CDR"));
}

enum class TTiffVerdict { NotTiff, Tiff, CameraRaw, RawTraits };

TTiffVerdict ClassifyTiff(TQmStream& stream, const THead& head) {
    TTiffProbe probe(stream);
    if (head.fSize <= 20 || !probe.ReadFirstDirectory(false, false) || probe.Find(256) == nullptr ||
        probe.Find(257) == nullptr) {
        return TTiffVerdict::NotTiff;
    }
    if (ShowsCameraRawTraits(probe)) {
        return TTiffVerdict::RawTraits;
    }
    return HasCameraMakerSignature(head) ? TTiffVerdict::CameraRaw : TTiffVerdict::Tiff;
}

// --- Signatures of the formats this program reads --------------------------------------------

bool IsPNG(const THead& head) {
    return head.fSize > 8 && head.At(0, "\x89PNG\r\n\x1a\n");
}

/// An icon directory: reserved 0, type 1, at least one entry, each entry's planes and bit count
/// plausible.
bool IsIcon(const THead& head) {
    const std::uint16_t count = head.LE16(4);
    if (head.fSize <= 22 || head.LE16(0) != 0 || head.LE16(2) != 1 || count == 0) {
        return false;
    }
    const std::size_t firstEntry = 6;
    const std::uint16_t planes = head.LE16(firstEntry + 4);
    const std::uint16_t bits = head.LE16(firstEntry + 6);
    const std::uint32_t size = head.LE32(firstEntry + 8);
    const std::uint32_t offset = head.LE32(firstEntry + 12);
    return planes <= 1 && bits <= 32 && size > 0 && offset >= 6u + 16u * count &&
           offset < static_cast<std::uint64_t>(head.fSize);
}

bool IsAVI(const THead& head) {
    return head.At(0, "RIFF") && head.At(8, "AVI ");
}

/// A placeable metafile (its key first) or a plain one (memory or disk type, 9-word header,
/// version 1 or 3).
bool IsWMF(const THead& head) {
    if (head.fSize > 22 && head.LE32(0) == 0x9AC6CDD7u) {
        return true;
    }
    const std::uint16_t type = head.LE16(0);
    const std::uint16_t version = head.LE16(4);
    return head.fSize > 18 && (type == 1 || type == 2) && head.LE16(2) == 9 &&
           (version == 0x0100 || version == 0x0300);
}

/// The header record (type 1) carrying the " EMF" signature at byte 40.
bool IsEMF(const THead& head) {
    return head.fSize > 88 && head.LE32(0) == 1 && head.At(40, " EMF");
}

/// "8BPS" and version 1 (PSD) or 2 (PSB).
bool IsPSD(const THead& head) {
    return head.fSize > 26 && head.At(0, "8BPS") && head.Byte(4) == 0 &&
           (head.Byte(5) == 1 || head.Byte(5) == 2);
}

/// The start-of-image marker followed by a marker byte within the first 150 bytes: some files
/// carry a short preamble before the JPEG stream.
bool IsJPEG(const THead& head) {
    const std::size_t last = std::min<std::size_t>(150, head.fBytes.size());
    for (std::size_t i = 0; i + 2 < head.fBytes.size() && i < last; ++i) {
        if (head.fBytes[i] == 0xFF && head.fBytes[i + 1] == 0xD8 && head.fBytes[i + 2] == 0xFF) {
            return true;
        }
    }
    return false;
}

std::int32_t DetectFromHead(TQmStream& stream, const THead& head) {
    if (head.fSize > 13 && head.At(0, "GIF")) {
        return qmftGIF;
    }
    if (head.fSize > 14 && head.At(0, "BM")) {
        return qmftBMP;
    }
    if (head.fSize > 128 && head.Byte(0) == 0x0A && head.Byte(1) <= 5) {
        return qmftPCX;
    }
    if (IsHDPhoto(stream)) {
        return qmftHDP;
    }
    switch (ClassifyTiff(stream, head)) {
        case TTiffVerdict::Tiff:
            return qmftTIFF;
        case TTiffVerdict::CameraRaw:
            return qmftRAW;
        case TTiffVerdict::RawTraits:
        case TTiffVerdict::NotTiff:
            break;
    }
    if (IsPNG(head)) {
        return qmftPNG;
    }
    // The formats that this program never reads (DICOM, cursors, Targa, PNM, JPEG 2000, DCX and
    // the vector and layer files) are not looked for: recognising them would only lead to a
    // reader that is not there.
    if (IsIcon(head)) {
        return qmftICO;
    }
    if (IsAVI(head)) {
        return qmftAVI;
    }
    if (IsWMF(head)) {
        return qmftWMF;
    }
    if (IsEMF(head)) {
        return qmftEMF;
    }
    if (IsPSD(head)) {
        return qmftPSD;
    }
    if (!HasCameraMakerSignature(head) && IsJPEG(head)) {
        return qmftJPEG;
    }
    return qmftNone;
}

}  // namespace

std::int32_t DetectFileType(TQmStream& stream) {
    const std::int64_t start = stream.Position();
    std::int32_t type = qmftNone;
    try {
        THead head;
        head.fSize = stream.Size();
        head.fBytes.resize(
            static_cast<std::size_t>(std::clamp<std::int64_t>(head.fSize, 0, HeadBytes)));
        stream.Seek(0);
        head.fBytes.resize(static_cast<std::size_t>(
            stream.Read(head.fBytes.data(), static_cast<std::int64_t>(head.fBytes.size()))));
        type = DetectFromHead(stream, head);
    } catch (const std::exception&) {
        type = qmftNone;
    }
    stream.Seek(start);
    return type;
}

std::int32_t DetectFileType(const std::string& fileName) {
    std::int32_t type = qmftNone;
    try {
        auto stream = TQmFileStream::OpenRead(fileName);
        type = DetectFileType(*stream);
    } catch (const std::exception&) {
        return qmftNone;
    }
    if (type == qmftTIFF && IsCameraRawExtension(ExtensionOf(fileName))) {
        type = qmftRAW;
    }
    return type;
}

}  // namespace quillmere
