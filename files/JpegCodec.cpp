/*
 * Decodes and encodes JPEG data between a TStream and rows of pixels by way of libjpeg. Buffer
 * callbacks connect the library to the stream; errors leave it by longjmp to the Run function in
 * progress, which returns 0, and only then does C++ code raise the matching exception. Reading
 * goes from ReadHeader, which checks the header and sets the output colours, to Decode, which
 * fills an image the caller has allocated. Writing is a single call, JpegEncode, which asks a
 * callback for each row.
 */
#include "files/JpegCodec.h"

#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstdio>
#include <exception>
#include <vector>

#include <jpeglib.h>

#include "files/FileErrors.h"
#include "platform/text/Format.h"
#include "platform/text/ResourceStrings.h"

// Every function here that calls into libjpeg after setjmp keeps only locals
// without destructors, since libjpeg's error handler leaves it by longjmp.

namespace {

constexpr std::size_t BufferSize = 65536;
// libjpeg's working memory beyond the image itself (progressive files keep
// every coefficient, about twice the image's bytes)
constexpr long WorkingMemory = 64L << 20;

// The error handler: remembers why and jumps back to the boundary.
struct TErrorManager {
    // Must stay the first member: the callbacks get a pointer to this part and cast it back to the
    // whole struct. The source and destination managers rely on the same layout.
    jpeg_error_mgr Pub;
    std::jmp_buf Jump;
    // Applies to errors the library finds itself; Abort replaces it with a code of its own.
    std::int32_t Code = 3;             // the file error to raise
    std::exception_ptr StreamError;  // a stream's own error, raised as it is
    bool EndedEarly = false;         // the data ended before the image
    char Reason[JMSG_LENGTH_MAX] = {};  // the library's message of its error
};

RESOURCE_STRING(SJpegEndsEarly, "the file ends before its image does");
RESOURCE_STRING(SJpegReason, "%s: %s");
RESOURCE_STRING(SJpegBadSize, "its header gives a width or height of no pixels or too many");
RESOURCE_STRING(SJpegTooLarge, "its image is far larger than the file's data could hold");

[[noreturn]] void ErrorExit(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<TErrorManager*>(cinfo->err);
    // an error of the library's own (not an Abort of ours, which set a code)
    // says why in its message
    if (!err->Reason[0] && !err->StreamError) err->Pub.format_message(cinfo, err->Reason);
    std::longjmp(err->Jump, 1);
}

// Warnings (damaged but decodable data) and trace messages are not shown.
void OutputMessage(j_common_ptr) {}

// Leaves libjpeg with a file error of Code.
[[noreturn]] void Abort(j_common_ptr cinfo, std::int32_t code) {
    auto* err = reinterpret_cast<TErrorManager*>(cinfo->err);
    err->Code = code;
    // Without a reason Raise leaves the plain text of the code, unless EndedEarly supplies one.
    err->Reason[0] = '\0';
    std::longjmp(err->Jump, 1);
}

void InitErrors(TErrorManager& err) {
    jpeg_std_error(&err.Pub);
    err.Pub.error_exit = ErrorExit;
    err.Pub.output_message = OutputMessage;
}

// Raises what the handler remembered.
[[noreturn]] void Raise(TErrorManager& err) {
    // A stream's own error goes first, since it tells the real cause better than a JPEG error made
    // from it.
    if (err.StreamError) std::rethrow_exception(err.StreamError);
    EImageFileError e(err.Code);
    const std::string reason = err.EndedEarly ? LoadResString(SJpegEndsEarly) : std::string(err.Reason);
    if (!reason.empty()) e.SetMessage(Format(LoadResString(SJpegReason), {e.Message(), reason}));
    throw e;
}

// ---- reading

struct TSourceManager {
    jpeg_source_mgr Pub;
    TStream* Stream = nullptr;
    JOCTET Buffer[BufferSize];
};

// Nothing to prepare: the constructor leaves the buffer empty, so the first demand for data calls
// FillInput.
void InitSource(j_decompress_ptr) {}

boolean FillInput(j_decompress_ptr cinfo) {
    auto* src = reinterpret_cast<TSourceManager*>(cinfo->src);
    std::int32_t n = 0;
    try {
        n = src->Stream->Read(src->Buffer, std::int32_t(BufferSize));
    } catch (...) {
        // Exceptions must not pass through the library's C frames, so the error is kept here. The
        // jump is made after the handler has ended, not out of the catch block.
        reinterpret_cast<TErrorManager*>(cinfo->err)->StreamError = std::current_exception();
    }
    if (reinterpret_cast<TErrorManager*>(cinfo->err)->StreamError) ErrorExit(reinterpret_cast<j_common_ptr>(cinfo));
    // the data ends before the image does
    if (n <= 0) {
        // Set before Abort, which does not return; Raise uses it to choose the message.
        reinterpret_cast<TErrorManager*>(cinfo->err)->EndedEarly = true;
        Abort(reinterpret_cast<j_common_ptr>(cinfo), 1);
    }
    src->Pub.next_input_byte = src->Buffer;
    src->Pub.bytes_in_buffer = std::size_t(n);
    return TRUE;
}

void SkipInput(j_decompress_ptr cinfo, long count) {
    if (count <= 0) return;
    jpeg_source_mgr* src = cinfo->src;
    // Uses up whole buffers until the rest lies within one. With 100 bytes left and 70000 to skip,
    // 69900 remain after the first round and 4364 after a full buffer of 65536, and the pointer
    // then moves by 4364. FillInput either brings at least one byte or jumps away, so the loop
    // ends even when the file is too short.
    while (count > long(src->bytes_in_buffer)) {
        count -= long(src->bytes_in_buffer);
        FillInput(cinfo);
    }
    src->next_input_byte += count;
    src->bytes_in_buffer -= std::size_t(count);
}

void TermSource(j_decompress_ptr) {}

// Files of very many scans cost time for each over the whole image.
void CountScans(j_common_ptr cinfo) {
    // The library calls this repeatedly while it works. The hook is common to both directions,
    // hence the test before the cast to a decompressor.
    if (cinfo->is_decompressor && reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > JpegMaxScans)
        Abort(cinfo, 3);
}

}  // namespace

