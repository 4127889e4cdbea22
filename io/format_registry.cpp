#include "io/format_registry.h"

#include <algorithm>
#include <cctype>

#include "image/global_settings.h"

namespace quillmere {

namespace {

// Camera raw files share TIFF's structure; their extensions tell them apart.
constexpr const char* CameraRawExtensions =
    "CRW;CR2;CR3;DNG;NEF;RAW;RAF;X3F;ORF;SRF;MRW;DCR;BAY;PEF;SR2;ARW;KDC;MEF;3FR;K25;ERF;CAM;CS1;"
    "DC2;DCS;FFF;MDC;MOS;NRW;PTX;PXN;RDC;RW2;RWL;IIQ;SRW";

std::string UpperCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

bool ListContains(const std::string& list, const std::string& extension) {
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t end = std::min(list.find(';', start), list.size());
        if (list.compare(start, end - start, extension) == 0) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

/// Whether "*.EXT" stands in the platform decoders' list.
bool InPlatformList(const std::string& upperExtension) {
    const std::string list = UpperCase(QmGlobalSettings().WICFileTypes) + ";";
    return !upperExtension.empty() && list.find("." + upperExtension + ";") != std::string::npos;
}

// The platform decoders are linked into the program, so the entries that depend on them (29 and
// 32 to 99) are always present. Those marked unused in the comments are registered only so that
// detection can name them: this program has neither reader nor writer for them.
std::vector<TQmFileFormatInfo> BuildRegistry() {
    return {
        {qmftTIFF, "TIFF Image", "TIFF;TIF;FAX;G3N;G3F;XIF", true, true},
        {qmftGIF, "GIF Image", "GIF", true, true},
        {qmftJPEG, "JPEG Image", "JPEG;JPG;JPE;JIF;JFIF", true, true},
        {qmftPCX, "PaintBrush", "PCX", true, true},
        {qmftBMP, "Windows Bitmap", "BMP;DIB;RLE", true, true},
        {qmftBMPRAW, "Raw Bitmap", "", true, true},  // unused
        {qmftICO, "Windows Icon", "ICO", true, true},
        {qmftCUR, "Windows Cursor", "CUR", true, false},  // unused
        {qmftPNG, "Portable Network Graphics", "PNG", true, true},
        {qmftDICOM, "DICOM Medical Image", "DICOM;DCM;DIC;V2", true, true},  // unused
        {qmftWMF, "Windows Metafile", "WMF", true, false},
        {qmftEMF, "Enhanced Metafile", "EMF", true, false},
        {qmftTGA, "Targa Image", "TARGA;TGA;VDA;ICB;VST;PIX", true, true},  // unused
        {qmftPXM, "Portable Pixmap", "PXM;PPM;PGM;PBM", true, true},        // unused
        {qmftWBMP, "Wireless Bitmap", "WBMP", true, true},                  // unused
        {qmftJP2, "JPEG2000", "JP2", true, true},                           // unused
        {qmftJ2K, "JPEG2000 Code Stream", "J2K;JPC;J2C", true, true},       // unused
        {qmftPS, "PostScript", "PS;EPS", false, true},
        {qmftPDF, "Adobe PDF", "PDF", false, true},
        {qmftDCX, "Multipage PCX", "DCX", true, true},  // unused
        {qmftRAW, "Camera Raw Image", CameraRawExtensions, true, false},
        {qmftPSD, "Photoshop PSD", "PSD;PSB", true, true},
        {qmftQVF, "Vector Objects File", "QVF", true, true},         // unused
        {qmftALL, "Vector Advanced File", "ALL", true, true},        // unused
        {qmftLYR, "Layered Image", "QLY;LYR", true, true},           // unused
        {qmftHDP, "Microsoft HD Photo", "WDP;HDP;JXR", true, true},  // unused
        {qmftSVG, "Scalable Vector Graphics", "SVG", false, true},   // unused
        {qmftDDS, "DirectDraw Surface", "DDS", true, true},          // unused
        {qmftHEIF, "High Efficiency Image File", "HEIC;HEIF;HEICS;AVCS;HEIFS", true, false},
        {qmftWEBP, "WebP", "WEBP", true, true},
        {qmftAVIF, "AVIF Image", "AVIF", true, true},
        {qmftOtherPlatform, "Other Windows Images", "", true, false},
    };
}

struct TSavingPattern {
    const char* Extensions;
    std::int32_t FileType;
};

// Saving looks at its own list, in this order; it differs from the registry in a few
// extensions (PDFA, WIN) and in what comes first.
constexpr TSavingPattern SavingPatterns[] = {
    {"JPG;JPEG;JPE;JIF;JFIF", qmftJPEG},
    {"JP2", qmftJP2},
    {"J2K;JPC;J2C", qmftJ2K},
    {"PCX", qmftPCX},
    {"DCX", qmftDCX},
    {"GIF", qmftGIF},
    {"TIF;TIFF;FAX;G3F;G3N", qmftTIFF},
    {"PNG", qmftPNG},
    {"BMP;DIB;RLE", qmftBMP},
    {"TGA;TARGA;VDA;ICB;VST;WIN", qmftTGA},
    {"PXM;PBM;PGM;PPM", qmftPXM},
    {"ICO", qmftICO},
    {"WBMP", qmftWBMP},
    {"PS;EPS", qmftPS},
    {"PDF;PDFA;EPDF", qmftPDF},
    {"PSD;PSB", qmftPSD},
    {"WDP;JXR;HDP", qmftHDP},
    {"DDS", qmftDDS},
    {"HEIC;HEIF;HEICS;AVCS;HEIFS", qmftHEIF},
    {"WEBP", qmftWEBP},
    {"AVIF", qmftAVIF},
    {"DCM;DIC;DICOM;V2", qmftDICOM},
    {"ALL", qmftALL},
    {"QLY;LYR", qmftLYR},
    {"CUR", qmftCUR},
    {"EMF", qmftEMF},
    {"WMF", qmftWMF},
    {"QVF", qmftQVF},
    {"SVG", qmftSVG},
    {CameraRawExtensions, qmftRAW},
};

}  // namespace

const std::vector<TQmFileFormatInfo>& QmFormatRegistry() {
    static const std::vector<TQmFileFormatInfo> registry = BuildRegistry();
    return registry;
}

const TQmFileFormatInfo* LookUpFormatInfo(std::int32_t fileType) {
    const auto& registry = QmFormatRegistry();
    const auto found = std::find_if(registry.begin(), registry.end(),
                                    [fileType](const auto& e) { return e.FileType == fileType; });
    return found == registry.end() ? nullptr : &*found;
}

std::string ExtensionOf(const std::string& fileName) {
    const std::size_t slash = fileName.find_last_of('/');
    const std::size_t dot = fileName.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return {};
    }
    return fileName.substr(dot + 1);
}

bool IsCameraRawExtension(const std::string& extension) {
    return !extension.empty() && ListContains(CameraRawExtensions, UpperCase(extension));
}

std::int32_t FileTypeFromExtension(const std::string& fileName) {
    const std::string extension = UpperCase(ExtensionOf(fileName));
    if (InPlatformList(extension)) {
        return qmftOtherPlatform;
    }
    if (!extension.empty()) {
        for (const TQmFileFormatInfo& entry : QmFormatRegistry()) {
            if (ListContains(entry.Extensions, extension)) {
                return entry.FileType;
            }
        }
    }
    if (extension == "MPE" || extension == "MPG" || extension == "MPEG") {
        return qmftMPEG;
    }
    return extension == "WMV" ? qmftWMV : qmftNone;
}

std::int32_t FileTypeForSaving(const std::string& fileName) {
    const std::string extension = UpperCase(ExtensionOf(fileName));
    if (extension.empty()) {
        return qmftNone;
    }
    if (InPlatformList(extension)) {
        return qmftOtherPlatform;
    }
    for (const TSavingPattern& pattern : SavingPatterns) {
        if (ListContains(pattern.Extensions, extension)) {
            return pattern.FileType;
        }
    }
    return qmftNone;
}

}  // namespace quillmere
