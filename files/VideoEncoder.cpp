/*
 * Turns frames that a callback paints into a memory buffer into a movie written to a TStream,
 * using FFmpeg's codec, container and scaling libraries. AddTask reads the input options and
 * allocates the buffer, SetOutput picks the container and opens the codec, and Start does the
 * whole encoding before it returns, so the calls have to come in that order. Run asks for a frame,
 * converts it and passes it to TEncodeStage, whose thread encodes and writes it. Log lines from
 * either thread are gathered in the encoder's TVideoLogSink under GLogLock and reach the handlers
 * on the calling thread. Failures during encoding end up in FTerminate, which Start hands to
 * FOnTerminate.
 */
#include "files/VideoEncoder.h"

#include <cerrno>
#include <cstdarg>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <sstream>
#include <string_view>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libavutil/parseutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include "platform/base/DebugOutput.h"
#include "platform/base/Exceptions.h"
#include "platform/io/Stream.h"

namespace {

std::string ErrorText(int err) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(err, text, sizeof text);
    return text;
}

// "-name value" pairs of an option text, in order.
bool SplitOptions(const std::string& Text, std::vector<std::pair<std::string, std::string>>& Pairs,
                  std::string& Error) {
    // Splitting is by white space alone, without quoting: "-r 25 -s 640x480" gives ("r", "25") and
    // ("s", "640x480"). A value may itself start with '-', since it is taken as it comes.
    std::istringstream in(Text);
    std::string name, value;
    while (in >> name) {
        if (name.size() < 2 || name[0] != '-') {
            Error = "\"" + name + "\" is not an option";
            return false;
        }
        if (!(in >> value)) {
            Error = "option " + name + " has no value";
            return false;
        }
        Pairs.emplace_back(name.substr(1), value);
    }
    return true;
}

// The option name without a video stream specifier ("b:v" is "b").
std::string_view BareName(std::string_view Name) {
    // The length test leaves a bare ":v" alone instead of making it empty. A longer specifier such
    // as "b:v:0" does not end in ":v" and stays whole.
    if (Name.size() > 2 && Name.substr(Name.size() - 2) == ":v") Name.remove_suffix(2);
    return Name;
}

// W and H change only on success. A size with a zero side is refused, which lets AddTask read a
// width of 0 as "no size given".
bool ParseSize(const std::string& Text, std::int32_t& W, std::int32_t& H) {
    int w = 0, h = 0;
    if (av_parse_video_size(&w, &h, Text.c_str()) < 0 || av_image_check_size(w, h, 0, nullptr) < 0) return false;
    W = w;
    H = h;
    return true;
}

// ---- the libraries' log ------------------------------------------------------
//
// The libraries have one process-wide log callback. It hands a line to the
// encoder whose context wrote it (or, for lines without one of ours, to the
// encoder running on the writing thread); every other line goes where it
// always went. The lines wait in the encoder's sink until its own thread
// delivers them.

struct TLogLine {
    std::int32_t Thread;
    std::int32_t Level;
    std::string Text;
};

// Guards the list of sinks and the contents of each sink. It is not recursive, so code holding it
// must not call anything that logs, or LogCallback would block on its own thread.
std::mutex GLogLock;

}  // namespace

struct TVideoLogSink {
    // Guarded by GLogLock.
    const void* Owners[5] = {};
    std::vector<TLogLine> Lines;
    std::vector<std::pair<std::int32_t, std::string>> Partial;  // by thread

    // Joins the pieces of a line, as the libraries may write one in several calls. After "frame="
    // a call with "12\nnext" stores the line "frame=12" and keeps "next" pending for that thread.
    // A stored line has the level of the call that completed it. The caller holds GLogLock.
    void Add(std::int32_t Thread, std::int32_t Level, const char* Text) {
        std::string* pending = nullptr;
        for (auto& p : Partial)
            if (p.first == Thread) pending = &p.second;
        // The pending text is kept by thread, so that pieces written at the same time by two
        // threads do not mix.
        if (!pending) pending = &Partial.emplace_back(Thread, std::string()).second;
        pending->append(Text);
        std::size_t end;
        while ((end = pending->find('\n')) != std::string::npos) {
            std::string line = pending->substr(0, end);
            pending->erase(0, end + 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (!line.empty()) Lines.push_back({Thread, Level, std::move(line)});
        }
    }
};

namespace {

// Made on first use, so it exists whenever an encoder registers, whatever the order of static
// initialisation. Use it with GLogLock held.
std::vector<TVideoLogSink*>& Sinks() {
    static std::vector<TVideoLogSink*> sinks;
    return sinks;
}
thread_local TVideoLogSink* GCallingSink = nullptr;

// Runs on whichever thread the libraries log from. An owner's address decides first, the thread's
// own sink second, and the libraries' default output takes the rest. vl is consumed on one path
// only, because a va_list cannot be read twice.
void LogCallback(void* avcl, int level, const char* fmt, va_list vl) {
    if (level > av_log_get_level()) return;
    {
        std::lock_guard lock(GLogLock);
        TVideoLogSink* sink = nullptr;
        if (avcl)
            for (TVideoLogSink* s : Sinks())
                for (const void* o : s->Owners)
                    if (o && o == avcl) sink = s;
        if (!sink) sink = GCallingSink;
        if (sink) {
            // The formatter remembers here whether the last piece ended its line, and so whether
            // the next needs a prefix. It must outlive the call and be separate for each thread.
            static thread_local int printPrefix = 1;
            char line[2048];
            av_log_format_line2(avcl, level, fmt, vl, line, sizeof line, &printPrefix);
            sink->Add(static_cast<std::int32_t>(gettid()), level, line);
            return;
        }
    }
    // Reached after the lock is released, so foreign lines do not hold up the encoders while they
    // are printed.
    av_log_default_callback(avcl, level, fmt, vl);
}

void InstallLogCallback() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_callback(LogCallback); });
}

