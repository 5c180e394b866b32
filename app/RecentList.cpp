/*
 * Keeps the recent documents in a vector, newest first, and carries them between the settings
 * store and the running program. Server events reach FileEvent, which hands the document to
 * PushFile; Open ends in MoveToTop, which also goes through PushFile, so new and reopened entries
 * meet the same duplicate check and size limit. Methods that edit the entries finish by calling
 * Changed, which informs OnChange. The mount-table functions let Validate recognise names on
 * network file systems without touching the files.
 */
#include "app/RecentList.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "app/AppRegistry.h"
#include "app/ShellSettings.h"
#include "core/AgentInterfaces.h"
#include "core/EventClasses.h"
#include "core/FileNameUtils.h"
#include "core/ImageDocumentInterfaces.h"
#include "core/RegistryHelper.h"
#include "core/ServerInterfaces.h"
#include "files/FileCommands.h"
#include "files/FileErrors.h"
#include "platform/base/Exceptions.h"
#include "platform/text/Ansi.h"
#include "platform/text/Format.h"

namespace {

// A file (through any links) that is not a folder: a document's name that
// now names a folder has lost its document.
bool LocalFileExists(const std::string& Name) {
    // With an error code the query reports failure instead of throwing; a name that cannot be
    // examined counts as missing.
    std::error_code ec;
    const std::filesystem::file_status st = std::filesystem::status(Name, ec);
    return !ec && std::filesystem::exists(st) && !std::filesystem::is_directory(st);
}

// Runs a store operation; the store's errors end it without reaching the caller.
template <class F>
void GuardedStoreCall(F f) {
    // Work done before the exception stays done: entries already read remain in the list.
    try {
        f();
    } catch (...) {
    }
}

bool OpenRecentKey(TRegistryHelper& Reg) { return Reg.OpenRootKey(AppSettingsRoot, SettingsRecentKey, true); }

// A mount table's field: "\040" and the like stand for the byte of that octal code.
std::string Unescape(std::string_view Field) {
    const auto octal = [](char c) { return c >= '0' && c <= '7'; };
    std::string out;
    for (std::size_t i = 0; i < Field.size(); ++i) {
        // All three digits must be present; a backslash without them is copied as it stands.
        if (Field[i] == '\\' && i + 3 < Field.size() && octal(Field[i + 1]) && octal(Field[i + 2]) &&
            octal(Field[i + 3])) {
            // For "\040" this is 0 * 64 + 4 * 8 + 0 = 32, a space.
            out += static_cast<char>((Field[i + 1] - '0') * 64 + (Field[i + 2] - '0') * 8 + (Field[i + 3] - '0'));
            i += 3;
            continue;
        }
        out += Field[i];
    }
    return out;
}

bool IsNetworkFileSystem(std::string_view Type) {
    // Types are matched whole, so a FUSE file system counts only when its full name, such as
    // "fuse.sshfs", is listed.
    static const std::set<std::string_view> types = {
        "nfs",        "nfs4",        "cifs",         "smb3",           "smbfs",          "ncpfs",
        "afs",        "coda",        "9p",           "ceph",           "glusterfs",      "lustre",
        "davfs",      "fuse.sshfs",  "fuse.davfs2",  "fuse.glusterfs", "fuse.rclone",    "fuse.s3fs",
        "fuse.cephfs", "fuse.curlftpfs"};
    return types.count(Type) > 0;
}

}  // namespace

std::string TRecentEntry::ShortName() const { return GetFileName(LongName); }

// Walks the table once and keeps the verdict of the longest mount point so far. With "/" on ext4
// and "/mnt/nas" on nfs4, "/mnt/nas/a.tif" matches both; length 8 beats 1, so the answer is true.
// "/mnt/nas2/a.tif" matches only "/", because the character after the prefix is not a slash.
bool IsOnNetworkMount(std::string_view FileName, std::string_view MountTable) {
    if (FileName.empty() || FileName[0] != '/') return false;
    std::size_t best = 0;
    bool network = false;
    std::size_t pos = 0;
    while (pos < MountTable.size()) {
        std::size_t end = MountTable.find('\n', pos);
        // The last line may lack its newline; pos then passes the end and stops the loop.
        if (end == std::string_view::npos) end = MountTable.size();
        const std::string_view line = MountTable.substr(pos, end - pos);
        pos = end + 1;
        // device, mount point, type, ...
        std::vector<std::string_view> fields;
        std::size_t f = 0;
        while (f < line.size() && fields.size() < 3) {
            while (f < line.size() && line[f] == ' ') ++f;
            // Without a further space find returns npos, which min turns into the end of the line.
            const std::size_t e = std::min(line.find(' ', f), line.size());
            if (e > f) fields.push_back(line.substr(f, e - f));
            f = e;
        }
        if (fields.size() < 3) continue;
        // Decoded only after the split: a space inside a mount point is written as an escape, and
        // decoding earlier would break the field in two.
        const std::string point = Unescape(fields[1]);
        if (point.empty() || point[0] != '/') continue;
        // The root needs its own case, since it already ends in the slash that the boundary test
        // looks for after the prefix.
        const bool holds = point == "/" || (FileName.substr(0, point.size()) == point &&
                                            (FileName.size() == point.size() || FileName[point.size()] == '/'));
        // the later of two mounts on one point hides the earlier
        if (holds && point.size() >= best) {
            best = point.size();
            network = IsNetworkFileSystem(fields[2]);
        }
    }
    return network;
}

