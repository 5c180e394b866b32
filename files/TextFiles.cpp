/*
 * Turns arrays and chord tables into separated text and sends it to the stream in large pieces.
 * The public write methods choose 8-bit or UTF-16 output and end in PutArray or PutChordTable,
 * which format into a char buffer and hand it to Flush, where the output encoding is applied. The
 * two image writers hold a TWriteTextData on the same stream and differ in the format id they
 * pass. The byte-order mark has to precede the text, so WriteAll calls BeginWrite first.
 */
#include "files/TextFiles.h"

#include <charconv>
#include <cstring>
#include <vector>

#include "platform/text/Ansi.h"
#include "platform/text/Format.h"

namespace {

constexpr std::size_t kFlushAt = 1 << 16;

// CSV numbers use a decimal point whatever the user's locale.
const TFormatSettings kPointSettings{'.', ','};

// Copying the bytes works at any alignment, where reading through a cast pointer would not be
// defined.
template <class T>
T Load(const std::uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Each Put writes at `o` and returns the end; a value takes at most kValueRoom.
constexpr std::size_t kValueRoom = 128;

// The longest 64-bit value, -9223372036854775808, has 20 characters, so 24 are enough and the
// result needs no error check. No terminating zero is written.
char* PutInt(char* o, std::int64_t v) { return std::to_chars(o, o + 24, v).ptr; }

char* PutText(char* o, std::string_view text) {
    std::memcpy(o, text.data(), text.size());
    return o + text.size();
}

// "%.8g" in the given number format.
char* PutReal(char* o, double v, const TFormatSettings& s) { return PutText(o, FloatToStrGeneral(v, 8, s)); }

// The sign becomes part of the joining text and the magnitude follows it: 1.5 and -2 give "1.5 -
// i2". A NaN imaginary part fails the comparison and takes the minus form.
char* PutComplex(char* o, double re, double im, const TFormatSettings& s) {
    o = PutReal(o, re, s);
    if (im >= 0) return PutReal(PutText(o, " + i"), im, s);
    return PutReal(PutText(o, " - i"), -im, s);
}

// T is the type of one sample; the three samples lie side by side, so the second starts sizeof(T)
// bytes after the first.
template <class T>
char* PutColor(char* o, const std::uint8_t* p, bool quoted) {
    if (quoted) *o++ = '"';
    *o++ = '(';
    o = PutInt(o, Load<T>(p));
    o = PutText(o, ", ");
    o = PutInt(o, Load<T>(p + sizeof(T)));
    o = PutText(o, ", ");
    o = PutInt(o, Load<T>(p + 2 * sizeof(T)));
    *o++ = ')';
    if (quoted) *o++ = '"';
    return o;
}

}  // namespace

// ---- TWriteTextData ----------------------------------------------------------------

TWriteTextData::TWriteTextData(TStream* AStream) : TWriteStream(AStream) {}

TWriteTextData::~TWriteTextData() = default;

// Text is UTF-8 and is converted piece by piece, so a piece must not end inside a multi-byte
// character. The callers keep to this by flushing after whole values or lines.
void TWriteTextData::Flush(std::string_view Text, bool Wide) {
    if (Text.empty()) return;
    // the text is ASCII but for a decimal separator the user chose
    bool ascii = true;
    for (char c : Text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (!Wide) {
        if (ascii) {
            WriteToStream(Text.data(), static_cast<std::int64_t>(Text.size()));
        } else {
            const AnsiString ansi = Utf8ToAnsi(Text);
            WriteToStream(ansi.data(), static_cast<std::int64_t>(ansi.size()));
        }
        return;
    }
    // UTF-16 little-endian
    std::vector<std::uint8_t> bytes;
    // Two bytes per input byte are enough for either branch: a UTF-8 character never needs more
    // UTF-16 units than it has bytes.
    bytes.reserve(Text.size() * 2);
    if (ascii) {
        for (char c : Text) {
            bytes.push_back(static_cast<std::uint8_t>(c));
            bytes.push_back(0);
        }
    } else {
        for (char16_t u : Utf8ToUtf16(Text)) {
            bytes.push_back(static_cast<std::uint8_t>(u & 0xFF));
            bytes.push_back(static_cast<std::uint8_t>(u >> 8));
        }
    }
    WriteToStream(bytes.data(), static_cast<std::int64_t>(bytes.size()));
}

// Walks the array's memory once from start to end, so it relies on rows and frames lying there
// without gaps. A complex number or a colour counts as one value: 3 pixels of 2 channels give 6
// values on a line.
void TWriteTextData::PutArray(const TArray& A, TFormatId FId, bool Wide) {
    if (A.IsNullOrFree()) return;
    const bool csv = FId == ffCsv;
    const char separator = csv ? ',' : '\t';
    const TFormatSettings& settings = csv ? kPointSettings : FormatSettings();
    const std::int64_t perRow = std::int64_t(A.XSize()) * A.ChannelCount();
    const std::int64_t valueSize = A.ChannelSize();
    const std::int64_t rows = A.RowCount();
    const auto* p = static_cast<const std::uint8_t*>(A.Data());
    // A value starts with o below limit, so the extra room takes the whole value with its
    // separator or line end.
    std::vector<char> buffer(kFlushAt + kValueRoom);
    char* const begin = buffer.data();
    char* const limit = begin + kFlushAt;
    char* o = begin;
    // the values of one row; put(q, o) writes the value at q
    auto row = [&](auto put) {
        // p is captured by reference and runs on from row to row; it is not reset for a new line.
        for (std::int64_t i = 0; i < perRow; ++i, p += valueSize) {
            o = put(p, o);
            if (i + 1 < perRow) {
                *o++ = separator;
            } else {
                *o++ = '\r';
                *o++ = '\n';
            }
            // Tested after the separator, so a piece ends between values. It may end in the middle
            // of a line, which the next piece continues.
            if (o >= limit) {
                Flush(std::string_view(begin, std::size_t(o - begin)), Wide);
                o = begin;
            }
        }
    };
    for (std::int64_t r = 0; r < rows; ++r) {
        // The type is chosen once per row, which keeps the switch out of the loop over values.
        switch (A.DataType()) {
            case dtUInt1:
            case dtUInt8: row([](const std::uint8_t* q, char* out) { return PutInt(out, *q); }); break;
            case dtUInt16: row([](const std::uint8_t* q, char* out) { return PutInt(out, Load<std::uint16_t>(q)); }); break;
            case dtInt16: row([](const std::uint8_t* q, char* out) { return PutInt(out, Load<std::int16_t>(q)); }); break;
            case dtInt32: row([](const std::uint8_t* q, char* out) { return PutInt(out, Load<std::int32_t>(q)); }); break;
            case dtReal32:
                row([&](const std::uint8_t* q, char* out) { return PutReal(out, Load<float>(q), settings); });
                break;
            case dtReal64:
                row([&](const std::uint8_t* q, char* out) { return PutReal(out, Load<double>(q), settings); });
                break;
            case dtComplex32:
                row([&](const std::uint8_t* q, char* out) {
                    return PutComplex(out, Load<float>(q), Load<float>(q + 4), settings);
                });
                break;
            case dtComplex64:
                row([&](const std::uint8_t* q, char* out) {
                    return PutComplex(out, Load<double>(q), Load<double>(q + 8), settings);
                });
                break;
            case dtColor8:
                row([csv](const std::uint8_t* q, char* out) { return PutColor<std::uint8_t>(out, q, csv); });
                break;
            case dtColor16:
                row([csv](const std::uint8_t* q, char* out) { return PutColor<std::uint16_t>(out, q, csv); });
                break;
            // An element type without a text form leaves on the first row, with the buffer still
            // empty.
            default: return;
        }
    }
    Flush(std::string_view(begin, std::size_t(o - begin)), Wide);
}

void TWriteTextData::PutChordTable(const TChordTable& Table, TFormatId FId, bool Wide) {
    if (Table.IsNull()) return;
    const char separator = FId == ffCsv ? ',' : '\t';
    std::string text = FId == ffCsv ? "Chord Table\r\nx1,x2,y,z,t,Id,Index\r\n"
                                    : "Chord Table\r\nx1\tx2\ty\tz\tt\tId\tIndex\r\n";
    // Seven 32-bit numbers of up to 11 characters, each with a separator, take 84 characters, and
    // the line feed makes 85 of the 96.
    char line[8 * 12];
    for (std::int64_t i = 0; i < Table.ChordCount(); ++i) {
        const TChord& c = Table.Chord(i);
        char* o = line;
        for (std::int32_t v : {c.x1, c.x2, c.y, c.z, c.t, c.Id, c.Index}) {
            o = PutInt(o, v);
            *o++ = separator;
        }
        // The separator after the seventh number is overwritten by the carriage return.
        o[-1] = '\r';
        *o++ = '\n';
        text.append(line, o);
        if (text.size() >= kFlushAt) {
            Flush(text, Wide);
            text.clear();
        }
    }
    Flush(text, Wide);
}

void TWriteTextData::WriteUnicodeArray(const TArray& A, TFormatId FId) { PutArray(A, FId, true); }

void TWriteTextData::WriteAnsiArray(const TArray& A, TFormatId FId) { PutArray(A, FId, false); }

void TWriteTextData::WriteUnicodeChordTable(const TChordTable& Table, TFormatId FId) {
    PutChordTable(Table, FId, true);
}

void TWriteTextData::WriteAnsiChordTable(const TChordTable& Table, TFormatId FId) {
    PutChordTable(Table, FId, false);
}

void TWriteTextData::WriteBOM() {
    // U+FEFF with its low byte first, matching the byte order Flush writes.
    static const std::uint8_t bom[2] = {0xFF, 0xFE};
    if (FUnicode) WriteToStream(bom, 2);
}

void TWriteTextData::WriteArray(const TArray& A, TFormatId FId) {
    if (FUnicode)
        WriteUnicodeArray(A, FId);
    else
        WriteAnsiArray(A, FId);
}

void TWriteTextData::WriteChordTable(const TChordTable& Table, TFormatId FId) {
    if (FUnicode)
        WriteUnicodeChordTable(Table, FId);
    else
        WriteAnsiChordTable(Table, FId);
}

void TWriteTextData::WriteNullTerminator() {
    static const std::uint8_t zeros[2] = {0, 0};
    WriteToStream(zeros, FUnicode ? 2 : 1);
}

// ---- TWriteTextImage, TWriteCsvImage -----------------------------------------------

TWriteTextImage::TWriteTextImage(TStream* AStream)
    : TWriteImage(AStream), FText(std::make_unique<TWriteTextData>(AStream)) {}

TWriteTextImage::~TWriteTextImage() = default;

void TWriteTextImage::BeginWrite() {
    if (FText->Unicode()) FText->WriteBOM();
}

void TWriteTextImage::WriteImage() { FText->WriteArray(FImage, ffText); }

// Terminate is not part of this sequence; a caller that wants the closing zero calls it
// afterwards.
void TWriteTextImage::WriteAll() {
    BeginWrite();
    WriteImage();
    WritePalette();
    WriteXmlData();
    EndWrite();
}

void TWriteTextImage::Terminate() { FText->WriteNullTerminator(); }

// The inherited WriteAll reaches this override by virtual dispatch, so the order of steps is the
// same as for tab text.
void TWriteCsvImage::WriteImage() { FText->WriteArray(FImage, ffCsv); }
