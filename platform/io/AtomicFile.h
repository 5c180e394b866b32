#pragma once
// Writing a file so that it is either whole or not there: the bytes go to a
// temporary file in the target's folder, which Commit flushes to the disk and
// renames over the target. Until then the old file is untouched; a writer that
// is destroyed without Commit removes its temporary file.
//
//   TAtomicFile out(fileName);          // raises EFCreateError
//   out.Write(p, n);                    // raises EInOutError
//   out.Commit();                       // raises EInOutError
//
// Write says which file and why ("Cannot write file "x". No space left on
// device"); a writer that goes through Stream() (whose WriteBuffer raises the
// bare EWriteError) finds the system's reason in WriteErrorCode.
//
// A save does what opening the file for writing would: a file the user may not
// write is refused with the error that opening it would give, and a symbolic
// link is followed, so that the file it names gets the new contents and the
// link stays. A hard link is split: the name saved to gets the new file, the
// other names keep the old one.
//
// Temporary files are named ".kelvra-XXXXXX.tmp" (the same length whatever the
// target's name) and are locked (flock) by their writer until it has renamed or
// removed them, so that a temporary file nobody holds is known to be left over
// from a save that was killed. RemoveStaleTempFiles removes those; the first
// save into a folder in a run of the program does so for that folder.

#include <memory>
#include <string>

#include "platform/io/Stream.h"

struct stat;

class TAtomicFile {
public:
    // Creates the temporary file. The new file gets the permissions of the file
    // it replaces, or 0666 less the process's umask for a new one (`mode` when
    // given, for files that must stay private).
    explicit TAtomicFile(const std::string& fileName, int mode = -1);
    ~TAtomicFile();
    TAtomicFile(const TAtomicFile&) = delete;
    TAtomicFile& operator=(const TAtomicFile&) = delete;

    TStream& Stream();
    // Writes all `count` bytes at the stream's position; raises EInOutError
    // naming the file and the system's reason when fewer could be written.
    void Write(const void* buffer, std::int64_t count);
    // The system's error number of the first write through the stream that
    // fell short (0 when none did); EIO when the system gave none.
    int WriteErrorCode() const;
    int Handle() const;
    // The name given, and the file that the save replaces (the end of its links).
    const std::string& FileName() const { return FFileName; }
    const std::string& TargetName() const { return FTargetName; }
    const std::string& TempName() const { return FTempName; }

    // Flushes the data to the disk, renames the file into place and flushes the
    // folder. Raises EInOutError on failure, after which the target is unchanged.
    void Commit();
    // Removes the temporary file; the target stays as it was.
    void Discard();

private:
    std::string FFileName;
    std::string FTargetName;
    std::string FTempName;
    class TWriteStream;
    std::unique_ptr<TWriteStream> FStream;
    bool FDone = false;
};

// Why the file system object `st` describes is no file that a save may replace
// or a reader read ("It is a folder, not a file", ... a named pipe, a device,
// a socket); empty for a regular file.
std::string NotAFileReason(const struct stat& st);
// Raises EFCreateError, naming `fileName` and the reason, when a save could not
// replace what stands at `fileName` (after its symbolic links): a folder, a
// named pipe, a device or a socket, or a file the user may not write. A name
// that holds nothing passes. TAtomicFile makes the same check.
void CheckReplaceable(const std::string& fileName);

// Removes the temporary files of saves that were killed from `folder` (files of
// our naming that belong to this user and that no writer holds). Returns how
// many were removed.
int RemoveStaleTempFiles(const std::string& folder);

// The process's file-creation mask.
int CurrentUmask();
