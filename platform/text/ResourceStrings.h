#pragma once
// Texts the user sees are resource strings: an identifier and its English text,
// declared next to the code that uses them. The language switcher replaces the
// texts at run time by identifier; LoadResString returns the text in force.
//
//   RESOURCE_STRING(SFileNotFound, "File not found: %s");
//   ... Format(LoadResString(SFileNotFound), {name}) ...

#include <map>
#include <string>
#include <vector>

struct TResourceString {
    const char* Id;       // unique identifier, also the key in language files
    const char* Default;  // the English text
};

// Declares a resource string with internal linkage in a source file, or in a
// header when several files share it (identifiers must still be unique).
#define RESOURCE_STRING(name, text) \
    [[maybe_unused]] static const TResourceString name { #name, text }

// The text in force for a resource string: the language table's text when it
// has one for the identifier and its format directives are those of the
// English text (the same ones in the same order, see FormatDirectives), else
// the English text, so that no translation can make a format fail or read
// other arguments. Thread-safe.
std::string LoadResString(const TResourceString& rs);

// Replaces the language table (identifier -> text). An empty table restores
// English. Thread-safe; texts already loaded by callers stay as they were.
void SetResourceStringTable(std::map<std::string, std::string> table);
