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
    // The system's error number of the first write that failed (a full disk,
    // a file too large), 0 while none did.
    int WriteError() const;
    // When a write failed: E, raised by the writer on its account, gets the
    // message that names the file and the system's reason once ("Cannot write
    // file "a.tif". No space left on device"; a file too large also with the
    // size it would have reached and the limit). Otherwise E stays as it is.
    void DescribeFailure(Exception& E) const;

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

// The progress of one save, from the work on the calling (main) thread that
// prepares it (Step between its pieces) to the file's writing on a thread of
// its own (Run). The program's events run between the pieces and while the
// file is written: every SaveEventPeriod, with user input blocked from then to
// the end, so windows repaint and live frames and timers go on; once
// SaveProgressDelay has passed the status line shows "Saving: N%" as a movie
// export does, and it is cleared at the end.
class TSaveProgress {
public:
    explicit TSaveProgress(TObject* Sender);
    ~TSaveProgress();
    TSaveProgress(const TSaveProgress&) = delete;
    TSaveProgress& operator=(const TSaveProgress&) = delete;

    // Between two pieces of work: lets the events run when they are due
    // (at once with a SaveProgressDelay of 0), showing Percent once the delay
    // has passed. True when they ran: the caller then checks what they may
    // have changed.
    bool Step(std::int32_t Percent);
    // Runs Write on a thread of its own while this thread lets the events run
    // as Step does (Percent read on this thread); what Write raises is raised
    // here once it has ended. Write must not touch anything the events may
    // change: the caller hands it a snapshot.
    void Run(const std::function<void()>& Write, const std::function<std::int32_t()>& Percent);

private:
    TObject* FSender;
    std::int64_t FStart;       // steady clock, ms
    std::int64_t FLastEvents;  // ditto
    std::unique_ptr<class TInputBlock> FBlock;
    std::int32_t FShown = -1;  // the percentage in the status line, -1: none
};
// Milliseconds between two turns of the events during a save (20).
inline constexpr std::int32_t SaveEventPeriod = 20;
// Milliseconds a save runs before its progress shows (500; 0: at once, and
// the events run at every step).
std::int32_t SaveProgressDelay();
void SetSaveProgressDelay(std::int32_t Ms);

// The reader of the format: TIFF (both ids), JPEG, PNG, BMP and QXML; nil for
// a nil stream or any other id.
std::unique_ptr<TReadImage> CreateImageReader(TFormatId FId, TStream* Stream);
// The writer of the format; nil for a nil stream. Every id gives a writer:
// BigTIFF for ffBigTiff, classic TIFF for ids without one of their own.
std::unique_ptr<TWriteImage> CreateImageWriter(TFormatId FId, TStream* Stream);
