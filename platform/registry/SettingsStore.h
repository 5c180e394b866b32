#pragma once
// The per-user settings store: a tree of keys holding typed values, kept in one
// file and standing in for the current user's registry hive.
//
// - Key names compare by ASCII case folding and keep the case they were created
//   with; subkeys are listed in the order of their upper-cased names, runs of
//   digits compared as numbers ("2" before "10", "009" before "10").
// - Value names are byte-exact; values are listed in the order they were created.
// - Values keep their type: DWORD, QWORD, SZ, EXPAND_SZ, MULTI_SZ, BINARY.
// - Paths are key names joined by '\'; a leading '\' and empty names are ignored.
//
// The file is read when the store is made and written whole: to a temporary
// name in the same folder, flushed to the disk, then renamed into place, so that
// a crash never leaves half a file. A damaged file is moved aside (the name gets
// ".corrupt-<date>-<time>", and "-2", "-3", ... when that name is taken), and
// LoadMessage says so, and the store starts empty. Every operation is
// thread-safe.
//
// Several processes may share the file: reading it and saving it happen under
// an advisory lock (flock of the folder that holds it). The file is read once,
// when the store is made; a save reads it again only when another process
// replaced it since (its device, inode, size or times differ from what this
// store read or wrote), and applies this store's changes since its last read
// or save (keys made and deleted, values written and deleted) to what it
// finds, so that the keys another process saved meanwhile stay. Where both
// changed the same value, the later save wins.
//
// A batch (TSettingsBatch) lets a bulk writer that opens and closes many keys
// save the file once: while a thread holds a batch of a store, the saves that
// closing its keys would make are deferred, and the batch's end saves once when
// anything changed. Other threads keep saving at once (their saves then include
// the batch's values so far); an explicit Flush always saves.
//
// A store may save on a thread of its own (SaveInBackground; the current
// user's store does): closing a key and the end of a batch then hand the
// tree as it is to that thread and return at once. The copy costs little, as
// the tree's values are shared, never changed in place. One save runs at a
// time; a save asked for while another waits replaces it, carrying its
// changes, so that the newest tree is what reaches the file. A save that
// fails leaves its changes for the next one. Flush and the store's end wait
// for the saves asked for so far and report as a save at once would.
//
// The text of the tree may not grow beyond the store's size limit, which the
// reader keeps as well: a value or key that would pass it is refused when it is
// stored. Reading, writing and the size's bookkeeping cost time in proportion
// to the text; whether a save would change the file is decided from the keys
// and values as they were before their first change since, never by reading
// the file, so a save whose changes undid each other writes nothing.
//
// The folder's lock is waited for a bounded time (SettingsLockWaitMs): a store
// that cannot get it at the start reads the file without it (a save replaces
// the file whole), moves nothing and saves nothing in that run, and
// LoadMessage says so; a save that cannot get it fails with that reason.

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

enum class TRegValueType : std::uint32_t {
    None = 0,
    Sz = 1,
    ExpandSz = 2,
    Binary = 3,
    Dword = 4,
    MultiSz = 7,
    Qword = 11,
};

// One typed value. Text is UTF-8; numbers are kept as their little-endian bytes.
struct TRegValue {
    TRegValueType Type = TRegValueType::None;
    std::string Bytes;                 // SZ, EXPAND_SZ: the text; BINARY, DWORD, QWORD: the bytes
    std::vector<std::string> Strings;  // MULTI_SZ

    static TRegValue Dword(std::uint32_t value);
    static TRegValue Qword(std::uint64_t value);
    static TRegValue Sz(std::string_view text);
    static TRegValue ExpandSz(std::string_view text);
    static TRegValue MultiSz(std::vector<std::string> strings);
    static TRegValue Binary(const void* data, std::size_t size);

    std::uint32_t AsDword() const;  // the first 4 bytes, zero-extended when fewer
    std::uint64_t AsQword() const;  // the first 8 bytes, zero-extended when fewer
    // Bytes the value occupies, counting a zero after each text as the registry does.
    std::int64_t DataSize() const;
    bool operator==(const TRegValue&) const = default;
};

// Limits of the registry that the store keeps as well.
constexpr std::size_t MaxKeyNameLength = 255;
constexpr std::size_t MaxValueNameLength = 16383;
constexpr std::size_t MaxKeyDepth = 512;
// The largest settings file, in bytes of its text.
constexpr std::int64_t MaxSettingsFileSize = std::int64_t(256) << 20;
// How long the store waits for another process's lock of the settings folder.
constexpr std::int32_t SettingsLockWaitMs = 1000;

struct stat;

