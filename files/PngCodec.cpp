/*
 * Decodes PNG streams into rows of samples and encodes rows into PNG streams through libpng. An
 * error inside a Run function jumps from ErrorFn to the setjmp there; the function returns 0, and
 * its caller throws what TCallState collected on the way. TCallState is libpng's I/O pointer, so
 * ReadFn, WriteFn and ErrorFn share it with the decoder or encoder that owns it. Decoding goes
 * from the limits set in the constructor through the header and the transforms to the rows;
 * encoding fills and writes one row at a time.
 */
#include "files/PngCodec.h"

#include <algorithm>
#include <cstdio>
#include <exception>

#include <png.h>

#include "files/FileErrors.h"
#include "platform/text/Format.h"
#include "platform/text/ResourceStrings.h"

// Every function here that calls into libpng after setjmp keeps only locals
// without destructors, since libpng's error handler leaves it by longjmp.

namespace {

constexpr std::uint32_t MaxDimension = 1000000;
constexpr png_alloc_size_t MaxChunkBytes = 8u << 20;
constexpr png_uint_32 MaxAncillaryChunks = 128;

// What the error handler and the stream functions pass back over the jump.
RESOURCE_STRING(SPngEndsEarly, "the file ends before its data does");
RESOURCE_STRING(SPngReason, "%s: %s");
RESOURCE_STRING(SPngBadSize, "its header gives a width or height of no pixels or too many");
RESOURCE_STRING(SPngTooLarge, "its image is far larger than the file's data could hold");
RESOURCE_STRING(SPngRowsDiffer, "its rows do not fit the image made for them");

struct TCallState {
    TStream* Stream = nullptr;
    std::exception_ptr StreamError;
    bool ShortWrite = false;
    bool EndedEarly = false;
    char Reason[128] = {};  // the library's reason of its first error
};

// Keeps why the library stopped, as its message says it.
[[noreturn]] void ErrorFn(png_structp png, png_const_charp message) {
    // Only the first message is kept, cut to 127 characters, so a later one cannot hide the cause.
    // The I/O pointer is null until png_set_read_fn or png_set_write_fn has run.
    if (auto* call = static_cast<TCallState*>(png_get_io_ptr(png)); call && !call->Reason[0] && message)
        std::snprintf(call->Reason, sizeof call->Reason, "%s", message);
    png_longjmp(png, 1);
}

// "Invalid image file" with why the file could not be read.
[[noreturn]] void RaiseRead(const TCallState& Call) {
    // The stream's own exception comes first, as it is the real cause; an early end goes before
    // the library's text, which would then only repeat what ReadFn passed to png_error.
    if (Call.StreamError) std::rethrow_exception(Call.StreamError);
    EPngError e(3);
    const std::string reason = Call.EndedEarly ? LoadResString(SPngEndsEarly) : std::string(Call.Reason);
    if (!reason.empty()) e.SetMessage(Format(LoadResString(SPngReason), {e.Message(), reason}));
    throw e;
}
// Passed so that warnings are dropped; without a handler libpng prints them to stderr.
void WarningFn(png_structp, png_const_charp) {}

void ReadFn(png_structp png, png_bytep data, std::size_t length) {
    auto* call = static_cast<TCallState*>(png_get_io_ptr(png));
    std::size_t done = 0;
    try {
        while (done < length) {
            // The stream is given a signed 32-bit length, so a request is split into pieces of at
            // most 1 GiB. A short read goes on with the rest; only a result of 0 or less ends the
            // loop.
            const std::int32_t piece = std::int32_t(std::min<std::size_t>(length - done, 1 << 30));
            const std::int32_t n = call->Stream->Read(data + done, piece);
            if (n <= 0) break;
            done += std::size_t(n);
        }
    } catch (...) {
        call->StreamError = std::current_exception();
    }
    // png_error is called outside the catch block because it leaves by longjmp, which must not
    // skip the end of a handler.
    if (done != length) {
        call->EndedEarly = !call->StreamError;
        png_error(png, "the data ends early");
    }
}

void WriteFn(png_structp png, png_bytep data, std::size_t length) {
    auto* call = static_cast<TCallState*>(png_get_io_ptr(png));
    std::size_t done = 0;
    try {
        while (done < length) {
            const std::int32_t piece = std::int32_t(std::min<std::size_t>(length - done, 1 << 30));
            const std::int32_t n = call->Stream->Write(data + done, piece);
            // Unlike in ReadFn, a piece taken only in part counts as a failure and is not
            // continued.
            if (n != piece) break;
            done += std::size_t(n);
        }
    } catch (...) {
        call->StreamError = std::current_exception();
    }
    if (done != length) {
        // Also set after an exception, so PngEncode has to test StreamError before it.
        call->ShortWrite = true;
        png_error(png, "the stream takes no more");
    }
}

// Given no flush function, libpng falls back to its stdio one, and the I/O pointer here is no
// FILE.
void FlushFn(png_structp) {}

}  // namespace

