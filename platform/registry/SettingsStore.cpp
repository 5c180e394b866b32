#include "platform/registry/SettingsStore.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <ctime>
#include <thread>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/io/AtomicFile.h"
#include "platform/io/Stream.h"
#include "platform/text/Ansi.h"
#include "platform/text/Format.h"
#include "platform/text/ResourceStrings.h"

RESOURCE_STRING(SSettingsDamaged,
                "The settings file \"%s\" is damaged (%s in line %d). It was moved to \"%s\"; the program starts "
                "with its default settings.");
RESOURCE_STRING(SSettingsDamagedKept,
                "The settings file \"%s\" is damaged (%s in line %d) and could not be moved aside (%s); the program "
                "starts with its default settings and will not change the file.");
RESOURCE_STRING(SSettingsUnreadable,
                "The settings file \"%s\" cannot be read (%s); the program starts with its default settings and will "
                "not change the file.");
RESOURCE_STRING(SSettingsNotAFile,
                "The settings file \"%s\" is not a regular file (%s). It was moved to \"%s\"; the program starts with "
                "its default settings.");
RESOURCE_STRING(SSettingsNotAFileKept,
                "The settings file \"%s\" is not a regular file (%s) and could not be moved aside (%s); the program "
                "starts with its default settings and will not change it.");
RESOURCE_STRING(SSettingsTooLargeFile,
                "The settings file \"%s\" is too large (%d bytes; the limit is %d bytes). It was moved to \"%s\"; the "
                "program starts with its default settings.");
RESOURCE_STRING(SSettingsTooLargeFileKept,
                "The settings file \"%s\" is too large (%d bytes; the limit is %d bytes) and could not be moved aside "
                "(%s); the program starts with its default settings and will not change the file.");
RESOURCE_STRING(SSettingsLockedRead,
                "The settings folder \"%s\" is locked by another process. The program starts with the settings it "
                "read from \"%s\" and will not save changes to them this time.");
RESOURCE_STRING(SSettingsLockedDefaults,
                "The settings folder \"%s\" is locked by another process, and the settings file \"%s\" could not be "
                "used (%s). The program starts with its default settings and will not save changes to them this time.");
RESOURCE_STRING(SSettingsFolderLocked, "the folder \"%s\" is locked by another process");
RESOURCE_STRING(SSettingsPipe, "a named pipe");
RESOURCE_STRING(SSettingsSocket, "a socket");
RESOURCE_STRING(SSettingsDevice, "a device");
RESOURCE_STRING(SSettingsDamagedSince,
                "The settings file \"%s\" was damaged while the program ran (%s in line %d). It was moved to \"%s\", "
                "and the current settings were written in its place.");
RESOURCE_STRING(SSettingsTooLargeSince,
                "The settings file \"%s\" grew too large while the program ran (%d bytes; the limit is %d bytes). It "
                "was moved to \"%s\", and the current settings were written in its place.");
RESOURCE_STRING(SSettingsNotAFileSince,
                "The settings file \"%s\" was replaced by what is not a regular file (%s) while the program ran. It "
                "was moved to \"%s\", and the current settings were written in its place.");
RESOURCE_STRING(SSettingsSaveFailed, "The settings could not be saved to \"%s\": %s");
RESOURCE_STRING(SSettingsTooLarge, "the settings would grow beyond their limit of %d bytes");
RESOURCE_STRING(SSettingsFull, "The setting \"%s\" was not stored: the settings would grow beyond their limit of %d bytes.");

namespace {

constexpr std::string_view kHeader = "kelvra-settings 1";

std::string FoldKey(std::string_view name) { return AsciiUpperCase(name); }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Order of listed subkeys: upper-cased names byte by byte, except that runs of
// digits compare as numbers, so that "2" precedes "10" and lists kept under
// "0", "1", ... come back in their order however long they grow. Runs of the
// same number ("01", "1") are equal here; the caller keeps them in text order.
bool NaturalLess(std::string_view a, std::string_view b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (IsDigit(a[i]) && IsDigit(b[j])) {
            std::size_t ei = i, ej = j;
            while (ei < a.size() && IsDigit(a[ei])) ++ei;
            while (ej < b.size() && IsDigit(b[ej])) ++ej;
            std::size_t si = i, sj = j;  // leading zeros do not count
            while (si + 1 < ei && a[si] == '0') ++si;
            while (sj + 1 < ej && b[sj] == '0') ++sj;
            if (ei - si != ej - sj) return ei - si < ej - sj;
            if (const int c = a.substr(si, ei - si).compare(b.substr(sj, ej - sj)); c != 0) return c < 0;
            i = ei;
            j = ej;
            continue;
        }
        if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
        ++i;
        ++j;
    }
    return a.size() - i < b.size() - j;
}

// Splits a path into names; false when a name is too long or there are too many.
bool SplitPath(std::string_view path, std::vector<std::string_view>& names) {
    names.clear();
    std::size_t i = 0;
    while (i <= path.size()) {
        std::size_t j = path.find('\\', i);
        if (j == std::string_view::npos) j = path.size();
        if (j > i) {
            if (j - i > MaxKeyNameLength) return false;
            names.push_back(path.substr(i, j - i));
        }
        i = j + 1;
    }
    return names.size() <= MaxKeyDepth;
}

void StderrLine(const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); }

// Makes the pages of fresh memory that is about to be filled all at once: a
// large file or value filled page by page costs a fault for each page, which
// on a virtual machine takes longer than the copy itself. Kernels without
// the hint (before 5.14) refuse it; the writes then make the pages as before.
void PreparePages(void* p, std::size_t count) {
#ifdef MADV_POPULATE_WRITE
    constexpr std::size_t kWorth = std::size_t(1) << 20;
    static std::atomic<bool> refused{false};
    if (count < kWorth || refused.load(std::memory_order_relaxed)) return;
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const std::uintptr_t from = (reinterpret_cast<std::uintptr_t>(p) + page - 1) / page * page;
    const std::uintptr_t to = (reinterpret_cast<std::uintptr_t>(p) + count) / page * page;
    if (to > from && ::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE) != 0 && errno == EINVAL)
        refused.store(true, std::memory_order_relaxed);
#else
    (void)p;
    (void)count;
#endif
}

// IsValidUtf8, with runs of ASCII passed eight bytes at a time (a large value
// is mostly ASCII, and the store asks at every size count and save).
bool Utf8Text(std::string_view s) {
    std::size_t i = 0;
#if defined(__SSE2__)
    for (; i + 64 <= s.size(); i += 64) {
        const auto* p = reinterpret_cast<const __m128i*>(s.data() + i);
        const __m128i any = _mm_or_si128(_mm_or_si128(_mm_loadu_si128(p), _mm_loadu_si128(p + 1)),
                                         _mm_or_si128(_mm_loadu_si128(p + 2), _mm_loadu_si128(p + 3)));
        if (_mm_movemask_epi8(any) != 0) break;
    }
#endif
    for (; i + 8 <= s.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, s.data() + i, 8);
        if (word & 0x8080808080808080ull) break;
    }
    while (i < s.size() && static_cast<unsigned char>(s[i]) < 0x80) ++i;
    // a character starts here: the rest is checked whole
    return i == s.size() || IsValidUtf8(s.substr(i));
}

// Eight bytes at a time: whether a word holds a byte (exact, no false
// positives), and whether it holds one below n (n at most 128).
constexpr std::uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
inline std::uint64_t LoadWord(const char* p) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    return word;
}
inline bool HasByte(std::uint64_t word, unsigned char b) {
    const std::uint64_t x = word ^ (kOnes * b);
    return ((x - kOnes) & ~x & kHighs) != 0;
}
inline bool HasByteBelow(std::uint64_t word, unsigned char n) { return ((word - kOnes * n) & ~word & kHighs) != 0; }

