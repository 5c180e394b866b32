#pragma once
// A small movie encoder over FFmpeg's libraries (libavformat, libavcodec,
// libavutil, libswscale), driven like a command line: the input and the output
// are described by option texts, the frames are asked for one at a time.
//
//   TVideoEncoder enc;
//   enc.SetOnReadFrame(...);                     // fills frame n, or answers -1
//   int task = enc.AddTask("-f frameinput -input_type bmp -pix_fmt bgr24 -r 15 -s 640x480");
//   enc.SetOutput(task, "a.mp4", &stream, "-c mpeg4 -q:v 2 -s 640x480");
//   enc.Start(0);                                // returns when the movie has ended
//
// Input options: "-f frameinput", "-input_type bmp", "-pix_fmt bgr24" (the only
// input there is: 24-bit bitmaps, rows bottom-up, blue-green-red, each row
// padded to 4 bytes), "-r <rate>" (frames per second, also "30000/1001"),
// "-s <w>x<h>" (required).
// Output options: "-c <encoder>" (also -c:v, -codec, -codec:v, -vcodec),
// "-q:v <n>" (also -q, -qscale, -qscale:v: a fixed quantizer), "-s <w>x<h>",
// "-pix_fmt <name>" (one the encoder takes; else its first); any other "-<name>[:v] <value>" is an option of the encoder ("-b:v 4096k",
// "-preset fast", "-crf 20", "-g 12"), and one the encoder does not know
// refuses the output. The container follows the extension of the file name
// given; the bytes go to the stream given, which must be able to seek.
//
// Where the encoder's pixel format halves the chroma, the encoded width and
// height are rounded down to even: a frame whose output size is its own size
// loses its last column or row, another is scaled to the rounded size.
//
// Frame requests, progress, log lines and the end all come on the thread that
// calls Start. The codec and the container work on a thread of the encoder's
// own (and the codec may run threads of its own), so that the next frame is
// asked for and converted while the last one is encoded; what the libraries
// log on those threads reaches OnLog on the calling thread too.
// Failures inside the libraries' callbacks are recorded and end the task; no
// exception ever crosses the libraries. An exception that a handler raises
// ends the task as failed, and TerminateInfo().Error holds it.

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "core/TypeDefs.h"

class TStream;

// A frame request: fill Buffer with frame FrameNumber (from 1), bottom-up.
struct TInputFrameInfo {
    std::int64_t FrameNumber = 0;
    std::uint8_t* Buffer = nullptr;
    std::int64_t BufferSize = 0;
    std::int32_t Width = 0;    // the input size of the options
    std::int32_t Height = 0;
    std::int64_t RowBytes = 0; // 3 × Width rounded up to 4
};

struct TProgressInfo {
    std::int64_t FrameNumber = 0;  // frames handed to the codec so far
};

struct TTerminateInfo {
    bool Finished = false;     // the movie is complete
    bool Exception = false;    // the task ended with a failure
    bool WriteFailed = false;  // ... because the movie could not be written
    std::string Message;       // what failed
    std::exception_ptr Error;  // the exception a handler raised, if any
};

class TVideoEncoder {
public:
    // Answers 0 when it filled the buffer, -1 when there are no more frames.
    using TReadFrameEvent = std::function<std::int32_t(const TInputFrameInfo&)>;
    using TProgressEvent = std::function<void(const TProgressInfo&)>;
    using TTerminateEvent = std::function<void(const TTerminateInfo&)>;
    // Thread number, the libraries' level (AV_LOG_...), the line without its end.
    using TLogEvent = std::function<void(std::int32_t, std::int32_t, const std::string&)>;

    TVideoEncoder();
    ~TVideoEncoder();
    TVideoEncoder(const TVideoEncoder&) = delete;
    TVideoEncoder& operator=(const TVideoEncoder&) = delete;

    void SetOnReadFrame(TReadFrameEvent Handler);
    void SetOnProgress(TProgressEvent Handler);
    void SetOnTerminate(TTerminateEvent Handler);
    // Without a handler, warnings and errors go to the debugger output.
    void SetOnLog(TLogEvent Handler);

    // Drops the task and everything it holds.
    void ClearTasks();
    // Reads the input options; the task index (0), or -1 when they are refused.
    std::int32_t AddTask(const std::string& InputOptions);
    // Frames per second Num / Den in place of the input options' -r: a
    // rate no whole number gives (a recorded movie's). Before SetOutput;
    // 0, or -1 when refused (no task, an output set, not above 0).
    std::int32_t SetInputRate(std::int32_t Task, std::int64_t Num, std::int64_t Den);
    // The input frame size of the task ((0, 0) without one).
    TPoint InputSize(std::int32_t Task) const;
    // Sets the output of the task and opens the encoder; 0, or -1 when the
    // file name, the options or the encoder are refused. Stream must outlive
    // the task.
    std::int32_t SetOutput(std::int32_t Task, const std::string& FileName, TStream* Stream,
                           const std::string& OutputOptions);
    // The size the frames are encoded at ((0, 0) before SetOutput).
    TPoint EncodedSize(std::int32_t Task) const;
    // Encodes the task to its end: asks for frames 1, 2, ... until -1, then
    // completes the movie; OnTerminate reports the outcome. A task is encoded
    // once; its codec is closed when Start returns. ThreadCount is the
    // number of threads the codec may use (0: as many as it finds useful).
    void Start(std::int32_t ThreadCount);
    void RemoveTask(std::int32_t Task);
    // Ends an encoding: from a handler, the task stops after the current
    // frame without completing the movie; afterwards it releases the task.
    void Stop();

    const TTerminateInfo& TerminateInfo() const { return FTerminate; }
    // Why the last AddTask or SetOutput was refused.
    const std::string& LastError() const { return FLastError; }

private:
    struct TTask;
    friend class TEncodeStage;

    void Refuse(const std::string& Text);
    void Run(std::int32_t ThreadCount);
    void DeliverLog();

    std::unique_ptr<TTask> FTask;
    std::unique_ptr<struct TVideoLogSink> FLog;
    TReadFrameEvent FOnReadFrame;
    TProgressEvent FOnProgress;
    TTerminateEvent FOnTerminate;
    TLogEvent FOnLog;
    TTerminateInfo FTerminate;
    std::string FLastError;
    bool FRunning = false;
    bool FStopRequested = false;
};
