#pragma once
// Writing a file so that it is either whole or not there: the bytes go to a
// temporary file in the target's folder, which Commit flushes to the disk and
// renames over the target. Until then the old file is untouched; a writer that
// is destroyed without Commit removes its temporary file.
//
//   TAtomicFile out(fileName);          // raises EFCreateError
//   out.Stream().WriteBuffer(p, n);     // raises EWriteError
//   out.Commit();                       // raises EInOutError

#include <memory>
#include <string>

#include "platform/io/Stream.h"

class TAtomicFile {
public:
    // Creates the temporary file. The new file gets the permissions of the file
    // it replaces, or 0666 less the process's umask for a new one (`mode` when
    // given, for files that must stay private).
    explicit TAtomicFile(const std::string& fileName, int mode = -1);
    ~TAtomicFile();
    TAtomicFile(const TAtomicFile&) = delete;
    TAtomicFile& operator=(const TAtomicFile&) = delete;

    TStream& Stream() { return *FStream; }
    const std::string& FileName() const { return FFileName; }
    const std::string& TempName() const { return FTempName; }

    // Flushes the data to the disk, renames the file into place and flushes the
    // folder. Raises EInOutError on failure, after which the target is unchanged.
    void Commit();
    // Removes the temporary file; the target stays as it was.
    void Discard();

private:
    std::string FFileName;
    std::string FTempName;
    std::unique_ptr<THandleStream> FStream;
    bool FDone = false;
};

// The process's file-creation mask.
int CurrentUmask();