class TSettingsStore {
public:
    // Reads `fileName`; an empty name gives a store that lives in memory only.
    // `maxFileSize` is the limit of the file's text and `lockWaitMs` the
    // longest wait for the folder's lock (tests make them small).
    explicit TSettingsStore(std::string fileName, std::int64_t maxFileSize = MaxSettingsFileSize,
                            std::int32_t lockWaitMs = SettingsLockWaitMs);
    // Saves when modified.
    ~TSettingsStore();
    TSettingsStore(const TSettingsStore&) = delete;
    TSettingsStore& operator=(const TSettingsStore&) = delete;

    const std::string& FileName() const { return FFileName; }
    // Why the file could not be used at start (empty when it could); the program
    // shows it once.
    std::string LoadMessage() const;
    // Why the last save failed, naming the file and the reason (empty after a
    // save that succeeded, and when saving is off because the file could not
    // be read or its folder was locked at the start). A failure is written to
    // standard error once, not again while later saves fail the same way.
    std::string SaveMessage() const;
    // What the last save that set a damaged file aside did (the file damaged
    // while the program ran, where it went, the current settings written in
    // its place); empty when none did. Also written to standard error.
    std::string SaveNotice() const;

    bool KeyExists(std::string_view path) const;
    // Creates the key and its missing parents; false when a name is too long,
    // the tree too deep or the store would pass its size limit.
    bool CreateKey(std::string_view path);
    // Deletes the key with everything below it; false when it does not exist or
    // is the root.
    bool DeleteKey(std::string_view path);
    std::vector<std::string> KeyNames(std::string_view path) const;
    bool HasSubKeys(std::string_view path) const;

    std::vector<std::string> ValueNames(std::string_view path) const;
    bool ValueExists(std::string_view path, std::string_view name) const;
    bool ReadValue(std::string_view path, std::string_view name, TRegValue& value) const;
    // Creates or replaces the value; false when the key does not exist, the
    // name is too long or the store would pass its size limit (`why`, when
    // given, then says so).
    bool WriteValue(std::string_view path, std::string_view name, const TRegValue& value, std::string* why = nullptr);
    bool DeleteValue(std::string_view path, std::string_view name);

    // Whether closing a key and the end of a batch save on the store's own
    // thread, returning at once (true unless saving is off).
    void SaveInBackground(bool on);

    bool Modified() const;
    // Saves when modified, and waits for the saves asked for before. False when saving failed (the old file is kept, and
    // the reason goes to standard error).
    bool Flush();
    // Saves when modified, unless the calling thread holds a batch of this
    // store: then the batch's end saves. What closing a key calls.
    bool FlushUnlessBatched();
    // Saves the store has written to its file since it was made.
    std::int64_t SaveCount() const;

    // The file's text for the whole tree, and the tree read from such text
    // (false with a reason and a line number when the text is damaged).
    std::string ToText() const;
    bool FromText(std::string_view text, std::string& error, int& line);

private:
    using TValueRef = std::shared_ptr<const TRegValue>;
    struct TKey;
    struct TChange;
    struct TFileLock;
    // What identifies the file as this store last read or wrote it.
    struct TFileStamp {
        bool Valid = false;
        std::uint64_t Device = 0, Inode = 0;
        std::int64_t Size = 0, Modified = 0, Changed = 0;
        bool operator==(const TFileStamp&) const = default;
    };
    static TFileStamp Stamp(const struct stat& st);
    TKey* Find(std::string_view path) const;
    std::string ToTextLocked() const;
    static std::string TreeText(const TKey& root);
    template <class Out>
    static void EmitTree(const TKey& root, Out& out);
    // Bytes of TreeText, and of the lines of a key and all below it whose key
    // line (without its end) has `keyLine` bytes, counted without writing them.
    static std::int64_t TreeTextSize(const TKey& root);
    static std::int64_t SubtreeTextSize(const TKey& key, std::int64_t keyLine);
    bool ParseText(std::string_view text, std::unique_ptr<TKey>& root, std::string& error, int& line) const;
    void Load();
    // The bytes of the file as read, in memory that is not cleared first.
    struct TFileText;
    // Reads the file, opened without blocking; false with the reason when it
    // cannot be read (`text` is then empty; `foreign` when the name holds no
    // file at all: a pipe, a device, a socket or a loop of links), true with
    // `tooLarge` set to its size (and nothing read) when it is larger than the
    // limit, else -1.
    // `stamp` is the file's as read.
    bool ReadFile(TFileText& text, std::int64_t& tooLarge, std::string& error, bool& foreign, TFileStamp& stamp) const;
    // Moves the damaged file aside under a name not in use; the new name, or
    // empty with errno set.
    std::string SetAside();
    // A save of the tree as it is now, handed to the writer: false when
    // saving is off. `ticket` is what WaitForSaveLocked waits for.
    struct TSaveJob;
    struct TSaveResult;
    bool RequestSaveLocked(std::int64_t& ticket);
    // Waits until the save with `ticket` (or a later one) has ended, running
    // it on the calling thread when the store has no thread of its own;
    // whether the last save ended well.
    bool WaitForSaveLocked(std::unique_lock<std::mutex>& lock, std::int64_t ticket);
    void RunSaveLocked(std::unique_lock<std::mutex>& lock);
    // Writes a save's tree to the file, under the folder's lock but not the
    // store's: the tree's copy and the file are all it touches (and
    // FLockTimedOut, which only the one running save uses).
    TSaveResult WriteSave(const TSaveJob& job, const TFileStamp& stamp);
    void EndSaveLocked(TSaveJob& job, TSaveResult& result);
    void WriterLoop();
    static void ApplyChanges(TKey& tree, const std::vector<TChange>& changes);
    void Record(TChange change);
    // What a key or value was before its first change since the file was
    // last read or written; whether the tree differs from that file is
    // decided from these alone, never by reading the file again.
    void NoteKeyBefore(std::string_view path, const TKey* key);
    void NoteValueBefore(std::string_view path, std::string_view name, const TRegValue* value);
    bool DiffersFromFileLocked() const;
    static std::unique_ptr<TKey> CloneKey(const TKey& key);
    static bool SameKey(const TKey& a, const TKey& b);
    bool NotedAbove(const std::string& folded) const;
    void ForgetBefore();
    friend class TSettingsBatch;
    void BeginBatch();
    void EndBatch() noexcept;
    bool InBatchLocked() const;