bool IsOnNetworkMount(std::string_view FileName) {
    // If the table cannot be read the text is empty and the name counts as local.
    std::ifstream in("/proc/self/mounts", std::ios::binary);
    const std::string table((std::istreambuf_iterator<char>(in)), {});
    return IsOnNetworkMount(FileName, table);
}

TRecentList::TRecentList()
    : FileExists(LocalFileExists), IsNetworkPath([](const std::string& Name) { return IsOnNetworkMount(Name); }) {}

// The server's events hold this object's address, so it must be taken out before the object goes.
// A followed server must still exist here, or RemoveEvents must have been called earlier.
TRecentList::~TRecentList() { RemoveEvents(); }

std::string TRecentList::ShortName(NativeInt Index) const {
    return Index >= 0 && Index < Count() ? FEntries[static_cast<std::size_t>(Index)].ShortName() : std::string();
}

std::string TRecentList::LongName(NativeInt Index) const {
    return Index >= 0 && Index < Count() ? FEntries[static_cast<std::size_t>(Index)].LongName : std::string();
}

void TRecentList::AddEvents(TApplicationServerInterface* Server) {
    // Dropping the old subscription first keeps a repeated call from subscribing twice; a null
    // Server just ends the following.
    RemoveEvents();
    if (!Server) return;
    FServer = Server;
    Server->OnFileOpen()->Add(this, &TRecentList::FileEvent);
    Server->OnFileSave()->Add(this, &TRecentList::FileEvent);
}

void TRecentList::RemoveEvents() {
    if (!FServer) return;
    FServer->OnFileOpen()->Remove(this, &TRecentList::FileEvent);
    FServer->OnFileSave()->Remove(this, &TRecentList::FileEvent);
    FServer = nullptr;
}

void TRecentList::Changed() {
    if (OnChange) OnChange();
}

void TRecentList::Trim() {
    // A negative limit counts as 0, which keeps the list empty.
    const auto limit = static_cast<std::size_t>(std::max<std::int32_t>(ShellSettings().MaxRecentDocs, 0));
    if (FEntries.size() > limit) FEntries.resize(limit);
}

void TRecentList::PushFile(const std::string& LongName, std::int32_t Icon) {
    // The settings store keeps text: a name that is not valid UTF-8 would
    // come back as another name, so it is not listed.
    if (LongName.empty() || !IsValidUtf8(LongName) || ItemExists(LongName)) return;
    // Trimming comes before the notification, so OnChange sees the list within its limit.
    FEntries.insert(FEntries.begin(), TRecentEntry{LongName, false, Icon});
    Trim();
    Changed();
}

void TRecentList::PushFile(TAgentInterface* Agent) {
    if (Agent) PushFile(Agent->LongName(), IconIndex(Agent));
}

void TRecentList::RemoveFile(NativeInt Index) {
    if (Index < 0 || Index >= Count()) return;
    FEntries.erase(FEntries.begin() + Index);
    Changed();
}

void TRecentList::MoveToTop(NativeInt Index) {
    if (Index < 0 || Index >= Count() || FEntries[static_cast<std::size_t>(Index)].Pinned) return;
    // Copied because the erase destroys the original, and erased first because PushFile ignores a
    // name still listed. The new entry is unpinned, which loses nothing as pinned ones returned
    // above.
    const TRecentEntry entry = FEntries[static_cast<std::size_t>(Index)];
    FEntries.erase(FEntries.begin() + Index);
    PushFile(entry.LongName, entry.ImageIndex);
}

void TRecentList::SetPinned(NativeInt Index, bool Pinned) {
    if (Index < 0 || Index >= Count()) return;
    FEntries[static_cast<std::size_t>(Index)].Pinned = Pinned;
    Changed();
}

void TRecentList::ClearUnpinned() {
    std::erase_if(FEntries, [](const TRecentEntry& e) { return !e.Pinned; });
    Changed();
}

