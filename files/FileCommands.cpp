#include "files/FileCommands.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>

#include <sys/stat.h>

#include "core/EventClasses.h"
#include "core/FileNameUtils.h"
#include "core/ImageDocumentInterfaces.h"
#include "core/ServerInterfaces.h"
#include "core/SystemUtils.h"
#include "core/XmlUtils.h"
#include "display/ArrayViewerInterface.h"
#include "display/ViewerSettings.h"
#include "files/FileErrors.h"
#include "files/FormatUtils.h"
#include "files/VideoFiles.h"
#include "files/VideoSettings.h"
#include "platform/base/Exceptions.h"
#include "platform/desktop/BusyState.h"
#include "platform/desktop/FileDialog.h"
#include "platform/desktop/TaskDialog.h"
#include "platform/io/AtomicFile.h"
#include "platform/io/Stream.h"
#include "platform/text/Ansi.h"
#include "platform/text/Format.h"
#include "platform/text/ResourceStrings.h"

RESOURCE_STRING(SOpenCaption, "Open");
RESOURCE_STRING(SClashTitle, "There is already a file open with that name");
RESOURCE_STRING(SClashReplaceText, "You can replace the existing data, or rename the file and keep both");
RESOURCE_STRING(SClashRenameText, "Click to open the file and rename the data");
RESOURCE_STRING(SClashReplace, "Open and Replace");
RESOURCE_STRING(SClashReplaceHint, "Open the file and replace the existing data");
RESOURCE_STRING(SClashRename, "Rename");
RESOURCE_STRING(SClashRenameHint, "The file you are opening will be opened as \"%s\"");
RESOURCE_STRING(SClashDontOpen, "Don't open");
RESOURCE_STRING(SFileNameLabel, "File name");
RESOURCE_STRING(SOkLabel, "OK");
RESOURCE_STRING(SSaveLabel, "Save");
RESOURCE_STRING(SSaveAsTitle, "Save As");
RESOURCE_STRING(SSaveVideoAsTitle, "Save Video As");
RESOURCE_STRING(SSaveChangesTitle, "Save changes?");
RESOURCE_STRING(SSaveChangesText, "Do you want to save changes to\r\n%s?");
RESOURCE_STRING(SSave, "Save");
RESOURCE_STRING(SDontSave, "Don't Save");
RESOURCE_STRING(SUnsavedCaption, "Unsaved Data");
RESOURCE_STRING(SUnsavedTitle, "Data has changed and may need to be saved");
RESOURCE_STRING(SUnsavedText,
                "Some of your data has been changed but has not been saved. You can save it now or discard the changes.");
RESOURCE_STRING(SSaveAll, "Save All");
RESOURCE_STRING(SSaveAllHint, "Save all modified data before closing");
RESOURCE_STRING(SAskFirst, "Ask me first");
RESOURCE_STRING(SAskFirstHint, "Ask me whether to save each file before closing it");
RESOURCE_STRING(SDontSaveAll, "Don't Save");
RESOURCE_STRING(SDontSaveAllHint, "Close all files without saving - you will lose any changes\r\nyou have made");
RESOURCE_STRING(SEncoding, "Encoding: %d%%");
RESOURCE_STRING(SPartialReadTitle, "Not every page of the file was read");
RESOURCE_STRING(SPartialReadText,
                "Only %d of the %d pages of \"%s\" were read: the other pages differ from the first in size, "
                "samples or compression. Saving over this file asks first, since it would lose them.");
RESOURCE_STRING(SPartialSaveTitle, "Replace a file of which not every page was read?");
RESOURCE_STRING(SPartialSaveText,
                "\"%s\" holds %d pages, of which %d were read. Replacing it loses the pages that were not read.");
RESOURCE_STRING(SPartialReplace, "Replace the file");
RESOURCE_STRING(SPartialReplaceHint, "The pages that were not read are lost");
RESOURCE_STRING(SPartialSaveNew, "Save as a new file");
RESOURCE_STRING(SPartialSaveNewHint, "The data is saved as \"%s\"; the file keeps all its pages");
RESOURCE_STRING(SReplaceTitle, "\"%s\" already exists");
RESOURCE_STRING(SReplaceText, "Do you want to replace it? Its contents are lost.\r\n%s");
RESOURCE_STRING(SReplace, "Replace");
RESOURCE_STRING(SForeignNamesTitle, "Some names or texts in the file's stored data were changed");
RESOURCE_STRING(SForeignNamesText,
                "\"%s\" was read with the rest of its stored data kept; these names, texts and tags were "
                "changed or left out, and a later save keeps them so:\r\n%s");
RESOURCE_STRING(SForeignTreeLostTitle, "The file's stored data could not be read");
RESOURCE_STRING(SForeignTreeLostText,
                "\"%s\" was read without its stored data (camera state, regions, display settings): %s. "
                "A later save writes the image without it.");
RESOURCE_STRING(SForeignNameAs, "'%s' as '%s'");
RESOURCE_STRING(SForeignNameAnsi, "'%s' (read as 8-bit text)");
RESOURCE_STRING(SForeignText, "the text of '%s' (bytes that are not UTF-8 read as 8-bit text, "
                              "control characters replaced)");
RESOURCE_STRING(SForeignNameLeftOut, "'%s' left out (its element has an attribute of its new name)");
RESOURCE_STRING(SForeignNamesMore, "and %d more");
RESOURCE_STRING(SRefusedCharacter, "%s: the character \"%s\" is not allowed in \"%s\"");
RESOURCE_STRING(SEmptyFileName, "%s: the name is empty");
RESOURCE_STRING(SFolderFileName, "%s: \"%s\" names a folder, not a file");