// Info points into Err, Source and Progress, so the state must not move in memory once it is set
// up; the decoder keeps it on the heap.
struct TJpegDecoder::TState {
    jpeg_decompress_struct Info;
    TErrorManager Err;
    TSourceManager Source;
    jpeg_progress_mgr Progress;
    bool Created = false;

    ~TState() {
        if (Created) jpeg_destroy_decompress(&Info);
    }
};

namespace {

int RunReadHeader(jpeg_decompress_struct* info, TErrorManager* err) {
    if (setjmp(err->Jump)) return 0;
    // TRUE makes a file that holds only tables, without an image, an error.
    jpeg_read_header(info, TRUE);
    return 1;
}

int RunDecode(jpeg_decompress_struct* info, TErrorManager* err, std::uint8_t* data, std::int64_t rowBytes,
              JDIMENSION width, int components) {
    if (setjmp(err->Jump)) return 0;
    // The output size is final only after this call. It is compared before the first row is
    // written, because the library writes full rows and a wider one would run past the memory of
    // the image.
    jpeg_start_decompress(info);
    // rows of exactly the image's bytes
    if (info->output_width != width || info->output_components != components) Abort(reinterpret_cast<j_common_ptr>(info), 6);
    while (info->output_scanline < info->output_height) {
        JSAMPROW row = data + std::int64_t(info->output_scanline) * rowBytes;
        if (jpeg_read_scanlines(info, &row, 1) != 1) Abort(reinterpret_cast<j_common_ptr>(info), 1);
    }
    // what follows the last row (the end marker) is not needed
    return 1;
}

}  // namespace