// Routes the calling thread's context-free lines to a sink while it lives.
class TCallingSink {
public:
    // The previous sink is put back at the end, so one encoder may be used inside another's
    // handler on the same thread. The object must end on the thread that made it, since
    // GCallingSink is thread-local.
    explicit TCallingSink(TVideoLogSink* Sink) {
        std::lock_guard lock(GLogLock);
        FPrevious = std::exchange(GCallingSink, Sink);
    }
    ~TCallingSink() {
        std::lock_guard lock(GLogLock);
        GCallingSink = FPrevious;
    }

private:
    TVideoLogSink* FPrevious;
};

}  // namespace

// ---- the task ------------------------------------------------------------------

struct TVideoEncoder::TTask {
    // Not owned. It must be set before the task is destroyed, because the destructor reaches
    // SetOwners, which writes through it.
    TVideoLogSink* Log = nullptr;

    // Input.
    AVRational Rate{0, 1};
    std::int32_t InW = 0, InH = 0;
    std::int64_t RowBytes = 0;
    // Holds one frame, owned by the task. The read handler fills the same memory anew for each
    // frame.
    std::uint8_t* Buffer = nullptr;
    std::int64_t BufferSize = 0;

    // Output.
    TStream* Stream = nullptr;
    const AVCodec* Codec = nullptr;
    AVPixelFormat PixFmt = AV_PIX_FMT_NONE;
    std::int32_t OutW = 0, OutH = 0;  // encoded size
    std::int32_t SrcW = 0, SrcH = 0;  // the part of the input scaled to it
    // Negative means that no quality was given and the codec's own rate control applies.
    double QScale = -1;
    std::vector<std::pair<std::string, std::string>> CodecOptions;
    // The thread count Ctx was opened with, -1 before that. Run compares it to decide whether the
    // codec must be opened again.
    std::int32_t OpenedThreads = -1;

    AVFormatContext* Fmt = nullptr;
    AVIOContext* Io = nullptr;
    AVStream* St = nullptr;
    AVCodecContext* Ctx = nullptr;
    SwsContext* Sws = nullptr;
    AVPacket* Packet = nullptr;

    // Set on the thread the libraries write from: the stage's while frames are encoded, the
    // calling one for header and trailer. Run reads it after the stage's thread has been joined.
    bool WriteFailed = false;
    std::string WriteError;

    ~TTask() {
        FreeOutput();
        av_free(Buffer);
    }

    // Drops everything of the output; the input stays.
    void FreeOutput() {
        // The codec is freed while its address is still registered, so that its closing lines find
        // the sink. SetOwners clears the addresses further down.
        avcodec_free_context(&Ctx);
        sws_freeContext(Sws);
        Sws = nullptr;
        av_packet_free(&Packet);
        if (Io) {
            // The buffer is freed through Io because the library may have replaced the one it was
            // given, and avio_context_free leaves it to the caller.
            av_freep(&Io->buffer);
            avio_context_free(&Io);
        }
        if (Fmt) {
            // Io is gone by now, so the container context must not keep a pointer to it.
            Fmt->pb = nullptr;
            avformat_free_context(Fmt);
            Fmt = nullptr;
        }
        SetOwners();
        St = nullptr;
        Stream = nullptr;
        Codec = nullptr;
        QScale = -1;
        CodecOptions.clear();
        OpenedThreads = -1;
        WriteFailed = false;
        WriteError.clear();
    }

    // Tells the log which contexts are this task's.
    void SetOwners() {
        // Must run again after any of these contexts is created or freed, or lines go astray.
        // priv_data is listed by itself since codecs also log with their private context. Null
        // entries are skipped by LogCallback.
        std::lock_guard lock(GLogLock);
        const void* owners[5] = {Fmt, Io, Ctx, Ctx ? Ctx->priv_data : nullptr, Sws};
        std::memcpy(Log->Owners, owners, sizeof owners);
    }