// The first '"' or '\\' at or after `i` (the end of `s` if none): sixteen
// bytes at a time where the processor can, else eight.
std::size_t FindQuoteOrEscape(std::string_view s, std::size_t i) {
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"'), escape = _mm_set1_epi8('\\');
    for (; i + 16 <= s.size(); i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + i));
        const int found = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, escape)));
        if (found != 0) return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(found)));
    }
#endif
    for (; i + 8 <= s.size(); i += 8) {
        const std::uint64_t word = LoadWord(s.data() + i);
        if (HasByte(word, '"') || HasByte(word, '\\')) break;
    }
    while (i < s.size() && s[i] != '"' && s[i] != '\\') ++i;
    return i;
}

// Text between double quotes with \\ \" \n \r \t and \xHH escapes. Control
// bytes are always escaped; bytes above 127 only when the text is not UTF-8.
// Bytes of `c` in quoted text: 1, or 2 or 4 for an escape.
inline int QuotedByteSize(unsigned char c, bool utf8) {
    switch (c) {
    case '\\':
    case '"':
    case '\n':
    case '\r':
    case '\t': return 2;
    default: return c < 0x20 || c == 0x7F || (c >= 0x80 && !utf8) ? 4 : 1;
    }
}

// Bytes AppendQuoted appends for `s`: QuotedByteSize summed, in a form the
// compiler counts many bytes at a time with.
std::int64_t QuotedSize(std::string_view s) {
    const std::uint32_t high = Utf8Text(s) ? 0x100 : 0x80;  // above 127 escaped from here
    std::int64_t n = 2 + static_cast<std::int64_t>(s.size());
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    for (std::size_t at = 0; at < s.size();) {
        // in pieces whose count cannot overflow
        const std::size_t end = std::min(s.size(), at + (std::size_t(1) << 20));
        std::uint32_t extra = 0;
        for (std::size_t i = at; i < end; ++i) {
            const std::uint32_t c = p[i];
            const std::uint32_t hex = (c < 0x20) | (c == 0x7F) | (c >= high);  // \xHH: 3 more
            const std::uint32_t blank = (c == '\n') | (c == '\r') | (c == '\t');  // \n: 1 more, not 3
            const std::uint32_t mark = (c == '\\') | (c == '"');
            extra += 3 * hex - 2 * blank + mark;
        }
        n += extra;
        at = end;
    }
    return n;
}

// The writers below write into a std::string or a TFileSink.
template <class Out>
void AppendQuoted(Out& out, std::string_view s) {
    static const char* hex = "0123456789ABCDEF";
    const bool utf8 = Utf8Text(s);
    out += '"';
    // bytes that need no escape go in whole runs, found eight at a time
    std::size_t run = 0;
#if defined(__SSE2__)
    const __m128i below = _mm_set1_epi8(0x1F), del = _mm_set1_epi8(0x7F), quote = _mm_set1_epi8('"'),
                  escape = _mm_set1_epi8('\\');
#endif
    for (std::size_t i = 0; i < s.size(); ++i) {
#if defined(__SSE2__)
        // sixteen at a time: a control byte (at most 0x1F), DEL, a quote, a
        // backslash, or a byte above 127 in a text that is not UTF-8
        for (; i + 16 <= s.size(); i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + i));
            const __m128i marks = _mm_or_si128(
                _mm_or_si128(_mm_cmpeq_epi8(_mm_max_epu8(v, below), below), _mm_cmpeq_epi8(v, del)),
                _mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, escape)));
            if (_mm_movemask_epi8(marks) != 0 || (!utf8 && _mm_movemask_epi8(v) != 0)) break;
        }
#endif
        while (i + 8 <= s.size()) {
            const std::uint64_t word = LoadWord(s.data() + i);
            if (HasByteBelow(word, 0x20) || HasByte(word, 0x7F) || HasByte(word, '"') || HasByte(word, '\\') ||
                (!utf8 && (word & kHighs)))
                break;
            i += 8;
        }
        if (i >= s.size()) break;
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (QuotedByteSize(c, utf8) == 1) continue;
        out.append(s.data() + run, i - run);
        run = i + 1;
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    out.append(s.data() + run, s.size() - run);
    out += '"';
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Splits one line into tokens: quoted texts (unescaped) and bare words.
bool Tokenize(std::string_view line, std::vector<std::string>& tokens, std::vector<bool>& quoted, std::string& error) {
    tokens.clear();
    quoted.clear();
    std::size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ') {
            ++i;
            continue;
        }
        std::string tok;
        if (line[i] == '"') {
            ++i;
            // room for the text up to its closing quote, so that a long one is not copied as it grows
            std::size_t end = FindQuoteOrEscape(line, i);
            while (end < line.size() && line[end] != '"') end = FindQuoteOrEscape(line, end + 2);
            tok.reserve(std::min(end, line.size()) - i);
            PreparePages(tok.data(), tok.capacity());
            bool closed = false;
            while (i < line.size()) {
                // up to the next quote or escape in one piece
                const std::size_t j = FindQuoteOrEscape(line, i);
                tok.append(line.data() + i, j - i);
                i = j;
                if (i >= line.size()) break;
                char c = line[i++];
                if (c == '"') {
                    closed = true;
                    break;
                }
                if (i >= line.size()) break;
                char e = line[i++];
                switch (e) {
                case '\\': tok += '\\'; break;
                case '"': tok += '"'; break;
                case 'n': tok += '\n'; break;
                case 'r': tok += '\r'; break;
                case 't': tok += '\t'; break;
                case 'x': {
                    int h = i + 1 < line.size() ? HexDigit(line[i]) : -1;
                    int l = i + 1 < line.size() ? HexDigit(line[i + 1]) : -1;
                    if (h < 0 || l < 0) {
                        error = "bad escape";
                        return false;
                    }
                    tok += static_cast<char>(h * 16 + l);
                    i += 2;
                    break;
                }
                default: error = "bad escape"; return false;
                }
            }
            if (!closed) {
                error = "unterminated text";
                return false;
            }
            if (i < line.size() && line[i] != ' ') {
                error = "text followed by garbage";
                return false;
            }
            quoted.push_back(true);
        } else {
            std::size_t j = line.find(' ', i);
            if (j == std::string_view::npos) j = line.size();
            tok.assign(line.data() + i, j - i);
            i = j;
            quoted.push_back(false);
        }
        tokens.push_back(std::move(tok));
    }
    return true;
}

bool ParseUnsigned(const std::string& s, std::uint64_t max, std::uint64_t& value) {
    if (s.empty() || s.size() > 20) return false;
    std::uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        if (__builtin_mul_overflow(v, 10u, &v) || __builtin_add_overflow(v, std::uint64_t(c - '0'), &v)) return false;
    }
    if (v > max) return false;
    value = v;
    return true;
}

std::string TimeStamp() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
    return buf;
}

std::string SettingsFolderOf(const std::string& fileName) {
    auto slash = fileName.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : fileName.substr(0, slash);
}

bool ForceFolders(const std::string& folder) {
    if (folder.empty()) return true;
    struct stat st;
    if (::stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    auto slash = folder.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !ForceFolders(folder.substr(0, slash))) return false;
    return ::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

}  // namespace

// TRegValue

TRegValue TRegValue::Dword(std::uint32_t value) {
    TRegValue v;
    v.Type = TRegValueType::Dword;
    for (int i = 0; i < 4; ++i) v.Bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
    return v;
}

TRegValue TRegValue::Qword(std::uint64_t value) {
    TRegValue v;
    v.Type = TRegValueType::Qword;
    for (int i = 0; i < 8; ++i) v.Bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
    return v;
}

TRegValue TRegValue::Sz(std::string_view text) {
    TRegValue v;
    v.Type = TRegValueType::Sz;
    v.Bytes = text;
    return v;
}

TRegValue TRegValue::ExpandSz(std::string_view text) {
    TRegValue v = Sz(text);
    v.Type = TRegValueType::ExpandSz;
    return v;
}

TRegValue TRegValue::MultiSz(std::vector<std::string> strings) {
    TRegValue v;
    v.Type = TRegValueType::MultiSz;
    v.Strings = std::move(strings);
    return v;
}