void TRecentList::Validate(bool All) {
    // Runs backwards so that an erase does not shift the entries still to be tested.
    for (NativeInt i = Count() - 1; i >= 0; --i) {
        const std::string& name = FEntries[static_cast<std::size_t>(i)].LongName;
        // This test must precede FileExists, which could stall on a lost server.
        if (!All && IsNetworkPath && IsNetworkPath(name)) continue;
        if (!FileExists || !FileExists(name)) FEntries.erase(FEntries.begin() + i);
    }
    Changed();
}

NativeInt TRecentList::FindRecentItem(std::string_view LongName) const {
    for (std::size_t i = 0; i < FEntries.size(); ++i)
        if (FEntries[i].LongName == LongName) return static_cast<NativeInt>(i);
    return -1;
}

void TRecentList::Open(NativeInt Index) {
    // A copy, since opening the file can change the list.
    const std::string name = LongName(Index);
    if (name.empty()) return;
    // Each handler lets control go on to the move, so an entry whose open failed or was aborted
    // goes first too. If the entry has vanished meanwhile, the index is -1 and MoveToTop ignores
    // it.
    try {
        OpenImageFile(name, ffAll, true);
    } catch (const EAbort&) {
    } catch (const Exception& e) {
        ShowFileError(e.Message(), name);
    } catch (const std::exception& e) {
        ShowFileError(e.what(), name);
    }
    // the open may have pushed other entries: the entry is found by its name
    MoveToTop(FindRecentItem(name));
}

void TRecentList::FileEvent(TAgentInterface* Sender) {
    // Only a file that is there: a document opened under a new name ("Rename"
    // in the name question) has none until its first save.
    std::error_code ec;
    if (Sender && std::filesystem::is_regular_file(Sender->LongName(), ec)) PushFile(Sender);
}

std::int32_t TRecentList::IconIndex(TAgentInterface* Agent) {
    // A null Agent also gives a null result here and so gets the icon for other documents.
    const auto* image = dynamic_cast<TImageAgentInterface*>(Agent);
    if (!image) return RecentIconOther;
    return image->Image().IsSequence() ? RecentIconSequence : RecentIconImage;
}

void TRecentList::ReadFromRegistry(TRegistryHelper* Reg) {
    TRegistryHelper own;
    TRegistryHelper& reg = Reg ? *Reg : own;
    // Cleared outside the guard: when the store cannot be opened the list ends up empty, and
    // OnChange is still called.
    FEntries.clear();
    GuardedStoreCall([&] {
        if (!OpenRecentKey(reg)) return;
        const std::vector<std::string> names = reg.GetKeyNames();
        // The limit counts subkeys, not accepted entries: with a limit of 20 and 25 subkeys, two
        // skipped among the first 20 leave 18 entries.
        const std::size_t n =
            std::min(names.size(), static_cast<std::size_t>(std::max<std::int32_t>(ShellSettings().MaxRecentDocs, 0)));
        for (std::size_t i = 0; i < n; ++i) {
            // Each pass starts again from the list's key, because the previous one left the helper
            // inside an entry's subkey.
            if (!OpenRecentKey(reg) || !reg.OpenKey(names[i], false)) continue;
            TRecentEntry entry;
            entry.LongName = reg.GetString("LongName", "");
            entry.Pinned = reg.GetBool("Pinned", false);
            entry.ImageIndex = reg.GetInteger("ImageIndex", RecentIconImage);
            if (entry.LongName.empty() || entry.ShortName().empty() || ItemExists(entry.LongName)) continue;
            FEntries.push_back(std::move(entry));
        }
    });
    Changed();
}

void TRecentList::SaveToRegistry(TRegistryHelper* Reg) {
    TRegistryHelper own;
    TRegistryHelper& reg = Reg ? *Reg : own;
    GuardedStoreCall([&] {
        if (!OpenRecentKey(reg)) return;
        // Old subkeys go first; otherwise a list that became shorter would leave stale entries
        // behind the new ones.
        for (const std::string& name : reg.GetKeyNames()) reg.DeleteKey(name);
        for (std::size_t i = 0; i < FEntries.size(); ++i) {
            // The index is padded to three digits, 7 giving "007", so that names sorted as text
            // keep the list's order up to 999.
            if (!OpenRecentKey(reg) || !reg.OpenKey(Format("%.3d", {static_cast<std::int64_t>(i)}), true)) continue;
            reg.PutString("LongName", FEntries[i].LongName);
            reg.PutBool("Pinned", FEntries[i].Pinned);
            reg.PutInteger("ImageIndex", FEntries[i].ImageIndex);
        }
    });
}
