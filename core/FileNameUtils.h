#pragma once
// File names: their parts, numbered variants ("shot (2).tif"), quoting, and
// text for the clipboard. Names are UTF-8 with "/" as the only folder
// delimiter. Folder parts keep their trailing delimiter; extensions include
// their dot. Nothing here touches the disk except GetFullFileName, which
// reads the current folder.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/GlobalMemory.h"

inline constexpr char PathDelim = '/';

// ---- parts

std::string GetFilePath(std::string_view fileName);      // "/a/b/" of "/a/b/c.tif"
std::string GetFileName(std::string_view fileName);      // "c.tif"
std::string GetFileExt(std::string_view fileName);       // ".tif"; "" without one
std::string GetFullFileName(std::string_view fileName);  // absolute, "." and ".." resolved
std::string GetFileBaseName(std::string_view fileName);  // "c"
std::string ChangeFileBaseName(std::string_view fileName, std::string_view baseName);
std::string ReplaceFileName(std::string_view fileName, std::string_view name);
std::string ChangeFileExtension(std::string_view fileName, std::string_view ext);
std::string ReplaceFileExtension(std::string_view fileName, std::string_view ext);
// Whether the name's last part names a folder, never a file: it is empty
// (the name ends with "/"), "." or "..". Such a name given for a file to
// write would otherwise become a hidden file inside the folder ("a/" + ".tif").
bool NamesFolder(std::string_view fileName);
// `fileName` when it has an extension, otherwise `fileName` + `ext`.
std::string AddDefaultExt(std::string_view fileName, std::string_view ext);
// The part after the last "/" (all of it when there is none).
std::string GetUrlFileName(std::string_view url);
// The base names are equal ignoring ASCII letter case.
bool SameBaseName(std::string_view a, std::string_view b);
// `folder` + `name` with one delimiter between them; `name` alone for an empty folder.
std::string IncludeFolder(std::string_view folder, std::string_view name);

// ---- numbered names: "%s (%d)" before the extension

// The counter in "name (12).ext": the text between the last "(" and a ")" that
// ends the base name, read as an integer; 0 when there is none, when it holds
// a "." or is not a number.
std::int32_t GetFileNameCounter(std::string_view fileName);
// The base name without a positive counter and the blanks before it.
std::string StripFileNameCounter(std::string_view fileName);
std::string MakeNumberedFileName(std::string_view fileName, std::int32_t number);
// The numbered name with the larger of `number` and the present counter + 1.
std::string NextNumberedFileName(std::string_view fileName, std::int32_t number);
// The base name followed by a blank and the marker "[Published]", unless the
// base name holds the marker already.
std::string GetPublishedName(std::string_view fileName);

// ---- quotes

bool StartsWithQuote(std::string_view text);
std::string EncloseText(std::string_view text, char ch);
// Removes enclosing single quotes (a doubled one inside becomes one), then
// enclosing double quotes the same way.
std::string DequoteText(std::string_view text);
// For a text whose file-name part, but not the text itself, starts with a
// quote: the folder and the dequoted name enclosed in single quotes.
std::string QuoteFileNamePath(std::string_view text);

// A new block with the text as UTF-16 (little-endian) and a terminating zero:
// 2 × length + 2 bytes, for the clipboard; null when it cannot be made.
TGlobalHandle TextToGlobalMemory(std::string_view text);
