/*
 * Holds the storage settings, each in an atomic of its own behind a getter and a setter. All
 * access is relaxed: a value is never torn, but two settings carry no order between them, so a
 * thread may see a later change to one before an earlier change to another. Until a setter runs,
 * the getters give the initial values set here, so reading before the start-up load works. Range
 * checks are left to the users of a value, except for the XML code, whose setter can refuse.
 */
#include "files/FileSettings.h"

#include <atomic>

namespace {
std::atomic<bool> GUseOldFileStream{false};
std::atomic<std::int32_t> GTiffDpi{0};
std::atomic<bool> GTiffMetaData{true};
std::atomic<std::int64_t> GTiffBigThreshold{DefaultTiffBigThreshold};
std::atomic<bool> GExifReadData{true};
std::atomic<bool> GExifResolveRatios{true};
std::atomic<bool> GExifReadMakerNote{false};
std::atomic<std::int32_t> GXmlBinaryCode{DefaultXmlBinaryCode};
std::atomic<std::int32_t> GJpegQuality{DefaultJpegQuality};
std::atomic<std::int32_t> GPngCompression{DefaultPngCompression};
std::atomic<std::int32_t> GPngRead2BitAs{DefaultPngRead2BitAs};
}

bool UseOldFileStream() { return GUseOldFileStream.load(std::memory_order_relaxed); }
void SetUseOldFileStream(bool Value) { GUseOldFileStream.store(Value, std::memory_order_relaxed); }

std::int32_t TiffDpi() { return GTiffDpi.load(std::memory_order_relaxed); }
void SetTiffDpi(std::int32_t Value) { GTiffDpi.store(Value, std::memory_order_relaxed); }
bool TiffMetaData() { return GTiffMetaData.load(std::memory_order_relaxed); }
void SetTiffMetaData(bool Value) { GTiffMetaData.store(Value, std::memory_order_relaxed); }
std::int64_t TiffBigThreshold() { return GTiffBigThreshold.load(std::memory_order_relaxed); }
void SetTiffBigThreshold(std::int64_t Value) { GTiffBigThreshold.store(Value, std::memory_order_relaxed); }
bool ExifReadData() { return GExifReadData.load(std::memory_order_relaxed); }
void SetExifReadData(bool Value) { GExifReadData.store(Value, std::memory_order_relaxed); }
bool ExifResolveRatios() { return GExifResolveRatios.load(std::memory_order_relaxed); }
void SetExifResolveRatios(bool Value) { GExifResolveRatios.store(Value, std::memory_order_relaxed); }
bool ExifReadMakerNote() { return GExifReadMakerNote.load(std::memory_order_relaxed); }
void SetExifReadMakerNote(bool Value) { GExifReadMakerNote.store(Value, std::memory_order_relaxed); }

std::int32_t XmlBinaryCode() { return GXmlBinaryCode.load(std::memory_order_relaxed); }

// The test comes before the store, so no thread sees a refused value, not even briefly: with 1 in
// force, a call with 2 returns false and XmlBinaryCode() still gives 1.
bool SetXmlBinaryCode(std::int32_t Value) {
    if (Value != 0 && Value != 1) return false;
    GXmlBinaryCode.store(Value, std::memory_order_relaxed);
    return true;
}

std::int32_t JpegQuality() { return GJpegQuality.load(std::memory_order_relaxed); }
// Stored as given: after a call with 150, JpegQuality() gives 150. JpegEncode clamps the quality
// it is handed to 1..100.
void SetJpegQuality(std::int32_t Value) { GJpegQuality.store(Value, std::memory_order_relaxed); }
std::int32_t PngCompression() { return GPngCompression.load(std::memory_order_relaxed); }
void SetPngCompression(std::int32_t Value) { GPngCompression.store(Value, std::memory_order_relaxed); }
std::int32_t PngRead2BitAs() { return GPngRead2BitAs.load(std::memory_order_relaxed); }
void SetPngRead2BitAs(std::int32_t Value) { GPngRead2BitAs.store(Value, std::memory_order_relaxed); }
