#pragma once
// Plain text on the system clipboard, as any window puts it there (for
// "Copy Details" and the like): replaces the clipboard's contents.

#include <string>
#include <string_view>

#include "platform/base/GlobalMemory.h"

// Places `text` (UTF-8) as Unicode text; false when the clipboard is busy.
bool SetClipboardText(std::string_view text);
// The Unicode text on the clipboard as UTF-8; empty when there is none.
std::string ClipboardText();
// A block holding `text` (UTF-8) as zero-terminated UTF-16 (little-endian), as
// the clipboard's Unicode text format carries it; a malformed byte becomes
// U+FFFD. Null when the block cannot be made.
TGlobalHandle UnicodeTextBlock(std::string_view text);
// The text (UTF-8) of a block in the Unicode text format: up to its first zero
// character or the block's end, whichever comes first (an odd last byte is
// no character).
std::string UnicodeBlockText(const TGlobalMemory& block);
