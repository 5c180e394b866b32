/*
 * Keeps the formats the program places as a list of entries and swaps them with the desktop
 * through Qt's clipboard. A writer calls Open, Empty, SetData and Close; nothing reaches the
 * desktop before Close, which hands over plain bytes, or a lazy object while some entry is still
 * without data. The lazy object looks back into the shared state through a weak pointer and has
 * the owner window render on demand. Reads come from the entries while the program owns the
 * clipboard, otherwise from the board, converted into blocks that last until Close. A change
 * signal for foreign data ends the ownership.
 */
#include "platform/widgets/DesktopClipboard.h"

#include <QByteArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "platform/clipboard/ClipboardText.h"
#include "platform/text/Ansi.h"
#include "platform/widgets/QtText.h"

namespace {

constexpr std::string_view TiffType = "image/tiff";
constexpr std::string_view BmpType = "image/bmp";
constexpr std::string_view PngType = "image/png";
constexpr std::string_view SvgType = "image/svg+xml";
constexpr std::string_view TextType = "text/plain";
constexpr std::string_view ProgramTypePrefix = "application/x-kelvra-";
constexpr std::size_t BmpFileHeaderSize = 14;

bool IsTextFormat(std::uint32_t Fmt) { return Fmt == CF_TEXT || Fmt == CF_OEMTEXT || Fmt == CF_UNICODETEXT; }

// The top byte is widened to unsigned before its shift, since 0x80 << 24 does not fit a signed
// int.
std::uint32_t Le32(const std::uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24); }
void PutLe32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = std::uint8_t(v >> (8 * i));
}

// A bitmap file of the packed bitmap: the file header ("BM", file size, the
// offset of the pixels behind the info header, its masks and colour table).
QByteArray BmpFileOfDib(const TGlobalMemory& Dib) {
    const std::uint8_t* p = Dib.Data();
    const std::size_t size = Dib.Size();
    std::uint32_t offset = 0;
    // Sixteen bytes cover the core header's fields and the bit count at 14. A shorter block leaves
    // the offset at 0, so the file header then points straight behind itself.
    if (size >= 16) {
        const std::uint32_t headerSize = Le32(p);
        std::uint32_t table = 0;
        if (headerSize == 12) {  // a core header: 3-byte entries
            const std::uint16_t bits = std::uint16_t(p[10] | (p[11] << 8));
            table = bits <= 8 ? (1u << bits) * 3 : 0;
        } else if (size >= 40) {
            const std::uint16_t bits = std::uint16_t(p[14] | (p[15] << 8));
            const std::uint32_t compression = Le32(p + 16), used = Le32(p + 32);
            // A count of 0 means the full table for the depth: 8 bits give 256 entries, 1024
            // bytes, so behind a 40-byte header the pixels start at 1064 in the block and 1078 in
            // the file.
            const std::uint32_t entries = used ? used : (bits <= 8 ? 1u << bits : 0);
            // The cap of 65536 entries keeps the multiplication by 4 from overflowing when the
            // header holds a huge count.
            table = std::min<std::uint32_t>(entries, 1u << 16) * 4;
            // Separate colour masks, three or four of 4 bytes each, follow the 40-byte header
            // alone; longer headers have them inside and already count them in their size.
            if (headerSize == 40 && (compression == 3 || compression == 6)) table += compression == 3 ? 12 : 16;
        }
        // Added in 64 bits, so a huge header size cannot wrap round, then held to the block's end.
        offset = std::uint32_t(std::min<std::uint64_t>(std::uint64_t(headerSize) + table, size));
    }
    QByteArray file(qsizetype(BmpFileHeaderSize + size), '\0');
    auto* h = reinterpret_cast<std::uint8_t*>(file.data());
    h[0] = 'B';
    h[1] = 'M';
    PutLe32(h + 2, std::uint32_t(std::min<std::uint64_t>(file.size(), UINT32_MAX)));
    PutLe32(h + 10, std::uint32_t(BmpFileHeaderSize + offset));
    if (size) std::memcpy(h + BmpFileHeaderSize, p, size);
    return file;
}

TGlobalHandle BlockOf(const char* Data, std::size_t Size) {
    auto block = std::make_unique<TGlobalMemory>(Size);
    // An empty source may come with a null pointer, which memcpy must not be given even for zero
    // bytes.
    if (Size) std::memcpy(block->Data(), Data, Size);
    return block;
}

