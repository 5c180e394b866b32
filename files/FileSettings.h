#pragma once
// The settings of the section "Storage" that the readers and writers consult.
// The application shell reads them from the settings store at start-up (under
// the value names below, each with its default) and writes them back at
// shutdown. Reading and writing is safe from any thread.

#include <cstdint>

inline constexpr const char* SettingsStorageSection = "Storage";
inline constexpr const char* SettingUseOldFileStream = "UseOldFileStream";
inline constexpr const char* SettingTiffDpi = "TiffDpi";
inline constexpr const char* SettingTiffMetaData = "TiffMetaData";
inline constexpr const char* SettingTiffBigThreshold = "TiffBigThreshold";
inline constexpr const char* SettingExifReadData = "ExifReadData";
inline constexpr const char* SettingExifResolveRatios = "ExifResolveRatios";
inline constexpr const char* SettingExifReadMakerNote = "ExifReadMakerNote";
inline constexpr const char* SettingXmlBinaryCode = "XmlBinaryCode";
inline constexpr const char* SettingJpegQuality = "JpegQuality";
inline constexpr const char* SettingPngCompression = "PngCompression";
inline constexpr const char* SettingPngRead2BitAs = "PngRead2BitAs";

inline constexpr std::int64_t DefaultTiffBigThreshold = 2147483647;
inline constexpr std::int32_t DefaultXmlBinaryCode = 1;
inline constexpr std::int32_t DefaultJpegQuality = 90;
inline constexpr std::int32_t DefaultPngCompression = 6;
inline constexpr std::int32_t DefaultPngRead2BitAs = 4;

// Files are read through a plain file stream instead of a mapped view (QXML
// files are always mapped). Default false.
bool UseOldFileStream();
void SetUseOldFileStream(bool Value);

// The resolution that saved TIFF files carry, in dots per inch; 0: none (the
// image is then four inches wide). Default 0.
std::int32_t TiffDpi();
void SetTiffDpi(std::int32_t Value);
// TIFF files carry the texts of the document's "tiff" element as their
// metadata tags, and reading makes that element from them. Default true.
bool TiffMetaData();
void SetTiffMetaData(bool Value);
// A TIFF file whose image and colour table take more bytes than this is
// written as BigTIFF. Stored as 8 bytes of binary data (little-endian);
// default 2147483647.
std::int64_t TiffBigThreshold();
void SetTiffBigThreshold(std::int64_t Value);

// Readers turn the Exif block of a file into an "exif" element. Default true.
bool ExifReadData();
void SetExifReadData(bool Value);
// Exif rationals become one number instead of "num" and "den". Default true.
bool ExifResolveRatios();
void SetExifResolveRatios(bool Value);
// The maker's private note is kept (base64). Default false.
bool ExifReadMakerNote();
void SetExifReadMakerNote(bool Value);

// How QXML files write binary payloads: 0 hex, 1 base64 (default). Only these
// two values exist; SetXmlBinaryCode refuses any other (returns false and keeps
// the value in force), since a file written without payloads cannot be read.
std::int32_t XmlBinaryCode();
bool SetXmlBinaryCode(std::int32_t Value);

// The compression quality of written JPEG files, 1 (smallest) to 100 (best);
// the writer keeps a value outside that range inside it. Default 90.
std::int32_t JpegQuality();
void SetJpegQuality(std::int32_t Value);
// The zlib compression level of written PNG files, 0 (none) to 9 (smallest);
// the writer keeps a value outside that range inside it. Default 6.
std::int32_t PngCompression();
void SetPngCompression(std::int32_t Value);
// Kept for the settings store: 2-bit PNG samples are always read as one byte
// each, whatever this says. Default 4.
std::int32_t PngRead2BitAs();
void SetPngRead2BitAs(std::int32_t Value);
