/*
 * Keeps the table of format records and answers look-ups on it: by file type, by output index, and
 * by a file name's extension for loading or saving. Extension look-ups test the platform decoders'
 * list from the global settings first, then walk Records in order and take the first record whose
 * ';'-separated list holds the upper-cased extension. The output list and its --format words are
 * each built once, on first use.
 */
#include "io/format_registry.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>

#include "image/global_settings.h"

namespace quillmere {

// Each format's record lives in the format's own folder.
extern const TFormatRecord GifFormat;
extern const TFormatRecord BmpFormat;
extern const TFormatRecord PcxFormat;
extern const TFormatRecord HdPhotoFormat;
extern const TFormatRecord TiffFormat;
extern const TFormatRecord PngFormat;
extern const TFormatRecord IconFormat;
extern const TFormatRecord AviFormat;
extern const TFormatRecord WmfFormat;
extern const TFormatRecord EmfFormat;
extern const TFormatRecord PsdFormat;
extern const TFormatRecord JpegFormat;
extern const TFormatRecord CameraRawFormat;
extern const TFormatRecord JxlFormat;
extern const TFormatRecord RawBitmapFormat;
extern const TFormatRecord CursorFormat;
extern const TFormatRecord DicomFormat;
extern const TFormatRecord TargaFormat;
extern const TFormatRecord PortablePixmapFormat;
extern const TFormatRecord WirelessBitmapFormat;
extern const TFormatRecord Jpeg2000Format;
extern const TFormatRecord Jpeg2000StreamFormat;
extern const TFormatRecord PostScriptFormat;
extern const TFormatRecord PdfFormat;
extern const TFormatRecord MultipagePcxFormat;
extern const TFormatRecord VectorObjectsFormat;
extern const TFormatRecord VectorAdvancedFormat;
extern const TFormatRecord LayeredImageFormat;
extern const TFormatRecord SvgFormat;
extern const TFormatRecord DdsFormat;
extern const TFormatRecord HeifFormat;
extern const TFormatRecord WebPFormat;
extern const TFormatRecord AvifFormat;
extern const TFormatRecord OtherPlatformFormat;
extern const TFormatRecord WmvFormat;
extern const TFormatRecord MpegFormat;

namespace {

// The order is the order of content recognition: a signature that can occur inside another
// format's data (JPEG's start-of-image marker, the platform decoders' guesses) is asked after
// the formats it could be mistaken in.
constexpr std::array Records = {
    &GifFormat,
    &BmpFormat,
    &PcxFormat,
    &HdPhotoFormat,
    &TiffFormat,
    &PngFormat,
    &IconFormat,
    &AviFormat,
    &WmfFormat,
    &EmfFormat,
    &PsdFormat,
    &JpegFormat,
    &CameraRawFormat,
    &JxlFormat,
    // Formats without a sniffer of their own.
    &RawBitmapFormat,
    &CursorFormat,
    &DicomFormat,
    &TargaFormat,
    &PortablePixmapFormat,
    &WirelessBitmapFormat,
    &Jpeg2000Format,
    &Jpeg2000StreamFormat,
    &PostScriptFormat,
    &PdfFormat,
    &MultipagePcxFormat,
    &VectorObjectsFormat,
    &VectorAdvancedFormat,
    &LayeredImageFormat,
    &SvgFormat,
    &DdsFormat,
    &HeifFormat,
    &WebPFormat,
    &AvifFormat,
    &OtherPlatformFormat,
    &WmvFormat,
    &MpegFormat,
};

// Each char goes through unsigned char first, because passing a negative char value to
// std::toupper is undefined.
std::string UpperCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

/// Whether "*.EXT" stands in the platform decoders' list.
bool InPlatformList(const std::string& upperExtension) {
    // The appended ';' lets the last entry match as well. For a list "*.jpg;*.heic" the text
    // becomes "*.JPG;*.HEIC;", and "HEIC" is found as ".HEIC;". The leading dot keeps "PEG" from
    // matching inside ".JPEG;".
    const std::string list = UpperCase(QmGlobalSettings().WICFileTypes) + ";";
    return !upperExtension.empty() && list.find("." + upperExtension + ";") != std::string::npos;
}

std::vector<const TFormatRecord*> SortedOutputList() {
    std::vector<const TFormatRecord*> list;
    for (const TFormatRecord* record : Records) {
        // Records with a negative OutputIndex are never offered as output. The rest are ordered by
        // that index, not by their place in Records.
        if (record->OutputIndex >= 0) {
            list.push_back(record);
        }
    }
    std::sort(list.begin(), list.end(), [](const TFormatRecord* a, const TFormatRecord* b) {
        return a->OutputIndex < b->OutputIndex;
    });
    return list;
}

std::string WordsOf(const std::vector<const TFormatRecord*>& list) {
    std::string words;
    for (const TFormatRecord* record : list) {
        // OutputExtension + 1 skips the dot, so ".gif" gives "gif". Later words follow a '|'.
        words += (words.empty() ? "" : "|") + std::string(record->OutputExtension + 1);
    }
    return words;
}

}  // namespace

std::span<const TFormatRecord* const> FormatRecords() {
    return Records;
}

const TFormatRecord* FormatRecordOf(std::int32_t fileType) {
    const auto found = std::find_if(Records.begin(), Records.end(),
                                    [fileType](const auto* r) { return r->FileType == fileType; });
    return found == Records.end() ? nullptr : *found;
}

const std::vector<const TFormatRecord*>& OutputFormatList() {
    // Built on the first call and then kept; a function-local static is initialised once, even
    // when several threads make that first call together.
    static const std::vector<const TFormatRecord*> list = SortedOutputList();
    return list;
}

// A negative index, or one at or past the list's size, gives nullptr instead of reading outside
// the list.
const TFormatRecord* OutputFormatAt(std::int32_t index) {
    const auto& list = OutputFormatList();
    return index >= 0 && index < static_cast<std::int32_t>(list.size())
               ? list[static_cast<std::size_t>(index)]
               : nullptr;
}

const std::string& OutputFormatWords() {
    static const std::string words = WordsOf(OutputFormatList());
    return words;
}

bool ExtensionListContains(const char* list, const std::string& upperExtension) {
    const std::size_t length = std::strlen(list);
    std::size_t start = 0;
    // Each ';'-separated entry is compared whole, and `start <= length` lets the entry after the
    // last ';' be tested. For list "JPEG;JPG" and extension "JPG": the first entry spans 0 to 4
    // and its length 4 differs; start becomes 5, no ';' follows, so stop is 8 and "JPG" matches.
    // An empty entry matches an empty extension, so callers reject empty extensions first.
    while (start <= length) {
        const char* end = std::strchr(list + start, ';');
        const std::size_t stop = end == nullptr ? length : static_cast<std::size_t>(end - list);
        if (upperExtension.size() == stop - start &&
            upperExtension.compare(0, stop - start, list + start, stop - start) == 0) {
            return true;
        }
        start = stop + 1;
    }
    return false;
}

std::string ExtensionOf(const std::string& fileName) {
    const std::size_t slash = fileName.find_last_of('/');
    const std::size_t dot = fileName.find_last_of('.');
    // Only '/' separates folders. For "a.b/c" the last dot lies before the slash, so the result is
    // empty; "c." also gives an empty extension, and ".profile" gives "profile".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return {};
    }
    return fileName.substr(dot + 1);
}