struct TPngDecoder::TState {
    png_structp Png = nullptr;
    png_infop Info = nullptr;
    TCallState Call;
    // Runs also when the constructor of TPngDecoder throws, because F is already built by then;
    // pointers not yet created are null, which libpng accepts.
    ~TState() { png_destroy_read_struct(&Png, &Info, nullptr); }
};

namespace {

int RunReadInfo(png_structp png, png_infop info) {
    // Each Run function sets its own jump target, since a jump buffer is dead once the function
    // that filled it has returned.
    if (setjmp(png_jmpbuf(png))) return 0;
    png_read_info(png, info);
    return 1;
}

// The transforms to one byte a sample (or little-endian words), alpha dropped.
int RunTransforms(png_structp png, png_infop info) {
    if (setjmp(png_jmpbuf(png))) return 0;
    const int depth = png_get_bit_depth(png, info);
    const int type = png_get_color_type(png, info);
    // Samples of 1, 2 or 4 bits get a byte each with their value unchanged: a 1-bit pixel becomes
    // 0 or 1, not 255.
    if (depth < 8) png_set_packing(png);
    if (depth == 16) png_set_swap(png);
    if (type & PNG_COLOR_MASK_ALPHA) png_set_strip_alpha(png);
    png_set_interlace_handling(png);
    // Must follow the transforms above: it fixes the row size that Decode compares with the
    // image's.
    png_read_update_info(png, info);
    return 1;
}

int RunReadImage(png_structp png, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png))) return 0;
    png_read_image(png, rows);
    return 1;
}

}  // namespace

