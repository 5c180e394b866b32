/*
 * Holds the built-in table of file formats and answers questions about formats from it.
 * TFileFormat::Create copies a row's class and type sets into a format value, while its texts,
 * wildcard flag and icon are looked up in the table by id when asked for. The TFormatList methods
 * scan the list's own formats in order, so the first match wins and a format that was not added is
 * not found, even though the table has its row. Filter strings and the arrays of matching formats
 * choose entries by the same test for a class and an action, which keeps their positions in step.
 */
#include "core/FormatDefs.h"

#include "core/FileNameUtils.h"
#include "platform/text/Ansi.h"
#include "platform/text/ResourceStrings.h"

namespace {

// Captions stand before a "|" in filter strings, so none may contain that character. The patterns
// inside them are only shown; matching uses the Mask of the table row, which for ffTiff also lists
// "*.tf8".
RESOURCE_STRING(SFormatAll, "All Files (*.*)");
RESOURCE_STRING(SFormatTiff, "Tagged Image File Format (*.tif;*.tiff;*.btf)");
RESOURCE_STRING(SFormatBigTiff, "BigTIFF Format (*.tif;*.tiff;*.btf)");
RESOURCE_STRING(SFormatJpeg, "JPEG File Interchange Format (*.jpg;*.jif;*.jpeg)");
RESOURCE_STRING(SFormatPng, "Portable Network Graphics (*.png)");
RESOURCE_STRING(SFormatBitmap, "Windows Bitmap (*.bmp;*.dib)");
RESOURCE_STRING(SFormatXml, "Tanwick XML (*.qxml;*.xml;*.qrvx)");
RESOURCE_STRING(SFormatFits, "FITS (*.fit;*.fits)");
RESOURCE_STRING(SFormatImport, "Import Image (*.*)");
RESOURCE_STRING(SFormatExport, "Raw Image Data (*.dat)");
RESOURCE_STRING(SFormatBrontic, "Brontic Source Code (*.v)");
RESOURCE_STRING(SFormatBronticExe, "Brontic Protected Modules (*.vx)");
RESOURCE_STRING(SFormatText, "Plain Text (*.txt)");
RESOURCE_STRING(SFormatCsv, "Comma Delimited Text (*.csv)");
RESOURCE_STRING(SFormatExcel, "Microsoft Office Excel Workbook (*.xls)");
RESOURCE_STRING(SFormatMpeg, "MPEG-4 Video (*.mp4)");
RESOURCE_STRING(SFormatAvi, "Windows Video (*.avi)");
RESOURCE_STRING(SFormatQuickTime, "QuickTime Movie (*.mov)");

// Mask decides which names belong to a format, and Ext is what gets appended to a name, so they
// can differ: ffAll has "*.*" but an empty Ext. An empty Open or Save set means that the format
// cannot be opened or saved.
struct TFormatRow {
    const TResourceString* Caption;  // nullptr: "All Files (*.*)" (empty for ffNull)
    const char* Mask;
    const char* Ext;
    TFormatClassSet Open, Save;
    TFormatClass Perceived, OpenDefault;
    TFormatClassSet SaveDefault;
    TDataTypes SaveTypes;
    bool Sequences;
    bool Wildcard;
    const char* RegId;
    const char* RegName;
    std::int32_t RegIcon;
};

// These sets must stay above the table: its rows copy them, and objects in one source file are
// initialised from top to bottom.
const TDataTypes AllTypes{dtUInt1,     dtUInt8,     dtUInt16, dtInt16,  dtInt32,  dtReal32,
                          dtReal64,    dtComplex32, dtComplex64, dtColor8, dtColor16};
const TDataTypes ByteTypes{dtUInt1, dtUInt8, dtColor8};
const TDataTypes FitsTypes{dtUInt8, dtInt16, dtInt32, dtReal32, dtReal64};
const TFormatClassSet ImgSpec{fcImage, fcSpectrum};
const char* const TiffMask = "*.tif;*.tiff;*.btf;*.tf8";

// The built-in table, indexed by TFormatId.
const TFormatRow FormatTable[FormatIdCount] = {
    /* ffNull */ {nullptr, "", "", {}, {}, fcAll, fcAll, {}, {}, false, false, "", "", -1},
    /* ffAll */
    {&SFormatAll, "*.*", "", {fcImage, fcSpectrum, fcPlot, fcTable, fcModule, fcText, fcVideo}, {}, fcAll, fcAll,
     {}, {}, false, false, "", "", -1},
    /* ffTiff */
    {&SFormatTiff, TiffMask, ".tif", ImgSpec, ImgSpec, fcImage, fcImage, {fcImage}, AllTypes, true, true, ".Tiff",
     "TIFF Image", 2},
    /* ffBigTiff */
    {&SFormatBigTiff, TiffMask, ".tif", {}, {fcImage}, fcImage, fcImage, {}, AllTypes, true, false, "", "", -1},
    /* ffJpeg */
    {&SFormatJpeg, "*.jpg;*.jif;*.jpeg", ".jpg", {fcImage}, {fcImage}, fcImage, fcImage, {}, ByteTypes, false, true,
     ".Jpeg", "JPEG Image", 2},
    /* ffPng */
    {&SFormatPng, "*.png", ".png", {fcImage}, {fcImage}, fcImage, fcImage, {}, ByteTypes, false, false, ".Png",
     "PNG Image", 2},
    /* ffBitmap */
    {&SFormatBitmap, "*.bmp;*.dib", ".bmp", {fcImage}, ImgSpec, fcImage, fcImage, {}, ByteTypes, false, true, ".Dib",
     "Bitmap Image", 2},
    /* ffXml */
    {&SFormatXml, "*.qxml;*.xml;*.qrvx", ".qxml", ImgSpec, ImgSpec, fcAll, fcImage, {fcSpectrum}, AllTypes, true,
     true, ".Qxml", "Tanwick XML", 5},
    /* ffFits */
    {&SFormatFits, "*.fit;*.fits", ".fit", {fcImage}, {fcImage}, fcImage, fcImage, {}, FitsTypes, true, true, ".Fits",
     "FITS Image", 2},
    /* ffImport */
    {&SFormatImport, "*.*", "", ImgSpec, {}, fcAll, fcImage, {}, {}, false, true, "", "", -1},
    /* ffExport */
    {&SFormatExport, "*.dat", ".dat", {}, ImgSpec, fcAll, fcAll, {}, {}, true, false, "", "", -1},
    /* ffBrontic */
    {&SFormatBrontic, "*.v", ".v", {fcModule}, {fcModule}, fcText, fcModule, {fcModule}, {}, false, false,
     ".Brontic", "Brontic Module", 3},
    /* ffBronticExe */
    {&SFormatBronticExe, "*.vx", ".vx", {fcModule}, {}, fcText, fcModule, {}, {}, false, false, ".BronticExe",
     "Brontic Protected Module", 4},
    /* ffText */
    {&SFormatText, "*.txt", ".txt", {fcText}, {fcImage, fcSpectrum, fcTable, fcText}, fcText, fcText, {fcText}, {},
     false, true, "", "", -1},
    /* ffCsv */
    {&SFormatCsv, "*.csv", ".csv", {fcTable}, {fcImage, fcSpectrum, fcTable}, fcText, fcTable, {}, {}, false, false,
     ".Csv", "Comma Delimited Text", -1},
    /* ffExcel */
    {&SFormatExcel, "*.xls", ".xls", {fcTable}, {fcTable}, fcAll, fcTable, {fcTable}, {}, false, false, "", "", -1},
    /* ffMpeg */
    {&SFormatMpeg, "*.mp4", ".mp4", {}, {fcVideo}, fcVideo, fcImage, {fcVideo}, AllTypes, true, false, "", "", -1},
    /* ffAvi */
    {&SFormatAvi, "*.avi", ".avi", {}, {fcVideo}, fcVideo, fcImage, {}, AllTypes, true, false, "", "", -1},
    /* ffQuickTime */
    {&SFormatQuickTime, "*.mov", ".mov", {}, {fcVideo}, fcVideo, fcImage, {}, AllTypes, true, false, "", "", -1},
    /* ffExternal */ {&SFormatAll, "", "", {}, {}, fcAll, fcAll, {}, {}, false, false, "", "", -1},
};

bool ValidId(TFormatId id) { return static_cast<int>(id) < FormatIdCount; }

// An id past the end uses the ffNull row, whose texts are empty, so the lookups below need no
// range check of their own.
const TFormatRow& Row(TFormatId id) { return FormatTable[ValidId(id) ? id : ffNull]; }

// Member for a class and an action: FClass is in the open (save) classes, or
// FClass is fcAll and those classes are not empty.
bool IsMember(const TFileFormat& f, TFormatClass FClass, TFileAction Action) {
    // An action other than faOpen and faSave has no class set, and no format is a member for it.
    const TFormatClassSet* classes = Action == faOpen ? &f.FOpenClasses : Action == faSave ? &f.FSaveClasses : nullptr;
    if (!classes) return false;
    // fcAll is not looked up in the set; it asks whether the format supports the action for at
    // least one class.
    return FClass == fcAll ? !classes->Empty() : classes->Contains(FClass);
}

// One entry of a dialog filter, for example "Portable Network Graphics (*.png)|*.png".
std::string FilterPair(const TFileFormat& f) { return f.GetDisplayName() + "|" + f.GetFileMask(); }

// "a|b|" without its last character; empty stays empty.
std::string DropLast(std::string s) {
    // The test is needed because pop_back on an empty string is undefined, and a filter that
    // matched no format arrives here empty.
    if (!s.empty()) s.pop_back();
    return s;
}

// Ext (with its dot) is one of the ";"-separated entries "*.ext" of Mask.
bool MaskHasExtension(std::string_view Mask, std::string_view Ext) {
    while (!Mask.empty()) {
        const std::size_t end = Mask.find(';');
        std::string_view entry = Mask.substr(0, end);
        // The length test makes the match exact: ".tif" needs an entry of 5 characters, so
        // "*.tiff" with 6 is passed over. "*.*" does not act as a pattern here and does not match
        // ".tif".
        if (entry.size() == Ext.size() + 1 && entry[0] == '*' && SameTextAscii(entry.substr(1), Ext)) return true;
        if (end == std::string_view::npos) break;
        // Drops the entry and its ";"; the last entry has left the loop above, where end + 1 would
        // have wrapped to 0.
        Mask.remove_prefix(end + 1);
    }
    return false;
}

}  // namespace