TRegValue TRegValue::Binary(const void* data, std::size_t size) {
    TRegValue v;
    v.Type = TRegValueType::Binary;
    if (size > 0) v.Bytes.assign(static_cast<const char*>(data), size);
    return v;
}

std::uint32_t TRegValue::AsDword() const { return static_cast<std::uint32_t>(AsQword()); }

std::uint64_t TRegValue::AsQword() const {
    std::uint64_t r = 0;
    for (std::size_t i = 0; i < Bytes.size() && i < 8; ++i)
        r |= std::uint64_t(static_cast<unsigned char>(Bytes[i])) << (8 * i);
    return r;
}

std::int64_t TRegValue::DataSize() const {
    switch (Type) {
    case TRegValueType::Sz:
    case TRegValueType::ExpandSz: return static_cast<std::int64_t>(Bytes.size()) + 1;
    case TRegValueType::MultiSz: {
        std::int64_t n = 1;
        for (const auto& s : Strings) n += static_cast<std::int64_t>(s.size()) + 1;
        return n;
    }
    default: return static_cast<std::int64_t>(Bytes.size());
    }
}

// TSettingsStore

// A stored value is never changed in place: a write puts a new one in its
// slot, so that copies of the tree (a save's snapshot, what a key was before
// its first change) share the values, however large, instead of copying them.
struct TSettingsStore::TKey {
    std::string Name;
    std::map<std::string, std::unique_ptr<TKey>> SubKeys;  // by upper-cased name
    std::vector<std::pair<std::string, TValueRef>> Values;

    TKey* Child(std::string_view name) const {
        auto it = SubKeys.find(FoldKey(name));
        return it == SubKeys.end() ? nullptr : it->second.get();
    }
    TValueRef* Slot(std::string_view name) {
        for (auto& [n, v] : Values)
            if (n == name) return &v;
        return nullptr;
    }
    const TRegValue* Value(std::string_view name) const {
        for (const auto& [n, v] : Values)
            if (n == name) return v.get();
        return nullptr;
    }
    // Sets or adds the value `name`.
    void Put(std::string_view name, TValueRef value) {
        if (TValueRef* slot = Slot(name))
            *slot = std::move(value);
        else
            Values.emplace_back(std::string(name), std::move(value));
    }
    // The key at the end of `names`, made where missing.
    TKey* Make(const std::vector<std::string_view>& names) {
        TKey* key = this;
        for (auto name : names) {
            auto& slot = key->SubKeys[FoldKey(name)];
            if (!slot) {
                slot = std::make_unique<TKey>();
                slot->Name = name;
            }
            key = slot.get();
        }
        return key;
    }
    TKey* Walk(const std::vector<std::string_view>& names) {
        TKey* key = this;
        for (auto name : names) {
            key = key->Child(name);
            if (!key) return nullptr;
        }
        return key;
    }
    bool Erase(const std::vector<std::string_view>& names) {
        if (names.empty()) return false;
        TKey* parent = Walk(std::vector<std::string_view>(names.begin(), names.end() - 1));
        return parent && parent->SubKeys.erase(FoldKey(names.back())) > 0;
    }
    bool EraseValue(std::string_view name) {
        for (auto it = Values.begin(); it != Values.end(); ++it) {
            if (it->first == name) {
                Values.erase(it);
                return true;
            }
        }
        return false;
    }
};

// One change of the tree, kept until the next save applies it to the file as it
// is then.
struct TSettingsStore::TValueBefore {
    TValueRef Value;  // null: there was none
    std::size_t Index = 0;  // its place among its key's values
};

struct TSettingsStore::TChange {
    enum TKind { MakeKey, DeleteKey, WriteValue, DeleteValue } Kind;
    std::string Path;
    std::string Name;
    TValueRef Value;
};

// A save asked for: the tree as it was then (sharing its values), its text's
// size, and the changes since the file was last written, which a save
// applies to the file as another process may have left it.
struct TSettingsStore::TSaveJob {
    std::unique_ptr<TKey> Tree;
    std::int64_t TextSize = 0;
    std::vector<TChange> Changes;
    // the tree may differ from the file this store last read or wrote (else
    // a file unchanged since is left as it is)
    bool Differs = true;
    std::int64_t Ticket = 0;
    std::int64_t StampEpoch = 0;
};

struct TSettingsStore::TSaveResult {
    bool Ok = false;
    bool Written = false;
    bool StampKnown = false;  // Stamp is the file's now (else the next save reads it)
    TFileStamp Stamp;
    std::unique_ptr<TKey> Merged;  // the file's tree written: another process's with this store's changes
    std::string Message;           // why it failed
    std::string Notice;            // a damaged file set aside
};

// The advisory lock taken for reading and saving the file: a lock of the folder
// that holds it, so that no lock file is needed.
// Another process may hold it for good (a hung program, a user's flock):
// it is waited for `waitMs` milliseconds at most.
struct TSettingsStore::TFileLock {
    TFileLock(const std::string& fileName, std::int32_t waitMs) {
        if (fileName.empty()) return;
        FHandle = ::open(SettingsFolderOf(fileName).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (FHandle < 0) return;  // no folder: no file to read either
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(waitMs, 0));
        for (;;) {
            if (::flock(FHandle, LOCK_EX | LOCK_NB) == 0) return;
            if (errno == EINTR) continue;
            if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= end) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        TimedOut = true;
    }
    bool TimedOut = false;
    ~TFileLock() {
        if (FHandle >= 0) ::close(FHandle);
    }
    TFileLock(const TFileLock&) = delete;
    TFileLock& operator=(const TFileLock&) = delete;
    int FHandle = -1;
};

namespace {

// Writes the file's text through a buffer of its own: a large value goes to
// the file without a copy of the whole text in memory. The buffer is small
// enough for the heap to serve again at every save (a settings file is
// written at each change) and large enough that its writes stay few.
class TFileSink {
public:
    explicit TFileSink(TAtomicFile& file) : FFile(file) { FBuffer.reserve(kChunk * 2); }
    TFileSink& operator+=(char c) {
        FBuffer += c;
        if (FBuffer.size() >= kChunk) Flush();
        return *this;
    }
    TFileSink& operator+=(std::string_view s) { return append(s.data(), s.size()); }
    TFileSink& append(const char* p, std::size_t n) {
        if (n >= kChunk) {
            Flush();
            FFile.Write(p, static_cast<std::int64_t>(n));
            return *this;
        }
        FBuffer.append(p, n);
        if (FBuffer.size() >= kChunk) Flush();
        return *this;
    }
    void Flush() {
        if (FBuffer.empty()) return;
        FFile.Write(FBuffer.data(), static_cast<std::int64_t>(FBuffer.size()));
        FBuffer.clear();
    }

private:
    static constexpr std::size_t kChunk = std::size_t(64) << 10;
    TAtomicFile& FFile;
    std::string FBuffer;
};


template <class Out>
void AppendKeyLine(Out& out, const std::vector<std::string_view>& path) {
    out += "key";
    for (auto name : path) {
        out += ' ';
        AppendQuoted(out, name);
    }
    out += '\n';
}

template <class Out>
void AppendValueLine(Out& out, std::string_view name, const TRegValue& v) {
    static const char* hex = "0123456789ABCDEF";
    out += "value ";
    AppendQuoted(out, name);
    switch (v.Type) {
    case TRegValueType::Dword: out += " dword " + std::to_string(v.AsDword()); break;
    case TRegValueType::Qword: out += " qword " + std::to_string(v.AsQword()); break;
    case TRegValueType::Sz:
        out += " sz ";
        AppendQuoted(out, v.Bytes);
        break;
    case TRegValueType::ExpandSz:
        out += " expand_sz ";
        AppendQuoted(out, v.Bytes);
        break;
    case TRegValueType::MultiSz:
        out += " multi_sz";
        for (const auto& s : v.Strings) {
            out += ' ';
            AppendQuoted(out, s);
        }
        break;
    default:
        out += " binary";
        if (!v.Bytes.empty()) out += ' ';
        for (char ch : v.Bytes) {
            unsigned char c = static_cast<unsigned char>(ch);
            out += hex[c >> 4];
            out += hex[c & 15];
        }
        break;
    }
    out += '\n';
}

std::int64_t DecimalSize(std::uint64_t v) {
    std::int64_t n = 1;
    while (v >= 10) {
        v /= 10;
        ++n;
    }
    return n;
}

// Bytes of the line AppendValueLine writes, counted without writing it.
std::int64_t ValueLineSize(std::string_view name, const TRegValue& v) {
    std::int64_t n = 6 + QuotedSize(name) + 1;  // value "name" ... \n
    switch (v.Type) {
    case TRegValueType::Dword: return n + 7 + DecimalSize(v.AsDword());
    case TRegValueType::Qword: return n + 7 + DecimalSize(v.AsQword());
    case TRegValueType::Sz: return n + 4 + QuotedSize(v.Bytes);
    case TRegValueType::ExpandSz: return n + 11 + QuotedSize(v.Bytes);
    case TRegValueType::MultiSz:
        n += 9;
        for (const auto& s : v.Strings) n += 1 + QuotedSize(s);
        return n;
    default:
        return n + 7 + (v.Bytes.empty() ? 0 : 1) + 2 * static_cast<std::int64_t>(v.Bytes.size());
    }
}

}  // namespace