namespace {

std::atomic<bool> GAutoSubFolders{true};
std::atomic<bool> GUseOldDialogs{false};
std::atomic<std::int32_t> GMaxResolution{0};
std::mutex GFolderLock;
std::string GLastOpenFolder, GLastSaveFolder;

// The server's format list; the program's list while there is no server.
const TFormatList& FormatsOf(TApplicationServerInterface* Server) {
    if (Server) {
        if (TFormatList* f = Server->Formats()) return *f;
    }
    static const TFormatList fallback(ApplicationFormats());
    return fallback;
}

// The file types of a dialog from a format array whose element 0 is the null format.
std::vector<TFileDialogFilter> DialogFilters(const TFormatArray& Formats, std::vector<TFormatId>* Ids) {
    std::vector<TFileDialogFilter> r;
    for (const TFileFormat& f : Formats) {
        if (f.IsNull()) continue;
        r.push_back({f.GetDisplayName(), f.GetFileMask()});
        if (Ids) Ids->push_back(f.FFormatId);
    }
    return r;
}

// The one-based position of FId among Ids; 0 when absent.
int PositionOf(const std::vector<TFormatId>& Ids, TFormatId FId) {
    for (std::size_t i = 0; i < Ids.size(); ++i)
        if (Ids[i] == FId) return static_cast<int>(i) + 1;
    return 0;
}

TFormatId ChosenFormat(const std::vector<TFormatId>& Ids, int FilterIndex) {
    return FilterIndex >= 1 && FilterIndex <= static_cast<int>(Ids.size()) ? Ids[FilterIndex - 1] : ffAll;
}

// The folder generated names go into (made on demand).
std::string DefaultFolder(TAgentInterface* Agent) {
    return GetUserFilesSubFolder(AutoSubFolders() ? Agent->Prefix() : std::string());
}

bool IsFolder(const std::string& Folder) {
    struct stat st {};
    return !Folder.empty() && Folder.front() == '/' && ::stat(Folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The folder the save dialogs start in: the document's own folder, else the
// last folder saved to, else the default folder of captures (made when
// missing). Never the working folder, which the dialog would take for an
// empty or relative one, and never a folder that has gone since.
std::string SaveStartFolder(TAgentInterface* Agent) {
    for (const std::string& folder : {Agent->Path(), LastSaveFolder()})
        if (IsFolder(folder)) return folder;
    const std::string folder = DefaultFolder(Agent);
    ForceFolder(folder);
    return folder;
}

TImageAgentInterface* ImageOf(TAgentInterface* Agent) { return dynamic_cast<TImageAgentInterface*>(Agent); }

bool CarriesDisplaySettings(TFormatId FId) { return FId == ffTiff || FId == ffBigTiff || FId == ffXml; }

// The character no file name of this program may hold: opening takes "%" for
// a pattern, so no save writes it.
constexpr char RefusedNameCharacter = '%';

// File error 14 of Name, saying which character is refused (or that it is empty).
template <class E = EFileError>
[[noreturn]] void RaiseNameError(const std::string& Name) {
    E e(14);
    if (Name.empty())
        e.SetMessage(Format(LoadResString(SEmptyFileName), {e.Message()}));
    else
        e.SetMessage(Format(LoadResString(SRefusedCharacter), {e.Message(), std::string(1, RefusedNameCharacter), Name}));
    throw e;
}

// Refuses a name that names a folder (a save to "a/" would write "a/.tif").
template <class E = EFileError>
void RefuseFolderName(const std::string& Name) {
    if (Name.empty() || !NamesFolder(Name)) return;
    E e(14);
    e.SetMessage(Format(LoadResString(SFolderFileName), {e.Message(), Name}));
    throw e;
}

// ---- the files a document read or wrote itself

// What tells one file from another, and from itself after someone changed it.
struct TFileIdentity {
    dev_t Device = 0;
    ino_t Inode = 0;
    off_t Size = 0;
    std::int64_t ModifiedNs = 0, ChangedNs = 0;
    bool operator==(const TFileIdentity&) const = default;
};

bool IdentityOf(const std::string& Name, TFileIdentity& Id) {
    struct stat st {};
    if (Name.empty() || ::stat(Name.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    Id = {st.st_dev, st.st_ino, st.st_size, std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
          std::int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec};
    return true;
}

// By the serial of each document: the files it read or wrote, as it left
// them (the last few; a document saved under many names keeps its latest).
constexpr std::size_t OwnFilesKept = 8;
std::map<NativeInt, std::vector<TFileIdentity>>& OwnFiles() {
    static std::map<NativeInt, std::vector<TFileIdentity>> files;
    return files;
}

// Agent has just read or written FileName.
void RememberOwnFile(TAgentInterface* Agent, const std::string& FileName) {
    auto& files = OwnFiles();
    // documents gone since (serials are never used again)
    if (TAgentListInterface* list = Agent->Owner())
        for (auto i = files.begin(); i != files.end();)
            i = i->first != Agent->Serial() && !list->FindAgentBySerial(i->first) ? files.erase(i) : std::next(i);
    TFileIdentity id;
    if (!IdentityOf(FileName, id)) return;
    std::vector<TFileIdentity>& own = files[Agent->Serial()];
    std::erase_if(own, [&id](const TFileIdentity& f) { return f.Device == id.Device && f.Inode == id.Inode; });
    own.push_back(id);
    if (own.size() > OwnFilesKept) own.erase(own.begin());
}

// The file at FileName is one Agent read or wrote, unchanged since: a save
// may replace it without a question. Any other file there is someone else's,
// whatever name the document has (given at open, or taken by another file
// since).
bool IsOwnFile(TAgentInterface* Agent, const std::string& FileName) {
    TFileIdentity id;
    if (!IdentityOf(FileName, id)) return false;
    const auto found = OwnFiles().find(Agent->Serial());
    return found != OwnFiles().end() && std::find(found->second.begin(), found->second.end(), id) != found->second.end();
}

}  // namespace

// ---- settings ------------------------------------------------------------------

bool AutoSubFolders() { return GAutoSubFolders; }
void SetAutoSubFolders(bool Value) { GAutoSubFolders = Value; }
bool UseOldDialogs() { return GUseOldDialogs; }
void SetUseOldDialogs(bool Value) { GUseOldDialogs = Value; }
std::int32_t MaxResolution() { return GMaxResolution; }
void SetMaxResolution(std::int32_t Value) { GMaxResolution = Value; }

std::string LastOpenFolder() {
    std::lock_guard lock(GFolderLock);
    return GLastOpenFolder;
}
void SetLastOpenFolder(const std::string& Value) {
    std::lock_guard lock(GFolderLock);
    GLastOpenFolder = Value;
}
std::string LastSaveFolder() {
    std::lock_guard lock(GFolderLock);
    return GLastSaveFolder;
}
void SetLastSaveFolder(const std::string& Value) {
    std::lock_guard lock(GFolderLock);
    GLastSaveFolder = Value;
}

// ---- opening ---------------------------------------------------------------------

namespace {

// The 16-bit samples of Image's first pixel; nil for an image of other values.
std::uint16_t* FirstPixelSamples16(const TArray& Image, std::int64_t& Count) {
    Count = 0;
    if (Image.IsNull() || !Image.Data() || Image.ValueType() != dtUInt16) return nullptr;
    Count = Image.SamplesPerPixel();
    return static_cast<std::uint16_t*>(Image.Data());
}

}  // namespace

bool StretchCompatibilityPixel(const TArray& Image, std::int64_t Black, std::int64_t White) {
    std::int64_t count = 0;
    std::uint16_t* p = FirstPixelSamples16(Image, count);
    if (!p || Black < 0 || White > 65535 || White <= Black) return false;
    for (std::int64_t i = 0; i < count; ++i)
        if (p[i] < Black || p[i] > White) return false;
    const std::int64_t span = White - Black;
    for (std::int64_t i = 0; i < count; ++i)
        p[i] = static_cast<std::uint16_t>(((p[i] - Black) * 65535 + span / 2) / span);
    return true;
}

void ApplyCompatibilityRange(TFormatId FId, const TArray& Image, PXmlNode Tree) {
    if (FId != ffTiff || !Tree) return;
    PXmlNode node = XmlFindNode(Tree, "compatibility");
    if (!node) return;
    XmlDetachNode(node);
    std::unique_ptr<TXmlNode, void (*)(PXmlNode)> owned(node, XmlFreeNode);
    PXmlNode black = XmlFindNode(node, "black");
    PXmlNode white = XmlFindNode(node, "white");
    std::int64_t count = 0;
    std::uint16_t* p = FirstPixelSamples16(Image, count);
    if (!black || !white || !p) return;
    std::int64_t lo = 0, hi = 0;
    try {
        lo = XmlGetInt64(black);
        hi = XmlGetInt64(white);
    } catch (const EConvertError&) {
        return;  // damaged levels: the image stays as stored
    }
    if (hi < lo || lo < 0 || hi > 65535) return;
    // the inverse of the stretch, rounding to the nearest as the stretch does
    const std::int64_t span = hi - lo;
    for (std::int64_t i = 0; i < count; ++i)
        p[i] = static_cast<std::uint16_t>(lo + (std::int64_t(p[i]) * span + 32767) / 65535);
}

TAgentInterface* ReadImageFile(const std::string& FileName, TFormatId FId, std::int64_t* PagesInFile,
                               TXmlForeignNames* ForeignNames) {
    if (PagesInFile) *PagesInFile = 0;
    if (ForeignNames) *ForeignNames = {};
    TApplicationServerInterface* server = TheApplicationServer;
    if (!server || !FormatsOf(server).IsClassFormat(FId, fcImage)) throw EFileError(9);
    std::unique_ptr<TStream> stream = OpenReadStream(FId, FileName);
    std::unique_ptr<TReadImage> reader = CreateImageReader(FId, stream.get());
    if (!reader) throw EAbort();
    reader->Identify();

    TAgentInterface* agent = nullptr;
    switch (reader->FormatClass()) {
    case fcImage: agent = server->CreateImageAgent(); break;
    case fcSpectrum: agent = server->CreateSpectrumAgent(); break;
    default: break;
    }
    if (!agent) return nullptr;
    try {
        agent->SetLongName(FileName);
        reader->ReadData();
        if (TImageAgentInterface* image = ImageOf(agent)) {
            // The document takes what the reader hands over, the stretch of a
            // compatibility file undone and its record gone first.
            TArray pixels = reader->Image();
            TArray table = reader->Palette();
            // the tree is freed here unless the document takes it (one whose
            // root is not "database" it refuses)
            std::unique_ptr<TXmlNode, void (*)(PXmlNode)> tree(reader->XmlData(), XmlFreeNode);
            ApplyCompatibilityRange(reader->GetFormatId(), pixels, tree.get());
            image->SetImage(pixels);
            image->SetColorTable(table);
            agent->SetXmlData(tree.get());
            if (agent->XmlData() == tree.get()) tree.release();
            agent->SyncAttachments();
            const std::int64_t pages = reader->PagesInFile();
            if (PagesInFile && pages > image->Image().FrameCount()) *PagesInFile = pages;
            if (ForeignNames) *ForeignNames = reader->ForeignNames();
        }
        RememberOwnFile(agent, FileName);
        agent->SetModified(false);
    } catch (...) {
        delete agent;
        throw;
    }
    return agent;
}

void ValidateOpenRequest(std::string& FileName, TFormatId& FId) {
    // A file that is there opens under its own name, whatever that holds
    // ("%", quotes, blanks, bytes that are not UTF-8): every file a dialog or
    // the recent list shows must open. Only a name that names no file is
    // completed, and refused when it holds the pattern character.
    struct stat st {};
    const bool there = !FileName.empty() && ::stat(FileName.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    if (!there && FileName.find(RefusedNameCharacter) != std::string::npos) RaiseNameError(FileName);
    const TFormatList& formats = FormatsOf(TheApplicationServer);
    if (FId == ffAll) {
        FId = formats.FormatId(FileName);
        // "a.tif " is a TIFF file whose name ends in a blank
        if (FId == ffAll && there) {
            const std::size_t end = FileName.find_last_not_of(' ');
            if (end != std::string::npos) FId = formats.FormatId(FileName.substr(0, end + 1));
        }
        if (FId == ffAll) throw EFileError(10);
    }
    if (!formats.IsOpenFormat(FId)) throw EFileError(13);
    FileName = there ? GetFullFileName(FileName) : formats.NormalFileName(EncloseText(FileName, '"'), FId);
}

int QueryNameClash(const std::string& NewName, bool CanReplace) {
    TTaskDialog d;
    d.Caption = LoadResString(SOpenCaption);
    d.Title = LoadResString(SClashTitle);
    d.Text = LoadResString(CanReplace ? SClashReplaceText : SClashRenameText);
    d.UseCommandLinks = true;
    d.CancelButton = true;
    d.AllowCancellation = true;
    d.DefaultButton = TaskDialogCancel;
    if (CanReplace) d.Buttons.push_back({mrOpenReplace, LoadResString(SClashReplace), LoadResString(SClashReplaceHint)});
    d.Buttons.push_back({mrOpenRename, LoadResString(SClashRename), Format(LoadResString(SClashRenameHint), {NewName})});
    d.Buttons.push_back({mrDontOpen, LoadResString(SClashDontOpen), {}});
    const int r = ExecuteTaskDialog(d);
    return r == TaskDialogNotShown ? mrDontOpen : r;
}

namespace {

// Files of which fewer pages were read than they hold, by the serial of the
// document read from them: its file name, the pages read and the pages held.
struct TPartialFile {
    std::string FileName;
    std::int64_t Read = 0;
    std::int64_t Pages = 0;
};
std::map<NativeInt, TPartialFile>& PartialFiles() {
    static std::map<NativeInt, TPartialFile> files;
    return files;
}

// Tells once which names and texts of a file's stored tree were changed or left out.
void ShowForeignNames(const std::string& FileName, const TXmlForeignNames& Names) {
    std::string list;
    for (const TXmlForeignName& n : Names.Names) {
        if (!list.empty()) list += ", ";
        if (!n.Note.empty()) list += n.Note;
        else if (n.Text) list += Format(LoadResString(SForeignText), {n.Name});
        else if (n.ReadAs.empty()) list += Format(LoadResString(SForeignNameLeftOut), {n.Name});
        else if (n.ReadAs == n.Name) list += Format(LoadResString(SForeignNameAnsi), {n.Name});
        else list += Format(LoadResString(SForeignNameAs), {n.Name, n.ReadAs});
    }
    const std::int64_t more = Names.Count - static_cast<std::int64_t>(Names.Names.size());
    if (more > 0) list += ", " + Format(LoadResString(SForeignNamesMore), {more});
    TTaskDialog d;
    d.Caption = LoadResString(SOpenCaption);
    d.Title = LoadResString(Names.Lost.empty() ? SForeignNamesTitle : SForeignTreeLostTitle);
    d.Text = Names.Lost.empty() ? Format(LoadResString(SForeignNamesText), {FileName, list})
                                : Format(LoadResString(SForeignTreeLostText), {FileName, Names.Lost});
    d.MainIcon = TTaskDialogIcon::Warning;
    ExecuteTaskDialog(d);
}

void ShowPartialRead(const std::string& FileName, std::int64_t Read, std::int64_t Pages) {
    TTaskDialog d;
    d.Caption = LoadResString(SOpenCaption);
    d.Title = LoadResString(SPartialReadTitle);
    d.Text = Format(LoadResString(SPartialReadText), {Read, Pages, FileName});
    d.MainIcon = TTaskDialogIcon::Warning;
    ExecuteTaskDialog(d);
}

// False when Agent is not to be saved as FileName: the file it was read from
// with pages left out, and the user would not replace it. Save as new changes
// FileName to a free numbered name. Asked tells whether the question came.
bool ConfirmPartialFileSave(TAgentInterface* Agent, std::string& FileName, bool& Asked) {
    Asked = false;
    auto& files = PartialFiles();
    // documents gone since (serials are never used again)
    TAgentListInterface* list = Agent->Owner();
    for (auto i = files.begin(); i != files.end();)
        i = list && i->first != Agent->Serial() && !list->FindAgentBySerial(i->first) ? files.erase(i) : std::next(i);
    const auto found = files.find(Agent->Serial());
    if (found == files.end() || found->second.FileName != FileName) return true;
    const std::string newName = GetUniqueFileName(FileName);
    Asked = true;
    switch (QueryPartialFileSave(FileName, found->second.Read, found->second.Pages, newName)) {
    case mrReplaceFile: files.erase(found); return true;
    case mrSaveAsNewFile: FileName = newName; return true;
    default: return false;
    }
}

// Something of that name in the file system, a dangling link included.
bool NameTaken(const std::string& Name) {
    struct stat st {};
    return ::lstat(Name.c_str(), &st) == 0;
}

// A failure to open FileName, shown with the file's name unless the message
// names it already (the stream's errors do, with the reason). The file is
// named, not the document: one opened under a new name names no file.
void ShowOpenError(const Exception& E, const std::string& FileName) {
    const bool named = E.Message().find(FileName) != std::string::npos;
    ShowFileError(E.Message(), named ? std::string() : FileName);
}

// The item name of a document opened under a new name: numbered from 2, free
// among the open documents and naming no file beside the opened one, since a
// later save writes under it without a question.
std::string RenamedItemName(const TAgentListInterface& List, const std::string& Base, const std::string& Path,
                            const std::string& Ext) {
    // counted here, not through a name pattern: the base may hold "%d" itself
    for (NativeInt n = 2;; ++n) {
        const std::string item = Base + "(" + std::to_string(n) + ")";
        if (!List.FindAgentByItemName(item, nullptr) && !NameTaken(Path + item + Ext)) return item;
    }
}

}  // namespace

void OpenImageFile(const std::string& FileName, TFormatId FId, bool WithWindow) {
    std::string name = FileName;
    ValidateOpenRequest(name, FId);
    std::string docName = name;
    try {
        TApplicationServerInterface* server = TheApplicationServer;
        if (!server) throw EFileError(1);
        TAgentListInterface* list = server->Agents();
        const std::string base = GetFileBaseName(name);
        NativeInt replace = 0;  // serial of the document the new one replaces
        if (TAgentInterface* existing = list ? list->FindAgentByItemName(base, nullptr) : nullptr) {
            const std::string newItem = RenamedItemName(*list, base, GetFilePath(name), GetFileExt(name));
            const int answer = QueryNameClash(newItem, !existing->Locked());
            if (answer == mrCancelled || answer == mrDontOpen) return;
            if (answer == mrOpenReplace && !existing->Locked()) replace = existing->Serial();
            if (answer == mrOpenRename) docName = GetFilePath(name) + newItem + GetFileExt(name);
        }

        TAgentInterface* agent = nullptr;
        std::int64_t pages = 0;
        TXmlForeignNames foreign;
        {
            TBusyCursor busy(TBusyCursorKind::AppStart);
            if (FormatsOf(server).FormatClass(FId) != fcImage) throw EFileError(10);
            agent = ReadImageFile(name, FId, &pages, &foreign);
        }
        if (!agent) throw EFileError(1);
        // The document replaced goes only once the new one has been read, so
        // a file that cannot be read costs nothing.
        if (replace) {
            if (TAgentInterface* old = list->FindAgentBySerial(replace); old && !old->Locked()) delete old;
        }
        agent->SetLongName(docName);
        if (WithWindow) agent->CreateForm();
        if (TImageAgentInterface* image = ImageOf(agent); image && agent->Displayed() && !CarriesDisplaySettings(FId)) {
            if (TArrayViewerInterface* viewer = image->Viewer()) viewer->SetScanMode(dmAuto);
        }
        agent->SetFormatId(FId);
        agent->SetModified(false);
        if (pages > 0) {
            // A save over the file would lose the pages not read: it asks first.
            const TImageAgentInterface* image = ImageOf(agent);
            const std::int64_t read = image ? image->Image().FrameCount() : 1;
            PartialFiles()[agent->Serial()] = TPartialFile{name, read, pages};
            ShowPartialRead(name, read, pages);
        }
        if (!foreign.Empty()) ShowForeignNames(name, foreign);
        server->SignalFileOpen(agent);
    } catch (const EFileError& e) {
        ShowOpenError(e, name);
    } catch (const EStreamError& e) {  // a file that cannot be opened or read
        ShowOpenError(e, name);
    } catch (const EInOutError& e) {
        ShowOpenError(e, name);
    } catch (const EConvertError& e) {  // numbers of a damaged file
        ShowOpenError(e, name);
    } catch (const EOutOfMemory& e) {  // an image too large for this machine
        ShowOpenError(e, name);
    }
}

namespace {

void OpenChosenFiles(const TFileDialogResult& Chosen, TFormatId FId, bool WithWindow) {
    SetLastOpenFolder(GetFilePath(Chosen.Files.front()));
    for (const std::string& f : Chosen.Files) OpenImageFile(f, FId, WithWindow);
}

TFileDialog OpenDialog(bool Classic, std::vector<TFormatId>& Ids) {
    const TFormatList& formats = FormatsOf(TheApplicationServer);
    TFileDialog d;
    d.Kind = TFileDialogKind::Open;
    d.Classic = Classic;
    d.Filters = DialogFilters(formats.GetFormats(fcAll, faOpen), &Ids);
    d.FilterIndex = 1;
    // the last folder opened from, else the folder of captures (never the
    // working folder, where the first dialog of a start would open)
    d.Folder = DialogStartFolder(LastOpenFolder());
    d.MultiSelect = true;
    d.PathMustExist = true;
    d.FileMustExist = true;
    return d;
}

}  // namespace

void OpenImageFiles(bool WithWindow) {
    if (UseOldDialogs()) return OpenImageFilesClassic(WithWindow);
    std::vector<TFormatId> ids;
    TFileDialog d = OpenDialog(false, ids);
    d.FileNameLabel = LoadResString(SFileNameLabel);
    d.OkLabel = LoadResString(SOkLabel);
    TFileDialogResult chosen;
    if (!ExecuteFileDialog(d, chosen)) return;
    OpenChosenFiles(chosen, ChosenFormat(ids, chosen.FilterIndex), WithWindow);
}

void OpenImageFilesClassic(bool WithWindow) {
    std::vector<TFormatId> ids;
    TFileDialog d = OpenDialog(true, ids);
    d.Title = LoadResString(SOpenCaption);
    TFileDialogResult chosen;
    if (!ExecuteFileDialog(d, chosen)) return;
    OpenChosenFiles(chosen, ChosenFormat(ids, chosen.FilterIndex), WithWindow);
}

void OpenDroppedFiles(const std::vector<std::string>& FileNames) {
    for (const std::string& f : FileNames) {
        if (f.empty()) continue;
        OpenImageFile(f, ffAll, true);
    }
}

// ---- saving ----------------------------------------------------------------------

int ValidateSaveRequest(TAgentInterface* Agent, std::string& FileName, TFormatId& FId) {
    const TFormatList& formats = FormatsOf(Agent ? Agent->Server() : nullptr);
    const bool noName = FileName.empty();
    bool fromDocument = false, fromName = false;
    if (noName && Agent) FileName = Agent->LongName();
    // A document that was never named has no file to go to (the name would
    // become a bare extension in the working folder).
    if (FileName.empty()) return 2;
    if (FId == ffAll) {
        FId = formats.FormatId(FileName);
        fromName = FId != ffAll;
    }
    if (FId == ffAll && Agent) {
        FId = Agent->FormatId();
        fromDocument = FId != ffAll;
    }
    if (FId == ffAll && Agent) FId = formats.DefaultFormat(Agent->GetFormatClass());
    if (FId == ffAll) return 9;
    if (!formats.IsSaveFormat(FId)) return 12;
    // A document's own name saved in another format takes that format's
    // extension in the place of its own (not after it). A name whose extension
    // gave the format is the document's own file and stays as it is: "A.TIF"
    // or "a.jpeg" would otherwise be saved to another file ("A.tif", "a.jpg"),
    // which may be someone else's, and the opened file would stay unchanged.
    if (noName && !fromDocument && !fromName) FileName = ChangeFileExtension(FileName, formats.Extension(FId));
    FileName = formats.NormalFileName(FileName, FId);
    // what opening refuses is never written
    if (FileName.find('%') != std::string::npos) return 14;
    // a format of one frame would keep only the first of a stack
    if (TImageAgentInterface* image = ImageOf(Agent);
        image && image->Image().FrameCount() > 1 && !formats.FindFormatById(FId).FSequences)
        return 15;
    return 0;
}

namespace {

// Saves Agent as SaveAgent does; AskAlways asks before any existing file is
// replaced, also the document's own (Save As). False when nothing was saved
// because the user would not replace a file.
bool SaveDocument(TAgentInterface* Agent, const std::string& FileName, TFormatId FId, bool AskAlways) {
    std::string name = FileName;
    RefuseFolderName(name.empty() ? Agent->LongName() : name);
    if (const int code = ValidateSaveRequest(Agent, name, FId)) {
        if (code == 14) RaiseNameError(name);
        EFileError e(code);
        if (!name.empty()) e.SetMessage(e.Message() + "\r\n" + name);
        throw e;
    }
    // A folder, a pipe or a device in the way is an error, never a question
    // whose Replace could not be done; so is a file the user may not write.
    CheckReplaceable(name);
    bool asked = false;
    if (!ConfirmPartialFileSave(Agent, name, asked)) return false;
    if (asked) CheckReplaceable(name);  // a new name chosen
    // The question is about the name the file gets, whatever rule made it
    // (an extension added or typed, another format's). Only a file the
    // document read or wrote itself, unchanged since, is saved over without
    // one, and by Save As not even that: a document opened under a new name,
    // or whose name another file took since, asks.
    const bool ownFile = IsOwnFile(Agent, name);
    if (!asked && (AskAlways || !ownFile) && NameTaken(name) && QueryReplaceFile(name) != mrReplaceFile) return false;
    // The file holds the document as its snapshot took it; an edit while it
    // is saved (the program's events run meanwhile) marks the document
    // modified again, and it stays so.
    const bool wasModified = Agent->Modified();
    Agent->SetModified(false);
    // A displayed document is locked meanwhile, as for a movie, so that its
    // window cannot free it; the unlock frees one whose window went.
    const NativeInt serial = Agent->Serial();
    TAgentListInterface* owner = Agent->Owner();
    const bool held = Agent->Displayed();
    if (held) Agent->Lock();
    {
        TBusyCursor busy(TBusyCursorKind::AppStart);
        try {
            Agent->SaveAs(name, FId);
        } catch (Exception& e) {
            if (wasModified) Agent->SetModified(true);
            if (held) Agent->Unlock();
            // the error names the file it concerns
            if (e.Message().find(name) == std::string::npos) e.SetMessage(e.Message() + "\r\n" + name);
            throw;
        } catch (...) {
            if (wasModified) Agent->SetModified(true);
            if (held) Agent->Unlock();
            throw;
        }
    }
    if (held) {
        Agent->Unlock();
        if (owner && !owner->FindAgentBySerial(serial)) return true;  // closed while it was written
    }
    RememberOwnFile(Agent, name);
    Agent->SetNoName(false);
    const bool editedMeanwhile = Agent->Modified();
    // Names are file names of this platform: they compare exactly.
    const std::string old = Agent->LongName();
    if (name != old) {
        TAgentListInterface* list = Agent->Owner();
        const std::string item = GetFileBaseName(name);
        if (item == GetFileBaseName(old) || !list || !list->ItemNameExists(name)) Agent->SetLongName(name);
    }
    Agent->SetModified(editedMeanwhile);
    if (TApplicationServerInterface* server = Agent->Server()) server->SignalFileSave(Agent);
    return true;
}

}  // namespace

void SaveAgent(TAgentInterface* Agent, const std::string& FileName, TFormatId FId) {
    if (Agent) SaveDocument(Agent, FileName, FId, false);
}

namespace {

// Ext (with its dot) is one of the entries "*.ext" of Format's mask.
bool FormatHasExtension(const TFileFormat& Format, std::string_view Ext) {
    const std::string all = Format.GetFileMask();
    std::string_view mask = all;
    while (!mask.empty()) {
        const std::size_t end = mask.find(';');
        const std::string_view entry = mask.substr(0, end);
        if (entry.size() == Ext.size() + 1 && entry[0] == '*' && SameTextAscii(entry.substr(1), Ext)) return true;
        if (end == std::string_view::npos) break;
        mask.remove_prefix(end + 1);
    }
    return false;
}

// The file a save dialog's answer names. A typed extension of one of the
// formats offered (those the document can be saved in) chooses that format
// and the name stays as typed; any other name gets the chosen filter's
// extension after it ("j1.jpg" typed with the XML filter and no JPEG offered
// gives "j1.jpg.qxml"). With no filter chosen (ffAll) the name decides later.
std::string SaveDialogFile(const TFormatList& Formats, const TFormatArray& Offered, const std::string& File,
                           TFormatId& Fid) {
    if (Fid == ffAll) return File;
    const std::string ext = GetFileExt(File);
    if (!ext.empty() && ext != "." && !FormatHasExtension(Formats.FindFormatById(Fid), ext)) {
        for (const TFileFormat& f : Offered)
            if (!f.IsNull() && FormatHasExtension(f, ext)) {
                Fid = f.FFormatId;
                break;
            }
    }
    return Formats.NormalFileName(File, Fid);
}

// The save dialog for a document: Formats to choose from, Preselect chosen
// at first, the document's item name in its start folder. False when
// cancelled; else the chosen file and format (ffAll: any).
bool AskSaveFile(TAgentInterface* Agent, const TFormatArray& Formats, TFormatId Preselect, const std::string& Title,
                 bool Classic, std::string& File, TFormatId& Fid) {
    std::vector<TFormatId> ids;
    TFileDialog d;
    d.Kind = TFileDialogKind::Save;
    d.Classic = Classic;
    d.Filters = DialogFilters(Formats, &ids);
    d.FilterIndex = PositionOf(ids, Preselect);
    d.FileName = Agent->ItemName();
    d.Folder = SaveStartFolder(Agent);
    d.Title = Title;
    if (!Classic) {
        d.FileNameLabel = LoadResString(SFileNameLabel);
        // the button says what it does, as in every save dialog of the program
        d.OkLabel = LoadResString(SSaveLabel);
    }
    // The dialog would ask about the name as typed; the command asks about
    // the name the file gets (QueryReplaceFile).
    d.OverwritePrompt = false;
    d.PathMustExist = true;
    TFileDialogResult chosen;
    if (!ExecuteFileDialog(d, chosen)) return false;
    Fid = ChosenFormat(ids, chosen.FilterIndex);
    File = chosen.Files.front();
    return true;
}

// The save dialog of a document; the chosen format and name go to SaveAgent.
void RunSaveAs(TAgentInterface* Agent, bool Classic) {
    const TFormatList& formats = FormatsOf(Agent->Server());
    TFormatId preselect = formats.FormatId(Agent->LongName());
    if (preselect == ffAll) preselect = Agent->FormatId();
    if (preselect == ffAll) preselect = formats.DefaultFormat(Agent->GetFormatClass());
    std::string file;
    TFormatId fid = ffAll;
    const TFormatArray offered =
        Classic ? formats.GetFormats(Agent->GetFormatClass(), faSave) : Agent->SaveFormats();
    if (!AskSaveFile(Agent, offered, preselect, LoadResString(SSaveAsTitle), Classic, file, fid)) return;
    RefuseFolderName(file);
    // the name first: it may change the format (fid), which the save then takes
    const std::string name = SaveDialogFile(formats, offered, file, fid);
    if (SaveDocument(Agent, name, fid, true)) SetLastSaveFolder(GetFilePath(file));
}

}  // namespace

void SaveAgentAs(TAgentInterface* Agent) {
    if (!Agent || !Agent->CanSave()) return;
    RunSaveAs(Agent, UseOldDialogs());
}

void QuickSave(TAgentInterface* Agent) {
    if (!Agent) return;
    if (Agent->NoName()) return SaveAgentAs(Agent);
    SaveAgent(Agent, {}, ffAll);
}

bool SaveToDefaultFolder(TAgentInterface* Agent) {
    if (!Agent || !Agent->CanSave()) return false;
    const std::string ext = FormatsOf(Agent->Server()).Extension(ffTiff);
    const std::string name = GetUniqueFileName(IncludeFolder(DefaultFolder(Agent), Agent->ItemName() + ext));
    SaveAgent(Agent, name, ffTiff);
    return true;
}

void SaveAllModified() {
    TApplicationServerInterface* server = TheApplicationServer;
    TAgentListInterface* list = server ? server->Agents() : nullptr;
    if (!list) return;
    // By serial: a save may make or remove documents through its handlers.
    std::vector<NativeInt> serials;
    for (NativeInt i = 0; i < list->Count(); ++i)
        if (TAgentInterface* a = list->GetAgents(i); a && a->Modified()) serials.push_back(a->Serial());
    // A document that cannot be saved stops none of the others: its error is
    // raised once every other one was saved, so that no one takes the others
    // for saved on the word of the one error shown.
    std::exception_ptr failed;
    for (NativeInt sn : serials)
        if (TAgentInterface* a = list->FindAgentBySerial(sn); a && a->Modified()) {
            try {
                // a capture without a file has a bare name, which would land in the working folder
                if (a->NoName() && GetFilePath(a->LongName()).empty())
                    SaveToDefaultFolder(a);
                else
                    SaveAgent(a, {}, ffAll);
            } catch (...) {
                if (!failed) failed = std::current_exception();
            }
        }
    if (failed) std::rethrow_exception(failed);
}

int QuerySaveChanges(TAgentInterface* Agent, bool CanCancel) {
    if (!Agent) return mrCancelled;
    TTaskDialog d;
    d.Caption = Agent->ShortName();
    d.Title = LoadResString(SSaveChangesTitle);
    d.Text = Format(LoadResString(SSaveChangesText), {Agent->ShortName()});
    d.MainIcon = TTaskDialogIcon::Warning;
    d.Buttons = {{mrSave, LoadResString(SSave), {}}, {mrDontSave, LoadResString(SDontSave), {}}};
    if (CanCancel) {
        d.CancelButton = true;
        d.AllowCancellation = true;
        d.DefaultButton = TaskDialogCancel;
    }
    const int r = ExecuteTaskDialog(d);
    return r == mrSave || r == mrDontSave ? r : mrCancelled;
}

int QueryPartialFileSave(const std::string& FileName, std::int64_t Read, std::int64_t Pages,
                         const std::string& NewName) {
    TTaskDialog d;
    d.Caption = LoadResString(SSaveAsTitle);
    d.Title = LoadResString(SPartialSaveTitle);
    d.Text = Format(LoadResString(SPartialSaveText), {FileName, Pages, Read});
    d.MainIcon = TTaskDialogIcon::Warning;
    d.UseCommandLinks = true;
    d.CancelButton = true;
    d.AllowCancellation = true;
    d.DefaultButton = TaskDialogCancel;
    d.Buttons = {{mrReplaceFile, LoadResString(SPartialReplace), LoadResString(SPartialReplaceHint)},
                 {mrSaveAsNewFile, LoadResString(SPartialSaveNew), Format(LoadResString(SPartialSaveNewHint), {NewName})}};
    const int r = ExecuteTaskDialog(d);
    return r == mrReplaceFile || r == mrSaveAsNewFile ? r : mrCancelled;
}

int QueryReplaceFile(const std::string& FileName) {
    TTaskDialog d;
    d.Caption = LoadResString(SSaveAsTitle);
    d.Title = Format(LoadResString(SReplaceTitle), {GetFileName(FileName)});
    d.Text = Format(LoadResString(SReplaceText), {FileName});
    d.MainIcon = TTaskDialogIcon::Warning;
    d.CancelButton = true;
    d.AllowCancellation = true;
    d.DefaultButton = TaskDialogCancel;
    d.Buttons = {{mrReplaceFile, LoadResString(SReplace), {}}};
    return ExecuteTaskDialog(d) == mrReplaceFile ? mrReplaceFile : mrCancelled;
}

int QueryUnsavedData() {
    TTaskDialog d;
    d.Caption = LoadResString(SUnsavedCaption);
    d.Title = LoadResString(SUnsavedTitle);
    d.Text = LoadResString(SUnsavedText);
    d.MainIcon = TTaskDialogIcon::Warning;
    d.UseCommandLinks = true;
    d.CancelButton = true;
    d.AllowCancellation = true;
    d.DefaultButton = TaskDialogCancel;
    d.Buttons = {{mrSaveAll, LoadResString(SSaveAll), LoadResString(SSaveAllHint)},
                 {mrAskFirst, LoadResString(SAskFirst), LoadResString(SAskFirstHint)},
                 {mrDontSave, LoadResString(SDontSaveAll), LoadResString(SDontSaveAllHint)}};
    const int r = ExecuteTaskDialog(d);
    return r == mrSaveAll || r == mrAskFirst || r == mrDontSave ? r : mrCancelled;
}

namespace {

// "Ask me first": every modified document's question, each with Cancel,
// before anything is saved or closed, so that a Cancel leaves every document
// as it was. Then the documents to save are saved (a cancelled Save As or a
// failed save keeps them all open: false, the error raised once the others
// were saved) and the others forgotten.
bool AskEachModified(TAgentListInterface& List) {
    std::vector<std::pair<NativeInt, int>> answers;
    for (NativeInt i = 0; i < List.Count(); ++i)
        if (TAgentInterface* a = List.GetAgents(i); a && a->Modified()) answers.emplace_back(a->Serial(), mrCancelled);
    for (auto& [serial, answer] : answers) {
        TAgentInterface* a = List.FindAgentBySerial(serial);
        if (!a || !a->Modified()) continue;
        answer = QuerySaveChanges(a, true);
        if (answer != mrSave && answer != mrDontSave) return false;
    }
    std::exception_ptr failed;
    bool kept = false;
    for (const auto& [serial, answer] : answers) {
        TAgentInterface* a = List.FindAgentBySerial(serial);
        if (answer != mrSave || !a || !a->Modified()) continue;
        try {
            if (a->NoName())
                SaveAgentAs(a);
            else
                SaveAgent(a, {}, ffAll);
        } catch (...) {
            if (!failed) failed = std::current_exception();
        }
        if (TAgentInterface* still = List.FindAgentBySerial(serial); still && still->Modified()) kept = true;
    }
    if (failed) std::rethrow_exception(failed);
    if (kept) return false;
    for (const auto& [serial, answer] : answers)
        if (TAgentInterface* a = List.FindAgentBySerial(serial); a && answer == mrDontSave) a->SetModified(false);
    return true;
}

}  // namespace

int QueryCloseAll() {
    TApplicationServerInterface* server = TheApplicationServer;
    TAgentListInterface* list = server ? server->Agents() : nullptr;
    if (!list) return mrAskFirst;
    if (list->CountModified() == 0) {
        list->CloseForms(nullptr);
        return mrDontSave;
    }
    const int answer = QueryUnsavedData();
    switch (answer) {
    case mrSaveAll:
        SaveAllModified();
        // A replace question cancelled (or a document edited meanwhile) keeps
        // changes unsaved: closing now would ask again about them, at the
        // program's close without a Cancel. The Cancel stands for the close.
        if (list->CountModified() > 0) return mrCancelled;
        list->CloseForms(nullptr);
        break;
    case mrAskFirst:
        if (!AskEachModified(*list)) return mrCancelled;
        list->CloseForms(nullptr);
        break;
    case mrDontSave:
        list->ClearModified(nullptr);
        list->CloseForms(nullptr);
        break;
    default: break;
    }
    // A window whose own question was cancelled, or whose save failed or was
    // not made, stays open with its changes: the program must stay too.
    if ((answer == mrSaveAll || answer == mrAskFirst) && list->CountModified() > 0) return mrCancelled;
    return answer;
}

// ---- movies ----------------------------------------------------------------------

TPoint LimitVideoSize(TPoint Size) {
    const std::int32_t limit = MaxResolution();
    if (limit <= 0 || Size.y <= limit) return Size;
    // Encoders take even widths only: the nearest even width keeps the proportion best.
    const double width = double(Size.x) * limit / Size.y;
    std::int32_t even = static_cast<std::int32_t>(2 * std::nearbyint(width / 2));
    if (even < 2) even = 2;
    return {even, limit};
}

namespace {

// The progress of one movie write: the status line, and paints meanwhile.
class TVideoEvents {
public:
    explicit TVideoEvents(TObject* Sender) : FSender(Sender) {}
    void HandleProgress(std::int32_t Percent) {
        if (TApplicationServerInterface* server = TheApplicationServer)
            server->SignalStatus(FSender, Format(LoadResString(SEncoding), {Percent}));
        ProcessPaints();
    }

private:
    TObject* FSender;
};

// Keeps a displayed document alive while it is encoded (its window could be
// closed by the program meanwhile); the last unlock frees a document whose
// window has gone. A document without a window is not locked: nothing else
// can free it, and its unlock would.
class TDocumentHold {
public:
    explicit TDocumentHold(TAgentInterface* Agent) : FAgent(Agent->Displayed() ? Agent : nullptr) {
        if (FAgent) FAgent->Lock();
    }
    ~TDocumentHold() {
        if (FAgent) FAgent->Unlock();
    }
    TDocumentHold(const TDocumentHold&) = delete;
    TDocumentHold& operator=(const TDocumentHold&) = delete;

private:
    TAgentInterface* FAgent;
};

std::int64_t FrameCountOf(TImageAgentInterface* Image) { return Image->Image().FrameCount(); }

}  // namespace

void WriteVideoFile(TAgentInterface* Agent, const std::string& FileName, TFormatId FId) {
    TImageAgentInterface* image = ImageOf(Agent);
    if (!image) return;
    if (FrameCountOf(image) < MinVideoFrames) throw EFileError(114);
    if (FileName.empty()) RaiseNameError<EVideoError>(FileName);
    RefuseFolderName<EVideoError>(FileName);
    if (FId != ffMpeg && FId != ffAvi && FId != ffQuickTime) throw EVideoError(9);

    TDocumentHold hold(Agent);
    TInputBlock block;
    TVideoEvents sink(Agent);
    struct TStatusClear {
        ~TStatusClear() {
            if (TApplicationServerInterface* server = TheApplicationServer) server->SignalStatus(nullptr, {});
        }
    } clearStatus;
    TBusyCursor busy(TBusyCursorKind::HourGlass);

    TWriteVideo writer;
    const TArray pixels = image->Image();
    writer.SetImage(pixels);
    writer.SetPalette(image->ColorTable());
    writer.SetFileName(FileName);
    writer.SetOnProgress([&sink](TWriteVideo*, std::int32_t Percent) { sink.HandleProgress(Percent); });
    TArrayViewerInterface* viewer = Agent->Displayed() ? image->Viewer() : nullptr;
    TDisplayMode mode = viewer ? viewer->Mode() : TDisplayMode::Create(dmHistogram, stComplete, fmFixed);
    try {
        writer.SetMode(mode);
    } catch (...) {
        mode.Free();
        throw;
    }
    mode.Free();
    writer.SetFrameRate(viewer ? viewer->FrameRate() : VideoSettings::DefaultFrameRate());
    // a recorded movie the viewer plays at its own rate goes out at that rate
    // exactly, not at the whole milliseconds a frame the viewer plays it with
    if (viewer && !EnforceFrameRate()) {
        const TDisplaySettings settings = viewer->Settings();
        if (settings.FInterval > 0 && settings.FRecordedInterval > 0) writer.SetFrameInterval(settings.FRecordedInterval);
    }
    writer.SetOutSize(LimitVideoSize({pixels.XSize(), pixels.YSize()}));
    writer.WriteAll();
}

bool SaveVideoAs(TAgentInterface* Agent) {
    TImageAgentInterface* image = ImageOf(Agent);
    if (!image) return false;
    if (FrameCountOf(image) < MinVideoFrames) throw EFileError(114);
    if (UseOldDialogs()) return false;  // no classic movie dialog
    const TFormatList& formats = FormatsOf(Agent->Server());
    TFormatId preselect = FormatIdFromExt(VideoSettings::DefaultContainer());
    if (preselect == ffAll) preselect = ffMpeg;
    std::string file;
    TFormatId fid = ffAll;
    const TFormatArray offered = formats.GetFormats(fcVideo, faSave);
    if (!AskSaveFile(Agent, offered, preselect, LoadResString(SSaveVideoAsTitle), false, file, fid)) return false;
    RefuseFolderName<EVideoError>(file);
    // the name first: it may change the format (fid), which the writer then takes
    const std::string name = SaveDialogFile(formats, offered, file, fid);
    if (name.find(RefusedNameCharacter) != std::string::npos) RaiseNameError<EVideoError>(name);
    CheckReplaceable(name);
    if (NameTaken(name) && QueryReplaceFile(name) != mrReplaceFile) return false;
    try {
        WriteVideoFile(Agent, name, fid);
    } catch (Exception& e) {
        if (e.Message().find(name) == std::string::npos) e.SetMessage(e.Message() + "\r\n" + name);
        throw;
    }
    SetLastSaveFolder(GetFilePath(file));
    return true;
}

bool PublishMovie(TAgentInterface* Agent) {
    TImageAgentInterface* image = ImageOf(Agent);
    if (!image) return false;
    if (FrameCountOf(image) < MinVideoFrames) throw EFileError(114);
    const std::string container = VideoSettings::DefaultContainer();
    const std::string name = GetUniqueFileName(IncludeFolder(DefaultFolder(Agent), Agent->ItemName() + container));
    WriteVideoFile(Agent, name, FormatIdFromExt(container));
    return true;
}