TFileFormat TFileFormat::Create(TFormatId Id) {
    TFileFormat f;
    // Returns the default-constructed format for ffNull and for ids past the end, which also makes
    // the direct table index below valid.
    if (Id == ffNull || !ValidId(Id)) return f;
    const TFormatRow& r = FormatTable[Id];
    f.FFormatId = Id;
    f.FOpenClasses = r.Open;
    f.FSaveClasses = r.Save;
    f.FPerceived = r.Perceived;
    f.FOpenDefault = r.OpenDefault;
    f.FSaveDefault = r.SaveDefault;
    f.FSaveTypes = r.SaveTypes;
    f.FSequences = r.Sequences;
    return f;
}

bool TFileFormat::GetWildcard() const { return Row(FFormatId).Wildcard; }
std::string TFileFormat::GetDisplayName() const { return FormatDisplayName(FFormatId); }
std::string TFileFormat::GetFileMask() const { return FormatFileMask(FFormatId); }
std::string TFileFormat::GetDefaultExt() const { return FormatDefaultExt(FFormatId); }
std::string TFileFormat::GetRegName() const { return FormatRegName(FFormatId); }
std::int32_t TFileFormat::GetRegIcon() const { return Row(FFormatId).RegIcon; }

std::string FormatDisplayName(TFormatId FId) {
    if (FId == ffNull) return {};
    const TFormatRow& r = Row(FId);
    // ffNull has already returned, so a null Caption is met only for an id past the end, which is
    // then shown as "All Files (*.*)".
    return LoadResString(r.Caption ? *r.Caption : SFormatAll);
}