TSettingsStore::TSettingsStore(std::string fileName, std::int64_t maxFileSize, std::int32_t lockWaitMs)
    : FFileName(std::move(fileName)), FMaxFileSize(maxFileSize), FLockWait(lockWaitMs), FRoot(std::make_unique<TKey>()) {
    FTextSize = TreeTextSize(*FRoot);
    Load();
}

TSettingsStore::~TSettingsStore() {
    Flush();
    {
        std::lock_guard<std::mutex> guard(FLock);
        FStopping = true;
    }
    FSaveChanged.notify_all();
    if (FWriter.joinable()) FWriter.join();
}

std::string TSettingsStore::LoadMessage() const {
    std::lock_guard<std::mutex> guard(FLock);
    return FLoadMessage;
}

std::string TSettingsStore::SaveMessage() const {
    std::lock_guard<std::mutex> guard(FLock);
    return FSaveMessage;
}

std::string TSettingsStore::SaveNotice() const {
    std::lock_guard<std::mutex> guard(FLock);
    return FSaveNotice;
}

TSettingsStore::TKey* TSettingsStore::Find(std::string_view path) const {
    std::vector<std::string_view> names;
    if (!SplitPath(path, names)) return nullptr;
    return FRoot->Walk(names);
}

void TSettingsStore::Record(TChange change) {
    FModified = true;
    if (!FFileName.empty()) FChanges.push_back(std::move(change));
}

bool TSettingsStore::KeyExists(std::string_view path) const {
    std::lock_guard<std::mutex> guard(FLock);
    return Find(path) != nullptr;
}

bool TSettingsStore::CreateKey(std::string_view path) {
    std::lock_guard<std::mutex> guard(FLock);
    std::vector<std::string_view> names;
    if (!SplitPath(path, names)) return false;
    // the lines of the keys that are missing
    std::int64_t grows = 0;
    TKey* key = FRoot.get();
    std::vector<std::string_view> prefix;
    for (auto name : names) {
        prefix.push_back(name);
        key = key ? key->Child(name) : nullptr;
        if (!key) {
            std::string line;
            AppendKeyLine(line, prefix);
            grows += static_cast<std::int64_t>(line.size());
        }
    }
    if (grows == 0) return true;
    if (FTextSize + grows > FMaxFileSize) return false;
    {
        // the keys that are made: none before
        std::string at;
        TKey* walk = FRoot.get();
        for (auto name : names) {
            at += at.empty() ? "" : "\\";
            at += name;
            walk = walk ? walk->Child(name) : nullptr;
            if (!walk) NoteKeyBefore(at, nullptr);
        }
    }
    FRoot->Make(names);
    FTextSize += grows;
    Record({TChange::MakeKey, std::string(path), {}, {}});
    return true;
}

bool TSettingsStore::DeleteKey(std::string_view path) {
    std::lock_guard<std::mutex> guard(FLock);
    std::vector<std::string_view> names;
    if (!SplitPath(path, names) || names.empty()) return false;
    const TKey* key = FRoot->Walk(names);
    if (!key) return false;
    // the lines of the key and everything below it
    std::int64_t keyLine = 3;  // "key", without the line's end
    for (auto name : names) keyLine += 1 + QuotedSize(name);
    const std::int64_t removed = SubtreeTextSize(*key, keyLine);
    NoteKeyBefore(path, key);
    if (!FRoot->Erase(names)) return false;
    FTextSize -= removed;
    Record({TChange::DeleteKey, std::string(path), {}, {}});
    return true;
}

std::vector<std::string> TSettingsStore::KeyNames(std::string_view path) const {
    std::lock_guard<std::mutex> guard(FLock);
    std::vector<std::pair<std::string_view, const std::string*>> keys;
    if (TKey* key = Find(path))
        for (const auto& [folded, sub] : key->SubKeys) keys.emplace_back(folded, &sub->Name);
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return NaturalLess(a.first, b.first); });
    std::vector<std::string> out;
    out.reserve(keys.size());
    for (const auto& key : keys) out.push_back(*key.second);
    return out;
}

bool TSettingsStore::HasSubKeys(std::string_view path) const {
    std::lock_guard<std::mutex> guard(FLock);
    TKey* key = Find(path);
    return key && !key->SubKeys.empty();
}

std::vector<std::string> TSettingsStore::ValueNames(std::string_view path) const {
    std::lock_guard<std::mutex> guard(FLock);
    std::vector<std::string> out;
    if (TKey* key = Find(path))
        for (const auto& [name, value] : key->Values) out.push_back(name);
    return out;
}

bool TSettingsStore::ValueExists(std::string_view path, std::string_view name) const {
    std::lock_guard<std::mutex> guard(FLock);
    TKey* key = Find(path);
    return key && key->Value(name);
}

bool TSettingsStore::ReadValue(std::string_view path, std::string_view name, TRegValue& value) const {
    std::lock_guard<std::mutex> guard(FLock);
    TKey* key = Find(path);
    const TRegValue* v = key ? key->Value(name) : nullptr;
    if (!v) return false;
    value = *v;
    return true;
}

bool TSettingsStore::WriteValue(std::string_view path, std::string_view name, const TRegValue& value,
                                std::string* why) {
    std::lock_guard<std::mutex> guard(FLock);
    if (name.size() > MaxValueNameLength) return false;
    TKey* key = Find(path);
    if (!key) return false;
    const TRegValue* v = key->Value(name);
    if (v && *v == value) return true;
    const std::int64_t grows = ValueLineSize(name, value) - (v ? ValueLineSize(name, *v) : 0);
    if (FTextSize + grows > FMaxFileSize) {
        if (why) *why = Format(LoadResString(SSettingsFull), {std::string(name), FMaxFileSize});
        return false;
    }
    NoteValueBefore(path, name, v);
    auto stored = std::make_shared<const TRegValue>(value);
    key->Put(name, stored);
    FTextSize += grows;
    Record({TChange::WriteValue, std::string(path), std::string(name), std::move(stored)});
    return true;
}

bool TSettingsStore::DeleteValue(std::string_view path, std::string_view name) {
    std::lock_guard<std::mutex> guard(FLock);
    TKey* key = Find(path);
    const TRegValue* v = key ? key->Value(name) : nullptr;
    if (!v) return false;
    FTextSize -= ValueLineSize(name, *v);
    NoteValueBefore(path, name, v);
    key->EraseValue(name);
    Record({TChange::DeleteValue, std::string(path), std::string(name), {}});
    return true;
}