TJpegDecoder::TJpegDecoder(TStream& Stream) : F(std::make_unique<TState>()) {
    // The error handler has to be in place before the create call, which can already report
    // errors. Source and progress are set after it, because it clears the rest of the struct.
    InitErrors(F->Err);
    F->Info.err = &F->Err.Pub;
    jpeg_create_decompress(&F->Info);
    F->Created = true;
    F->Source.Stream = &Stream;
    F->Source.Pub.init_source = InitSource;
    F->Source.Pub.fill_input_buffer = FillInput;
    F->Source.Pub.skip_input_data = SkipInput;
    F->Source.Pub.resync_to_restart = jpeg_resync_to_restart;
    F->Source.Pub.term_source = TermSource;
    F->Source.Pub.next_input_byte = nullptr;
    F->Source.Pub.bytes_in_buffer = 0;
    F->Info.src = &F->Source.Pub;
    F->Progress.progress_monitor = CountScans;
    F->Info.progress = &F->Progress;
    Stream.SetPosition(0);
}

TJpegDecoder::~TJpegDecoder() = default;

const TJpegHeader& TJpegDecoder::ReadHeader() {
    // The library reads a header once per image, so later calls, including the one from Decode,
    // get the stored result.
    if (FHaveHeader) return FHeader;
    if (!RunReadHeader(&F->Info, &F->Err)) Raise(F->Err);
    const jpeg_decompress_struct& info = F->Info;
    switch (info.jpeg_color_space) {
        case JCS_GRAYSCALE: FHeader.Grey = true; break;
        case JCS_YCbCr:
        case JCS_RGB: FHeader.Grey = false; break;
        default: throw EImageFileError(6);  // CMYK, YCCK and unknown component sets
    }
    if (info.image_width == 0 || info.image_height == 0 || info.image_width > INT32_MAX ||
        info.image_height > INT32_MAX)
        RaiseFileError<EImageFileError>(3, LoadResString(SJpegBadSize));
    FHeader.Width = std::int32_t(info.image_width);
    FHeader.Height = std::int32_t(info.image_height);
    // Reckoned from the header alone, before any pixel is decoded: 1000 x 800 in colour gives
    // 2400000 bytes, which the file's size times JpegMaxRatio must reach.
    const std::int64_t bytes = SatMul(SatMul(FHeader.Width, FHeader.Height), FHeader.Grey ? 1 : 3);
    // no image far larger than its file could hold
    if (bytes > SatMul(F->Source.Stream->Size(), JpegMaxRatio))
        RaiseFileError<EImageFileError>(3, LoadResString(SJpegTooLarge));
    // A budget of three times the image plus the fixed part: 2400000 bytes give 7200000 + 67108864
    // = 74308864. The cap leaves room for WorkingMemory, so the sum cannot overflow a long.
    F->Info.mem->max_memory_to_use = long(std::min<std::int64_t>(SatMul(bytes, 3), LONG_MAX - WorkingMemory)) + WorkingMemory;
    // Reading the header sets a default here, so the choice has to come after it and before
    // decoding starts.
    F->Info.out_color_space = FHeader.Grey ? JCS_GRAYSCALE : JCS_RGB;
    FHaveHeader = true;
    return FHeader;
}

void TJpegDecoder::Decode(const TArray& Image) {
    const TJpegHeader& h = ReadHeader();
    // The width must match exactly, but the image may have more rows than the file; the extra ones
    // are left untouched.
    if (Image.DataType() != (h.Grey ? dtUInt8 : dtColor8) || Image.ChannelCount() != 1 || Image.XSize() != h.Width ||
        Image.YSize() < h.Height || !Image.Data())
        throw EImageFileError(6);
    if (!RunDecode(&F->Info, &F->Err, Image.DataAs<std::uint8_t>(), Image.RowSize(), JDIMENSION(h.Width), h.Grey ? 1 : 3))
        Raise(F->Err);
}

// ---- writing