    // A failure of the stream: recorded, and the libraries' error code for it.
    int StreamFailed(const std::string& Why) {
        // The flag stays up until FreeOutput. The text is kept here because the libraries pass on
        // nothing but the error code, and Run needs the real reason for its message.
        WriteFailed = true;
        WriteError = "the movie could not be written: " + Why;
        return AVERROR(EIO);
    }

    // Runs a stream call for the libraries; no exception leaves it.
    template <class TCall>
    static std::int64_t Guarded(void* Opaque, TCall&& Call) {
        // The callers are C functions, through which a C++ exception must not unwind. It becomes a
        // recorded text and an error code instead.
        auto* t = static_cast<TTask*>(Opaque);
        try {
            return Call(*t);
        } catch (const std::exception& e) {
            return t->StreamFailed(e.what());
        } catch (...) {
            return t->StreamFailed("unknown failure");
        }
    }

    static int WritePacket(void* Opaque, std::uint8_t* Buf, int Size) {
        return static_cast<int>(Guarded(Opaque, [&](TTask& t) -> std::int64_t {
            // Cleared first so that an old error is not blamed for this write. If 4096 bytes are
            // asked for and 1000 written with errno still 0, the failure reads "short write".
            errno = 0;
            if (t.Stream->Write(Buf, Size) == Size) return Size;
            return t.StreamFailed(errno ? std::strerror(errno) : "short write");
        }));
    }

    static std::int64_t SeekStream(void* Opaque, std::int64_t Offset, int Whence) {
        return Guarded(Opaque, [&](TTask& t) -> std::int64_t {
            // AVSEEK_SIZE asks for the length and must not move the position. AVSEEK_FORCE is a
            // mere flag on top of the origin, so it is masked off before the switch.
            if (Whence & AVSEEK_SIZE) return t.Stream->Size();
            switch (Whence & ~AVSEEK_FORCE) {
                case SEEK_SET: return t.Stream->Seek(Offset, soBeginning);
                case SEEK_CUR: return t.Stream->Seek(Offset, soCurrent);
                case SEEK_END: return t.Stream->Seek(Offset, soEnd);
                default: return AVERROR(EINVAL);
            }
        });
    }

    // Allocates and opens the codec context for Threads codec threads.
    bool OpenCodec(std::int32_t Threads, std::string& Error) {
        // An opened context cannot take another thread count, so a new one is built from the
        // stored settings. On failure Ctx may be left allocated; SetOutput then clears it with
        // FreeOutput.
        avcodec_free_context(&Ctx);
        Ctx = avcodec_alloc_context3(Codec);
        if (!Ctx) {
            Error = "out of memory";
            return false;
        }
        // Registered before avcodec_open2, so that the reasons the codec logs while refusing its
        // settings reach this encoder.
        SetOwners();
        Ctx->width = OutW;
        Ctx->height = OutH;
        Ctx->pix_fmt = PixFmt;
        // One tick is one frame: at 30000/1001 frames a second the time base is 1001/30000, and
        // Run can simply count frames for the timestamps. The rate is copied here, which is why
        // SetInputRate refuses once a context exists.
        Ctx->time_base = av_inv_q(Rate);
        Ctx->framerate = Rate;
        Ctx->sample_aspect_ratio = AVRational{1, 1};
        Ctx->thread_count = Threads;
        if (QScale >= 0) {
            Ctx->flags |= AV_CODEC_FLAG_QSCALE;
            // Scaled to the libraries' lambda units, 118 for each step, and rounded: a quality of
            // 5 gives 590. The limit of 1e6 in SetOutput keeps the product within an int.
            Ctx->global_quality = static_cast<int>(FF_QP2LAMBDA * QScale + 0.5);
        }
        // Containers such as MP4 keep the codec's headers once in the file header rather than in
        // the stream.
        if (Fmt->oformat->flags & AVFMT_GLOBALHEADER) Ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        AVDictionary* dict = nullptr;
        for (const auto& [name, value] : CodecOptions) av_dict_set(&dict, name.c_str(), value.c_str(), 0);
        int err = avcodec_open2(Ctx, Codec, &dict);
        std::string unknown;
        const AVDictionaryEntry* e = nullptr;
        // avcodec_open2 takes out the entries it used; what remains was known to nobody. The empty
        // key with this flag walks through all entries, so the message can name each one.
        while ((e = av_dict_get(dict, "", e, AV_DICT_IGNORE_SUFFIX)))
            unknown += std::string(unknown.empty() ? "" : ", ") + "-" + e->key;
        av_dict_free(&dict);
        if (err < 0) {
            Error = std::string("the encoder ") + Codec->name + " refuses the settings: " + ErrorText(err);
            return false;
        }
        if (!unknown.empty()) {
            Error = std::string("the encoder ") + Codec->name + " has no option " + unknown;
            return false;
        }
        OpenedThreads = Threads;
        return true;
    }