// A copy of a key and everything below it, sharing its values.
std::unique_ptr<TSettingsStore::TKey> TSettingsStore::CloneKey(const TKey& key) {
    auto copy = std::make_unique<TKey>();
    copy->Name = key.Name;
    copy->Values = key.Values;
    for (const auto& [folded, sub] : key.SubKeys) copy->SubKeys.emplace(folded, CloneKey(*sub));
    return copy;
}

// Two keys with the same names, values (in their order) and keys below them.
bool TSettingsStore::SameKey(const TKey& a, const TKey& b) {
    if (a.Name != b.Name || a.Values.size() != b.Values.size() || a.SubKeys.size() != b.SubKeys.size()) return false;
    for (std::size_t i = 0; i < a.Values.size(); ++i) {
        const auto& [an, av] = a.Values[i];
        const auto& [bn, bv] = b.Values[i];
        if (an != bn || (av != bv && !(*av == *bv))) return false;
    }
    for (auto i = a.SubKeys.begin(), j = b.SubKeys.begin(); i != a.SubKeys.end(); ++i, ++j)
        if (i->first != j->first || !SameKey(*i->second, *j->second)) return false;
    return true;
}

namespace {

// A path as the journal of changes keys it: its names folded, joined by "\\".
std::string FoldedPath(std::string_view path) {
    std::vector<std::string_view> names;
    SplitPath(path, names);
    std::string folded;
    for (auto name : names) {
        if (!folded.empty()) folded += '\\';
        folded += FoldKey(name);
    }
    return folded;
}

}  // namespace

// Whether a key at or above `folded` has been noted: its copy holds what is below it.
bool TSettingsStore::NotedAbove(const std::string& folded) const {
    for (std::size_t end = 0;; ++end) {
        end = folded.find('\\', end);
        if (FKeysBefore.count(folded.substr(0, end))) return true;
        if (end == std::string::npos) return false;
    }
}

void TSettingsStore::NoteKeyBefore(std::string_view path, const TKey* key) {
    if (FFileName.empty()) return;
    const std::string folded = FoldedPath(path);
    if (NotedAbove(folded)) return;
    FKeysBefore.emplace(folded, key ? CloneKey(*key) : nullptr);
}

void TSettingsStore::NoteValueBefore(std::string_view path, std::string_view name, const TRegValue* value) {
    if (FFileName.empty()) return;
    const std::string folded = FoldedPath(path);
    if (NotedAbove(folded)) return;
    std::string at = folded;
    at += '\0';
    at += name;
    auto [it, fresh] = FValuesBefore.try_emplace(std::move(at));
    if (!fresh) return;
    it->second = std::make_unique<TValueBefore>();
    if (value) {
        if (TKey* key = Find(path))
            for (std::size_t i = 0; i < key->Values.size(); ++i)
                if (key->Values[i].second.get() == value) {
                    it->second->Value = key->Values[i].second;
                    it->second->Index = i;
                }
    }
}

// Each key and value as it is now against what it was before its first
// change: the tree is the file's when all are alike. (Of the keys and values
// noted around a change, the first noted holds it as the file does, so a
// change that remains shows in one of them.)
bool TSettingsStore::DiffersFromFileLocked() const {
    for (const auto& [path, before] : FKeysBefore) {
        const TKey* now = Find(path);
        if (!now != !before || (now && !SameKey(*now, *before))) return true;
    }
    for (const auto& [at, before] : FValuesBefore) {
        const std::size_t zero = at.find('\0');
        TKey* key = Find(std::string_view(at).substr(0, zero));
        const TRegValue* now = key ? key->Value(std::string_view(at).substr(zero + 1)) : nullptr;
        const TRegValue* was = before->Value.get();
        if (!now != !was || (now && now != was && !(*now == *was))) return true;
        // the same value in another place among its key's
        if (now && (before->Index >= key->Values.size() || key->Values[before->Index].second.get() != now)) return true;
    }
    return false;
}

void TSettingsStore::ForgetBefore() {
    FKeysBefore.clear();
    FValuesBefore.clear();
}

bool TSettingsStore::Modified() const {
    std::lock_guard<std::mutex> guard(FLock);
    return FModified;
}

void TSettingsStore::SaveInBackground(bool on) {
    std::lock_guard<std::mutex> guard(FLock);
    FBackground = on;
}

bool TSettingsStore::Flush() {
    std::unique_lock<std::mutex> lock(FLock);
    std::int64_t ticket = FRequested;  // the saves asked for before
    if (FModified) {
        if (!RequestSaveLocked(ticket)) return false;
    } else if (FEnded >= ticket) {
        return true;
    }
    return WaitForSaveLocked(lock, ticket);
}

bool TSettingsStore::FlushUnlessBatched() {
    std::unique_lock<std::mutex> lock(FLock);
    if (!FModified || InBatchLocked()) return true;
    std::int64_t ticket = 0;
    if (!RequestSaveLocked(ticket)) return false;
    return FBackground || WaitForSaveLocked(lock, ticket);
}

std::int64_t TSettingsStore::SaveCount() const {
    std::lock_guard<std::mutex> guard(FLock);
    return FSaveCount;
}

bool TSettingsStore::InBatchLocked() const {
    const auto self = std::this_thread::get_id();
    for (const auto& [thread, depth] : FBatches)
        if (thread == self) return true;
    return false;
}

void TSettingsStore::BeginBatch() {
    std::lock_guard<std::mutex> guard(FLock);
    const auto self = std::this_thread::get_id();
    for (auto& [thread, depth] : FBatches) {
        if (thread == self) {
            ++depth;
            return;
        }
    }
    FBatches.emplace_back(self, 1);
}

void TSettingsStore::EndBatch() noexcept {
    try {
        std::unique_lock<std::mutex> lock(FLock);
        const auto self = std::this_thread::get_id();
        for (auto it = FBatches.begin(); it != FBatches.end(); ++it) {
            if (it->first != self) continue;
            if (--it->second > 0) return;
            FBatches.erase(it);
            break;
        }
        // a save reports its own failure
        std::int64_t ticket = 0;
        if (FModified && RequestSaveLocked(ticket) && !FBackground) WaitForSaveLocked(lock, ticket);
    } catch (const std::exception& e) {
        StderrLine(Format(LoadResString(SSettingsSaveFailed), {FFileName, std::string(e.what())}));
    } catch (...) {
        StderrLine(Format(LoadResString(SSettingsSaveFailed), {FFileName, std::string("unknown error")}));
    }
}

TSettingsBatch::TSettingsBatch(TSettingsStore* store) : FStore(store ? *store : CurrentUserStore()) {
    FStore.BeginBatch();
}

TSettingsBatch::~TSettingsBatch() { FStore.EndBatch(); }

// The file: a header line, then for each key (depth first, subkeys in order) a
// line `key "name" "name" ...` with the names of its path, followed by one line
// per value: `value "name" TYPE DATA`, where TYPE and DATA are
//   dword 123 / qword 123 (unsigned decimal)
//   sz "text" / expand_sz "text" / multi_sz "a" "b" ...
//   binary 0A1BFF (upper-case hex, nothing for no bytes)
// and last a line `end`, which tells a complete file from a cut one.
std::string TSettingsStore::ToText() const {
    std::lock_guard<std::mutex> guard(FLock);
    return ToTextLocked();
}

std::string TSettingsStore::ToTextLocked() const { return TreeText(*FRoot); }

std::int64_t TSettingsStore::SubtreeTextSize(const TKey& key, std::int64_t keyLine) {
    // iterative, as the writer
    std::int64_t size = 0;
    std::vector<std::pair<const TKey*, std::int64_t>> stack{{&key, keyLine}};
    while (!stack.empty()) {
        const auto [k, line] = stack.back();
        stack.pop_back();
        size += line + 1;
        for (const auto& [name, v] : k->Values) size += ValueLineSize(name, *v);
        for (const auto& [folded, sub] : k->SubKeys) stack.emplace_back(sub.get(), line + 1 + QuotedSize(sub->Name));
    }
    return size;
}

