#pragma once
// The recent-documents list: every document opened or saved comes first, with
// its file name, a pin that keeps it in place and the icon of its kind. The
// user reopens an entry, pins or unpins it, removes it, clears the unpinned
// ones or those whose file is gone. The list lives in the settings store
// under "Storage\Recent" from one run to the next. Main thread only.
//
// Entries are told apart by their full file name, compared as this
// platform's file names are (exactly). The newest entry is first; the list
// never holds more than the setting MaxRecentDocs, and an entry pushed past
// that drops the last one, pinned or not.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ObjectDefs.h"
#include "core/TypeDefs.h"

class TAgentInterface;
class TApplicationServerInterface;
class TRegistryHelper;

// Icons of the entries (indexes into the program's large image list).
inline constexpr std::int32_t RecentIconImage = 83;     // an image document of one frame
inline constexpr std::int32_t RecentIconSequence = 89;  // an image document of several frames
inline constexpr std::int32_t RecentIconOther = 115;    // any other document

// The list's key below the application's root; its subkeys "000", "001", ...
// hold the entries in order.
inline constexpr const char* SettingsRecentKey = "Storage\\Recent";

struct TRecentEntry {
    std::string LongName;   // the full file name
    bool Pinned = false;
    std::int32_t ImageIndex = RecentIconImage;
    // The file name without its folder.
    std::string ShortName() const;
};

class TRecentList : public TObject {
public:
    TRecentList();
    // Unsubscribes from the server it follows.
    ~TRecentList() override;
    TRecentList(const TRecentList&) = delete;
    TRecentList& operator=(const TRecentList&) = delete;

    NativeInt Count() const { return static_cast<NativeInt>(FEntries.size()); }
    const std::vector<TRecentEntry>& Entries() const { return FEntries; }
    // Empty when Index is out of range.
    std::string ShortName(NativeInt Index) const;
    std::string LongName(NativeInt Index) const;

    // Follows the server's OnFileOpen and OnFileSave (every document opened or
    // saved is pushed when its name leads to a file); RemoveEvents, or the
    // list's end, stops that.
    void AddEvents(TApplicationServerInterface* Server);
    void RemoveEvents();

    // A new unpinned entry first; nothing for an empty name or one already
    // listed (that entry keeps its place).
    void PushFile(const std::string& LongName, std::int32_t Icon);
    // The document's name with the icon of its kind.
    void PushFile(TAgentInterface* Agent);
    // Each ignores an index out of range.
    void RemoveFile(NativeInt Index);
    // An unpinned entry goes first; a pinned one stays.
    void MoveToTop(NativeInt Index);
    void SetPinned(NativeInt Index, bool Pinned);
    // Deletes every unpinned entry; the pinned ones keep their order.
    void ClearUnpinned();
    // Deletes the entries whose file does not exist; unless All, an entry on a
    // network file system is kept untested (a lost server would stall the
    // test for minutes).
    void Validate(bool All);
    // The position of the entry of that name, else -1.
    NativeInt FindRecentItem(std::string_view LongName) const;
    bool ItemExists(std::string_view LongName) const { return FindRecentItem(LongName) >= 0; }

    // Opens the entry's file through the open command (its errors are shown
    // to the user) and moves the entry first.
    void Open(NativeInt Index);

    // The list from the store, at most MaxRecentDocs entries in the order of
    // their subkeys; entries without a name or with a name already listed are
    // skipped. The store: Reg, or the current user's. Never raises.
    void ReadFromRegistry(TRegistryHelper* Reg = nullptr);
    // Replaces every subkey of the list's key by the entries. Never raises.
    void SaveToRegistry(TRegistryHelper* Reg = nullptr);

    // RecentIconImage or RecentIconSequence for an image document, else RecentIconOther.
    static std::int32_t IconIndex(TAgentInterface* Agent);

    // Called after every change of the entries.
    std::function<void()> OnChange;
    // Whether a file exists, and whether a name lies on a network file
    // system (tests replace them).
    std::function<bool(const std::string&)> FileExists;
    std::function<bool(const std::string&)> IsNetworkPath;

    // Handler of the server's file events.
    void FileEvent(TAgentInterface* Sender);

private:
    void Changed();
    void Trim();

    std::vector<TRecentEntry> FEntries;
    TApplicationServerInterface* FServer = nullptr;
};

// Whether FileName lies on a network file system as the mount table says
// (MountTable: the text of /proc/self/mounts; the longest mount point that
// holds the name decides). Only names are compared: the file is not touched.
bool IsOnNetworkMount(std::string_view FileName, std::string_view MountTable);
// The same with the process's mount table.
bool IsOnNetworkMount(std::string_view FileName);
