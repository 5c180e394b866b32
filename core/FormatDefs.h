#pragma once
// The file formats the program knows: their identifiers, the kinds of data
// they carry and the element types they store, and the list of formats that
// the application server owns, from which the open and save dialogs take
// their filters and index lists. Captions are resource strings.
//
// Filters keep the form "Caption|*.a;*.b|Caption|*.c" (pairs joined by "|");
// the file dialogs convert them to their own form.

#include <cstdint>
#include <string>
#include <string_view>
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
    bool GetWildcard() const;
    std::string GetDisplayName() const;
    std::string GetFileMask() const;
    std::string GetDefaultExt() const;
    std::string GetRegName() const;
    std::int32_t GetRegIcon() const;

    bool operator==(const TFileFormat&) const = default;
};

using TFormatArray = std::vector<TFileFormat>;
using TFormatIndex = std::vector<TFormatId>;

// The dialog caption: empty for ffNull, "All Files (*.*)" for ids without one.
std::string FormatDisplayName(TFormatId FId);
// The dialog mask ("*.tif;*.tiff;..."); empty for ids without one.
std::string FormatFileMask(TFormatId FId);
// The default extension, with its dot; empty for ids without one.
std::string FormatDefaultExt(TFormatId FId);
// The registration id and name of the shell's file types; empty for the others.
std::string FormatRegId(TFormatId FId);
std::string FormatRegName(TFormatId FId);
// The id whose default extension is Ext (ASCII case folded); ffImport for an
// empty text, ffAll for anything else. Never ffBigTiff.
TFormatId FormatIdFromExt(std::string_view Ext);

// A list of formats in the order they were added (ascending id by AddFormats).
class TFormatList : public TList<TFileFormat> {
public:
    explicit TFormatList(TFormatIdSet Formats) { AddFormats(Formats); }
    virtual ~TFormatList() = default;

    // Appends the table's record of every id in Formats, in ascending id order.
    virtual void AddFormats(TFormatIdSet Formats);
    // Name in the form for saving as FId: a name typed in quotes is taken
    // literally (unquoted, absolute, no extension added); otherwise the
    // absolute name, with the format's extension appended when its own
    // extension is not one of the format's mask entries.
    virtual std::string NormalFileName(const std::string& Name, TFormatId FId) const;
    // A copy of the first record with that id, or the null format.
    virtual TFileFormat FindFormatById(TFormatId FId) const;
    // The id is in the list and opens (saves) some class of data.
    virtual bool IsOpenFormat(TFormatId FId) const;
    virtual bool IsSaveFormat(TFormatId FId) const;
    // The id is in the list and opens or saves FClass.
    virtual bool IsClassFormat(TFormatId FId, TFormatClass FClass) const;
    // True exactly for ffAll.
    virtual bool IsWildcardFormat(TFormatId FId) const;
    // "Caption|Mask" of the format; empty when it is not in the list.
    virtual std::string Filter(TFormatId FId) const;
    // The "Caption|Mask" pairs of the formats that open (faOpen) or save
    // (faSave) FClass (fcAll: any class), in list order, joined by "|".
    virtual std::string Filter(TFormatClass FClass, TFileAction Action) const;
    // The pairs of the image formats that store SaveType (dtNull: every image
    // save format).
    virtual std::string Filter(TDataType SaveType) const;
    // The mask of the format; empty when it is not in the list.
    virtual std::string FilterExt(TFormatId FId) const;
    // ffNull, then the ids of Filter(FClass, Action) in the same order, so that
    // a dialog's one-based filter position indexes it; empty for an empty list.
    virtual TFormatIndex FormatIndex(TFormatClass FClass, TFileAction Action) const;
    // The null format, then the formats of Filter(FClass, Action).
    virtual TFormatArray GetFormats(TFormatClass FClass, TFileAction Action) const;
    // The null format, then the formats that can save Image: image formats
    // that store its element type, and that hold frame stacks when it has more
    // than one frame. A dtNull image gives GetFormats(fcImage, faSave).
    virtual TFormatArray GetFormats(const TArray& Image) const;
    // The number of formats of Filter(FClass, Action).
    virtual std::int32_t FormatCount(TFormatClass FClass, TFileAction Action) const;
    // The kind of document the format opens as; fcAll when it is not in the list.
    virtual TFormatClass FormatClass(TFormatId FId) const;
    // The first format whose default save classes hold FClass; ffAll when none.
    virtual TFormatId DefaultFormat(TFormatClass FClass) const;
    // The formats with wildcard registration that open FClass (fcAll: any).
    virtual TFormatIdSet WildcardSet(TFormatClass FClass) const;
    // The first format whose mask has an entry "*" + the extension of Name
    // (ASCII case folded); ffAll for a name without extension or ending in ".".
    virtual TFormatId FormatId(const std::string& Name) const;
    // The default extension of the format, "." when it is not in the list.
    virtual std::string Extension(TFormatId FId) const;
};

// The list the application server makes: all, TIFF, BigTIFF, JPEG, PNG, BMP,
// QXML, raw data and the three movie formats.
TFormatIdSet ApplicationFormats();