    // Sends Frame (nullptr: the end) and writes what the codec gives back.
    void Encode(AVFrame* F) {
        // The loop below empties the codec after each frame, so it has room for the next one. A
        // null frame makes it give out the packets it still holds.
        int err = avcodec_send_frame(Ctx, F);
        if (err < 0) throw Exception("the encoder refuses a frame: " + ErrorText(err));
        for (;;) {
            err = avcodec_receive_packet(Ctx, Packet);
            // EAGAIN means the codec wants more input, which is normal when it delays or reorders
            // frames; one call may write no packet or several. EOF follows the null frame.
            if (err == AVERROR(EAGAIN) || err == AVERROR_EOF) return;
            if (err < 0) throw Exception("the encoder failed: " + ErrorText(err));
            // The container may have changed the stream's time base when the header was written.
            // With 1/25 for the codec and 1/12800 for the stream, timestamp 3 becomes 1536.
            av_packet_rescale_ts(Packet, Ctx->time_base, St->time_base);
            Packet->stream_index = St->index;
            // Takes over the packet's data and leaves the packet blank, so the same one serves for
            // the next round.
            err = av_interleaved_write_frame(Fmt, Packet);
            if (err < 0) throw Exception("the movie could not be written: " + ErrorText(err));
        }
    }
};

// ---- the codec's stage ----------------------------------------------------------
//
// The codec and the container work on a thread of their own, so that the
// calling thread asks for and converts frame n + 1 while frame n is encoded
// and written. Frames travel through a small ring; the stage's failure is
// recorded and reported on the calling thread.

class TEncodeStage {
public:
    TEncodeStage(TVideoEncoder::TTask& Task, TVideoLogSink* Log, int Slots) : FTask(Task) {
        for (int i = 0; i < Slots; ++i) {
            AVFrame* f = av_frame_alloc();
            if (f) FAll.push_back(f);
            if (!f) throw EOutOfMemory();
            f->format = Task.PixFmt;
            f->width = Task.OutW;
            f->height = Task.OutH;
            if (av_frame_get_buffer(f, 0) < 0) throw EOutOfMemory();
        }
        // FAll keeps ownership of the frames for the whole life of the stage; FFree and FQueue
        // merely pass pointers around.
        FFree = FAll;
        // Started last, when frames and lists are ready for the thread to use. It sets its own
        // calling sink, as the one of the constructing thread is not visible there.
        FThread = std::thread([this, Log] {
            TCallingSink calling(Log);
            Loop();
        });
    }

    ~TEncodeStage() {
        {
            // Matters when Run leaves early: the thread ends after the frame at hand and drops the
            // queued ones. After Finish the thread is already joined and this has no effect.
            std::lock_guard lock(FLock);
            FAbort = true;
        }
        FChanged.notify_all();
        if (FThread.joinable()) FThread.join();
        for (AVFrame* f : FAll) av_frame_free(&f);
    }

    // A frame to fill, writable; nullptr once the stage has failed.
    AVFrame* Acquire() {
        std::unique_lock lock(FLock);
        // This wait holds the caller to the encoder's pace: with all frames queued or being
        // encoded, it sleeps until one comes back. A failure also ends it, since no frame may
        // return after that.
        FChanged.wait(lock, [this] { return !FFree.empty() || FFailed; });
        if (FFailed) return nullptr;
        AVFrame* f = FFree.back();
        FFree.pop_back();
        // Released early because making the frame writable can copy a whole picture, and the stage
        // should not wait for that.
        lock.unlock();
        // The codec may still hold the picture: then the frame gets a new one.
        if (av_frame_make_writable(f) < 0) throw EOutOfMemory();
        return f;
    }

    // The caller gives the frame up here and must not touch it until Acquire returns it again. The
    // queue is first in, first out, which keeps the timestamps rising.
    void Submit(AVFrame* F) {
        {
            std::lock_guard lock(FLock);
            FQueue.push_back(F);
        }
        FChanged.notify_all();
    }

    // Sends the end, waits until everything is written; raises the stage's failure.
    void Finish() {
        // May be called once, as the thread is gone afterwards. If the stage has already failed,
        // the end mark stays unread and the join returns. Once joined, FFailed and FError can be
        // read without the lock.
        Submit(nullptr);
        FThread.join();
        if (FFailed) throw Exception(FError);
    }