std::int64_t TSettingsStore::TreeTextSize(const TKey& root) {
    return static_cast<std::int64_t>(kHeader.size()) + 1 + SubtreeTextSize(root, 3) + 4;  // header, keys, "end"
}

std::string TSettingsStore::TreeText(const TKey& root) {
    std::string out;
    out.reserve(static_cast<std::size_t>(TreeTextSize(root)));
    EmitTree(root, out);
    return out;
}

template <class Out>
void TSettingsStore::EmitTree(const TKey& root, Out& out) {
    out += kHeader;
    out += '\n';
    std::vector<std::string_view> path;
    // iterative walk: the depth is bounded, but the file writer needs no stack
    struct Frame {
        const TKey* Key;
        std::map<std::string, std::unique_ptr<TKey>>::const_iterator Next;
    };
    std::vector<Frame> stack;
    auto emit = [&](const TKey* key) {
        AppendKeyLine(out, path);
        for (const auto& [name, v] : key->Values) AppendValueLine(out, name, *v);
    };
    emit(&root);
    stack.push_back({&root, root.SubKeys.begin()});
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.Next == top.Key->SubKeys.end()) {
            stack.pop_back();
            if (!path.empty()) path.pop_back();
            continue;
        }
        const TKey* child = top.Next->second.get();
        ++top.Next;
        path.push_back(child->Name);
        emit(child);
        stack.push_back({child, child->SubKeys.begin()});
    }
    out += "end\n";
}

bool TSettingsStore::FromText(std::string_view text, std::string& error, int& line) {
    std::unique_ptr<TKey> root;
    if (!ParseText(text, root, error, line)) return false;
    std::lock_guard<std::mutex> guard(FLock);
    FRoot = std::move(root);
    FTextSize = TreeTextSize(*FRoot);
    FStamp = {};  // not the file's tree: a save reads the file again
    ++FStampEpoch;
    ForgetBefore();
    return true;
}

bool TSettingsStore::ParseText(std::string_view text, std::unique_ptr<TKey>& result, std::string& error,
                               int& line) const {
    auto root = std::make_unique<TKey>();
    TKey* current = root.get();
    std::vector<std::string> tokens;
    std::vector<bool> quoted;
    bool ended = false;
    line = 0;
    std::size_t pos = 0;
    auto fail = [&](const char* why) {
        error = why;
        return false;
    };
    if (static_cast<std::int64_t>(text.size()) > FMaxFileSize) return fail("the file is too large");
    while (pos < text.size()) {
        std::size_t eol = text.find('\n', pos);
        if (eol == std::string_view::npos) eol = text.size();
        std::string_view l = text.substr(pos, eol - pos);
        pos = eol + 1;
        ++line;
        if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
        if (line == 1) {
            if (l != kHeader) return fail("not a settings file");
            continue;
        }
        // empty lines, lines of blanks and comments
        if (l.find_first_not_of(" \t") == std::string_view::npos || l[0] == '#') continue;
        if (!Tokenize(l, tokens, quoted, error)) return false;
        if (tokens.empty()) return fail("unknown line");
        if (ended) return fail("text after the end");
        const std::string& what = tokens[0];
        if (quoted[0]) return fail("unknown line");
        if (what == "end" && tokens.size() == 1) {
            ended = true;
        } else if (what == "key") {
            if (tokens.size() - 1 > MaxKeyDepth) return fail("key too deep");
            current = root.get();
            for (std::size_t i = 1; i < tokens.size(); ++i) {
                const std::string& name = tokens[i];
                if (!quoted[i] || name.empty() || name.size() > MaxKeyNameLength ||
                    name.find('\\') != std::string::npos)
                    return fail("bad key name");
                current = current->Make({name});
            }
        } else if (what == "value") {
            if (tokens.size() < 3 || !quoted[1] || quoted[2]) return fail("bad value");
            if (tokens[1].size() > MaxValueNameLength) return fail("value name too long");
            const std::string& type = tokens[2];
            TRegValue v;
            std::uint64_t n = 0;
            if (type == "dword" || type == "qword") {
                bool dw = type == "dword";
                if (tokens.size() != 4 || quoted[3] || !ParseUnsigned(tokens[3], dw ? 0xFFFFFFFFull : ~0ull, n))
                    return fail("bad number");
                v = dw ? TRegValue::Dword(static_cast<std::uint32_t>(n)) : TRegValue::Qword(n);
            } else if (type == "sz" || type == "expand_sz") {
                if (tokens.size() != 4 || !quoted[3]) return fail("bad text");
                v.Type = type == "sz" ? TRegValueType::Sz : TRegValueType::ExpandSz;
                v.Bytes = std::move(tokens[3]);
            } else if (type == "multi_sz") {
                std::vector<std::string> list;
                for (std::size_t i = 3; i < tokens.size(); ++i) {
                    if (!quoted[i]) return fail("bad text");
                    list.push_back(std::move(tokens[i]));
                }
                v = TRegValue::MultiSz(std::move(list));
            } else if (type == "binary") {
                std::string bytes;
                if (tokens.size() > 4) return fail("bad binary data");
                if (tokens.size() == 4) {
                    const std::string& h = tokens[3];
                    if (quoted[3] || h.size() % 2) return fail("bad binary data");
                    bytes.reserve(h.size() / 2);
                    for (std::size_t i = 0; i < h.size(); i += 2) {
                        int hi = HexDigit(h[i]), lo = HexDigit(h[i + 1]);
                        if (hi < 0 || lo < 0) return fail("bad binary data");
                        bytes += static_cast<char>(hi * 16 + lo);
                    }
                }
                v.Type = TRegValueType::Binary;
                v.Bytes = std::move(bytes);
            } else {
                return fail("unknown value type");
            }
            if (current->Value(tokens[1])) return fail("value given twice");
            current->Values.emplace_back(tokens[1], std::make_shared<const TRegValue>(std::move(v)));
        } else {
            return fail("unknown line");
        }
    }
    if (line == 0) return fail("not a settings file");
    if (!ended) {
        ++line;
        return fail("the file is cut short");
    }
    result = std::move(root);
    return true;
}

struct TSettingsStore::TFileText {
    std::unique_ptr<char[]> Data;
    std::size_t Size = 0;
    std::string_view View() const { return {Data.get(), Size}; }
    void Clear() {
        Data.reset();
        Size = 0;
    }
};

