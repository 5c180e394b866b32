/*
 * Renders the frames of an image array one at a time and hands them to a TVideoEncoder, which asks
 * for them through callbacks while its Start runs. BeginWrite makes the encoder and the picture
 * buffer, WriteVideo needs both and turns the settings into option texts, and EndWrite releases
 * them. For a request, ReadFrame refreshes the display range in FMode where the mode asks, renders
 * into FBuffer and copies the rows upside down into the encoder's buffer. The outcome returns
 * through FFinished and TerminateInfo, and the stream is committed only after a finished encoding.
 */
#include "files/VideoFiles.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <exception>

#include "core/ByteOrder.h"
#include "core/FileNameUtils.h"
#include "core/MemoryUtils.h"
#include "display/ColorConversions.h"
#include "display/DisplayRange.h"
#include "display/Rendering.h"
#include "display/Tints.h"
#include "files/FileErrors.h"
#include "files/FormatUtils.h"
#include "files/VideoEncoder.h"
#include "files/VideoSettings.h"
#include "platform/base/Exceptions.h"
#include "platform/io/Stream.h"
#include "platform/kernel/KernelObjects.h"
#include "platform/text/Ansi.h"
#include "platform/text/Format.h"

namespace {

// 100 × n / count rounded to the nearest integer, halves to even.
std::int32_t Percent(std::int64_t n, std::int64_t count) {
    // A tie goes to the even quotient: 1 of 8 is 12.5 and gives 12, 3 of 8 is 37.5 and gives 38.
    // count must not be 0.
    std::int64_t q = 100 * n / count, r = 100 * n % count;
    if (2 * r > count || (2 * r == count && (q & 1))) ++q;
    return static_cast<std::int32_t>(q);
}

}  // namespace

TWriteVideo::TWriteVideo()
    : FFrameRate(VideoSettings::DefaultFrameRate()),
      FCodec(VideoSettings::DefaultCodec()),
      FQuality(VideoSettings::DefaultQuality()),
      FMode(TDisplayMode::Create(dmAuto)) {}

TWriteVideo::~TWriteVideo() {
    // The encoder goes before the buffer, because its read handler renders into FBuffer.
    ReleaseEncoder();
    FBuffer.FreeAndNull();
}

// ---- properties ----------------------------------------------------------------

bool TWriteVideo::IsVideoExtension(std::string_view Ext) {
    return SameTextAscii(Ext, ".mp4") || SameTextAscii(Ext, ".avi") || SameTextAscii(Ext, ".mov");
}

void TWriteVideo::SetFileName(const std::string& Value) {
    std::string name = Value;
    if (GetFileExt(name).empty()) name += VideoSettings::DefaultContainer();
    if (!IsVideoExtension(GetFileExt(name))) name = ChangeFileExtension(name, VideoSettings::DefaultContainer());
    FFileName = name;
}

std::string TWriteVideo::Container() const { return GetFileExt(FFileName); }

void TWriteVideo::SetContainer(const std::string& Value) {
    // Without a file name the value is dropped, not kept for a later SetFileName.
    if (!FFileName.empty()) FFileName = ChangeFileExtension(FFileName, Value);
}

void TWriteVideo::SetImage(const TArray& Value) {
    FImage = Value;
    FMode.SetFullRange(FImage.DataType());
    FMode.SetFixedFrame(0, 0);
}

void TWriteVideo::SetMode(const TDisplayMode& Value) {
    if (FImage.IsNull()) return;
    FMode.Assign(Value);
    // The range carried in Value may come from another data type, so it is replaced by that of
    // this image.
    if (FMode.FScanMode == dmFull) FMode.SetFullRange(FImage.DataType());
}

