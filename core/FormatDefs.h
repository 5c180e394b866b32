#pragma once
// The file formats the program knows: their identifiers, the kinds of data
// they carry, and the table of formats that the application server owns.
// Declared here is what the contracts and the camera side use (the format and
// class enumerations, the format record, GetFormats and Extension); the
// dialog texts and filters come with the file commands.

#include <cstdint>
#include <string>
#include <vector>

#include "core/ArrayDefs.h"
#include "core/GenericLists.h"
#include "core/TypeDefs.h"
#include "platform/base/Set.h"

// Stored in one byte; the order is fixed.
enum TFormatId : std::uint8_t {
    ffNull = 0,
    ffAll = 1,
    ffTiff = 2,
    ffBigTiff = 3,
    ffJpeg = 4,
    ffPng = 5,
    ffBitmap = 6,
    ffXml = 7,
    ffFits = 8,
    ffImport = 9,
    ffExport = 10,
    ffBrontic = 11,
    ffBronticExe = 12,
    ffText = 13,
    ffCsv = 14,
    ffExcel = 15,
    ffMpeg = 16,
    ffAvi = 17,
    ffQuickTime = 18,
    ffExternal = 19,
};
constexpr int FormatIdCount = 20;
using TFormatIdSet = TSet<TFormatId, std::uint32_t>;

// The kinds of data a format carries; one byte.
enum TFormatClass : std::uint8_t {
    fcAll = 0,
    fcImage = 1,
    fcSpectrum = 2,
    fcPlot = 3,
    fcTable = 4,
    fcModule = 5,
    fcText = 6,
    fcVideo = 7,
};
using TFormatClassSet = TSet<TFormatClass, std::uint8_t>;

enum TFileAction : std::uint8_t { faOpen = 0, faSave = 1 };

// One format of the table: a plain value. The null format has every field zero.
struct TFileFormat {
    TFormatId FFormatId = ffNull;
    std::int32_t FExtId = 0;
    TFormatClassSet FOpenClasses;   // kinds of data the format can be opened as
    TFormatClassSet FSaveClasses;   // kinds of data it can be saved from
    TFormatClass FPerceived = fcAll;
    TFormatClass FOpenDefault = fcAll;  // the kind of document an opened file becomes
    TFormatClassSet FSaveDefault;   // classes for which this is the default save format
    TDataTypes FSaveTypes;          // the element types the format can store
    bool FSequences = false;        // the format can hold more than one frame

    // The table's record of Id (the null format for ffNull).
    static TFileFormat Create(TFormatId Id);
    static TFileFormat Null() { return TFileFormat(); }
    void SetFormatId(TFormatId Id) { *this = Create(Id); }
    bool IsNull() const { return FFormatId == ffNull; }
    bool CanSaveType(TDataType t) const { return FSaveTypes.Contains(t); }
    bool CanSaveMovies() const { return FSequences; }
    std::string GetDefaultExt() const;

    bool operator==(const TFileFormat&) const = default;
};

using TFormatArray = std::vector<TFileFormat>;
using TFormatIndex = std::vector<TFormatId>;

// The default extension of a format, with its dot; empty for ids without one.
std::string FormatDefaultExt(TFormatId FId);

// A list of formats in the order they were added (ascending id by AddFormats).
class TFormatList : public TList<TFileFormat> {
public:
    explicit TFormatList(TFormatIdSet Formats) { AddFormats(Formats); }

    // Appends the table's record of every id in Formats, in ascending id order.
    virtual void AddFormats(TFormatIdSet Formats);
    // A copy of the first record with that id, or the null format.
    virtual TFileFormat FindFormatById(TFormatId FId) const;
    // The null format, then the formats that open (faOpen) or save (faSave)
    // data of class FClass (fcAll: any class), in list order; empty when none.
    virtual TFormatArray GetFormats(TFormatClass FClass, TFileAction Action) const;
    // The null format, then the formats that can save Image: image formats
    // that store its element type, and that hold frame stacks when it has more
    // than one frame. A dtNull image gives GetFormats(fcImage, faSave).
    virtual TFormatArray GetFormats(const TArray& Image) const;
    // The default extension of the format, "." when it is not in the list.
    virtual std::string Extension(TFormatId FId) const;
};
