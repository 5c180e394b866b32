#pragma once
// The movie writer: the frames of an image array as a compressed movie (MP4,
// AVI or QuickTime, by the file name's extension). Every frame is rendered
// with the display mode, the same mapping the viewer uses, into an 8-bit BGR
// picture and encoded with the codec and the quality or bit rate of the
// settings (files/VideoSettings.h).
//
//   TWriteVideo w;
//   w.SetImage(image);            // first: it resets the mode
//   w.SetMode(mode);
//   w.SetFileName("/data/run.mp4");
//   w.SetOnProgress(...);
//   w.WriteAll();                 // returns when the movie is complete
//
// Frames run z fastest and then t: a z × t stack gives z × t frames. The
// movie is written under a temporary name beside the target and put in its
// place when complete; a failed encoding leaves an existing file untouched.
// Failures raise EVideoError: 2 without an image or when the movie cannot be
// written, 111 when the input options are refused, 112 when the output
// options, the codec or the container are refused, 113 when the encoding
// fails; the reason goes to OnLog. A handler's EAbort passes as it is.
//
// The writer runs on the calling thread; frame rendering, OnFrame,
// OnProgress and OnLog all come on it. It never owns the arrays it is given.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/ArrayDefs.h"
#include "core/TypeDefs.h"
#include "display/DisplayModes.h"

class TEvent;
class TSaveFileStream;
class TVideoEncoder;
struct TInputFrameInfo;
struct TProgressInfo;
struct TTerminateInfo;

class TWriteVideo {
public:
    using TLogEvent = std::function<void(TWriteVideo* Sender, const std::string& Msg)>;
    using TProgressEvent = std::function<void(TWriteVideo* Sender, std::int32_t Percent)>;
    // The rendered picture (dtColor8, blue-green-red, top-down), the frame
    // index from 0 and the number of frames.
    using TFrameEvent = std::function<void(TWriteVideo* Sender, const TArray& AFrame, std::int32_t zf,
                                           std::int32_t nFrames)>;

    // Frame rate, codec and quality from the settings; the base display mode.
    TWriteVideo();
    virtual ~TWriteVideo();
    TWriteVideo(const TWriteVideo&) = delete;
    TWriteVideo& operator=(const TWriteVideo&) = delete;

    // Makes the encoder and the frame buffer; 2 without an image.
    virtual void BeginWrite();
    // Encodes every frame and puts the movie in place.
    virtual void WriteVideo();
    // Releases the encoder and the frame buffer.
    virtual void EndWrite();
    // BeginWrite, WriteVideo, EndWrite.
    virtual void WriteAll();

    const std::string& FileName() const { return FFileName; }
    // Appends DefaultContainer to a name without extension and puts it in the
    // place of one that is not ".mp4", ".avi" or ".mov" (any case).
    void SetFileName(const std::string& Value);
    // The image whose frames are encoded (a view: no copy).
    const TArray& Image() const { return FImage; }
    // Also resets the mode: the full range of the image's type, frame (0, 0).
    void SetImage(const TArray& Value);
    // A colour table for grey images (a view: no copy); an array that is no
    // colour table (display/Tints.h) leaves the frames grey.
    const TArray& Palette() const { return FPalette; }
    void SetPalette(const TArray& Value) { FPalette = Value; }
    // Frames per second, whole; it drops a frame interval set before.
    std::int32_t FrameRate() const { return FFrameRate; }
    void SetFrameRate(std::int32_t Value) {
        FFrameRate = Value;
        FFrameInterval = 0;
    }
    // The exact rate of a recorded movie: one frame every Value ns (0: the
    // whole FrameRate). FrameRate becomes its nearest whole number, which the
    // input options are written with; the encoder then takes the exact rate.
    std::int64_t FrameInterval() const { return FFrameInterval; }
    void SetFrameInterval(std::int64_t Value);
    const std::string& Codec() const { return FCodec; }
    void SetCodec(const std::string& Value) { FCodec = Value; }
    // kbit/s; DefaultBitrate while not above 0.
    std::int32_t Bitrate() const;
    void SetBitrate(std::int32_t Value) { FBitrate = Value; }
    // The quantizer 0 .. 31; 0 chooses the bit rate instead.
    std::int32_t Quality() const { return FQuality; }
    void SetQuality(std::int32_t Value);
    const TDisplayMode& Mode() const { return FMode; }
    // Ignored without an image; dmFull takes the full range of the image's type.
    void SetMode(const TDisplayMode& Value);
    // The extension of FileName with its dot; setting it changes the extension
    // of a file name there is.
    std::string Container() const;
    void SetContainer(const std::string& Value);
    // The image's size with an odd width made even.
    TPoint ActualSize() const;
    // The size the movie is made at: ActualSize unless set.
    TPoint OutSize() const;
    // (0, 0) for ActualSize; an odd width is ignored.
    void SetOutSize(TPoint Value);
    // An event the caller waits on: reset when encoding starts, set when the
    // movie is complete. Not owned.
    TEvent* Event() const { return FEvent; }
    void SetEvent(TEvent* Value) { FEvent = Value; }
    void SetOnLog(TLogEvent Handler) { FOnLog = std::move(Handler); }
    void SetOnProgress(TProgressEvent Handler) { FOnProgress = std::move(Handler); }
    void SetOnFrame(TFrameEvent Handler) { FOnFrame = std::move(Handler); }

    // The input options: FFMpegInput with the frame rate and ActualSize.
    std::string InputOptionsText() const;
    // The output options: with a quality above 0 FFMpegOutputVBR with codec,
    // quality and OutSize, else FFMpegOutputCBR with codec, bit rate and OutSize.
    std::string OutputOptionsText() const;
    static bool IsVideoExtension(std::string_view Ext);
    // One frame as a 24-bit bitmap of the image's width and height.
    std::int64_t GetFrameBufferSize() const;

protected:
    // Recomputes the display range for frame f (from 0) where the mode asks.
    void UpdateFrameRange(std::int32_t f);
    // Renders frame f into the frame buffer and copies it into the request.
    std::int32_t ReadFrame(const TInputFrameInfo& Info);
    void EncoderProgress(const TProgressInfo& Info);
    void EncoderTerminate(const TTerminateInfo& Info);
    void EncoderLog(std::int32_t Thread, std::int32_t Level, const std::string& Msg);

private:
    void RenderFrame(std::int32_t f);
    void Log(const std::string& Msg);
    void ReleaseEncoder();

    std::string FFileName;
    TArray FImage;
    TArray FPalette;
    std::int32_t FFrameRate;
    std::int64_t FFrameInterval = 0;
    std::string FCodec;
    std::int32_t FBitrate = 0;
    std::int32_t FQuality;
    TPoint FOutSize;
    TEvent* FEvent = nullptr;
    TDisplayMode FMode;
    TArray FBuffer;
    std::unique_ptr<TVideoEncoder> FEncoder;
    std::unique_ptr<TSaveFileStream> FStream;
    bool FFinished = false;
    TLogEvent FOnLog;
    TProgressEvent FOnProgress;
    TFrameEvent FOnFrame;
};
