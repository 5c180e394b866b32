/*
 * Turns numeric file error codes into message texts, builds the errors that carry them and passes
 * finished messages to the user. A code is looked up in one table that pairs it with a resource
 * string, and both the lookup with a reason and the EFileError constructor go through that same
 * lookup, so a code reads alike wherever it is raised. Showing an error is separate from raising
 * it: the text goes to a presenter function held in a single process-wide pointer, or to the
 * debugger output while none is set.
 */
#include "files/FileErrors.h"

#include <atomic>

#include "platform/base/DebugOutput.h"
#include "platform/text/Format.h"
#include "platform/text/ResourceStrings.h"

namespace {

RESOURCE_STRING(SFileError1, "Error reading file");
RESOURCE_STRING(SFileError2, "Error writing file");
RESOURCE_STRING(SFileError3, "Invalid image file");
RESOURCE_STRING(SFileError4, "File contains unsupported features");
RESOURCE_STRING(SFileError5, "Unsupported image bit depth");
RESOURCE_STRING(SFileError6, "Unsupported pixel type");
RESOURCE_STRING(SFileError7, "Unsupported compression scheme");
RESOURCE_STRING(SFileError8, "That file is already in use");
RESOURCE_STRING(SFileError9, "Incorrect file format specified");
RESOURCE_STRING(SFileError10, "Unknown file format");
RESOURCE_STRING(SFileError11, "Unable to create window");
RESOURCE_STRING(SFileError12, "The requested format is read-only");
RESOURCE_STRING(SFileError13, "The requested format is save-only");
RESOURCE_STRING(SFileError14, "File name contains invalid characters or is empty");
RESOURCE_STRING(SFileError15, "The format holds a single frame and cannot save an image sequence");
RESOURCE_STRING(SFileError20, "Essential TIFF tags are missing");
RESOURCE_STRING(SFileError21, "File contains mismatched frames");
RESOURCE_STRING(SFileError22, "Unsupported image interleaving scheme");
RESOURCE_STRING(SFileError23, "LZW compression is not supported for this data format");
RESOURCE_STRING(SFileError24, "Tiled TIFF files are not supported");
RESOURCE_STRING(SFileError30, "Image type is incompatible with Windows bitmap");
RESOURCE_STRING(SFileError35, "Image type cannot be saved in JPEG format");
RESOURCE_STRING(SFileError38, "Image type cannot be saved in PNG format");
RESOURCE_STRING(SFileError40, "Invalid FITS file");
RESOURCE_STRING(SFileError41, "Invalid FITS boolean value");
RESOURCE_STRING(SFileError42, "Invalid FITS card");
RESOURCE_STRING(SFileError43, "Invalid FITS numeric value");
RESOURCE_STRING(SFileError44, "Essential FITS elements are missing");
RESOURCE_STRING(SFileError45, "Image type is incompatible with FITS format");
RESOURCE_STRING(SFileError50, "Invalid QXML file");
RESOURCE_STRING(SFileError51, "Syntax error in QXML file (missing root)");
RESOURCE_STRING(SFileError52, "Essential data not found in QXML file");
RESOURCE_STRING(SFileError53, "Invalid image found in QXML file");
RESOURCE_STRING(SFileError54, "Invalid spectrum found in QXML file");
RESOURCE_STRING(SFileError55, "Invalid spectrum calibration in QXML file");
RESOURCE_STRING(SFileError60, "File is too small to contain image");
RESOURCE_STRING(SFileError70, "Invalid memory handle");
RESOURCE_STRING(SFileError80, "Unable to open XLS file (Excel must be installed)");
RESOURCE_STRING(SFileError81, "Unable to save XLS file (Excel must be installed)");
RESOURCE_STRING(SFileError82, "Unable to exchange data with Microsoft Excel");
RESOURCE_STRING(SFileError90, "Unable to exchange data with Microsoft Word");
RESOURCE_STRING(SFileError100, "Syntax error in source module");
RESOURCE_STRING(SFileError101, "Compile error in protected module");
RESOURCE_STRING(SFileError102, "Error running protected module");
RESOURCE_STRING(SFileError110, "Could not load video compression libraries");
RESOURCE_STRING(SFileError111, "Unable to create video compression task");
RESOURCE_STRING(SFileError112, "Unable to establish video encoding parameters");
RESOURCE_STRING(SFileError113, "Video encoding has failed");
RESOURCE_STRING(SFileError114, "Not enough frames to encode as video");
RESOURCE_STRING(SFileErrorGeneral, "General file error");
// Pattern that joins a table text and a reason. Being a resource string too, it lets a translation
// change the punctuation between them.
RESOURCE_STRING(SFileErrorReason, "%s: %s");

// Holds the address of a resource string rather than its text, so the text is loaded at each
// lookup and not fixed when the table is built.
struct TCodeText {
    std::int32_t Code;
    const TResourceString* Text;
};

// A new code needs both a string above and a row here; a string without a row is never found. The
// numbers have gaps, so the code is a search key and not an index.
const TCodeText CodeTable[] = {
    {1, &SFileError1},     {2, &SFileError2},     {3, &SFileError3},     {4, &SFileError4},
    {5, &SFileError5},     {6, &SFileError6},     {7, &SFileError7},     {8, &SFileError8},
    {9, &SFileError9},     {10, &SFileError10},   {11, &SFileError11},   {12, &SFileError12},
    {13, &SFileError13},   {14, &SFileError14},   {15, &SFileError15},   {20, &SFileError20},   {21, &SFileError21},
    {22, &SFileError22},   {23, &SFileError23},   {24, &SFileError24},   {30, &SFileError30},
    {35, &SFileError35},   {38, &SFileError38},   {40, &SFileError40},   {41, &SFileError41},
    {42, &SFileError42},   {43, &SFileError43},   {44, &SFileError44},   {45, &SFileError45},
    {50, &SFileError50},   {51, &SFileError51},   {52, &SFileError52},   {53, &SFileError53},
    {54, &SFileError54},   {55, &SFileError55},   {60, &SFileError60},   {70, &SFileError70},
    {80, &SFileError80},   {81, &SFileError81},   {82, &SFileError82},   {90, &SFileError90},
    {100, &SFileError100}, {101, &SFileError101}, {102, &SFileError102}, {110, &SFileError110},
    {111, &SFileError111}, {112, &SFileError112}, {113, &SFileError113}, {114, &SFileError114},
};

}  // namespace