// The text of a zero-terminated block, bounded by the block.
std::string_view BlockText(const TGlobalMemory& Block) {
    const auto* p = reinterpret_cast<const char*>(Block.Data());
    // The view points into the block and must not outlive it. Without a zero byte it covers the
    // whole block.
    return {p, std::size_t(std::find(p, p + Block.Size(), '\0') - p)};
}

}  // namespace

// ---- state ------------------------------------------------------------------------

class TLazyMimeData;

// Held by a shared pointer so that lazy data on the board can watch it weakly. Owned may be true
// with OwnerWindow null: the contents are still the program's, but nobody can be asked to render.
struct TDesktopClipboard::TState {
    struct TEntry {
        std::uint32_t Fmt;
        TGlobalHandle Data;  // null while announced for delayed rendering
    };

    QClipboard* Board = nullptr;
    QObject Context;                  // the receiver of the board's signal
    std::vector<TEntry> Entries;      // what the program placed, while it owns the clipboard
    bool Owned = false;
    TClipboardOwner* OwnerWindow = nullptr;
    // Noted by Open; becomes OwnerWindow when Empty or a first SetData takes the clipboard.
    TClipboardOwner* Opener = nullptr;
    bool IsOpen = false;
    bool Changed = false;             // emptied while open: publish on Close
    // A depth, not a flag, so that a nested rendering does not end the outer one. Above zero it
    // lets SetData in while the clipboard is closed.
    int Rendering = 0;
    // Set around setMimeData, so that the signal raised by the program's own change is ignored.
    bool Publishing = false;
    // Turns null by itself when the board deletes the object.
    QPointer<QMimeData> Published;    // the program's data on the board
    std::map<std::uint32_t, TGlobalHandle> ReadBlocks;  // another owner's, until Close

    // The pointer leads into the vector, so it is invalid after an entry is added or erased;
    // callers look the format up again after Render.
    TEntry* Find(std::uint32_t Fmt) {
        for (TEntry& e : Entries)
            if (e.Fmt == Fmt) return &e;
        return nullptr;
    }
    const TEntry* Find(std::uint32_t Fmt) const { return const_cast<TState*>(this)->Find(Fmt); }
    bool AnyDelayed() const {
        return std::any_of(Entries.begin(), Entries.end(), [](const TEntry& e) { return !e.Data; });
    }

    // Asks the owner window for a delayed format.
    void Render(std::uint32_t Fmt) {
        const TEntry* e = Find(Fmt);
        // Nothing to do for a format that was not placed, already has its data, or has no window
        // left to ask. Otherwise the window answers by calling SetData, which fills the entry.
        if (!e || e->Data || !OwnerWindow) return;
        ++Rendering;
        try {
            OwnerWindow->RenderFormat(Fmt);
        } catch (...) {
            // a format that cannot be rendered stays absent
        }
        // Reached after an exception too, because the catch swallows it; a count left raised would
        // keep SetData open on a closed clipboard.
        --Rendering;
    }

    // The text placed, as UTF-8: the Unicode form first, else the 8-bit one.
    bool Text(QByteArray& Out) {
        for (std::uint32_t f : {CF_UNICODETEXT, CF_TEXT, CF_OEMTEXT}) {
            if (!Find(f)) continue;
            Render(f);
            const TEntry* e = Find(f);
            // A form that could not be rendered does not end the search; the next one is tried.
            if (!e || !e->Data) continue;
            const std::string utf8 =
                f == CF_UNICODETEXT ? UnicodeBlockText(*e->Data) : AnsiToUtf8(BlockText(*e->Data));
            Out = QByteArray(utf8.data(), qsizetype(utf8.size()));
            return true;
        }
        return false;
    }

    // The bytes of a MIME type as offered to readers; false when none.
    bool Offer(const QString& Type, QByteArray& Out) {
        if (!Owned) return false;
        const std::string type = Type.toStdString();
        // Types with parameters, such as "text/plain;charset=utf-8", get the same UTF-8 bytes.
        if (type == TextType || type.rfind(std::string(TextType) + ";", 0) == 0) return Text(Out);
        const std::uint32_t fmt = FormatOfMimeType(type);
        if (!fmt || IsTextFormat(fmt)) return false;
        Render(fmt);
        // Looked up only now, since rendering runs the owner's code, which may change the entries.
        const TEntry* e = Find(fmt);
        if (!e || !e->Data) return false;
        Out = fmt == CF_DIB ? BmpFileOfDib(*e->Data)
                            : QByteArray(reinterpret_cast<const char*>(e->Data->Data()), qsizetype(e->Data->Size()));
        return true;
    }

