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

template <class T>
T Load(const std::uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void PutInt(std::string& out, std::int64_t v) {
    char text[24];
    auto r = std::to_chars(text, text + sizeof text, v);
    out.append(text, r.ptr);
}

// "%.8g" in the given number format.
void PutReal(std::string& out, double v, const TFormatSettings& s) { out += FloatToStrGeneral(v, 8, s); }

void PutComplex(std::string& out, double re, double im, const TFormatSettings& s) {
    PutReal(out, re, s);
    if (im >= 0) {
        out += " + i";
        PutReal(out, im, s);
    } else {
        out += " - i";
        PutReal(out, -im, s);
    }
}

template <class T>
void PutColor(std::string& out, const std::uint8_t* p, bool quoted) {
    if (quoted) out += '"';
    out += '(';
    PutInt(out, Load<T>(p));
    out += ", ";
    PutInt(out, Load<T>(p + sizeof(T)));
    out += ", ";
    PutInt(out, Load<T>(p + 2 * sizeof(T)));
    out += ')';
    if (quoted) out += '"';
}

}  // namespace

// ---- TWriteTextData ----------------------------------------------------------------

TWriteTextData::TWriteTextData(TStream* AStream) : TWriteStream(AStream) { FText.reserve(kFlushAt + 256); }

TWriteTextData::~TWriteTextData() = default;

void TWriteTextData::Flush(bool Wide) {
    if (FText.empty()) return;
    if (!Wide) {
        WriteToStream(FText.data(), static_cast<std::int64_t>(FText.size()));
    } else {
        // UTF-16 little-endian; the text is ASCII but for a separator the user chose
        std::vector<std::uint8_t> bytes;
        bytes.reserve(FText.size() * 2);
        bool ascii = true;
        for (char c : FText) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
        if (ascii) {
            for (char c : FText) {
                bytes.push_back(static_cast<std::uint8_t>(c));
                bytes.push_back(0);
            }
        } else {
            for (char16_t u : Utf8ToUtf16(FText)) {
                bytes.push_back(static_cast<std::uint8_t>(u & 0xFF));
                bytes.push_back(static_cast<std::uint8_t>(u >> 8));
            }
        }
        WriteToStream(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    }
    FText.clear();
}

void TWriteTextData::PutArray(const TArray& A, TFormatId FId, bool Wide) {
    if (A.IsNullOrFree()) return;
    const bool csv = FId == ffCsv;
    const char separator = csv ? ',' : '\t';
    const TFormatSettings& settings = csv ? kPointSettings : FormatSettings();
    const std::int64_t perRow = std::int64_t(A.XSize()) * A.ChannelCount();
    const std::int64_t valueSize = A.ChannelSize();
    const std::int64_t rows = A.RowCount();
    const auto* p = static_cast<const std::uint8_t*>(A.Data());
    FText.clear();
    // one value of the array's type at q
    auto row = [&](auto put) {
        for (std::int64_t i = 0; i < perRow; ++i, p += valueSize) {
            put(p);
            if (i + 1 < perRow)
                FText += separator;
            else
                FText += "\r\n";
            if (FText.size() >= kFlushAt) Flush(Wide);
        }
    };
    for (std::int64_t r = 0; r < rows; ++r) {
        switch (A.DataType()) {
            case dtUInt1:
            case dtUInt8: row([&](const std::uint8_t* q) { PutInt(FText, *q); }); break;
            case dtUInt16: row([&](const std::uint8_t* q) { PutInt(FText, Load<std::uint16_t>(q)); }); break;
            case dtInt16: row([&](const std::uint8_t* q) { PutInt(FText, Load<std::int16_t>(q)); }); break;
            case dtInt32: row([&](const std::uint8_t* q) { PutInt(FText, Load<std::int32_t>(q)); }); break;
            case dtReal32: row([&](const std::uint8_t* q) { PutReal(FText, Load<float>(q), settings); }); break;
            case dtReal64: row([&](const std::uint8_t* q) { PutReal(FText, Load<double>(q), settings); }); break;
            case dtComplex32:
                row([&](const std::uint8_t* q) { PutComplex(FText, Load<float>(q), Load<float>(q + 4), settings); });
                break;
            case dtComplex64:
                row([&](const std::uint8_t* q) { PutComplex(FText, Load<double>(q), Load<double>(q + 8), settings); });
                break;
            case dtColor8: row([&](const std::uint8_t* q) { PutColor<std::uint8_t>(FText, q, csv); }); break;
            case dtColor16: row([&](const std::uint8_t* q) { PutColor<std::uint16_t>(FText, q, csv); }); break;
            default: return;
        }
    }
    Flush(Wide);
}

void TWriteTextData::PutChordTable(const TChordTable& Table, TFormatId FId, bool Wide) {
    if (Table.IsNull()) return;
    const char separator = FId == ffCsv ? ',' : '\t';
    FText.clear();
    FText += "Chord Table\r\n";
    FText += FId == ffCsv ? "x1,x2,y,z,t,Id,Index\r\n" : "x1\tx2\ty\tz\tt\tId\tIndex\r\n";
    for (std::int64_t i = 0; i < Table.ChordCount(); ++i) {
        const TChord& c = Table.Chord(i);
        for (std::int32_t v : {c.x1, c.x2, c.y, c.z, c.t, c.Id, c.Index}) {
            PutInt(FText, v);
            FText += separator;
        }
        FText.back() = '\r';
        FText += '\n';
        if (FText.size() >= kFlushAt) Flush(Wide);
    }
    Flush(Wide);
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

void TWriteTextImage::WriteAll() {
    BeginWrite();
    WriteImage();
    WritePalette();
    WriteXmlData();
    EndWrite();
}

void TWriteTextImage::Terminate() { FText->WriteNullTerminator(); }

void TWriteCsvImage::WriteImage() { FText->WriteArray(FImage, ffCsv); }
