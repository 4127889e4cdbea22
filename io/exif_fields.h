#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quillmere {

/// The EXIF fields of an image: what a reader found in the file's EXIF block and what a writer
/// puts into a new one. Each field is named after its EXIF tag. A field that holds no value (an
/// empty text or list, an empty optional) is left out when the block is written. Texts are
/// UTF-8; "undefined" tags keep their bytes as stored.
struct TQmExifFields {
    /// Whether the file had an EXIF block (or the fields were set to be written as one).
    bool EXIF_HasEXIFData = false;

    // --- Main directory -------------------------------------------------------------------------
    std::string EXIF_ImageDescription;
    std::string EXIF_Make;
    std::string EXIF_Model;
    /// 1 to 8, as recorded by the camera; 1 is upright.
    std::int32_t EXIF_Orientation = 1;
    double EXIF_XResolution = 0;
    double EXIF_YResolution = 0;
    /// 2 inches, 3 centimetres.
    std::int32_t EXIF_ResolutionUnit = 2;
    std::string EXIF_Software;
    std::string EXIF_DateTime;
    std::string EXIF_Artist;
    std::vector<double> EXIF_WhitePoint;
    std::vector<double> EXIF_PrimaryChromaticities;
    std::vector<double> EXIF_YCbCrCoefficients;
    std::optional<std::int32_t> EXIF_YCbCrPositioning;
    std::vector<double> EXIF_ReferenceBlackWhite;
    std::string EXIF_Copyright;
    std::optional<std::int32_t> EXIF_Rating;
    std::string EXIF_XPTitle;
    std::string EXIF_XPComment;
    std::string EXIF_XPAuthor;
    std::string EXIF_XPKeywords;
    std::string EXIF_XPSubject;

    // --- EXIF directory -------------------------------------------------------------------------
    std::optional<double> EXIF_ExposureTime;
    std::optional<double> EXIF_FNumber;
    std::optional<std::int32_t> EXIF_ExposureProgram;
    /// One value, or two when the camera recorded a second.
    std::vector<std::int32_t> EXIF_ISOSpeedRatings;
    std::vector<std::uint8_t> EXIF_ExifVersion;
    std::string EXIF_DateTimeOriginal;
    std::string EXIF_DateTimeDigitized;
    std::optional<double> EXIF_CompressedBitsPerPixel;
    std::optional<double> EXIF_ShutterSpeedValue;
    std::optional<double> EXIF_ApertureValue;
    std::optional<double> EXIF_BrightnessValue;
    std::optional<double> EXIF_ExposureBiasValue;
    std::optional<double> EXIF_MaxApertureValue;
    std::optional<double> EXIF_SubjectDistance;
    std::optional<std::int32_t> EXIF_MeteringMode;
    std::optional<std::int32_t> EXIF_LightSource;
    std::optional<std::int32_t> EXIF_Flash;
    std::optional<double> EXIF_FocalLength;
    std::vector<std::int32_t> EXIF_SubjectArea;
    std::vector<std::uint8_t> EXIF_MakerNote;
    /// As stored: an 8-byte character code followed by the text.
    std::vector<std::uint8_t> EXIF_UserComment;
    std::string EXIF_SubsecTime;
    std::string EXIF_SubsecTimeOriginal;
    std::string EXIF_SubsecTimeDigitized;
    std::vector<std::uint8_t> EXIF_FlashPixVersion;
    std::optional<std::int32_t> EXIF_ColorSpace;
    std::optional<std::int32_t> EXIF_ExifImageWidth;
    std::optional<std::int32_t> EXIF_ExifImageHeight;
    std::string EXIF_RelatedSoundFile;
    std::optional<double> EXIF_FocalPlaneXResolution;
    std::optional<double> EXIF_FocalPlaneYResolution;
    std::optional<std::int32_t> EXIF_FocalPlaneResolutionUnit;
    std::vector<std::int32_t> EXIF_SubjectLocation;
    std::optional<double> EXIF_ExposureIndex;
    std::optional<std::int32_t> EXIF_SensingMethod;
    std::vector<std::uint8_t> EXIF_FileSource;
    std::vector<std::uint8_t> EXIF_SceneType;
    std::optional<std::int32_t> EXIF_ExposureMode;
    std::optional<std::int32_t> EXIF_WhiteBalance;
    std::optional<double> EXIF_DigitalZoomRatio;
    std::optional<std::int32_t> EXIF_FocalLengthIn35mmFilm;
    std::optional<std::int32_t> EXIF_SceneCaptureType;
    std::optional<std::int32_t> EXIF_GainControl;
    std::optional<std::int32_t> EXIF_Contrast;
    std::optional<std::int32_t> EXIF_Saturation;
    std::optional<std::int32_t> EXIF_Sharpness;
    std::optional<std::int32_t> EXIF_SubjectDistanceRange;
    std::string EXIF_ImageUniqueID;
    std::string EXIF_CameraOwnerName;
    std::string EXIF_BodySerialNumber;
    std::vector<double> EXIF_LensSpecification;
    std::string EXIF_LensMake;
    std::string EXIF_LensModel;
    std::string EXIF_LensSerialNumber;
    std::optional<double> EXIF_Gamma;

    // --- Interoperability directory -------------------------------------------------------------
    /// "R98" for sRGB, "R03" for the Adobe RGB (1998) colour space.
    std::string EXIF_InteropIndex;
    std::vector<std::uint8_t> EXIF_InteropVersion;

    // --- GPS directory --------------------------------------------------------------------------
    std::vector<std::int32_t> EXIF_GPSVersionID;
    std::string EXIF_GPSLatitudeRef;
    std::vector<double> EXIF_GPSLatitude;
    std::string EXIF_GPSLongitudeRef;
    std::vector<double> EXIF_GPSLongitude;
    std::optional<std::int32_t> EXIF_GPSAltitudeRef;
    std::optional<double> EXIF_GPSAltitude;
    std::vector<double> EXIF_GPSTimeStamp;
    std::string EXIF_GPSSatellites;
    std::string EXIF_GPSStatus;
    std::string EXIF_GPSMeasureMode;
    std::optional<double> EXIF_GPSDOP;
    std::string EXIF_GPSSpeedRef;
    std::optional<double> EXIF_GPSSpeed;
    std::string EXIF_GPSTrackRef;
    std::optional<double> EXIF_GPSTrack;
    std::string EXIF_GPSImgDirectionRef;
    std::optional<double> EXIF_GPSImgDirection;
    std::string EXIF_GPSMapDatum;
    std::string EXIF_GPSDestLatitudeRef;
    std::vector<double> EXIF_GPSDestLatitude;
    std::string EXIF_GPSDestLongitudeRef;
    std::vector<double> EXIF_GPSDestLongitude;
    std::string EXIF_GPSDestBearingRef;
    std::optional<double> EXIF_GPSDestBearing;
    std::string EXIF_GPSDestDistanceRef;
    std::optional<double> EXIF_GPSDestDistance;
    std::vector<std::uint8_t> EXIF_GPSProcessingMethod;
    std::vector<std::uint8_t> EXIF_GPSAreaInformation;
    std::string EXIF_GPSDateStamp;

    // --- Thumbnail ------------------------------------------------------------------------------
    /// The thumbnail of the second directory as its complete JPEG stream; empty when none.
    std::vector<std::uint8_t> EXIF_Thumbnail;
};

}  // namespace quillmere
