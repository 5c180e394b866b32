/*
 * Saves small arrays with the text, CSV and raw writers into a memory stream and compares the
 * resulting bytes with texts written out by hand or built from the array. Save gets its writer
 * from the factory, so most tests cover the choice of writer as well as its output. Bytes then
 * takes the text out of the stream and frees the memory. The decimal and thousands signs are
 * shared by the whole program, so the fixture puts them back after each test.
 */
#include "files/TextFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "core/Streams.h"
#include "files/FileErrors.h"
#include "files/FormatUtils.h"
#include "files/RawFiles.h"
#include "platform/text/Format.h"
#include "support/OwnedArray.h"

namespace {

// The stream's position is taken as the length, so the writer must leave it at the end of its
// output. The memory is freed here, so the text can be taken only once.
std::string Bytes(TBufferStream& s) {
    std::string text(static_cast<const char*>(s.Memory()), static_cast<std::size_t>(s.Position()));
    s.FreeMemory();
    return text;
}

// The file a writer of the format makes of the image.
std::string Save(TFormatId id, const TArray& image, bool unicode = false, bool terminate = false) {
    TBufferStream s;
    auto w = CreateImageWriter(id, &s);
    w->SetImage(image);
    // A writer that is no text writer skips this quietly, while the cast to a reference below
    // throws std::bad_cast if terminate is asked of one.
    if (auto* text = dynamic_cast<TWriteTextImage*>(w.get())) text->SetUnicode(unicode);
    w->WriteAll();
    if (terminate) dynamic_cast<TWriteTextImage&>(*w).Terminate();
    return Bytes(s);
}

// Puts a zero byte after each character, so "7" becomes 37 00, which is UTF-16 in little-endian
// order. This holds for ASCII input only.
std::string Utf16(const std::string& ascii) {
    std::string out;
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

// TearDown also runs after a failed assertion, so a decimal comma set in one test does not reach
// the next.
class TextFiles : public ::testing::Test {
protected:
    void TearDown() override { SetFormatSettings({'.', ','}); }
};

TEST_F(TextFiles, ImagesAsTabAndCommaText) {
    Owned grey(dtUInt8, 1, 2, 2);
    for (int i = 0; i < 4; ++i) grey.b()[i] = std::uint8_t(10 * i + 1);
    Owned color(dtColor8, 1, 2, 1);
    for (int i = 0; i < 6; ++i) color.b()[i] = std::uint8_t(i + 1);
    Owned three(dtUInt16, 3, 2, 1);
    for (int i = 0; i < 6; ++i) three.p()[i] = std::uint16_t(1000 * i);
    Owned planes(dtInt16, 1, 1, 2, 2);
    for (int i = 0; i < 4; ++i) planes.a.DataAs<std::int16_t>()[i] = std::int16_t(-i);
    struct Case {
        const char* what;
        const TArray& image;
        std::string text, csv;
    } cases[] = {
        {"2 × 2 bytes", grey.a, "1\t11\r\n21\t31\r\n", "1,11\r\n21,31\r\n"},
        {"colour", color.a, "(1, 2, 3)\t(4, 5, 6)\r\n", "\"(1, 2, 3)\",\"(4, 5, 6)\"\r\n"},
        {"three channels", three.a, "0\t1000\t2000\t3000\t4000\t5000\r\n", "0,1000,2000,3000,4000,5000\r\n"},
        {"two planes", planes.a, "0\r\n-1\r\n-2\r\n-3\r\n", "0\r\n-1\r\n-2\r\n-3\r\n"},
    };
    // The colour cells hold commas of their own, so CSV puts them in quotes and tab text does not.
    // The two planes of two rows follow each other with no blank line between.
    for (const Case& c : cases) {
        EXPECT_EQ(Save(ffText, c.image), c.text) << c.what;
        EXPECT_EQ(Save(ffCsv, c.image), c.csv) << c.what;
    }
    EXPECT_EQ(Save(ffText, TArray::Null()), "");
}

TEST_F(TextFiles, RealsInTabTextAreTheScalarsTextAndInCsvAlwaysHaveAPoint) {
    Owned reals(dtReal64, 1, 6);
    const double values[] = {1.5, -0.000012345678912, 1e20, 123456789.0, std::nan(""),
                             std::numeric_limits<double>::infinity()};
    std::memcpy(reals.b(), values, sizeof values);
    Owned complex(dtComplex32, 1, 2);
    const float parts[] = {1.25f, -2.5f, 0.1f, 3.0f};
    std::memcpy(complex.b(), parts, sizeof parts);
    // With a comma as the decimal sign, tab text must follow the setting and CSV must not, since
    // the comma separates its cells.
    SetFormatSettings({',', '.'});
    for (const TArray* a : {&reals.a, &complex.a}) {
        std::string expected;
        for (std::int32_t x = 0; x < a->XSize(); ++x)
            expected += a->GetChannel(0, x, 0).ToString(0) + (x + 1 < a->XSize() ? "\t" : "\r\n");
        EXPECT_EQ(Save(ffText, *a), expected);
    }
    EXPECT_EQ(Save(ffText, complex.a), "1,25 - i2,5\t0,1 + i3\r\n");
    EXPECT_EQ(Save(ffCsv, complex.a), "1.25 - i2.5,0.1 + i3\r\n");
    const std::string csv = Save(ffCsv, reals.a);
    EXPECT_EQ(csv.substr(0, 4), "1.5,");
    // Six values in one row need five commas. A decimal comma, as in "1,5", would raise the count.
    EXPECT_EQ(std::count(csv.begin(), csv.end(), ','), 5);
}

TEST_F(TextFiles, ClipboardTextAndUnicode) {
    Owned grey(dtUInt8, 1, 2, 1);
    grey.b()[0] = 7;
    grey.b()[1] = 8;
    // The length 6 is given because a plain C string would stop before the closing zero byte.
    EXPECT_EQ(Save(ffText, grey.a, false, true), std::string("7\t8\r\n\0", 6));
    EXPECT_EQ(Save(ffText, grey.a, true), "\xFF\xFE" + Utf16("7\t8\r\n"));
    // In UTF-16 the end mark is two zero bytes, and the byte order mark FF FE stands once at the
    // front.
    EXPECT_EQ(Save(ffCsv, grey.a, true, true), "\xFF\xFE" + Utf16("7,8\r\n") + std::string(2, '\0'));
}

TEST_F(TextFiles, LargeImagesGoThroughInPiecesOfText) {
    Owned big(dtUInt16, 1, 300, 200);
    // Products above 65535 wrap, which does no harm: the expected text is made from the stored
    // values.
    for (std::int64_t i = 0; i < big.a.PixelCount(); ++i) big.p()[i] = std::uint16_t(i * 13);
    for (bool unicode : {false, true}) {
        const std::string text = Save(ffCsv, big.a, unicode);
        std::string expected = unicode ? "\xFF\xFE" : "";
        std::string plain;
        for (std::int64_t i = 0; i < big.a.PixelCount(); ++i)
            plain += std::to_string(big.p()[i]) + ((i + 1) % 300 ? "," : "\r\n");
        expected += unicode ? Utf16(plain) : plain;
        EXPECT_EQ(text, expected);
    }
}

TEST_F(TextFiles, ChordTables) {
    TChordTable t;
    t.SetChordCount(2);
    t.Chord(0) = TChord{1, 2, 3, 0, 0, 1, 0};
    t.Chord(1) = TChord{-4, 5, 6, 1, 2, 3, 2};
    for (bool unicode : {false, true}) {
        for (TFormatId id : {ffText, ffCsv}) {
            TBufferStream s;
            TWriteTextData w(&s);
            w.SetUnicode(unicode);
            // The null table must add nothing, since the expected text has a single heading.
            w.WriteChordTable(TChordTable::Null(), id);
            w.WriteChordTable(t, id);
            const std::string text =
                id == ffCsv ? "Chord Table\r\nx1,x2,y,z,t,Id,Index\r\n1,2,3,0,0,1,0\r\n-4,5,6,1,2,3,2\r\n"
                            : "Chord Table\r\nx1\tx2\ty\tz\tt\tId\tIndex\r\n1\t2\t3\t0\t0\t1\t0\r\n-4\t5\t6\t1\t2\t3\t2\r\n";
            // Unlike the image writer, this one puts no byte order mark before Unicode text.
            EXPECT_EQ(Bytes(s), unicode ? Utf16(text) : text);
        }
    }
    t.FreeAndNull();
}

TEST_F(TextFiles, RawDataIsTheImagesMemoryFromTheStart) {
    Owned image(dtUInt16, 1, 4, 3);
    for (int i = 0; i < 12; ++i) image.p()[i] = std::uint16_t(0x0100 + i);
    TBufferStream s;
    // The old text leaves the position at 9. The export must start over at 0 and end at 24, which
    // is 12 pixels of 2 bytes, and not at 33.
    s.WriteText(std::string_view("old bytes"));
    auto w = CreateImageWriter(ffExport, &s);
    EXPECT_EQ(w->FormatId(), ffExport);
    w->SetImage(image.a);
    w->WriteAll();
    EXPECT_EQ(s.Position(), 24);
    EXPECT_EQ(std::memcmp(s.Memory(), image.b(), 24), 0);
    s.FreeMemory();
    // The text writer turns a null image into an empty text, but the raw export refuses it with
    // code 2.
    for (const TArray& bad : {TArray::Null(), TArray::CreateTemplate(dtUInt8, 1, 4)}) {
        TBufferStream empty;
        TWriteExport raw(&empty);
        raw.SetImage(bad);
        try {
            raw.WriteAll();
            ADD_FAILURE();
        } catch (const EBitmapError& e) {
            EXPECT_EQ(e.Code(), 2);
        }
    }
}

TEST_F(TextFiles, FactoryRows) {
    TBufferStream s;
    EXPECT_EQ(CreateImageWriter(ffText, &s)->FormatId(), ffText);
    EXPECT_NE(dynamic_cast<TWriteCsvImage*>(CreateImageWriter(ffCsv, &s).get()), nullptr);
    EXPECT_NE(dynamic_cast<TWriteExport*>(CreateImageWriter(ffExport, &s).get()), nullptr);
    // These formats can only be written, so the factory has no reader for them and returns null.
    for (TFormatId id : {ffText, ffCsv, ffExport}) EXPECT_EQ(CreateImageReader(id, &s), nullptr);
}

}  // namespace