    // The stage's failure so far ("" while none).
    std::string Failure() {
        std::lock_guard lock(FLock);
        return FFailed ? FError : std::string();
    }

private:
    void Loop() {
        for (;;) {
            AVFrame* f;
            {
                std::unique_lock lock(FLock);
                FChanged.wait(lock, [this] { return !FQueue.empty() || FAbort; });
                // Checked before the queue is read, so an abort does not wait for the queued
                // frames to be encoded.
                if (FAbort) return;
                f = FQueue.front();
                FQueue.pop_front();
            }
            std::string error;
            try {
                // Runs without the lock, so that the calling thread can acquire and submit frames
                // meanwhile.
                FTask.Encode(f);
            } catch (const std::exception& e) {
                error = e.what();
            }
            {
                std::lock_guard lock(FLock);
                if (!error.empty()) {
                    // The failing frame is not put back into FFree; the destructor frees it
                    // through FAll. The notification below wakes an Acquire that waits for a
                    // frame.
                    FFailed = true;
                    FError = error;
                } else if (f) {
                    FFree.push_back(f);
                }
            }
            FChanged.notify_all();
            if (!f || !error.empty()) return;
        }
    }

    TVideoEncoder::TTask& FTask;
    std::vector<AVFrame*> FAll;
    std::thread FThread;
    std::mutex FLock;
    // Serves both directions, the caller waiting for a free frame and the thread waiting for work,
    // hence notify_all throughout.
    std::condition_variable FChanged;
    std::vector<AVFrame*> FFree;   // guarded by FLock
    std::deque<AVFrame*> FQueue;   // guarded by FLock; nullptr: the end
    bool FAbort = false;           // guarded by FLock
    bool FFailed = false;          // guarded by FLock; set before the thread ends
    std::string FError;            // guarded by FLock
};

// ---- the encoder ---------------------------------------------------------------

TVideoEncoder::TVideoEncoder() : FLog(std::make_unique<TVideoLogSink>()) {
    InstallLogCallback();
    std::lock_guard lock(GLogLock);
    Sinks().push_back(FLog.get());
}

TVideoEncoder::~TVideoEncoder() {
    // The task goes first because its release still writes to the sink. The sink is then taken off
    // the list under the lock, so no callback can be using it when FLog is destroyed.
    FTask.reset();
    std::lock_guard lock(GLogLock);
    std::erase(Sinks(), FLog.get());
}

void TVideoEncoder::SetOnReadFrame(TReadFrameEvent Handler) { FOnReadFrame = std::move(Handler); }
void TVideoEncoder::SetOnProgress(TProgressEvent Handler) { FOnProgress = std::move(Handler); }
void TVideoEncoder::SetOnTerminate(TTerminateEvent Handler) { FOnTerminate = std::move(Handler); }
void TVideoEncoder::SetOnLog(TLogEvent Handler) { FOnLog = std::move(Handler); }

void TVideoEncoder::ClearTasks() {
    // Run works on a reference to the task, so it must not be freed under it.
    if (FRunning) return;
    FTask.reset();
}

void TVideoEncoder::RemoveTask(std::int32_t Task) {
    // There is one task at a time, and its number is 0.
    if (Task == 0) ClearTasks();
}

// During Start this just leaves a request, which Run looks at before each frame; Start drops the
// task afterwards. Otherwise the task is dropped at once.
void TVideoEncoder::Stop() {
    if (FRunning)
        FStopRequested = true;
    else
        FTask.reset();
}

void TVideoEncoder::Refuse(const std::string& Text) {
    FLastError = Text;
    std::lock_guard lock(GLogLock);
    FLog->Lines.push_back({static_cast<std::int32_t>(gettid()), AV_LOG_ERROR, Text});
}

void TVideoEncoder::DeliverLog() {
    std::vector<TLogLine> lines;
    {
        // The lines are moved out and the lock released before the handler is called, because a
        // handler may cause logging itself.
        std::lock_guard lock(GLogLock);
        lines.swap(FLog->Lines);
    }
    for (const TLogLine& line : lines) {
        if (FOnLog)
            FOnLog(line.Thread, line.Level, line.Text);
        else if (line.Level <= AV_LOG_WARNING)
            OutputDebugString(line.Text);
    }
}