std::string FileErrorMessage(std::int32_t Code) {
    // The first matching row wins, so codes must stay unique. Code 14 walks past the rows 1 to 13
    // and loads SFileError14.
    for (const TCodeText& e : CodeTable)
        if (e.Code == Code) return LoadResString(*e.Text);
    // A code without a row, such as 16, ends here instead of failing, so building an error always
    // has a text.
    return LoadResString(SFileErrorGeneral);
}

// For code 3 and the reason "bad header" this gives "Invalid image file: bad header". An unlisted
// code still keeps its reason, after the general text.
std::string FileErrorMessage(std::int32_t Code, const std::string& Reason) {
    return Format(LoadResString(SFileErrorReason), {FileErrorMessage(Code), Reason});
}

// The text is looked up while the error is built, so a later language change does not alter an
// error already raised.
EFileError::EFileError(std::int32_t Code, const std::string& Sz) : Exception(FileErrorMessage(Code)), FCode(Code) {}

// The TFreeText tag selects the private constructor that skips the table. The result is a plain
// EFileError even when called through a derived class, so a handler for ETiffError does not catch
// it.
EFileError EFileError::CreateExt(const std::string& Sz) { return EFileError(TFreeText{}, Sz); }

namespace {
// Atomic, so a presenter can be swapped while another thread shows an error.
std::atomic<TFileErrorPresenter> GPresenter{nullptr};
}

// Swaps in one step and hands back the old pointer, which a caller can keep to restore it later.
TFileErrorPresenter SetFileErrorPresenter(TFileErrorPresenter Presenter) { return GPresenter.exchange(Presenter); }

void ShowFileError(const std::string& Msg, const std::string& Detail) {
    const std::string text = Detail.empty() ? Msg : Msg + "\r\n" + Detail;
    // The pointer is loaded once into a local, so the one tested is the one called. A presenter
    // just replaced may therefore still be called by a thread that loaded it earlier.
    if (TFileErrorPresenter presenter = GPresenter.load())
        presenter(text);
    else
        OutputDebugString(text);
}