void TWriteVideo::SetFrameInterval(std::int64_t Value) {
    if (Value <= 0) {
        FFrameInterval = 0;
        return;
    }
    FFrameInterval = Value;
    // 2e9 / Value is twice the rate, so adding 1 and halving rounds to the nearest: 33366667 ns
    // gives 59, then 30. An interval of 5 s would give 0 and is raised to 1.
    FFrameRate = static_cast<std::int32_t>(std::clamp<std::int64_t>((2'000'000'000 / Value + 1) / 2, 1, INT32_MAX));
}

std::int32_t TWriteVideo::Bitrate() const { return FBitrate > 0 ? FBitrate : VideoSettings::DefaultBitrate(); }

void TWriteVideo::SetQuality(std::int32_t Value) { FQuality = Value < 0 ? 0 : Value > 31 ? 31 : Value; }

TPoint TWriteVideo::ActualSize() const { return {FImage.XSize() & ~1, FImage.YSize()}; }

TPoint TWriteVideo::OutSize() const { return FOutSize == TPoint{0, 0} ? ActualSize() : FOutSize; }

void TWriteVideo::SetOutSize(TPoint Value) {
    // A zero on either side returns to ActualSize; an odd width leaves the size set before in
    // force.
    if (Value.x == 0 || Value.y == 0)
        FOutSize = {0, 0};
    else if (Value.x % 2 == 0)
        FOutSize = Value;
}

std::string TWriteVideo::InputOptionsText() const {
    const TPoint size = ActualSize();
    // The pattern is a setting, so its placeholders must take rate, width and height in this
    // order; WriteVideo turns an EConvertError into 111.
    return Format(VideoSettings::FFMpegInput(), {FFrameRate, size.x, size.y});
}

std::string TWriteVideo::OutputOptionsText() const {
    const TPoint size = OutSize();
    if (FQuality <= 0) return Format(VideoSettings::FFMpegOutputCBR(), {FCodec, Bitrate(), size.x, size.y});
    return Format(VideoSettings::FFMpegOutputVBR(), {FCodec, FQuality, size.x, size.y});
}

std::int64_t TWriteVideo::GetFrameBufferSize() const {
    // Sized by the full image width, not ActualSize, since RenderFrame writes an odd last column
    // too. Its rows are packed, so they fit into the padded bitmap size.
    return TArray::CreateTemplate(dtColor8, 1, FImage.XSize(), FImage.YSize()).DibFrameSize();
}

// ---- writing -------------------------------------------------------------------

void TWriteVideo::Log(const std::string& Msg) {
    if (FOnLog) FOnLog(this, Msg);
}

void TWriteVideo::BeginWrite() {
    if (FImage.IsNullOrFree()) throw EVideoError(2);
    ReleaseEncoder();
    FEncoder = std::make_unique<TVideoEncoder>();
    FEncoder->SetOnReadFrame([this](const TInputFrameInfo& i) { return ReadFrame(i); });
    FEncoder->SetOnProgress([this](const TProgressInfo& i) { EncoderProgress(i); });
    FEncoder->SetOnTerminate([this](const TTerminateInfo& i) { EncoderTerminate(i); });
    // Bound only for a handler that is already set; otherwise the encoder keeps its own way of
    // reporting warnings and errors.
    if (FOnLog)
        FEncoder->SetOnLog([this](std::int32_t t, std::int32_t l, const std::string& m) { EncoderLog(t, l, m); });
    try {
        FBuffer.FreeAndNull();
        FBuffer = TArray::CreateBuffer(GetFrameBufferSize());
    } catch (...) {
        ReleaseEncoder();
        throw;
    }
}

void TWriteVideo::WriteVideo() {
    if (FImage.IsNullOrFree() || FBuffer.IsNullOrFree() || !FEncoder) throw EVideoError(2);
    // Modes that ReadFrame does not refresh frame by frame keep this range for the whole movie.
    UpdateFrameRange(0);
    // A task is encoded once, so a second WriteVideo after the same BeginWrite needs a new one.
    FEncoder->ClearTasks();
    std::int32_t task = -1;
    try {
        std::string input;
        try {
            input = InputOptionsText();
        } catch (const EConvertError& e) {
            Log("The input option pattern does not fit: " + e.Message());
            throw EVideoError(111);
        }
        task = FEncoder->AddTask(input);
        if (task < 0) throw EVideoError(111);
        // The text holds only the rounded rate; this puts 1e9 / FFrameInterval in its place and
        // must come before SetOutput.
        if (FFrameInterval > 0 && FEncoder->SetInputRate(task, 1'000'000'000, FFrameInterval) < 0) throw EVideoError(111);
        // A changed input pattern could name another size, and ReadFrame would then refuse every
        // request; this stops it before the output is opened.
        if (FEncoder->InputSize(task) != ActualSize()) {
            Log("The input options must give the frame size " +
                std::to_string(ActualSize().x) + "x" + std::to_string(ActualSize().y));
            throw EVideoError(111);
        }

        std::string output;
        try {
            output = OutputOptionsText();
        } catch (const EConvertError& e) {
            Log("The output option pattern does not fit: " + e.Message());
            throw EVideoError(112);
        }
        try {
            FStream = OpenWriteStream(ffMpeg, FFileName);
        } catch (const Exception& e) {
            Log(e.Message());
            EVideoError error(2);
            error.SetMessage(e.Message());  // it names the file and the reason
            throw error;
        }
        if (FEncoder->SetOutput(task, FFileName, FStream.get(), output) < 0) throw EVideoError(112);

        // From here on a failure leaves the event reset; the caller learns of it by the exception.
        if (FEvent) FEvent->Reset();
        FFinished = false;
        FEncoder->Start(VideoSettings::FFMpegThreadMode());

        const TTerminateInfo& end = FEncoder->TerminateInfo();
        // Only a handler's EAbort goes on as it is. Any other exception is swallowed here and
        // shows as a failed encoding in the checks below.
        if (end.Error) {
            try {
                std::rethrow_exception(end.Error);
            } catch (const EAbort&) {
                throw;
            } catch (...) {
            }
        }
        // Tested before FFinished, so that a movie that could not be written gives 2 and not the
        // general 113.
        if (end.WriteFailed) throw EVideoError(2);
        if (!FFinished) throw EVideoError(113);
        try {
            FStream->Commit();
        } catch (const Exception& e) {
            Log(e.Message());
            EVideoError error(2);
            error.SetMessage(e.Message());  // it names the file and the reason
            throw error;
        }
        FStream.reset();
        // Set after the commit and the release of the stream, so a waiting thread finds the movie
        // in place.
        if (FEvent) FEvent->Set();
    } catch (Exception& e) {
        if (FStream) FStream->DescribeFailure(e);  // a write that failed: the file and its reason
        // The task holds a pointer to the stream and must go first.
        if (task >= 0) FEncoder->RemoveTask(task);
        FStream.reset();  // an uncommitted movie leaves no trace
        throw;
    } catch (...) {
        if (task >= 0) FEncoder->RemoveTask(task);
        FStream.reset();  // an uncommitted movie leaves no trace
        throw;
    }
}

void TWriteVideo::EndWrite() {
    if (FImage.IsNullOrFree() || FBuffer.IsNullOrFree()) return;
    ReleaseEncoder();
    FBuffer.FreeAndNull();
}

void TWriteVideo::WriteAll() {
    // When WriteVideo raises, EndWrite is skipped; the encoder and the buffer then stay until the
    // next BeginWrite or the destructor.
    BeginWrite();
    WriteVideo();
    EndWrite();
}

void TWriteVideo::ReleaseEncoder() {
    if (FEncoder) {
        // Detached before Stop, so that nothing it sets off reaches this writer's progress, end or
        // log handlers.
        FEncoder->SetOnProgress(nullptr);
        FEncoder->SetOnTerminate(nullptr);
        FEncoder->SetOnLog(nullptr);
        FEncoder->Stop();
    }
    // The encoder must be gone before the stream it writes to.
    FEncoder.reset();
    FStream.reset();
}

// ---- encoder handlers ----------------------------------------------------------

void TWriteVideo::UpdateFrameRange(std::int32_t f) {
    // A fixed range stays as the caller set it, and binary frames need none: RenderFrame shows
    // them without FMode.
    if (FImage.IsNull() || f < 0 || f >= FImage.FrameCount() || FImage.IsBinary() || FMode.FScanMode == dmFixed)
        return;
    if (FMode.FScanMode == dmFull) {
        FMode.SetFullRange(FImage.DataType());
        return;
    }
    if (FMode.FFrameMode == fmActive) {
        // z runs fastest: with 10 slices, frame 23 is z 3, t 2. RenderFrame picks its frame by the
        // same division.
        FMode.FZFrame = f % FImage.ZSize();
        FMode.FTFrame = f / FImage.ZSize();
    }
    CalculateDisplayRange(FImage, FMode);
}

void TWriteVideo::RenderFrame(std::int32_t f) {
    const std::int32_t xs = FImage.XSize(), ys = FImage.YSize();
    const std::int64_t n = FImage.PixelsPerFrame();
    const TArray frame = FImage.FrameArray(f % FImage.ZSize(), f / FImage.ZSize());
    std::uint8_t* out = FBuffer.DataAs<std::uint8_t>();
    if (FImage.IsBinary()) {
        // ForceBinary works on this copy, so the caller's pixels keep their values.
        std::memcpy(out, frame.Data(), n);
        TArray::CreatePseudo(dtUInt1, 1, xs, ys, 1, 1, out).ForceBinary(255);
        ExpandGrayToRGB(out, n);
    } else if (FImage.IsColor()) {
        ScalePixelsToBytes(frame.Data(), out, n, FImage.DataType(), dtColor8, FMode, TArray(), TArray(), true);
    } else if (FPalette.IsAllocated() && IsColorTable(FPalette)) {  // else shown grey
        // One byte per pixel first, then three over the same memory: 640 x 480 pixels take 307200
        // bytes, then 921600.
        ScalePixelsToBytes(frame.Data(), out, n, FImage.DataType(), dtUInt8, FMode, TArray(), TArray(), false);
        ApplyColorTable(TArray::CreatePseudo(dtUInt8, 1, xs, ys, 1, 1, out),
                        TArray::CreatePseudo(dtColor8, 1, xs, ys, 1, 1, out), FPalette);
        // The table's colours arrive red first, while the encoder wants blue first. Grey needs no
        // swap, its three bytes being equal.
        SwapRedBlue8(out, n);
    } else {
        ScalePixelsToBytes(frame.Data(), out, n, FImage.DataType(), dtUInt8, FMode, TArray(), TArray(), false);
        ExpandGrayToRGB(out, n);
    }
}

std::int32_t TWriteVideo::ReadFrame(const TInputFrameInfo& Info) {
    const std::int64_t f = Info.FrameNumber - 1;
    // The end of the movie is told here: with 3 frames, request 4 gives f = 3 and answers -1.
    if (FImage.IsNullOrFree() || FBuffer.IsNullOrFree() || f < 0 || f >= FImage.FrameCount()) return -1;
    const TPoint size = ActualSize();
    const std::int64_t rowBytes = DibRowBytes(dtColor8, size.x);
    if (Info.Width != size.x || Info.Height != size.y || Info.RowBytes != rowBytes ||
        Info.BufferSize < rowBytes * size.y)
        return -2;  // not the frames this writer makes
    const std::int32_t frames = static_cast<std::int32_t>(FImage.FrameCount());
    if ((FMode.FScanMode == dmAbsolute || FMode.FScanMode == dmHistogram || FMode.FScanMode == dmRandom) &&
        FMode.FFrameMode == fmActive)
        UpdateFrameRange(static_cast<std::int32_t>(f));
    RenderFrame(static_cast<std::int32_t>(f));
    // The handler sees a view of FBuffer, which the next frame overwrites; it must copy what it
    // wants to keep.
    if (FOnFrame)
        FOnFrame(this, TArray::CreatePseudo(dtColor8, 1, FImage.XSize(), FImage.YSize(), 1, 1, FBuffer.Data()),
                 static_cast<std::int32_t>(f), frames);
    // Bottom-up: the image's last row first; an odd last column stays behind.
    const std::int64_t pictureRow = 3 * std::int64_t(FImage.XSize());
    const std::uint8_t* src = FBuffer.DataAs<std::uint8_t>();
    // With 480 rows, row 0 goes to row 479. At a width of 641 the source advances 1923 bytes a
    // row, while 1920 are copied.
    for (std::int32_t y = 0; y < size.y; ++y)
        std::memcpy(Info.Buffer + (size.y - 1 - y) * rowBytes, src + y * pictureRow, 3 * std::size_t(size.x));
    return 0;
}

void TWriteVideo::EncoderProgress(const TProgressInfo& Info) {
    // The count is tested because Percent divides by it.
    if (FOnProgress && FImage.FrameCount() > 0) FOnProgress(this, Percent(Info.FrameNumber, FImage.FrameCount()));
}

void TWriteVideo::EncoderTerminate(const TTerminateInfo& Info) {
    // Recorded only: the outcome is raised once the encoder has returned.
    FFinished = Info.Finished && !Info.Exception;
}

void TWriteVideo::EncoderLog(std::int32_t Thread, std::int32_t Level, const std::string& Msg) {
    Log(Format("#%d.%d: %s", {Thread, Level, Msg}));
}