std::int32_t TVideoEncoder::AddTask(const std::string& InputOptions) {
    if (FRunning) return -1;
    TCallingSink calling(FLog.get());
    // The old task is dropped even if the new options turn out bad. It has to go before the new
    // one exists, as its destructor clears the owners in the shared sink.
    FTask.reset();
    FLastError.clear();
    auto task = std::make_unique<TTask>();
    task->Log = FLog.get();
    task->Rate = AVRational{25, 1};
    std::vector<std::pair<std::string, std::string>> pairs;
    std::string error;
    bool ok = SplitOptions(InputOptions, pairs, error);
    // Stops at the first bad option, and of repeated options the last one counts. The format
    // options are accepted only with the one value that describes the buffer's fixed layout.
    for (std::size_t i = 0; ok && i < pairs.size(); ++i) {
        const auto& [name, value] = pairs[i];
        std::string_view bare = BareName(name);
        if (bare == "f") {
            if (value != "frameinput") error = "the input format " + value + " is not the frame input";
        } else if (bare == "input_type") {
            if (value != "bmp") error = "the frame input takes bitmaps, not " + value;
        } else if (bare == "pix_fmt") {
            if (value != "bgr24") error = "the frame input takes bgr24 pixels, not " + value;
        } else if (bare == "r") {
            if (av_parse_video_rate(&task->Rate, value.c_str()) < 0 || task->Rate.num <= 0 || task->Rate.den <= 0)
                error = "\"" + value + "\" is no frame rate";
        } else if (bare == "s") {
            if (!ParseSize(value, task->InW, task->InH)) error = "\"" + value + "\" is no frame size";
        } else {
            error = "the frame input has no option -" + name;
        }
        ok = error.empty();
    }
    if (ok && task->InW == 0) {
        error = "the input options give no frame size (-s)";
        ok = false;
    }
    if (ok) {
        // Rows are padded to a multiple of 4 bytes, as in bitmaps: a width of 5 needs 15 bytes and
        // takes 16, a width of 4 takes exactly 12. The arithmetic is in 64 bits so that large
        // sizes do not overflow.
        task->RowBytes = (std::int64_t(task->InW) * 3 + 3) & ~std::int64_t(3);
        task->BufferSize = task->RowBytes * task->InH;
        task->Buffer = static_cast<std::uint8_t*>(av_mallocz(task->BufferSize));
        if (!task->Buffer) {
            error = "out of memory";
            ok = false;
        }
    }
    if (!ok) {
        Refuse(error);
        DeliverLog();
        return -1;
    }
    FTask = std::move(task);
    return 0;
}

std::int32_t TVideoEncoder::SetInputRate(std::int32_t Task, std::int64_t Num, std::int64_t Den) {
    if (FRunning || Task != 0 || !FTask || FTask->Ctx || Num <= 0 || Den <= 0) return -1;
    // the codecs' time bases take at most 16 bits on either side (MPEG-4
    // refuses more): the nearest such fraction, the very rate where it fits,
    // else within parts in a billion at movie rates (a few in a million at
    // thousands of frames a second)
    int num = 0, den = 0;
    av_reduce(&num, &den, Num, Den, 65535);
    // A rate too small for the limit comes out as 0: 1/1000000 becomes 0/1 and is refused.
    if (num <= 0 || den <= 0) return -1;
    FTask->Rate = AVRational{num, den};
    return 0;
}

TPoint TVideoEncoder::InputSize(std::int32_t Task) const {
    if (Task != 0 || !FTask) return {};
    return {FTask->InW, FTask->InH};
}

TPoint TVideoEncoder::EncodedSize(std::int32_t Task) const {
    if (Task != 0 || !FTask || !FTask->Fmt) return {};
    return {FTask->OutW, FTask->OutH};
}