    std::string FFileName;
    const std::int64_t FMaxFileSize;
    const std::int32_t FLockWait;
    bool FLockTimedOut = false;  // the last save found the folder locked
    TFileStamp FStamp;           // the file as last read or written here
    std::string FLoadMessage;
    std::string FSaveMessage;
    std::string FSaveNotice;
    std::unique_ptr<TKey> FRoot;
    std::int64_t FTextSize = 0;        // bytes of ToText
    std::vector<TChange> FChanges;     // since the file was last read or written
    struct TValueBefore;
    std::map<std::string, std::unique_ptr<TKey>> FKeysBefore;       // by path; null: there was none
    std::map<std::string, std::unique_ptr<TValueBefore>> FValuesBefore;  // by path and name
    bool FModified = false;
    bool FSaveDisabled = false;  // the file could not be read and must not be replaced
    std::int64_t FSaveCount = 0;
    // The saves: the one asked for and not begun, whether one is running,
    // the numbers of the last asked for and the last ended, and whether it
    // ended well. FForceWrite: the file may differ from the tree whatever
    // the notes of the keys and values before say (a save failed, or
    // merged another process's file while the tree changed).
    std::unique_ptr<TSaveJob> FPending;
    bool FWriting = false;
    std::int64_t FRequested = 0, FEnded = 0;
    bool FLastSaveOk = true;
    bool FForceWrite = false;
    std::int64_t FStampEpoch = 0;  // FromText counts: a save begun before does not set FStamp
    bool FBackground = false;
    bool FStopping = false;
    std::condition_variable FSaveChanged;
    std::thread FWriter;
    // Threads holding a batch of this store, with how deep their batches nest.
    std::vector<std::pair<std::thread::id, int>> FBatches;
    mutable std::mutex FLock;
};

// Defers the saves of a store (the current user's by default) that the calling
// thread's closing of keys would make, and saves once at its end when anything
// changed, also when an exception leaves the scope. A failed save is reported
// as every failed save of the store is. Batches nest; only the outermost saves.
class TSettingsBatch {
public:
    explicit TSettingsBatch(TSettingsStore* store = nullptr);
    ~TSettingsBatch();
    TSettingsBatch(const TSettingsBatch&) = delete;
    TSettingsBatch& operator=(const TSettingsBatch&) = delete;

private:
    TSettingsStore& FStore;
};

// $XDG_CONFIG_HOME/Kelvra/settings.txt ($HOME/.config when the variable is
// unset, empty or not an absolute path).
std::string DefaultSettingsFileName();

// The store of the current user, read from DefaultSettingsFileName on first use.
TSettingsStore& CurrentUserStore();
// Saves the current user's store and reads it anew from DefaultSettingsFileName
// (after a test has pointed $XDG_CONFIG_HOME elsewhere).
void ReopenCurrentUserStore();
// Waits for the current user's store's saves asked for so far, when there is
// such a store (none is made): before its folder goes away.
void FlushCurrentUserStore();