    // The types of the formats placed, in their order.
    QStringList Types() const {
        QStringList types;
        if (!Owned) return types;
        for (const TEntry& e : Entries) {
            const QString type = Q(MimeType(e.Fmt));
            // The three text formats share one type, which is listed once; formats that stay in
            // the process have an empty type and are left out. Delayed entries are listed like
            // filled ones.
            if (!type.isEmpty() && !types.contains(type)) types << type;
        }
        return types;
    }

    void HandleChanged();
    // The state is cleared before the window is told, so a call back from DestroyClipboard finds
    // the clipboard already given up.
    void LoseOwnership() {
        Owned = false;
        Entries.clear();
        TClipboardOwner* previous = OwnerWindow;
        OwnerWindow = nullptr;
        if (previous) previous->DestroyClipboard();
    }
    const QMimeData* Foreign() const { return Owned ? nullptr : Board->mimeData(QClipboard::Clipboard); }
};

// The program's data as the desktop sees it while something is delayed.
class TLazyMimeData : public QMimeData {
public:
    // The board owns this object and may keep it longer than the clipboard object lives; the weak
    // pointer then yields nothing and no type is offered.
    explicit TLazyMimeData(std::weak_ptr<TDesktopClipboard::TState> State) : FState(std::move(State)) {}

    QStringList formats() const override {
        auto state = FState.lock();
        // An object that has since been replaced must not answer with the entries of its
        // successor.
        return state && state->Published == this ? state->Types() : QStringList();
    }
    bool hasFormat(const QString& Type) const override { return formats().contains(Type); }

protected:
    QVariant retrieveData(const QString& Type, QMetaType) const override {
        auto state = FState.lock();
        QByteArray bytes;
        if (!state || state->Published != this || !state->Offer(Type, bytes)) return {};
        return bytes;
    }

private:
    std::weak_ptr<TDesktopClipboard::TState> FState;
};

void TDesktopClipboard::TState::HandleChanged() {
    if (Publishing || !Owned) return;
    // A signal may also come after Publishing is reset, so the board's data is compared with what
    // was published; a null Published means the board has already dropped it.
    if (!Published || Board->mimeData(QClipboard::Clipboard) != Published.data()) LoseOwnership();
}

// ---- TDesktopClipboard ----------------------------------------------------------

TDesktopClipboard::TDesktopClipboard(QClipboard* Board) : FState(std::make_shared<TState>()) {
    FState->Board = Board ? Board : QGuiApplication::clipboard();
    TState* state = FState.get();
    // A raw pointer is enough: the receiver, Context, is a member of the same state, so the
    // connection ends when the state does.
    QObject::connect(FState->Board, &QClipboard::dataChanged, &FState->Context, [state] { state->HandleChanged(); });
}

TDesktopClipboard::~TDesktopClipboard() {
    // what is still delayed can no longer be rendered: the lazy data answers
    // nothing once the state is gone
    QObject::disconnect(FState->Board, nullptr, &FState->Context, nullptr);
}

std::uint32_t TDesktopClipboard::RegisterFormat(std::string_view Name) { return RegisterClipboardFormatName(Name); }

std::string TDesktopClipboard::FormatName(std::uint32_t Fmt) const { return RegisteredClipboardFormatName(Fmt); }

// Opening does not nest: a second Open fails until Close, even for the same owner.
bool TDesktopClipboard::Open(TClipboardOwner* Owner) {
    if (FState->IsOpen) return false;
    FState->IsOpen = true;
    FState->Opener = Owner;
    return true;
}

void TDesktopClipboard::Close() {
    TState& s = *FState;
    if (!s.IsOpen) return;
    if (s.Changed) {
        QMimeData* data;
        if (s.AnyDelayed()) {
            // Copying the bytes now would force each delayed format to be rendered, though perhaps
            // nobody pastes it.
            data = new TLazyMimeData(FState);
        } else {
            data = new QMimeData;
            for (const QString& type : s.Types()) {
                QByteArray bytes;
                if (s.Offer(type, bytes)) data->setData(type, bytes);
            }
        }
        s.Publishing = true;
        // Set before the board gets the data, because the lazy object answers only while it is the
        // published one.
        s.Published = data;
        // The board takes ownership of the data, so it is not deleted here.
        s.Board->setMimeData(data, QClipboard::Clipboard);
        s.Publishing = false;
        s.Changed = false;
    }
    // Pointers that GetData returned for another owner's data become invalid here.
    s.ReadBlocks.clear();
    s.IsOpen = false;
    s.Opener = nullptr;
}