bool IsCameraRawExtension(const std::string& extension) {
    return !extension.empty() &&
           ExtensionListContains(CameraRawFormat.Extensions, UpperCase(extension));
}

std::int32_t FileTypeFromExtension(const std::string& fileName) {
    const std::string extension = UpperCase(ExtensionOf(fileName));
    if (extension.empty()) {
        return qmftNone;
    }
    // The platform list is asked before the records, so an extension found in both loads as
    // qmftOtherPlatform.
    if (InPlatformList(extension)) {
        return qmftOtherPlatform;
    }
    for (const TFormatRecord* record : Records) {
        if (ExtensionListContains(record->Extensions, extension)) {
            return record->FileType;
        }
    }
    return qmftNone;
}

std::int32_t FileTypeForSaving(const std::string& fileName) {
    const std::string extension = UpperCase(ExtensionOf(fileName));
    if (extension.empty()) {
        return qmftNone;
    }
    if (InPlatformList(extension)) {
        return qmftOtherPlatform;
    }
    for (const TFormatRecord* record : Records) {
        // SavingExtensions, when set, replaces Extensions for saving. Video records are never
        // chosen, so an extension only they list gives qmftNone.
        const char* list =
            record->SavingExtensions != nullptr ? record->SavingExtensions : record->Extensions;
        if (!record->Video && ExtensionListContains(list, extension)) {
            return record->FileType;
        }
    }
    return qmftNone;
}

}  // namespace quillmere