TPngDecoder::TPngDecoder(TStream& Stream) : F(std::make_unique<TState>()) {
    F->Call.Stream = &Stream;
    F->Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, ErrorFn, WarningFn);
    if (!F->Png) throw EPngError(3);
    F->Info = png_create_info_struct(F->Png);
    if (!F->Info) throw EPngError(3);
    png_set_read_fn(F->Png, &F->Call, ReadFn);
    png_set_user_limits(F->Png, MaxDimension, MaxDimension);
    png_set_chunk_cache_max(F->Png, MaxAncillaryChunks);
    png_set_chunk_malloc_max(F->Png, MaxChunkBytes);
    // libpng only warns when an ancillary chunk passes the limit above and
    // allocates what its length claims anyway; nothing of those chunks is
    // used, so they are all skipped unread (every chunk but IHDR, PLTE, tRNS,
    // IDAT and IEND, known or not) and no chunk's length sizes a buffer.
    png_set_keep_unknown_chunks(F->Png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
    png_set_keep_unknown_chunks(F->Png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    Stream.SetPosition(0);
}

TPngDecoder::~TPngDecoder() = default;

const TPngHeader& TPngDecoder::ReadHeader() {
    if (FHaveHeader) return FHeader;
    auto fail = [&]() -> void { RaiseRead(F->Call); };
    if (!RunReadInfo(F->Png, F->Info)) fail();
    png_uint_32 width = 0, height = 0;
    int depth = 0, type = 0, interlace = 0;
    png_get_IHDR(F->Png, F->Info, &width, &height, &depth, &type, &interlace, nullptr, nullptr);
    if (width == 0 || height == 0 || width > INT32_MAX || height > INT32_MAX)
        RaiseFileError<EPngError>(3, LoadResString(SPngBadSize));
    const int channels = png_get_channels(F->Png, F->Info);
    // the filtered rows must come from the stream's bytes: deflate packs at most about 1032 to 1
    const std::int64_t rowBytes = (std::int64_t(width) * channels * depth + 7) / 8 + 1;
    // Channels and depth are still the file's own here, and the extra byte is the filter type of
    // each row: 100 RGB pixels of 8 bits give 301 bytes, 10 pixels of 1-bit grey give 3. The test
    // comes before the caller learns the size and can allocate for it.
    if (SatMul(rowBytes, height) > SatMul(F->Call.Stream->Size(), PngMaxRatio))
        RaiseFileError<EPngError>(3, LoadResString(SPngTooLarge));
    FHeader.Width = std::int32_t(width);
    FHeader.Height = std::int32_t(height);
    // Depth and colour type stay those of the file, although the rows come out transformed.
    FHeader.BitDepth = depth;
    FHeader.ColorType = type;
    FHeader.Interlaced = interlace != PNG_INTERLACE_NONE;
    FPalette.clear();
    png_colorp colours = nullptr;
    int entries = 0;
    if (type == PNG_COLOR_TYPE_PALETTE && png_get_PLTE(F->Png, F->Info, &colours, &entries) && colours)
        for (int i = 0; i < entries; ++i) FPalette.insert(FPalette.end(), {colours[i].red, colours[i].green, colours[i].blue});
    if (!RunTransforms(F->Png, F->Info)) fail();
    FHaveHeader = true;
    return FHeader;
}

void TPngDecoder::Decode(const TArray& Image) {
    const TPngHeader& h = ReadHeader();
    const std::int64_t rowBytes = Image.RowSize();
    // Row sizes must match exactly, because libpng writes whole rows through bare pointers; image
    // rows beyond the header's height are allowed and stay untouched.
    if (!Image.Data() || Image.XSize() != h.Width || Image.YSize() < h.Height ||
        std::int64_t(png_get_rowbytes(F->Png, F->Info)) != rowBytes)
        RaiseFileError<EPngError>(3, LoadResString(SPngRowsDiffer));
    // Kept here and not in RunReadImage, where a longjmp would skip the vector's destructor.
    std::vector<png_bytep> rows(std::size_t(h.Height));
    for (std::int32_t y = 0; y < h.Height; ++y) rows[std::size_t(y)] = Image.DataAs<png_byte>() + y * rowBytes;
    if (!RunReadImage(F->Png, rows.data())) RaiseRead(F->Call);
}

// ---- writing

namespace {

struct TPngEncoder {
    png_structp Png = nullptr;
    png_infop Info = nullptr;
    TCallState Call;
    ~TPngEncoder() { png_destroy_write_struct(&Png, &Info); }
};

int RunEncode(TPngEncoder* e, std::int32_t width, std::int32_t height, int type, int depth, const png_color* palette,
              int entries, int level, const std::function<void(std::int32_t, std::uint8_t*)>* fill,
              std::uint8_t* row) {
    if (setjmp(png_jmpbuf(e->Png))) return 0;
    png_set_IHDR(e->Png, e->Info, png_uint_32(width), png_uint_32(height), depth, type, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (type == PNG_COLOR_TYPE_PALETTE) png_set_PLTE(e->Png, e->Info, palette, entries);
    png_set_compression_level(e->Png, level);
    png_write_info(e->Png, e->Info);
    // The fill function runs between libpng calls, so an exception from it crosses none of the
    // library's frames.
    for (std::int32_t y = 0; y < height; ++y) {
        (*fill)(y, row);
        png_write_row(e->Png, row);
    }
    png_write_end(e->Png, e->Info);
    return 1;
}

}  // namespace

void PngEncode(TStream& Stream, std::int32_t Width, std::int32_t Height, std::int32_t ColorType,
               std::int32_t BitDepth, const std::vector<std::uint8_t>& Palette, std::int32_t Level,
               const std::function<void(std::int32_t, std::uint8_t*)>& FillRow) {
    if (Width <= 0 || Height <= 0 || std::uint32_t(Width) > MaxDimension || std::uint32_t(Height) > MaxDimension)
        throw EPngError(38);
    auto e = std::make_unique<TPngEncoder>();
    e->Call.Stream = &Stream;
    e->Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, ErrorFn, WarningFn);
    if (!e->Png) throw EPngError(2);
    e->Info = png_create_info_struct(e->Png);
    if (!e->Info) throw EPngError(2);
    png_set_write_fn(e->Png, &e->Call, WriteFn, FlushFn);
    std::vector<png_color> colours(Palette.size() / 3);
    for (std::size_t i = 0; i < colours.size(); ++i)
        colours[i] = {Palette[3 * i], Palette[3 * i + 1], Palette[3 * i + 2]};
    // A row of 10 pixels takes 30 bytes as RGB, 2 bytes at depth 1 (6 bits left over) and 10 bytes
    // otherwise.
    const std::size_t rowBytes = ColorType == PNG_COLOR_TYPE_RGB ? std::size_t(Width) * 3
                                 : BitDepth == 1                 ? (std::size_t(Width) + 7) / 8
                                                                 : std::size_t(Width);
    std::vector<std::uint8_t> row(rowBytes);
    if (!RunEncode(e.get(), Width, Height, ColorType, BitDepth, colours.data(), int(colours.size()),
                   std::clamp(Level, 0, 9), &FillRow, row.data())) {
        if (e->Call.StreamError) std::rethrow_exception(e->Call.StreamError);
        if (e->Call.ShortWrite) throw EFileError(2);
        throw EPngError(2);
    }
}