bool TDesktopClipboard::IsOpen() const { return FState->IsOpen; }

bool TDesktopClipboard::Empty() {
    TState& s = *FState;
    if (!s.IsOpen) return false;
    TClipboardOwner* previous = s.Owned ? s.OwnerWindow : nullptr;
    s.Entries.clear();
    s.ReadBlocks.clear();
    s.Owned = true;
    s.OwnerWindow = s.Opener;
    s.Changed = true;
    // Called last, when the new ownership is complete. The previous window is told even if it is
    // the one emptying the clipboard.
    if (previous) previous->DestroyClipboard();
    return true;
}

// A null Data announces the format for delayed rendering. Calls are accepted while the clipboard
// is open or while Render is waiting for an answer.
bool TDesktopClipboard::SetData(std::uint32_t Fmt, TGlobalHandle Data) {
    TState& s = *FState;
    if ((!s.IsOpen && s.Rendering == 0) || Fmt == 0) return false;
    if (!s.Owned) {
        // another program's contents cannot be added to: placing takes the clipboard
        if (s.Rendering) return false;
        s.Entries.clear();
        s.Owned = true;
        s.OwnerWindow = s.Opener;
    }
    // Placing a format twice replaces its data and keeps its position in the order.
    if (TState::TEntry* e = s.Find(Fmt))
        e->Data = std::move(Data);
    else
        s.Entries.push_back({Fmt, std::move(Data)});
    // An answer to Render needs no new publishing, since the lazy object reads the entry itself.
    // Data placed with the clipboard open does, and once no entry is delayed, Close puts plain
    // bytes on the board.
    if (!s.Rendering) s.Changed = true;
    return true;
}

// The caller does not own the block returned. The program's own lasts while its entry is
// unchanged, another owner's until Close.
const TGlobalMemory* TDesktopClipboard::GetData(std::uint32_t Fmt) {
    TState& s = *FState;
    if (!s.IsOpen) return nullptr;
    if (s.Owned) {
        s.Render(Fmt);
        const TState::TEntry* e = s.Find(Fmt);
        return e ? e->Data.get() : nullptr;
    }
    if (auto it = s.ReadBlocks.find(Fmt); it != s.ReadBlocks.end()) return it->second.get();
    const QMimeData* data = s.Foreign();
    if (!data) return nullptr;
    TGlobalHandle block;
    if (IsTextFormat(Fmt)) {
        if (!data->hasText()) return nullptr;
        const QByteArray utf8 = data->text().toUtf8();
        const std::string_view text(utf8.constData(), std::size_t(utf8.size()));
        if (Fmt == CF_UNICODETEXT) {
            block = UnicodeTextBlock(text);
        } else {
            const std::string ansi = Utf8ToAnsi(text);
            // One byte more than the text, for the closing zero: "abc" makes a block of 4 bytes.
            block = BlockOf(ansi.c_str(), ansi.size() + 1);
        }
    } else {
        const QString type = Q(MimeType(Fmt));
        if (type.isEmpty() || !data->hasFormat(type)) return nullptr;
        const QByteArray bytes = data->data(type);
        if (bytes.isEmpty()) return nullptr;
        std::size_t skip = 0;
        // The reverse of BmpFileOfDib: a file of 1078 bytes becomes a block of 1064. Data without
        // the "BM" mark is taken whole.
        if (Fmt == CF_DIB && std::size_t(bytes.size()) >= BmpFileHeaderSize && bytes.startsWith("BM"))
            skip = BmpFileHeaderSize;
        block = BlockOf(bytes.constData() + skip, std::size_t(bytes.size()) - skip);
    }
    // Taken before the move below, which leaves the local handle empty.
    const TGlobalMemory* result = block.get();
    s.ReadBlocks[Fmt] = std::move(block);
    return result;
}

bool TDesktopClipboard::IsFormatAvailable(std::uint32_t Fmt) const {
    const TState& s = *FState;
    // A delayed format counts as available; asking does not render it.
    if (s.Owned) return s.Find(Fmt) != nullptr;
    const QMimeData* data = s.Foreign();
    if (!data) return false;
    if (IsTextFormat(Fmt)) return data->hasText();
    const std::string type = MimeType(Fmt);
    return !type.empty() && data->hasFormat(Q(type));
}

