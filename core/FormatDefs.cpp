#include "core/FormatDefs.h"

namespace {

struct TFormatRow {
    TFormatClassSet Open, Save;
    TFormatClass Perceived, OpenDefault;
    TFormatClassSet SaveDefault;
    TDataTypes SaveTypes;
    bool Sequences;
    const char* Ext;
};

const TDataTypes AllTypes{dtUInt1,     dtUInt8,     dtUInt16, dtInt16,  dtInt32,  dtReal32,
                          dtReal64,    dtComplex32, dtComplex64, dtColor8, dtColor16};
const TDataTypes ByteTypes{dtUInt1, dtUInt8, dtColor8};
const TDataTypes FitsTypes{dtUInt8, dtInt16, dtInt32, dtReal32, dtReal64};
const TFormatClassSet ImgSpec{fcImage, fcSpectrum};

// The built-in table, indexed by TFormatId.
const TFormatRow FormatTable[FormatIdCount] = {
    /* ffNull */ {{}, {}, fcAll, fcAll, {}, {}, false, ""},
    /* ffAll */
    {{fcImage, fcSpectrum, fcPlot, fcTable, fcModule, fcText, fcVideo}, {}, fcAll, fcAll, {}, {}, false, ""},
    /* ffTiff */ {ImgSpec, ImgSpec, fcImage, fcImage, {fcImage}, AllTypes, true, ".tif"},
    /* ffBigTiff */ {{}, {fcImage}, fcImage, fcImage, {}, AllTypes, true, ".tif"},
    /* ffJpeg */ {{fcImage}, {fcImage}, fcImage, fcImage, {}, ByteTypes, false, ".jpg"},
    /* ffPng */ {{fcImage}, {fcImage}, fcImage, fcImage, {}, ByteTypes, false, ".png"},
    /* ffBitmap */ {{fcImage}, ImgSpec, fcImage, fcImage, {}, ByteTypes, false, ".bmp"},
    /* ffXml */ {ImgSpec, ImgSpec, fcAll, fcImage, {fcSpectrum}, AllTypes, true, ".qxml"},
    /* ffFits */ {{fcImage}, {fcImage}, fcImage, fcImage, {}, FitsTypes, true, ".fit"},
    /* ffImport */ {ImgSpec, {}, fcAll, fcImage, {}, {}, false, ""},
    /* ffExport */ {{}, ImgSpec, fcAll, fcAll, {}, {}, true, ".dat"},
    /* ffBrontic */ {{fcModule}, {fcModule}, fcText, fcModule, {fcModule}, {}, false, ".v"},
    /* ffBronticExe */ {{fcModule}, {}, fcText, fcModule, {}, {}, false, ".vx"},
    /* ffText */ {{fcText}, {fcImage, fcSpectrum, fcTable, fcText}, fcText, fcText, {fcText}, {}, false, ".txt"},
    /* ffCsv */ {{fcTable}, {fcImage, fcSpectrum, fcTable}, fcText, fcTable, {}, {}, false, ".csv"},
    /* ffExcel */ {{fcTable}, {fcTable}, fcAll, fcTable, {fcTable}, {}, false, ".xls"},
    /* ffMpeg */ {{}, {fcVideo}, fcVideo, fcImage, {fcVideo}, AllTypes, true, ".mp4"},
    /* ffAvi */ {{}, {fcVideo}, fcVideo, fcImage, {}, AllTypes, true, ".avi"},
    /* ffQuickTime */ {{}, {fcVideo}, fcVideo, fcImage, {}, AllTypes, true, ".mov"},
    /* ffExternal */ {{}, {}, fcAll, fcAll, {}, {}, false, ""},
};

bool ValidId(TFormatId id) { return static_cast<int>(id) < FormatIdCount; }

// Member for a class and an action: FClass is in the open (save) classes, or
// FClass is fcAll and those classes are not empty.
bool IsMember(const TFileFormat& f, TFormatClass FClass, TFileAction Action) {
    const TFormatClassSet* classes = Action == faOpen ? &f.FOpenClasses : Action == faSave ? &f.FSaveClasses : nullptr;
    if (!classes) return false;
    return FClass == fcAll ? !classes->Empty() : classes->Contains(FClass);
}

}  // namespace

TFileFormat TFileFormat::Create(TFormatId Id) {
    TFileFormat f;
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

std::string TFileFormat::GetDefaultExt() const { return FormatDefaultExt(FFormatId); }

std::string FormatDefaultExt(TFormatId FId) { return ValidId(FId) ? FormatTable[FId].Ext : ""; }

void TFormatList::AddFormats(TFormatIdSet Formats) {
    for (int i = 0; i < FormatIdCount; ++i) {
        const auto id = static_cast<TFormatId>(i);
        if (Formats.Contains(id)) Add(TFileFormat::Create(id));
    }
}

TFileFormat TFormatList::FindFormatById(TFormatId FId) const {
    for (const TFileFormat& f : *this)
        if (f.FFormatId == FId) return f;
    return TFileFormat::Null();
}

TFormatArray TFormatList::GetFormats(TFormatClass FClass, TFileAction Action) const {
    TFormatArray result;
    if (IsEmpty()) return result;
    result.push_back(TFileFormat::Null());
    for (const TFileFormat& f : *this)
        if (IsMember(f, FClass, Action)) result.push_back(f);
    return result;
}

TFormatArray TFormatList::GetFormats(const TArray& Image) const {
    if (Image.DataType() == dtNull) return GetFormats(fcImage, faSave);
    TFormatArray result;
    if (IsEmpty()) return result;
    result.push_back(TFileFormat::Null());
    const bool stack = Image.FrameCount() > 1;
    for (const TFileFormat& f : *this)
        if (f.FSaveClasses.Contains(fcImage) && f.CanSaveType(Image.DataType()) && (!stack || f.FSequences))
            result.push_back(f);
    return result;
}

std::string TFormatList::Extension(TFormatId FId) const {
    for (const TFileFormat& f : *this)
        if (f.FFormatId == FId) return f.GetDefaultExt();
    return ".";
}
