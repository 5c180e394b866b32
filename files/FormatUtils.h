#pragma once
// Opening the file stream for a format, and the reader and writer of a format.
//
// Saving never writes into the target itself: OpenWriteStream gives a stream
// into a new temporary file beside the target, and Commit puts it in place
// once the writer has written everything. A stream destroyed without Commit
// removes its file, so a failed save leaves the previous file as it was.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/FormatDefs.h"
#include "core/Streams.h"
#include "files/ImageFiles.h"

class TObject;

// A stream into a temporary file beside a target file.
class TSaveFileStream : public TFileExStream {
public:
    // Target: the file to be replaced or made. A symbolic link is followed,
    // so the file it names is replaced. A folder, or a file that must not be
    // written (no write permission), raises EFCreateError, as does a folder in
    // which no file can be made.
    explicit TSaveFileStream(const std::string& Target);
    ~TSaveFileStream() override;

    // The file that Commit replaces.
    const std::string& FileName() const;
    // Flushes the file to the disk and renames it over the target; raises
    // EInOutError on failure, leaving the target as it was. The stream cannot
    // be used afterwards.
    void Commit();
    bool Committed() const { return FCommitted; }
    // The bytes written so far (every write counts, also one over bytes
    // written before); safe to read from another thread while a writer runs.
    std::int64_t BytesWritten() const;

private:
    class TProxy;
    TProxy* FProxy;
    std::unique_ptr<class TAtomicFile> FFile;
    bool FCommitted = false;
};

// A stream for reading FileName: a mapped view of the whole file, or with the
// setting UseOldFileStream (not for ffXml) a plain file stream. A missing or
// unreadable file, or a folder, raises EFOpenError naming the problem; an
// empty file gives an empty stream.
std::unique_ptr<TStream> OpenReadStream(TFormatId FId, const std::string& FileName);
// A stream for saving FileName (see TSaveFileStream); the caller commits it
// after WriteAll.
std::unique_ptr<TSaveFileStream> OpenWriteStream(TFormatId FId, const std::string& FileName);

// Runs Write, a whole file's writing, on a thread of its own while the
// calling (main) thread waits. A write that has not ended after
// SaveProgressDelay shows "Saving: N%" (N from Percent, read on the calling
// thread) in the status line as a movie export does, and meanwhile lets
// windows repaint and the program's own events run (live frames, timers),
// with user input blocked; the status line is cleared at the end. What Write
// raises is raised here once it has ended. Write must not touch anything
// the events may change: the caller hands it a snapshot.
void RunFileWrite(TObject* Sender, const std::function<void()>& Write, const std::function<std::int32_t()>& Percent);
// Milliseconds a write runs before its progress shows (500; 0 at once).
std::int32_t SaveProgressDelay();
void SetSaveProgressDelay(std::int32_t Ms);

// The reader of the format: TIFF (both ids), JPEG, PNG, BMP and QXML; nil for
// a nil stream or any other id.
std::unique_ptr<TReadImage> CreateImageReader(TFormatId FId, TStream* Stream);
// The writer of the format; nil for a nil stream. Every id gives a writer:
// BigTIFF for ffBigTiff, classic TIFF for ids without one of their own.
std::unique_ptr<TWriteImage> CreateImageWriter(TFormatId FId, TStream* Stream);