bool TSettingsStore::ReadFile(TFileText& text, std::int64_t& tooLarge, std::string& error, bool& foreign,
                              TFileStamp& stamp) const {
    text.Clear();
    tooLarge = -1;
    foreign = false;
    // Not blocking: a pipe or a device under the name must not stall the
    // program; only a regular file is read, never beyond the limit.
    const int fd = ::open(FFileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        const int err = errno;
        error = SysErrorMessage(err);
        foreign = err == ELOOP || err == ENXIO;  // a loop of links, a socket or a device without its end
        return false;
    }
    struct TCloser {
        int fd;
        ~TCloser() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        error = SysErrorMessage(errno);
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        error = SysErrorMessage(EISDIR);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = LoadResString(S_ISFIFO(st.st_mode) ? SSettingsPipe : S_ISSOCK(st.st_mode) ? SSettingsSocket : SSettingsDevice);
        foreign = true;
        return false;
    }
    if (st.st_size > FMaxFileSize) {
        tooLarge = st.st_size;  // read nothing
        return true;
    }
    // No more than the limit, whatever the file grew to meanwhile. The
    // memory is not cleared before the read fills it (a large file's would
    // cost as much as reading it), and its pages are made at once.
    std::size_t room = static_cast<std::size_t>(st.st_size) + 1;
    std::unique_ptr<char[]> data(new char[room]);
    PreparePages(data.get(), room);
    std::size_t got = 0;
    for (;;) {
        if (got == room) {
            if (static_cast<std::int64_t>(got) > FMaxFileSize) {
                tooLarge = static_cast<std::int64_t>(got);
                return true;
            }
            const std::size_t larger = std::min<std::size_t>(room * 2, static_cast<std::size_t>(FMaxFileSize) + 1);
            std::unique_ptr<char[]> more(new char[larger]);
            std::memcpy(more.get(), data.get(), got);
            data = std::move(more);
            room = larger;
        }
        const ssize_t n = ::read(fd, data.get() + got, room - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = SysErrorMessage(errno);
            return false;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    text.Data = std::move(data);
    text.Size = got;
    // what this store has read: a save finds out by it whether another process saved since
    stamp = Stamp(st);
    return true;
}

std::string TSettingsStore::SetAside() {
    const std::string base = FFileName + ".corrupt-" + TimeStamp();
    for (int n = 1; n <= 1000; ++n) {
        const std::string aside = n == 1 ? base : base + "-" + std::to_string(n);
        // never over an earlier copy
        if (::renameat2(AT_FDCWD, FFileName.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) return aside;
        if (errno == EEXIST) continue;
        if (errno != EINVAL && errno != ENOSYS) return {};
        // a file system without that rename: a new link fails when the name is taken
        if (::link(FFileName.c_str(), aside.c_str()) == 0) {
            if (::unlink(FFileName.c_str()) == 0) return aside;
            int err = errno;
            ::unlink(aside.c_str());
            errno = err;
            return {};
        }
        if (errno != EEXIST) return {};
    }
    errno = EEXIST;
    return {};
}

void TSettingsStore::Load() {
    if (FFileName.empty()) return;
    struct stat st;
    if (::stat(FFileName.c_str(), &st) != 0 && errno == ENOENT) {
        RemoveStaleTempFiles(SettingsFolderOf(FFileName));
        return;  // a first start
    }
    TFileLock lock(FFileName, FLockWait);
    if (lock.TimedOut) {
        // Another process holds the folder and does not let go. A save replaces
        // the file whole, so what is there can be read; nothing is moved or
        // saved this run, and the user hears so once.
        FSaveDisabled = true;
        TFileText text;
        std::string error;
        std::int64_t tooLarge = -1;
        bool foreign = false;
        int line = 0;
        std::unique_ptr<TKey> root;
        if (ReadFile(text, tooLarge, error, foreign, FStamp) && tooLarge < 0 &&
            ParseText(text.View(), root, error, line)) {
            FRoot = std::move(root);
            FTextSize = TreeTextSize(*FRoot);
            FLoadMessage = Format(LoadResString(SSettingsLockedRead), {SettingsFolderOf(FFileName), FFileName});
        } else {
            if (tooLarge >= 0) error = Format(LoadResString(SSettingsTooLarge), {FMaxFileSize});
            FLoadMessage =
                Format(LoadResString(SSettingsLockedDefaults), {SettingsFolderOf(FFileName), FFileName, error});
        }
        StderrLine(FLoadMessage);
        return;
    }
    RemoveStaleTempFiles(SettingsFolderOf(FFileName));
    if (::stat(FFileName.c_str(), &st) != 0 && errno == ENOENT) return;
    TFileText text;
    std::string error;
    std::int64_t tooLarge = -1;
    bool foreign = false;
    if (!ReadFile(text, tooLarge, error, foreign, FStamp)) {
        if (!foreign) {
            FLoadMessage = Format(LoadResString(SSettingsUnreadable), {FFileName, error});
            FSaveDisabled = true;
        } else if (const std::string aside = SetAside(); !aside.empty()) {
            // a pipe, a device or a loop of links is no settings file: set aside like a damaged one
            FLoadMessage = Format(LoadResString(SSettingsNotAFile), {FFileName, error, aside});
        } else {
            FLoadMessage = Format(LoadResString(SSettingsNotAFileKept), {FFileName, error, SysErrorMessage(errno)});
            FSaveDisabled = true;
        }
        StderrLine(FLoadMessage);
        return;
    }
    int line = 0;
    std::unique_ptr<TKey> root;
    if (tooLarge < 0 && ParseText(text.View(), root, error, line)) {
        FRoot = std::move(root);
        FTextSize = TreeTextSize(*FRoot);
        return;
    }
    FStamp = {};
    std::string aside = SetAside();
    if (!aside.empty()) {
        FLoadMessage = tooLarge >= 0
                           ? Format(LoadResString(SSettingsTooLargeFile), {FFileName, tooLarge, FMaxFileSize, aside})
                           : Format(LoadResString(SSettingsDamaged), {FFileName, error, line, aside});
    } else {
        const std::string why = SysErrorMessage(errno);
        FLoadMessage = tooLarge >= 0
                           ? Format(LoadResString(SSettingsTooLargeFileKept), {FFileName, tooLarge, FMaxFileSize, why})
                           : Format(LoadResString(SSettingsDamagedKept), {FFileName, error, line, why});
        FSaveDisabled = true;
    }
    StderrLine(FLoadMessage);
}

TSettingsStore::TFileStamp TSettingsStore::Stamp(const struct stat& st) {
    TFileStamp stamp;
    stamp.Valid = true;
    stamp.Device = st.st_dev;
    stamp.Inode = st.st_ino;
    stamp.Size = st.st_size;
    stamp.Modified = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    stamp.Changed = std::int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return stamp;
}

void TSettingsStore::ApplyChanges(TKey& tree, const std::vector<TChange>& changes) {
    for (const TChange& c : changes) {
        std::vector<std::string_view> names;
        if (!SplitPath(c.Path, names)) continue;
        switch (c.Kind) {
        case TChange::MakeKey: tree.Make(names); break;
        case TChange::DeleteKey: tree.Erase(names); break;
        case TChange::WriteValue:
            // a key the other process deleted comes back for the value written here
            tree.Make(names)->Put(c.Name, c.Value);
            break;
        case TChange::DeleteValue:
            if (TKey* key = tree.Walk(names)) key->EraseValue(c.Name);
            break;
        }
    }
}

bool TSettingsStore::RequestSaveLocked(std::int64_t& ticket) {
    ticket = FRequested;
    if (FFileName.empty()) {
        FModified = false;
        return true;
    }
    if (FSaveDisabled) return false;
    auto job = std::make_unique<TSaveJob>();
    job->Tree = CloneKey(*FRoot);
    job->TextSize = FTextSize;
    job->Changes = std::move(FChanges);
    FChanges.clear();
    job->Differs = FForceWrite || DiffersFromFileLocked();
    FForceWrite = false;
    // the notes from here on are against this tree, which the file is once it is saved
    ForgetBefore();
    FModified = false;
    if (FPending) {
        // not begun: this one replaces it, its changes first
        job->Changes.insert(job->Changes.begin(), std::make_move_iterator(FPending->Changes.begin()),
                            std::make_move_iterator(FPending->Changes.end()));
        job->Differs = job->Differs || FPending->Differs;
    }
    job->Ticket = ticket = ++FRequested;
    FPending = std::move(job);
    if (FBackground && !FWriter.joinable()) FWriter = std::thread([this] { WriterLoop(); });
    FSaveChanged.notify_all();
    return true;
}

bool TSettingsStore::WaitForSaveLocked(std::unique_lock<std::mutex>& lock, std::int64_t ticket) {
    while (FEnded < ticket) {
        if (!FWriter.joinable() && FPending && !FWriting)
            RunSaveLocked(lock);
        else
            FSaveChanged.wait(lock);
    }
    return FLastSaveOk;
}

void TSettingsStore::WriterLoop() {
    std::unique_lock<std::mutex> lock(FLock);
    for (;;) {
        FSaveChanged.wait(lock, [this] { return (FPending && !FWriting) || (FStopping && !FPending); });
        if (FPending && !FWriting)
            RunSaveLocked(lock);
        else
            return;
    }
}

void TSettingsStore::RunSaveLocked(std::unique_lock<std::mutex>& lock) {
    std::unique_ptr<TSaveJob> job = std::move(FPending);
    FWriting = true;
    const TFileStamp stamp = FStamp;
    job->StampEpoch = FStampEpoch;
    lock.unlock();
    TSaveResult result;
    try {
        result = WriteSave(*job, stamp);
    } catch (const std::exception& e) {
        result = {};
        result.Message = Format(LoadResString(SSettingsSaveFailed), {FFileName, std::string(e.what())});
    }
    lock.lock();
    EndSaveLocked(*job, result);
    FWriting = false;
    FSaveChanged.notify_all();
}

TSettingsStore::TSaveResult TSettingsStore::WriteSave(const TSaveJob& job, const TFileStamp& stamp) {
    TSaveResult result;
    try {
        auto slash = FFileName.find_last_of('/');
        if (slash != std::string::npos && slash > 0) ForceFolders(FFileName.substr(0, slash));
        // After a save that found the folder held, the next ones do not wait
        // again until one gets it.
        TFileLock lock(FFileName, FLockTimedOut ? 0 : FLockWait);
        if (lock.TimedOut) {
            FLockTimedOut = true;
            throw EInOutError(Format(LoadResString(SSettingsFolderLocked), {SettingsFolderOf(FFileName)}), EWOULDBLOCK);
        }
        FLockTimedOut = false;
        // What the file holds now (another process may have saved since this
        // one read it), with this store's changes applied to it. The file this
        // store read or wrote last, unchanged, holds its tree without them:
        // it need not be read again.
        std::unique_ptr<TKey> merged;
        TFileText text;
        std::string error;
        std::int64_t tooLarge = -1;
        bool foreign = false;
        int line = 0;
        TFileStamp read;
        struct stat st;
        const bool found = ::stat(FFileName.c_str(), &st) == 0;
        if (!found && errno == ENOENT) {
            merged = std::make_unique<TKey>();
        } else if (found && stamp.Valid && S_ISREG(st.st_mode) && Stamp(st) == stamp) {
            // Unchanged since: this store's tree is what the merge would give.
            // Changes that undid each other (a key deleted and made again as
            // it was, a value written and written back) leave the file's
            // tree: nothing is written then, and the file is not read.
            if (!job.Differs) {
                result.Ok = true;
                result.StampKnown = true;
                result.Stamp = stamp;
                return result;
            }
        } else if (!ReadFile(text, tooLarge, error, foreign, read)) {
            if (!foreign) throw EInOutError(error, EIO);  // unreadable: leave it
            // no file since the start: set aside as at a start, and keep this store's tree
            std::string aside = SetAside();
            if (aside.empty()) throw EInOutError(SysErrorMessage(errno), errno);
            result.Notice = Format(LoadResString(SSettingsNotAFileSince), {FFileName, error, aside});
        } else if (tooLarge >= 0 || !ParseText(text.View(), merged, error, line)) {
            // damaged since: set aside as at the start, and keep this store's tree
            std::string aside = SetAside();
            if (aside.empty()) throw EInOutError(SysErrorMessage(errno), errno);
            result.Notice = tooLarge >= 0
                                ? Format(LoadResString(SSettingsTooLargeSince), {FFileName, tooLarge, FMaxFileSize, aside})
                                : Format(LoadResString(SSettingsDamagedSince), {FFileName, error, line, aside});
            merged.reset();
        }
        text.Clear();  // the read text is not needed any more
        if (merged) ApplyChanges(*merged, job.Changes);
        const TKey& tree = merged ? *merged : *job.Tree;
        // the store's own tree has its size counted as it changed
        const std::int64_t size = merged ? TreeTextSize(tree) : job.TextSize;
        if (size > FMaxFileSize) throw EInOutError(Format(LoadResString(SSettingsTooLarge), {FMaxFileSize}), EFBIG);
        // from here on the file may be another: the next save reads it unless this one ends well
        result.StampKnown = true;
        result.Stamp = {};
        TAtomicFile file(FFileName, 0600);
        // the system's reason, without the file's name again
        try {
            TFileSink sink(file);
            EmitTree(tree, sink);
            sink.Flush();
            file.Commit();
        } catch (const EInOutError& e) {
            throw EInOutError(SysErrorMessage(e.ErrorCode()), e.ErrorCode());
        }
        // still under the lock: the file now there is this store's
        if (::stat(FFileName.c_str(), &st) == 0) result.Stamp = Stamp(st);
        result.Merged = std::move(merged);
        result.Ok = true;
        result.Written = true;
    } catch (const Exception& e) {
        result.Ok = false;
        result.Written = false;
        result.Merged.reset();
        result.Message = Format(LoadResString(SSettingsSaveFailed), {FFileName, e.Message()});
    }
    return result;
}

void TSettingsStore::EndSaveLocked(TSaveJob& job, TSaveResult& result) {
    // a FromText meanwhile made the tree another: its reset stamp stays
    if (result.StampKnown && job.StampEpoch == FStampEpoch) FStamp = result.Stamp;
    FEnded = job.Ticket;
    FLastSaveOk = result.Ok;
    if (!result.Ok) {
        // said once: the saves that fail the same way after it stay quiet
        if (result.Message != FSaveMessage) StderrLine(result.Message);
        FSaveMessage = result.Message;
        // The file is not this tree: its changes go back before those made
        // since, and the next save writes whatever the notes say.
        if (FPending) {
            FPending->Changes.insert(FPending->Changes.begin(), std::make_move_iterator(job.Changes.begin()),
                                     std::make_move_iterator(job.Changes.end()));
            FPending->Differs = true;
        } else {
            job.Changes.insert(job.Changes.end(), std::make_move_iterator(FChanges.begin()),
                               std::make_move_iterator(FChanges.end()));
            FChanges = std::move(job.Changes);
            FForceWrite = true;
            FModified = true;
        }
        return;
    }
    FSaveMessage.clear();
    if (result.Written) ++FSaveCount;
    if (result.Merged) {
        // The file now holds another process's keys too: the tree takes them,
        // with the changes made here since this save was asked for.
        // A save asked for meanwhile writes them too.
        if (FPending) {
            ApplyChanges(*result.Merged, FPending->Changes);
            FPending->Tree = CloneKey(*result.Merged);
            FPending->TextSize = TreeTextSize(*result.Merged);
            FPending->Differs = true;
        }
        ApplyChanges(*result.Merged, FChanges);
        FRoot = std::move(result.Merged);
        FTextSize = TreeTextSize(*FRoot);
        // the notes since are against the tree before the merge
        if (!FChanges.empty()) FForceWrite = true;
    }
    if (!result.Notice.empty()) {
        StderrLine(result.Notice);
        FSaveNotice = result.Notice;
    }
}

// The current user's store

std::string DefaultSettingsFileName() {
    std::string base;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || home[0] != '/') {
            struct passwd* pw = ::getpwuid(::getuid());
            home = pw ? pw->pw_dir : "/tmp";
        }
        base = std::string(home) + "/.config";
    }
    return base + "/Kelvra/settings.txt";
}

namespace {

// The store and its lock are never destroyed: a destructor at the end of the
// process would save through statics that are gone by then (the program saves
// once at its close, and reports a failure there).
std::mutex& StoreLock() {
    static auto* lock = new std::mutex;
    return *lock;
}

TSettingsStore*& StoreSlot() {
    static TSettingsStore* store = nullptr;
    return store;
}

}  // namespace

TSettingsStore& CurrentUserStore() {
    std::lock_guard<std::mutex> guard(StoreLock());
    TSettingsStore*& store = StoreSlot();
    if (!store) {
        store = new TSettingsStore(DefaultSettingsFileName());
        store->SaveInBackground(true);
    }
    return *store;
}

void FlushCurrentUserStore() {
    std::lock_guard<std::mutex> guard(StoreLock());
    if (TSettingsStore* store = StoreSlot()) store->Flush();
}

void ReopenCurrentUserStore() {
    std::lock_guard<std::mutex> guard(StoreLock());
    TSettingsStore*& store = StoreSlot();
    delete store;  // saves
    store = nullptr;
    store = new TSettingsStore(DefaultSettingsFileName());
    store->SaveInBackground(true);
}