std::int32_t TVideoEncoder::SetOutput(std::int32_t Task, const std::string& FileName, TStream* Stream,
                                      const std::string& OutputOptions) {
    // Fmt stays set after a run, so one task takes one successful output; another movie needs a
    // new AddTask.
    if (FRunning || Task != 0 || !FTask || FTask->Fmt) return -1;
    TCallingSink calling(FLog.get());
    TTask& t = *FTask;
    FLastError.clear();
    std::string error;
    std::vector<std::pair<std::string, std::string>> pairs;
    std::string codecName, pixFmtName;
    std::int32_t w = t.InW, h = t.InH;
    bool ok = Stream != nullptr;
    if (!ok) error = "no stream to write the movie into";
    ok = ok && SplitOptions(OutputOptions, pairs, error);
    for (std::size_t i = 0; ok && i < pairs.size(); ++i) {
        const auto& [name, value] = pairs[i];
        std::string_view bare = BareName(name);
        if (bare == "c" || bare == "codec" || name == "vcodec") {
            codecName = value;
        } else if (bare == "q" || bare == "qscale") {
            char* end = nullptr;
            errno = 0;
            double q = std::strtod(value.c_str(), &end);
            // Refuses text without a number, trailing characters and values out of range. The
            // range is tested in the negated form so that NaN, for which every comparison is
            // false, is refused too.
            if (end == value.c_str() || *end || errno || !(q >= 0 && q <= 1e6))
                error = "\"" + value + "\" is no quality";
            else
                t.QScale = q;
        } else if (bare == "s") {
            if (!ParseSize(value, w, h)) error = "\"" + value + "\" is no frame size";
        } else if (bare == "pix_fmt") {
            pixFmtName = value;
        } else {
            // Anything else is meant for the codec: "-b:v 2M" is kept as b = 2M. Whether the codec
            // knows the option shows in OpenCodec.
            t.CodecOptions.emplace_back(std::string(bare), value);
        }
        ok = error.empty();
    }
    if (ok && codecName.empty()) {
        error = "the output options name no encoder (-c)";
        ok = false;
    }
    if (ok) {
        t.Codec = avcodec_find_encoder_by_name(codecName.c_str());
        if (!t.Codec || t.Codec->type != AVMEDIA_TYPE_VIDEO) {
            error = "there is no video encoder " + codecName;
            ok = false;
        }
    }
    if (ok) {
        t.PixFmt = t.Codec->pix_fmts ? t.Codec->pix_fmts[0] : AV_PIX_FMT_YUV420P;
        if (!pixFmtName.empty()) {
            AVPixelFormat f = av_get_pix_fmt(pixFmtName.c_str());
            // A codec that publishes no list takes any format known to the libraries; otherwise
            // the name must be in its list, which ends with AV_PIX_FMT_NONE.
            bool taken = f != AV_PIX_FMT_NONE && !t.Codec->pix_fmts;
            for (const AVPixelFormat* p = t.Codec->pix_fmts; p && *p != AV_PIX_FMT_NONE; ++p) taken |= *p == f;
            if (!taken) {
                error = "the encoder " + codecName + " does not take the pixel format " + pixFmtName;
                ok = false;
            }
            t.PixFmt = f;
        }
    }
    if (ok) {
        // Halved chroma needs even sizes: round down, and where the output is
        // the input's own size, cut the last column or row instead of scaling.
        const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(t.PixFmt);
        // Masks of the bits that must be zero: chroma halved across gives 1, quartered gives 3. A
        // 641x480 input with halved chroma is encoded as 640x480 from its first 640 columns; with
        // -s 320x241 the full input is scaled to 320x240.
        std::int32_t mw = (1 << desc->log2_chroma_w) - 1, mh = (1 << desc->log2_chroma_h) - 1;
        t.OutW = w & ~mw;
        t.OutH = h & ~mh;
        bool own = w == t.InW && h == t.InH;
        t.SrcW = own ? t.OutW : t.InW;
        t.SrcH = own ? t.OutH : t.InH;
        if (t.OutW <= 0 || t.OutH <= 0) {
            error = "the frames are too small for the encoder " + codecName;
            ok = false;
        }
    }
    if (ok) {
        // The name merely selects the container by its extension; the data goes to Stream, and no
        // file is opened here.
        const AVOutputFormat* format = av_guess_format(nullptr, FileName.c_str(), nullptr);
        int err = format ? avformat_alloc_output_context2(&t.Fmt, format, nullptr, nullptr) : AVERROR_MUXER_NOT_FOUND;
        if (err < 0 || !t.Fmt) {
            error = "no movie container is known for " + FileName;
            ok = false;
        } else if (avformat_query_codec(format, t.Codec->id, FF_COMPLIANCE_NORMAL) == 0) {
            // Only a definite no, 0, is refused. A negative answer means the container cannot
            // tell, and writing the header will decide.
            error = std::string("a ") + format->name + " movie cannot hold " + codecName;
            ok = false;
        }
    }
    if (ok) {
        t.Stream = Stream;
        constexpr int ioSize = 1 << 16;
        auto* ioBuffer = static_cast<unsigned char*>(av_malloc(ioSize));
        // The callbacks get the task's address, which stays the same because the task lives on the
        // heap. The stream is not owned and must stay valid until the encoding is over.
        t.Io = ioBuffer ? avio_alloc_context(ioBuffer, ioSize, 1, &t, nullptr, &TTask::WritePacket, &TTask::SeekStream)
                        : nullptr;
        // Until the I/O context exists the buffer belongs to this function; from then on
        // FreeOutput releases it.
        if (!t.Io) av_free(ioBuffer);
        t.Fmt->pb = t.Io;
        t.St = t.Io ? avformat_new_stream(t.Fmt, nullptr) : nullptr;
        t.Sws = sws_getContext(t.SrcW, t.SrcH, AV_PIX_FMT_BGR24, t.OutW, t.OutH, t.PixFmt, SWS_BICUBIC, nullptr,
                               nullptr, nullptr);
        t.Packet = av_packet_alloc();
        if (!t.St || !t.Sws || !t.Packet) {
            error = "the encoder could not be set up";
            ok = false;
        }
    }
    // Opened already here, with 0 for an automatic thread count, so that bad settings are reported
    // now and not in Start.
    ok = ok && t.OpenCodec(0, error);
    if (!ok) {
        // Leaves the task with its input alone, so SetOutput can be tried again with other
        // options.
        t.FreeOutput();
        Refuse(error);
        DeliverLog();
        return -1;
    }
    t.SetOwners();
    DeliverLog();
    return 0;
}

