// Formats that are named so that their files can be told apart and named in messages, but that
// this program neither reads nor writes; and video, recognised only to be refused as no image.

#include "io/file_types.h"
#include "io/format_record.h"
#include "io/tiff/tiff_detect.h"

namespace quillmere {

// Its three extensions lead to a record that the sniffer separates from TIFF by the stream's
// content through IsHDPhoto, not by the head.
extern const TFormatRecord HdPhotoFormat{
    .FileType = qmftHDP,
    .FullName = "Microsoft HD Photo",
    .Extensions = "WDP;HDP;JXR",
    // Asked before TIFF, whose structure it shares.
    .Sniff = [](const TFormatHead&, TQmStream& stream) { return IsHDPhoto(stream); },
};

// Gives neither extensions nor a sniffer, so those fields keep the record's defaults.
extern const TFormatRecord RawBitmapFormat{.FileType = qmftBMPRAW, .FullName = "Raw Bitmap"};

extern const TFormatRecord DicomFormat{
    .FileType = qmftDICOM, .FullName = "DICOM Medical Image", .Extensions = "DICOM;DCM;DIC;V2"};

// The reading and saving lists differ: PIX is accepted only for reading, WIN only for saving, and
// TGA leads the saving list.
extern const TFormatRecord TargaFormat{.FileType = qmftTGA,
                                       .FullName = "Targa Image",
                                       .Extensions = "TARGA;TGA;VDA;ICB;VST;PIX",
                                       .SavingExtensions = "TGA;TARGA;VDA;ICB;VST;WIN"};

// PPM, PGM and PBM files all share this one record with PXM.
extern const TFormatRecord PortablePixmapFormat{
    .FileType = qmftPXM, .FullName = "Portable Pixmap", .Extensions = "PXM;PPM;PGM;PBM"};

extern const TFormatRecord WirelessBitmapFormat{
    .FileType = qmftWBMP, .FullName = "Wireless Bitmap", .Extensions = "WBMP"};

// JP2 files and bare code streams are separate records, each with its own type and extensions, so
// messages can tell them apart.
extern const TFormatRecord Jpeg2000Format{
    .FileType = qmftJP2, .FullName = "JPEG2000", .Extensions = "JP2"};

extern const TFormatRecord Jpeg2000StreamFormat{
    .FileType = qmftJ2K, .FullName = "JPEG2000 Code Stream", .Extensions = "J2K;JPC;J2C"};

extern const TFormatRecord MultipagePcxFormat{
    .FileType = qmftDCX, .FullName = "Multipage PCX", .Extensions = "DCX"};

extern const TFormatRecord VectorObjectsFormat{
    .FileType = qmftQVF, .FullName = "Vector Objects File", .Extensions = "QVF"};

extern const TFormatRecord VectorAdvancedFormat{
    .FileType = qmftALL, .FullName = "Vector Advanced File", .Extensions = "ALL"};

extern const TFormatRecord LayeredImageFormat{
    .FileType = qmftLYR, .FullName = "Layered Image", .Extensions = "QLY;LYR"};

extern const TFormatRecord SvgFormat{
    .FileType = qmftSVG, .FullName = "Scalable Vector Graphics", .Extensions = "SVG"};

extern const TFormatRecord DdsFormat{
    .FileType = qmftDDS, .FullName = "DirectDraw Surface", .Extensions = "DDS"};

// Sniffed from the head alone: a RIFF container counts as video only when bytes 8 to 11 read "AVI
// ", so other RIFF files such as WebP are not caught. It lists no extensions, so only its content
// identifies it.
extern const TFormatRecord AviFormat{
    .FileType = qmftAVI,
    .FullName = "Video",
    .Video = true,
    .Sniff = [](const TFormatHead& head,
                TQmStream&) { return head.At(0, "RIFF") && head.At(8, "AVI "); },
};

// The three video records share the full name "Video", so a refusal names only the kind. WMV and
// MPEG files are matched by extension, without a sniffer.
extern const TFormatRecord WmvFormat{
    .FileType = qmftWMV, .FullName = "Video", .Extensions = "WMV", .Video = true};

extern const TFormatRecord MpegFormat{
    .FileType = qmftMPEG, .FullName = "Video", .Extensions = "MPE;MPG;MPEG", .Video = true};

}  // namespace quillmere
