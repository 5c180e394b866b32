/*
 * Treats file names as plain text: two index helpers find where the last part and its extension
 * start, and the other functions cut and rejoin names at these points. Numbered names are made by
 * reading the counter, stripping it and formatting a new one before the extension. The quote
 * functions remove or move enclosing quotes, so that a quoted file name can be joined with its
 * folder.
 */
#include "core/FileNameUtils.h"

#include <filesystem>
#include <new>
#include <system_error>

#include "platform/clipboard/ClipboardText.h"
#include "platform/text/Ansi.h"
#include "platform/text/Format.h"
#include "platform/text/ResourceStrings.h"

RESOURCE_STRING(SPublishedMarker, "[Published]");

namespace {

// Index after the last folder delimiter (0 when there is none).
std::size_t NameStart(std::string_view f) {
    const std::size_t p = f.rfind(PathDelim);
    return p == std::string_view::npos ? 0 : p + 1;
}

// Index of the extension's dot, or the length when there is no extension.
std::size_t ExtStart(std::string_view f) {
    // A dot inside a folder name is no extension: in "/a.b/c" the dot is at 2 and the name starts
    // at 5, so the length, 6, is returned. A leading dot does count, so ".tif" has an empty base
    // name.
    const std::size_t p = f.rfind('.');
    if (p == std::string_view::npos || p < NameStart(f)) return f.size();
    return p;
}

}  // namespace

std::string GetFilePath(std::string_view f) { return std::string(f.substr(0, NameStart(f))); }

std::string GetFileName(std::string_view f) { return std::string(f.substr(NameStart(f))); }

bool NamesFolder(std::string_view f) {
    const std::string_view name = f.substr(NameStart(f));
    return name.empty() || name == "." || name == "..";
}

std::string GetFileExt(std::string_view f) { return std::string(f.substr(ExtStart(f))); }

std::string GetFullFileName(std::string_view f) {
    if (f.empty()) return {};
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(std::filesystem::path(f), ec);
    // The error_code overload reports failure without throwing; the name then comes back as it was
    // given.
    if (ec) return std::string(f);
    // Works on the text alone, so ".." removes the part before it even when that part is a
    // symbolic link.
    return p.lexically_normal().string();
}

std::string GetFileBaseName(std::string_view f) {
    const std::size_t start = NameStart(f);
    // ExtStart is at least NameStart, so the length cannot wrap below zero.
    return std::string(f.substr(start, ExtStart(f) - start));
}

std::string ChangeFileBaseName(std::string_view f, std::string_view baseName) {
    return GetFilePath(f) + std::string(baseName) + GetFileExt(f);
}

std::string ReplaceFileName(std::string_view f, std::string_view name) { return GetFilePath(f) + std::string(name); }

std::string ChangeFileExtension(std::string_view f, std::string_view ext) {
    return std::string(f.substr(0, ExtStart(f))) + std::string(ext);
}

std::string ReplaceFileExtension(std::string_view f, std::string_view ext) { return ChangeFileExtension(f, ext); }

std::string AddDefaultExt(std::string_view f, std::string_view ext) {
    // A final dot counts as an extension, so "a." is returned without `ext`.
    return ExtStart(f) < f.size() ? std::string(f) : std::string(f) + std::string(ext);
}

std::string GetUrlFileName(std::string_view url) {
    const std::size_t p = url.rfind('/');
    return std::string(p == std::string_view::npos ? url : url.substr(p + 1));
}

bool SameBaseName(std::string_view a, std::string_view b) { return SameTextAscii(GetFileBaseName(a), GetFileBaseName(b)); }

std::string IncludeFolder(std::string_view folder, std::string_view name) {
    if (folder.empty()) return std::string(name);
    std::string r(folder);
    if (r.back() != PathDelim) r += PathDelim;
    return r + std::string(name);
}

// ---- numbered names

std::int32_t GetFileNameCounter(std::string_view f) {
    const std::string base = GetFileBaseName(f);
    const std::size_t open = base.rfind('('), close = base.rfind(')');
    if (open == std::string::npos || close == std::string::npos) return 0;
    // For "shot (2)" open is 5, close is 7 and the size is 8, which passes. The second test
    // rejects "()" and a ")" that stands before the "(".
    if (close != base.size() - 1 || close < open + 2) return 0;
    const std::string_view inner = std::string_view(base).substr(open + 1, close - open - 1);
    if (inner.find('.') != std::string_view::npos) return 0;
    std::int64_t value = 0;
    if (!TryStrToInt64(inner, value) || value < INT32_MIN || value > INT32_MAX) return 0;
    return static_cast<std::int32_t>(value);
}

std::string StripFileNameCounter(std::string_view f) {
    std::string base = GetFileBaseName(f);
    // Zero also means that no counter was found, so "a (0)" keeps its text and is numbered as "a
    // (0) (1)".
    if (GetFileNameCounter(f) > 0) {
        base.erase(base.rfind('('));
        while (!base.empty() && static_cast<unsigned char>(base.back()) <= ' ') base.pop_back();
    }
    return base;
}

std::string MakeNumberedFileName(std::string_view f, std::int32_t number) {
    return ChangeFileBaseName(f, Format("%s (%d)", {StripFileNameCounter(f), number}));
}

std::string NextNumberedFileName(std::string_view f, std::int32_t number) {
    const std::int32_t counter = GetFileNameCounter(f);
    // Stays at INT32_MAX, because adding one would overflow. For "shot (2).tif" and number 1, next
    // is 3 and the result is "shot (3).tif".
    const std::int32_t next = counter == INT32_MAX ? counter : counter + 1;
    return MakeNumberedFileName(f, std::max(number, next));
}

std::string GetPublishedName(std::string_view f) {
    const std::string base = GetFileBaseName(f);
    const std::string marker = LoadResString(SPublishedMarker);
    // The marker may stand anywhere in the base name, and its case matters. Folder and extension
    // are not part of the result.
    if (base.find(marker) != std::string::npos) return base;
    return base + " " + marker;
}

// ---- quotes

bool StartsWithQuote(std::string_view text) { return !text.empty() && (text[0] == '\'' || text[0] == '"'); }

std::string EncloseText(std::string_view text, char ch) { return ch + std::string(text) + ch; }

namespace {

std::string Dequote(std::string text, char q) {
    if (text.size() < 2 || text.front() != q || text.back() != q) return text;
    std::string r;
    r.reserve(text.size() - 2);
    for (std::size_t i = 1; i + 1 < text.size(); ++i) {
        r += text[i];
        // Skips the second quote of a doubled pair, so 'a''b' becomes a'b. The bound on i + 2
        // keeps the closing quote from being taken as half of a pair.
        if (text[i] == q && i + 2 < text.size() && text[i + 1] == q) ++i;
    }
    return r;
}

}  // namespace

// The order matters: '"x"' loses both pairs and gives x, while "'x'" loses only the double quotes,
// because the single-quote pass has already run.
std::string DequoteText(std::string_view text) { return Dequote(Dequote(std::string(text), '\''), '"'); }

std::string QuoteFileNamePath(std::string_view text) {
    if (text.empty() || StartsWithQuote(text) || !StartsWithQuote(GetFileName(text))) return std::string(text);
    // Moves the opening quote in front of the folder: /a/'b c.tif' becomes '/a/b c.tif'.
    return "'" + GetFilePath(text) + DequoteText(GetFileName(text)) + "'";
}

TGlobalHandle TextToGlobalMemory(std::string_view text) { return UnicodeTextBlock(text); }