void TVideoEncoder::Start(std::int32_t ThreadCount) {
    if (FRunning) return;
    FTerminate = TTerminateInfo();
    // The codec context is freed at the end of each run, so a second Start without a new task ends
    // here too.
    if (!FTask || !FTask->Ctx) {
        FTerminate.Exception = true;
        FTerminate.Message = "there is no task to encode";
    } else {
        FRunning = true;
        FStopRequested = false;
        {
            TCallingSink calling(FLog.get());
            Run(ThreadCount < 0 ? 0 : ThreadCount);
        }
        // Cleared before the last log lines and FOnTerminate are delivered, so those handlers can
        // already set up the next task.
        FRunning = false;
        if (FStopRequested) {
            FTask.reset();
        } else {
            // The codec ends here, so that its closing report reaches the log now.
            avcodec_free_context(&FTask->Ctx);
            FTask->SetOwners();
        }
    }
    if (!FTerminate.Message.empty()) {
        std::lock_guard lock(GLogLock);
        FLog->Lines.push_back({static_cast<std::int32_t>(gettid()), AV_LOG_ERROR, FTerminate.Message});
    }
    // A log handler that throws must not keep FOnTerminate from being called. Its exception is
    // reported unless the encoding had already failed, in which case the first failure stands.
    try {
        DeliverLog();
    } catch (...) {
        if (!FTerminate.Exception) {
            FTerminate.Exception = true;
            FTerminate.Error = std::current_exception();
        }
    }
    if (FOnTerminate) FOnTerminate(FTerminate);
}

void TVideoEncoder::Run(std::int32_t ThreadCount) {
    TTask& t = *FTask;
    // A handler's exception ends the task; it is kept for the caller.
    auto Handler = [this](auto&& Call) {
        try {
            return Call();
        } catch (...) {
            FTerminate.Error = std::current_exception();
            throw;
        }
    };
    try {
        std::string error;
        // With the thread count unchanged, the context opened by SetOutput is used as it is.
        if (ThreadCount != t.OpenedThreads && !t.OpenCodec(ThreadCount, error)) throw Exception(error);
        // Copied from the opened codec, since opening may produce header data that the container
        // needs before its own header is written.
        int err = avcodec_parameters_from_context(t.St->codecpar, t.Ctx);
        if (err < 0) throw Exception("the encoder could not be set up: " + ErrorText(err));
        t.St->time_base = t.Ctx->time_base;
        t.St->avg_frame_rate = t.Rate;
        t.St->sample_aspect_ratio = t.Ctx->sample_aspect_ratio;
        err = avformat_write_header(t.Fmt, nullptr);
        if (err < 0) throw Exception("the movie could not be started: " + ErrorText(err));

        TInputFrameInfo info;
        info.Buffer = t.Buffer;
        info.BufferSize = t.BufferSize;
        info.Width = t.InW;
        info.Height = t.InH;
        info.RowBytes = t.RowBytes;
        // The rows are bottom-up: the top row is the buffer's last.
        const std::uint8_t* src[1] = {t.Buffer + (t.InH - 1) * t.RowBytes};
        const int srcStride[1] = {-static_cast<int>(t.RowBytes)};
        // Three frames allow one to be filled, one to wait and one to be encoded. The stage lives
        // between header and trailer, so the container is used by one thread at a time. Leaving
        // the try block joins its thread before a catch block runs.
        TEncodeStage stage(t, FLog.get(), 3);
        for (std::int64_t n = 1;; ++n) {
            if (FStopRequested) return;
            info.FrameNumber = n;
            // The handler answers 0 for a frame and -1 for the end; any other value fails the
            // task. Without a handler the movie ends before its first frame.
            std::int32_t answer = FOnReadFrame ? Handler([&] { return FOnReadFrame(info); }) : -1;
            if (answer == -1) break;
            if (answer != 0) throw Exception("frame " + std::to_string(n) + " could not be made");
            AVFrame* frame = stage.Acquire();
            if (!frame) throw Exception(stage.Failure());
            sws_scale(t.Sws, src, srcStride, 0, t.SrcH, frame->data, frame->linesize);
            // Frame numbers start at 1 for the handlers, timestamps at 0.
            frame->pts = n - 1;
            stage.Submit(frame);
            // Counts the frames handed to the stage; the last ones may not be written yet.
            if (FOnProgress) Handler([&] { FOnProgress(TProgressInfo{n}); return 0; });
            Handler([&] { DeliverLog(); return 0; });
        }
        // A handler may call Stop and answer -1 in the same call; the stop then wins and the movie
        // gets no trailer.
        if (FStopRequested) return;
        stage.Finish();
        err = av_write_trailer(t.Fmt);
        if (err < 0) throw Exception("the movie could not be completed: " + ErrorText(err));
        // Pushes the rest of the I/O buffer through WritePacket. A full disk may show only here,
        // so the check for failures has to follow it.
        avio_flush(t.Io);
        if (t.WriteFailed || t.Io->error < 0) throw Exception(t.WriteError);
        FTerminate.Finished = true;
    } catch (const std::exception& e) {
        FTerminate.Exception = true;
        FTerminate.Message = e.what();
    } catch (...) {
        FTerminate.Exception = true;
        FTerminate.Message = "the encoding failed";
    }
    if (t.WriteFailed) {
        FTerminate.WriteFailed = true;
        // The stream's own reason replaces the general error text that came back through the
        // libraries.
        if (!t.WriteError.empty()) FTerminate.Message = t.WriteError;
    }
}
