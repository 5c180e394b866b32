#pragma once
// Memory-mapped files. A view maps a whole file (or a new file of a given
// size) into memory; CloseMappedFile unmaps it and sets the file's final size.
// `file` is the open descriptor (-1 when closed); `mapped` the bytes of the view.

#include <cstdint>
#include <string>

// Opens an existing file (read-only when `readOnly`, else for reading and
// writing) and maps all of it. An open failure raises EInOutError; an empty file
// or a failed mapping closes the file and returns null. `populate`: a read-only
// view of up to 1 GiB has all its pages mapped at once (for a file read whole
// through the view); without it pages map as they are first touched.
void* OpenMappedFile(const std::string& fileName, int& file, std::int64_t& mapped, bool readOnly,
                     bool populate = true);

// Reserves `size` bytes of disk for the open file `file` and maps them
// writable; null (the file left open) when either fails.
void* MapFileForWriting(int file, std::int64_t size, std::int64_t& mapped);

// Grows a writable view of `file` to `newSize` bytes (the view may move).
// Returns the new base, or null when the file or the view cannot grow; the old
// view is then still valid.
void* GrowMappedFile(int file, void* base, std::int64_t mapped, std::int64_t newSize);

// Unmaps the view, sets the end of the file at `newSize` when it is not
// negative, and closes the file. Nothing happens when `base` is null.
void CloseMappedFile(int& file, void* base, std::int64_t mapped, std::int64_t newSize);

// The size of an open file, 0 when it cannot be determined.
std::int64_t GetOpenFileSize(int file);