std::string FormatFileMask(TFormatId FId) { return Row(FId).Mask; }
std::string FormatDefaultExt(TFormatId FId) { return Row(FId).Ext; }
std::string FormatRegId(TFormatId FId) { return Row(FId).RegId; }
std::string FormatRegName(TFormatId FId) { return Row(FId).RegName; }

TFormatId FormatIdFromExt(std::string_view Ext) {
    // Must come before the loop, which passes over rows with an empty Ext and would end in ffAll.
    if (Ext.empty()) return ffImport;
    for (int i = 0; i < FormatIdCount; ++i) {
        const auto id = static_cast<TFormatId>(i);
        if (id == ffBigTiff) continue;  // shares ".tif" with ffTiff, which comes first
        // Only the default extension is compared, so ".tif" gives ffTiff but ".tiff" gives ffAll.
        // TFormatList::FormatId compares with the whole mask.
        const std::string_view ext = FormatTable[i].Ext;
        if (!ext.empty() && SameTextAscii(ext, Ext)) return id;
    }
    return ffAll;
}

TFormatIdSet ApplicationFormats() {
    return {ffAll, ffTiff, ffBigTiff, ffJpeg, ffPng, ffBitmap, ffXml, ffExport, ffMpeg, ffAvi, ffQuickTime};
}

