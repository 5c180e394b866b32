#pragma once
// Plain text on the system clipboard, as any window puts it there (for
// "Copy Details" and the like): replaces the clipboard's contents.

#include <string>
#include <string_view>

// Places `text` (UTF-8) as Unicode text; false when the clipboard is busy.
bool SetClipboardText(std::string_view text);
// The Unicode text on the clipboard as UTF-8; empty when there is none.
std::string ClipboardText();