namespace {

struct TDestinationManager {
    jpeg_destination_mgr Pub;
    TStream* Stream = nullptr;
    JOCTET Buffer[BufferSize];
};

void InitDestination(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<TDestinationManager*>(cinfo->dest);
    dest->Pub.next_output_byte = dest->Buffer;
    dest->Pub.free_in_buffer = BufferSize;
}

// Writes n bytes of the buffer; leaves libjpeg when the stream fails.
void Put(j_compress_ptr cinfo, std::size_t n) {
    auto* dest = reinterpret_cast<TDestinationManager*>(cinfo->dest);
    auto* err = reinterpret_cast<TErrorManager*>(cinfo->err);
    std::int32_t written = 0;
    try {
        written = dest->Stream->Write(dest->Buffer, std::int32_t(n));
    } catch (...) {
        err->StreamError = std::current_exception();
    }
    if (err->StreamError) ErrorExit(reinterpret_cast<j_common_ptr>(cinfo));
    if (written != std::int32_t(n)) Abort(reinterpret_cast<j_common_ptr>(cinfo), 2);
}

boolean EmptyOutput(j_compress_ptr cinfo) {
    // The library expects the whole buffer to be written here, whatever free_in_buffer says at
    // that moment.
    Put(cinfo, BufferSize);
    InitDestination(cinfo);
    return TRUE;
}

void TermDestination(j_compress_ptr cinfo) {
    // Writes the filled part only: with 60000 bytes free, 65536 - 60000 = 5536 go out. It runs
    // from jpeg_finish_compress, so an encoding that fails earlier leaves its last buffer
    // unwritten.
    Put(cinfo, BufferSize - cinfo->dest->free_in_buffer);
}

struct TEncoder {
    jpeg_compress_struct Info;
    TErrorManager Err;
    TDestinationManager Dest;
    bool Created = false;
    ~TEncoder() {
        if (Created) jpeg_destroy_compress(&Info);
    }
};

// The input colour space must be set before the defaults, which depend on it, and the quality
// after them, since they reset the tables. The fill callback runs between library calls, so an
// exception of its own unwinds normally through this function.
int RunEncode(TEncoder* e, std::int32_t quality, const std::function<void(std::int32_t, std::uint8_t*)>* fill,
              std::uint8_t* row) {
    if (setjmp(e->Err.Jump)) return 0;
    jpeg_set_defaults(&e->Info);
    jpeg_set_quality(&e->Info, quality, TRUE);
    jpeg_start_compress(&e->Info, TRUE);
    while (e->Info.next_scanline < e->Info.image_height) {
        (*fill)(std::int32_t(e->Info.next_scanline), row);
        JSAMPROW rows = row;
        jpeg_write_scanlines(&e->Info, &rows, 1);
    }
    jpeg_finish_compress(&e->Info);
    return 1;
}

}  // namespace

void JpegEncode(TStream& Stream, std::int32_t Width, std::int32_t Height, bool Grey, std::int32_t Quality,
                const std::function<void(std::int32_t, std::uint8_t*)>& FillRow) {
    if (Width <= 0 || Height <= 0 || Width > JPEG_MAX_DIMENSION || Height > JPEG_MAX_DIMENSION) throw EBitmapError(35);
    auto e = std::make_unique<TEncoder>();
    InitErrors(e->Err);
    e->Info.err = &e->Err.Pub;
    jpeg_create_compress(&e->Info);
    e->Created = true;
    e->Dest.Stream = &Stream;
    e->Dest.Pub.init_destination = InitDestination;
    e->Dest.Pub.empty_output_buffer = EmptyOutput;
    e->Dest.Pub.term_destination = TermDestination;
    e->Info.dest = &e->Dest.Pub;
    e->Info.image_width = JDIMENSION(Width);
    e->Info.image_height = JDIMENSION(Height);
    e->Info.input_components = Grey ? 1 : 3;
    e->Info.in_color_space = Grey ? JCS_GRAYSCALE : JCS_RGB;
    // The row belongs to this frame and not to RunEncode, where a longjmp would skip its
    // destructor. It is used again for each line.
    std::vector<std::uint8_t> row(std::size_t(Width) * (Grey ? 1 : 3));
    // Quality is brought into range here: 0 becomes 1 and 150 becomes 100.
    if (!RunEncode(e.get(), std::clamp(Quality, 1, 100), &FillRow, row.data())) {
        if (e->Err.StreamError) std::rethrow_exception(e->Err.StreamError);
        // An error that is not the stream's own is raised as a plain write error, without the
        // library's reason.
        throw EFileError(2);
    }
}