void TFormatList::AddFormats(TFormatIdSet Formats) {
    // Walks the ids and not the set, so formats are added in TFormatId order however the set was
    // written. Lookups that take the first match rely on this: ffTiff comes before ffBigTiff and
    // so gets ".tif".
    for (int i = 0; i < FormatIdCount; ++i) {
        const auto id = static_cast<TFormatId>(i);
        if (Formats.Contains(id)) Add(TFileFormat::Create(id));
    }
}

std::string TFormatList::NormalFileName(const std::string& Name, TFormatId FId) const {
    const std::string quoted = QuoteFileNamePath(Name);
    if (quoted.empty()) return quoted;
    // A quoted name is taken literally: the quotes go, the path is made absolute, and no extension
    // is added.
    if (quoted[0] == '\'' || quoted[0] == '"') return GetFullFileName(DequoteText(quoted));
    std::string result = GetFullFileName(Name);
    // With ffPng in the list and /a as the current folder, "shot" becomes "/a/shot.png" and
    // "shot.jpg" becomes "/a/shot.jpg.png". For ffAll the appended extension is empty, so the name
    // stays as it is.
    const std::string ext = GetFileExt(Name);
    // the extension must be one of the format's entries, not just a piece of its mask
    if (ext.empty() || !MaskHasExtension(FilterExt(FId), ext)) result += Extension(FId);
    return result;
}

TFileFormat TFormatList::FindFormatById(TFormatId FId) const {
    for (const TFileFormat& f : *this)
        if (f.FFormatId == FId) return f;
    // Stands for "not in the list"; callers test IsNull before they use the sets or the mask.
    return TFileFormat::Null();
}

bool TFormatList::IsOpenFormat(TFormatId FId) const {
    const TFileFormat f = FindFormatById(FId);
    // Being in the list is not enough: ffBigTiff has no open classes, so it is a save format only.
    return !f.IsNull() && !f.FOpenClasses.Empty();
}

bool TFormatList::IsSaveFormat(TFormatId FId) const {
    const TFileFormat f = FindFormatById(FId);
    return !f.IsNull() && !f.FSaveClasses.Empty();
}

bool TFormatList::IsClassFormat(TFormatId FId, TFormatClass FClass) const {
    const TFileFormat f = FindFormatById(FId);
    return !f.IsNull() && (f.FOpenClasses.Contains(FClass) || f.FSaveClasses.Contains(FClass));
}

// Goes by the id alone; the Wildcard flag of the table row is used by WildcardSet.
bool TFormatList::IsWildcardFormat(TFormatId FId) const { return FId == ffAll; }

std::string TFormatList::Filter(TFormatId FId) const {
    const TFileFormat f = FindFormatById(FId);
    return f.IsNull() ? std::string() : FilterPair(f);
}

std::string TFormatList::Filter(TFormatClass FClass, TFileAction Action) const {
    std::string s;
    // Each match adds a pair and a "|", and the last "|" is dropped at the end. A list of ffCsv
    // and ffExcel gives for fcTable and faOpen "Comma Delimited Text (*.csv)|*.csv|Microsoft
    // Office Excel Workbook (*.xls)|*.xls".
    for (const TFileFormat& f : *this)
        if (IsMember(f, FClass, Action)) s += FilterPair(f) + "|";
    return DropLast(std::move(s));
}

std::string TFormatList::Filter(TDataType SaveType) const {
    // Without a data type there is nothing to check against, so every format that saves images is
    // offered.
    if (SaveType == dtNull) return Filter(fcImage, faSave);
    std::string s;
    for (const TFileFormat& f : *this)
        if (f.FSaveClasses.Contains(fcImage) && f.CanSaveType(SaveType)) s += FilterPair(f) + "|";
    return DropLast(std::move(s));
}