std::int32_t TDesktopClipboard::CountFormats() const {
    const TState& s = *FState;
    if (s.Owned) return std::int32_t(s.Entries.size());
    const QMimeData* data = s.Foreign();
    // Counts MIME types here, but placed formats above, so the same contents can give different
    // numbers depending on the owner.
    return data ? std::int32_t(data->formats().size()) : 0;
}

// Gives 0 for an empty clipboard, -1 when it holds none of the formats asked for, otherwise the
// first of them that is available.
std::int32_t TDesktopClipboard::PriorityFormat(std::span<const std::uint32_t> Formats) const {
    if (CountFormats() == 0) return 0;
    for (std::uint32_t f : Formats)
        if (IsFormatAvailable(f)) return std::int32_t(f);
    return -1;
}

TClipboardOwner* TDesktopClipboard::Owner() const { return FState->Owned ? FState->OwnerWindow : nullptr; }

void TDesktopClipboard::ForgetOwner(TClipboardOwner* Owner) {
    TState& s = *FState;
    if (!Owner || Owner != s.OwnerWindow) return;
    s.OwnerWindow = nullptr;
    // With the window gone, entries without data can never be filled, so they go; rendered ones
    // stay and the program remains the owner.
    std::erase_if(s.Entries, [](const TState::TEntry& e) { return !e.Data; });
}

std::string TDesktopClipboard::MimeType(std::uint32_t Fmt) {
    switch (Fmt) {
    case CF_TIFF: return std::string(TiffType);
    case CF_DIB: return std::string(BmpType);
    case CF_TEXT:
    case CF_OEMTEXT:
    case CF_UNICODETEXT: return std::string(TextType);
    default: break;
    }
    const std::string name = RegisteredClipboardFormatName(Fmt);
    if (name.empty() || SameTextAscii(name, "LINK")) return {};
    if (SameTextAscii(name, CFN_PNG)) return std::string(PngType);
    if (SameTextAscii(name, CFN_SVG)) return std::string(SvgType);
    std::string type(ProgramTypePrefix);
    static constexpr char hex[] = "0123456789abcdef";
    // "My Format" becomes "my_20format" behind the prefix. The underscore itself is written "_5f",
    // so each one in a type starts an escape.
    for (unsigned char c : name) {
        const unsigned char lower = (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
        if ((lower >= 'a' && lower <= 'z') || (lower >= '0' && lower <= '9') || lower == '-' || lower == '.') {
            type += char(lower);
        } else {
            type += '_';
            type += hex[lower >> 4];
            type += hex[lower & 15];
        }
    }
    return type;
}

// Reverses MimeType, except that a registered name comes back in lower case and text comes back as
// the Unicode format.
std::uint32_t TDesktopClipboard::FormatOfMimeType(std::string_view Type) {
    if (Type == TiffType) return CF_TIFF;
    if (Type == BmpType) return CF_DIB;
    if (Type == TextType) return CF_UNICODETEXT;
    if (Type == PngType) return RegisterClipboardFormatName(CFN_PNG);
    if (Type == SvgType) return RegisterClipboardFormatName(CFN_SVG);
    if (Type.substr(0, ProgramTypePrefix.size()) != ProgramTypePrefix) return 0;
    std::string name;
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    for (std::size_t i = ProgramTypePrefix.size(); i < Type.size(); ++i) {
        const char c = Type[i];
        if (c == '_') {
            // An escape needs two digits behind the underscore; "_20" gives 2 * 16 + 0 = 32, a
            // space. A cut or malformed one rejects the whole type.
            if (i + 2 >= Type.size()) return 0;
            const int hi = digit(Type[i + 1]), lo = digit(Type[i + 2]);
            if (hi < 0 || lo < 0) return 0;
            name += char(hi * 16 + lo);
            i += 2;
        } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.') {
            name += c;
        } else {
            return 0;
        }
    }
    // These names have a type of their own or stay in the process, so the prefixed spelling is
    // refused for them.
    if (name.empty() || SameTextAscii(name, "LINK") || SameTextAscii(name, CFN_PNG) || SameTextAscii(name, CFN_SVG))
        return 0;
    return RegisterClipboardFormatName(name);
}

// ---- installation ---------------------------------------------------------------

TDesktopClipboardInstall::TDesktopClipboardInstall() { SetSystemClipboard(&FClipboard); }

TDesktopClipboardInstall::~TDesktopClipboardInstall() {
    // Withdrawn only if still installed, so a clipboard set later stays. This runs before
    // FClipboard is destroyed, so the process is not left with a dangling one.
    if (&SystemClipboard() == &FClipboard) SetSystemClipboard(nullptr);
}