std::string TFormatList::FilterExt(TFormatId FId) const {
    const TFileFormat f = FindFormatById(FId);
    return f.IsNull() ? std::string() : f.GetFileMask();
}

TFormatIndex TFormatList::FormatIndex(TFormatClass FClass, TFileAction Action) const {
    TFormatIndex result;
    if (IsEmpty()) return result;
    // Fills position 0, so that the entries of Filter for the same class and action, counted from
    // 1, index this array directly. An empty list returns an empty array without this placeholder,
    // so check the size before indexing.
    result.push_back(ffNull);
    for (const TFileFormat& f : *this)
        if (IsMember(f, FClass, Action)) result.push_back(f.FFormatId);
    return result;
}

TFormatArray TFormatList::GetFormats(TFormatClass FClass, TFileAction Action) const {
    TFormatArray result;
    if (IsEmpty()) return result;
    // Same layout as FormatIndex: a null format at position 0, then the matches in list order.
    result.push_back(TFileFormat::Null());
    for (const TFileFormat& f : *this)
        if (IsMember(f, FClass, Action)) result.push_back(f);
    return result;
}

TFormatArray TFormatList::GetFormats(const TArray& Image) const {
    // An image without a data type gets all image-saving formats, and its frame count is not
    // looked at.
    if (Image.DataType() == dtNull) return GetFormats(fcImage, faSave);
    TFormatArray result;
    if (IsEmpty()) return result;
    result.push_back(TFileFormat::Null());
    // More than one frame needs a format with FSequences: for two frames of dtUInt8, ffTiff stays
    // and ffPng is left out.
    const bool stack = Image.FrameCount() > 1;
    for (const TFileFormat& f : *this)
        if (f.FSaveClasses.Contains(fcImage) && f.CanSaveType(Image.DataType()) && (!stack || f.FSequences))
            result.push_back(f);
    return result;
}

std::int32_t TFormatList::FormatCount(TFormatClass FClass, TFileAction Action) const {
    std::int32_t n = 0;
    // Uses the same test as Filter, so this is the number of pairs in that filter string.
    for (const TFileFormat& f : *this)
        if (IsMember(f, FClass, Action)) ++n;
    return n;
}

TFormatClass TFormatList::FormatClass(TFormatId FId) const {
    const TFileFormat f = FindFormatById(FId);
    // This is the class a file is opened as, not the perceived one: ffCsv gives fcTable although
    // its Perceived is fcText.
    return f.IsNull() ? fcAll : f.FOpenDefault;
}

TFormatId TFormatList::DefaultFormat(TFormatClass FClass) const {
    // In the table a class is the save default of at most one row, for example fcImage of ffTiff.
    // A class that no row names, such as fcPlot, gives ffAll.
    for (const TFileFormat& f : *this)
        if (f.FSaveDefault.Contains(FClass)) return f.FFormatId;
    return ffAll;
}

TFormatIdSet TFormatList::WildcardSet(TFormatClass FClass) const {
    TFormatIdSet result;
    // Only open classes count, and fcAll lets every format with the flag through. With all
    // built-in formats in the list, fcSpectrum gives ffTiff, ffXml and ffImport.
    for (const TFileFormat& f : *this)
        if (f.GetWildcard() && (FClass == fcAll || f.FOpenClasses.Contains(FClass))) result.Include(f.FFormatId);
    return result;
}

TFormatId TFormatList::FormatId(const std::string& Name) const {
    const std::string ext = GetFileExt(Name);
    // A name that ends with a dot has the extension ".", which is treated like none.
    if (ext.empty() || ext == ".") return ffAll;
    // "scan.TIFF" finds ffTiff through "*.tiff", as case is ignored. ffAll may stand first in the
    // list without catching such names, since its "*.*" is compared as text.
    for (const TFileFormat& f : *this)
        if (MaskHasExtension(f.GetFileMask(), ext)) return f.FFormatId;
    return ffAll;
}

std::string TFormatList::Extension(TFormatId FId) const {
    for (const TFileFormat& f : *this)
        if (f.FFormatId == FId) return f.GetDefaultExt();
    // Tells a format that is not in the list from one without a default extension, which gives an
    // empty string.
    return ".";
}
