/*
 * Checks the QXML writer and reader against fixed texts and against each other. Writer tests
 * collect the output in a TBufferStream and compare it as text, and reader tests pass handmade
 * documents through ReadText into a TReadResult or look only at the error code from ReadCode.
 * Round trips write images, colour tables, trees and chord tables and compare what comes back.
 * Binary encoding, letter case, number format and the source of the memory status are global, so
 * the fixture resets them after each test. Buffer streams, chord tables and trees built by a test
 * are freed by hand, while arrays sit in Owned or TReadResult.
 */
#include "files/XmlFiles.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <random>
#include <vector>

#include "core/AppSettings.h"
#include "core/ChordData.h"
#include "core/TextEncoding.h"
#include "core/MemoryUtils.h"
#include "core/Streams.h"
#include "core/XmlParser.h"
#include "core/XmlUtils.h"
#include "files/FileErrors.h"
#include "files/FileSettings.h"
#include "files/FormatUtils.h"
#include "files/XmlMeta.h"
#include "platform/base/MemoryStatus.h"
#include "platform/text/Format.h"
#include "support/ExternalTools.h"
#include "support/OwnedArray.h"
#include "support/TempFolder.h"

namespace {

// Serves both as expected output and as the start of handmade documents. Its length is also used
// as the position right after the opening root tag, where tests insert text.
const std::string kHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n<!--Tanwick QXML format-->\r\n"
    "<tanwick xmlns=\"urn:tanwick:qxml\">\r\n";

// After writing, the position is the length of the text. The string has to copy the bytes before
// FreeMemory, which leaves the pointer useless, so the stream's content can be taken once.
std::string StreamText(TBufferStream& s) {
    std::string text(static_cast<const char*>(s.Memory()), static_cast<std::size_t>(s.Position()));
    s.FreeMemory();
    return text;
}

// The default arguments mean no colour table and no tree. The arrays and the tree stay with the
// caller, who frees them afterwards.
std::string WriteQxml(const TArray& image, const TArray& palette = TArray::Null(), PXmlNode tree = nullptr) {
    TBufferStream s;
    TWriteXmlImage w(&s);
    w.SetImage(image);
    w.SetPalette(palette);
    w.SetXmlData(tree);
    w.WriteAll();
    return StreamText(s);
}

// Runs the TWriteXml calls of `write` and returns the text.
template <class F>
std::string WriteWith(F write) {
    TBufferStream s;
    TWriteXml w(&s);
    write(w);
    // Hands on the text the writer still holds back. StreamText reads the stream directly and
    // would otherwise miss the end of it.
    w.Flush();
    return StreamText(s);
}

// What a reader gave, freed with the test.
struct TReadResult {
    TArray image, palette;
    PXmlNode tree = nullptr;
    // The same value a reader reports before it has identified anything.
    TFormatClass formatClass = fcAll;
    // Also runs after a failed read, when the fields still have their initial values, so freeing a
    // null array or tree has to be harmless.
    ~TReadResult() {
        image.FreeData();
        palette.FreeData();
        XmlFreeNode(tree);
    }
};

// Drives a reader made by the factory in the usual order, Identify and then ReadData. What is
// taken from it belongs to out from then on, and out is filled with pixels only if ReadData did
// not throw.
void ReadStream(TStream& s, TReadResult& out) {
    auto r = CreateImageReader(ffXml, &s);
    r->Identify();
    out.formatClass = r->FormatClass();
    r->ReadData();
    out.image = r->Image();
    out.palette = r->Palette();
    out.tree = r->XmlData();
}

void ReadText(const std::string& text, TReadResult& out) {
    TBufferStream s;
    s.WriteText(std::string_view(text));
    s.TrimMemory(0);
    // Writing left the position at the end of the text, and reading has to start at the front.
    s.SetPosition(0);
    try {
        ReadStream(s, out);
    } catch (...) {
        // The stream's memory is released by hand, so the error path needs its own call before the
        // exception goes on to ReadCode.
        s.FreeMemory();
        throw;
    }
    s.FreeMemory();
}

// The file error code of reading the text, 0 when it reads.
int ReadCode(const std::string& text) {
    // Declared outside the try block, so the results are freed on both paths. An exception other
    // than EFileError is not turned into a code and fails the test.
    TReadResult r;
    try {
        ReadText(text, r);
    } catch (const EFileError& e) {
        return e.Code();
    }
    return 0;
}

// The index counts bytes, not pixels: in a colour table, byte 3 is the first component of entry 1.
std::uint8_t Byte(const TArray& a, std::int64_t i) { return a.DataAs<std::uint8_t>()[i]; }

// An image item of the given elements after the head.
std::string Doc(const std::string& items) { return kHead + items + "</tanwick>\r\n"; }

// xmllint's verdict on the file (empty when it is well-formed), or nullopt without xmllint.
std::optional<std::string> XmlLint(const std::string& file) {
    // Looks for the tool once per run. Without it the callers skip their check and do not fail.
    static const bool have = HaveTool("xmllint");
    if (!have) return std::nullopt;
    TToolRun r = RunTool("xmllint --noout " + ShellWord(file));
    // An empty text means well-formed, so a run that fails without printing must be given some
    // text.
    if (r.Status != 0 && r.Output.empty()) r.Output = "xmllint failed";
    return r.Output;
}

class QxmlFiles : public ::testing::Test {
protected:
    // Runs after failed tests too and puts back base64, names that depend on letter case, the
    // decimal point and the default memory status. A test may therefore change these settings
    // without restoring them.
    void TearDown() override {
        SetXmlBinaryCode(1);
        SetXmlIgnoreCase(false);
        SetFormatSettings({'.', ','});
        SetMemoryStatusSource({});
    }
};

// Random bytes (0 or 1 in a binary image).
void Fill(Owned& o, unsigned seed) {
    // The output of mt19937 is fixed by the standard, so a seed gives the same bytes on each run
    // and a failure can be repeated.
    std::mt19937 rng(seed);
    for (std::int64_t i = 0; i < o.a.DataSize(); ++i) o.b()[i] = static_cast<std::uint8_t>(rng());
    if (o.a.IsBinary())
        for (std::int64_t i = 0; i < o.a.DataSize(); ++i) o.b()[i] &= 1;
}

// ---- the writer's text ------------------------------------------------------------

TEST_F(QxmlFiles, SmallImageInHexIsWrittenToTheByte) {
    // Hex makes the four pixel bytes readable in the expected text. The empty line before them
    // comes from the rule for short payloads, shown in the next test.
    SetXmlBinaryCode(0);
    Owned image(dtUInt8, 1, 2, 2);
    for (int i = 0; i < 4; ++i) image.b()[i] = std::uint8_t(i + 1);
    EXPECT_EQ(WriteQxml(image.a),
              Doc("<image>\r\n"
                  "<datatype>UInt8</datatype>\r\n"
                  "<type tag=\"deprecated\">Byte</type>\r\n"
                  "<xsize>2</xsize>\r\n<ysize>2</ysize>\r\n"
                  "<data encoding=\"hex\">\r\n\r\n01020304\r\n</data>\r\n"
                  "</image>\r\n"));
}

// A full line has 80 characters, which is 60 bytes in base64 and 40 in hex. The cases lie at a
// full line and one byte past it, where a wrong count would add or lose a line break.
TEST_F(QxmlFiles, PayloadLinesOfHexAndBase64) {
    std::vector<std::uint8_t> bytes(121);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = std::uint8_t(i * 7);
    const std::string b64_60 = Base64EncodeToText(bytes.data(), 60);
    ASSERT_EQ(b64_60.size(), 80u);
    // A remainder shorter than a full line is put after a line break even when no full line
    // precedes it. So 3 bytes give an empty line and then 6 digits, while 40 bytes of hex give one
    // line without an empty one.
    struct Case {
        std::int64_t n;
        std::int32_t scheme;
        std::string lines;
    } cases[] = {
        // exactly one line: no empty line, no padding
        {60, 1, b64_60},
        // one more byte: a second line of 4 characters ending in "=="
        {61, 1, b64_60 + "\r\n" + Base64EncodeToText(bytes.data() + 60, 1)},
        {120, 1, b64_60 + "\r\n" + Base64EncodeToText(bytes.data() + 60, 60)},
        {40, 0, HexEncodeToText(bytes.data(), 40)},
        {41, 0, HexEncodeToText(bytes.data(), 40) + "\r\n" + HexEncodeToText(bytes.data() + 40, 1)},
        {3, 0, "\r\n" + HexEncodeToText(bytes.data(), 3)},
        {0, 1, ""},
    };
    for (const Case& c : cases) {
        const std::string name = c.scheme ? "base64" : "hex";
        EXPECT_EQ(WriteWith([&](TWriteXml& w) { w.AddBinaryData("d", bytes.data(), c.n, c.scheme); }),
                  "<d encoding=\"" + name + "\">\r\n" + c.lines + "\r\n</d>\r\n")
            << c.n;
        // The count attribute holds the number of raw bytes, not of characters: 61 bytes are
        // announced as 61 although they take 84 base64 characters.
        EXPECT_EQ(WriteWith([&](TWriteXml& w) { w.AddBinaryCountData("d", bytes.data(), c.n, c.scheme); }),
                  "<d count=\"" + std::to_string(c.n) + "\" encoding=\"" + name + "\">\r\n" + c.lines + "\r\n</d>\r\n")
            << c.n;
    }
    ASSERT_EQ(cases[1].lines.substr(cases[1].lines.size() - 2), "==");
    // an encoding that does not exist writes nothing at all
    EXPECT_EQ(WriteWith([&](TWriteXml& w) {
                  w.AddBinaryData("d", bytes.data(), 10, 2);
                  w.AddBinaryCountData("d", bytes.data(), 10, -1);
                  w.WriteEncodedData(bytes.data(), 10, 7);
              }),
              "");
}

TEST_F(QxmlFiles, ArrayElementsAppearOnlyWhereTheyTellSomething) {
    // One channel, one plane and one time point are what a reader assumes when the elements are
    // missing, so they are left out.
    Owned plain(dtUInt16, 1, 3, 1);
    std::string text = WriteQxml(plain.a);
    for (const char* absent : {"<channels>", "<zsize>", "<tsize>", "<colortable"})
        EXPECT_EQ(text.find(absent), std::string::npos) << absent;
    Owned stack(dtReal32, 3, 2, 1, 2, 3);
    text = WriteQxml(stack.a);
    EXPECT_NE(text.find("<datatype>Real32</datatype>\r\n<type tag=\"deprecated\">Single</type>\r\n"
                        "<channels>3</channels>\r\n<xsize>2</xsize>\r\n<ysize>1</ysize>\r\n"
                        "<zsize>2</zsize>\r\n<tsize>3</tsize>\r\n<data encoding=\"base64\">\r\n"),
              std::string::npos);
    // a null image: the image element holds nothing
    EXPECT_EQ(WriteQxml(TArray::Null()), Doc("<image>\r\n</image>\r\n"));
}

TEST_F(QxmlFiles, OnlyColor8TablesAreWritten) {
    Owned image(dtUInt8, 1, 1, 1);
    Owned grey(dtUInt8, 1, 4);
    // A table of another type is dropped silently: the text is the same as without a table.
    EXPECT_EQ(WriteQxml(image.a, grey.a), WriteQxml(image.a));
    SetXmlBinaryCode(0);
    Owned table(dtColor8, 1, 2);
    // Two entries of three bytes. The count in the text below is 6, as it counts bytes and not
    // entries.
    for (int i = 0; i < 6; ++i) table.b()[i] = std::uint8_t(0xA0 + i);
    EXPECT_NE(WriteQxml(image.a, table.a)
                  .find("</data>\r\n<colortable count=\"6\" encoding=\"hex\">\r\n\r\nA0A1A2A3A4A5\r\n</colortable>\r\n"
                        "</image>\r\n"),
              std::string::npos);
}

TEST_F(QxmlFiles, ChordTables) {
    // empty: the two tags of the element and nothing between them
    EXPECT_EQ(WriteWith([](TWriteXml& w) {
                  w.BeginChordTable();
                  w.WriteChordTable(TChordTable::Null());
                  w.EndChordTable();
              }),
              "<chordtable>\r\n</chordtable>\r\n");
    SetXmlBinaryCode(0);
    TChordTable t;
    t.SetChordCount(1);
    t.Chord(0) = TChord{1, 2, 3, 0, 0, 1, 0};
    // Works out the pixel count that appears as npixels below: the run from x = 1 to 2 includes
    // both ends and has 2 pixels.
    t.IndexChords(true);
    t.SetOffset({5, 6});
    t.SetOrigSize({640, 480});
    t.SetZSize(1);
    t.SetTSize(1);
    // Called without the begin and end calls, so the expected text has no enclosing element. The
    // chord is written as 7 values of 4 bytes, low byte first, so 1 reads 01000000.
    const std::string text = WriteWith([&](TWriteXml& w) { w.WriteChordTable(t); });
    t.FreeAndNull();
    EXPECT_EQ(text,
              "<chords>\r\n<datatype>Int32</datatype>\r\n<type tag=\"deprecated\">Longint</type>\r\n"
              "<xsize>7</xsize>\r\n<ysize>1</ysize>\r\n<data encoding=\"hex\">\r\n\r\n"
              "01000000020000000300000000000000000000000100000000000000\r\n</data>\r\n</chords>\r\n"
              "<offset> <x>5</x> <y>6</y> </offset>\r\n"
              "<originalsize> <x>640</x> <y>480</y> </originalsize>\r\n"
              "<scanned>0</scanned>\r\n<objects>0</objects>\r\n<npixels>2</npixels>\r\n"
              "<zsize>1</zsize>\r\n<nframes tag=\"deprecated\">1</nframes>\r\n");
}

TEST_F(QxmlFiles, ElementsOfTheTextWriter) {
    SetFormatSettings({',', '.'});  // a user's decimal comma changes nothing in XML
    TLine line = TLine::Create(1, 2, 3, 4);
    const TGUID guid = GuidConstant("{01234567-89AB-CDEF-0123-456789ABCDEF}");
    // The text is the whole output, line break included. In the two rectangle rows the flag
    // decides whether the right and bottom edges count: from 1 to 11 is 11 wide when it is false
    // and 10 when it is true.
    struct Case {
        std::function<void(TWriteXml&)> write;
        std::string text;
    } cases[] = {
        {[](TWriteXml& w) { w.AddElement("a", "x<y & \"z\"'"); }, "<a>x&lt;y &amp; &quot;z&quot;&apos;</a>\r\n"},
        {[](TWriteXml& w) { w.AddContent("x<y"); }, "x<y"},
        {[](TWriteXml& w) { w.AddContentCRLF("x<y"); }, "x<y\r\n"},
        {[](TWriteXml& w) { w.AddElement("a", "1", true); }, "<a tag=\"deprecated\">1</a>\r\n"},
        {[](TWriteXml& w) { w.AddAnsiString("a", "µm"); }, "<a>µm</a>\r\n"},
        // only what XML 1.0 allows, and only UTF-8 (8-bit text is taken as ANSI)
        {[](TWriteXml& w) { w.AddElement("a", "x\x01\xB5"); }, "<a>x\uFFFDµ</a>\r\n"},
        {[](TWriteXml& w) { w.AddInteger("a", -9000000000LL); }, "<a>-9000000000</a>\r\n"},
        {[](TWriteXml& w) { w.AddDouble("a", 1.5); }, "<a>1.50000000</a>\r\n"},
        {[](TWriteXml& w) { w.AddBoolean("a", true); }, "<a>1</a>\r\n"},
        {[&](TWriteXml& w) { w.AddLine("l", line); },
         "<l> <x1>1</x1> <y1>2</y1> <x2>3</x2> <y2>4</y2> </l>\r\n"},
        {[](TWriteXml& w) { w.AddRect("r", TRect{1, 2, 11, 22}, false); },
         "<r> <x>1</x> <y>2</y> <xsize>11</xsize> <ysize>21</ysize> </r>\r\n"},
        {[](TWriteXml& w) { w.AddRect("r", TRect{1, 2, 11, 22}, true); },
         "<r> <x>1</x> <y>2</y> <xsize>10</xsize> <ysize>20</ysize> </r>\r\n"},
        {[](TWriteXml& w) { w.AddPoint("p", TPoint{-1, 2}); }, "<p> <x>-1</x> <y>2</y> </p>\r\n"},
        {[](TWriteXml& w) { w.AddCoordinate("c", 1, 2, 3); }, "<c> <x>1</x> <y>2</y> <z>3</z> </c>\r\n"},
        {[&](TWriteXml& w) { w.AddGuid("g", guid); }, "<g>{01234567-89AB-CDEF-0123-456789ABCDEF}</g>\r\n"},
        {[&](TWriteXml& w) { w.AddGuidContent(guid); }, "{01234567-89AB-CDEF-0123-456789ABCDEF}"},
        {[](TWriteXml& w) {
             w.BeginOpenTag("e");
             // A parser turns a plain tab inside an attribute into a space. Written as a character
             // reference, the tab comes back as a tab.
             w.AddAttribute("k", "a\"b\tc");
             w.EndOpenTag(true);
         },
         "<e k=\"a&quot;b&#9;c\"/>\r\n"},
        {[](TWriteXml& w) {
             w.BeginOpenTag("e");
             w.EndOpenTag(false);
         },
         "<e>"},
        {[](TWriteXml& w) {
             // Writes an entity for each of the five characters that have one. The x has none and
             // adds nothing to the output.
             for (char c : std::string("\"&'<>x")) w.AddSpecialChar(c);
         },
         "&quot;&amp;&apos;&lt;&gt;"},
        {[](TWriteXml& w) {
             w.BeginCDATA();
             // AddContent does not escape, so text with angle brackets needs a CDATA section
             // around it or AddElement in its place.
             w.AddContent("<x>");
             w.EndCDATA();
         },
         "<![CDATA[<x>]]>\r\n"},
        {[](TWriteXml& w) { w.AddComment("c"); }, "<!--c-->\r\n"},
        {[](TWriteXml& w) {
             // Two breaks come from the first call. Counts of 0 and below write nothing.
             w.AddLineBreak(2);
             w.AddLineBreak(0);
             w.AddLineBreak(-1);
         },
         "\r\n\r\n"},
        {[](TWriteXml& w) {
             w.AddOpenTag("o");
             w.AddCloseTag("o");
         },
         "<o></o>\r\n"},
        {[](TWriteXml& w) { w.InsertXml(nullptr); }, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(WriteWith(c.write), c.text);
}

TEST_F(QxmlFiles, OnlyHexAndBase64CanBeChosen) {
    // A refused number returns false and leaves the previous choice in place, first base64 and
    // then hex.
    EXPECT_FALSE(SetXmlBinaryCode(2));
    EXPECT_FALSE(SetXmlBinaryCode(-1));
    EXPECT_EQ(XmlBinaryCode(), 1);
    EXPECT_TRUE(SetXmlBinaryCode(0));
    EXPECT_FALSE(SetXmlBinaryCode(7));
    EXPECT_EQ(XmlBinaryCode(), 0);
}

// A stream that takes at most `room` bytes in all.
class TShortStream : public TStream {
public:
    // The room is counted over the life of the stream, not for a single call.
    explicit TShortStream(std::int64_t room) : FRoom(room) {}
    std::int32_t Read(void*, std::int32_t) override { return 0; }
    // Reports a short count and does not throw, as a full disk may do. With room for 10 bytes, a
    // first call with 100 takes 10 and the next one takes 0, so the writer has to compare the
    // count with what it asked for.
    std::int32_t Write(const void*, std::int32_t count) override {
        const auto n = static_cast<std::int32_t>(std::min<std::int64_t>(count, FRoom - FPos));
        FPos += n;
        return n;
    }
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override {
        // Other origins leave the position alone and merely report it.
        if (origin == soBeginning) FPos = offset;
        return FPos;
    }
    std::int64_t Size() override { return FPos; }
    void SetSize(std::int64_t) override {}

private:
    std::int64_t FRoom;
    std::int64_t FPos = 0;
};

TEST_F(QxmlFiles, AStreamThatTakesLessRaisesWriteError) {
    Owned image(dtUInt16, 1, 300, 300);  // more than one piece of text
    // A room of 10 fails within the head. The pixels are 300 x 300 x 2 = 180000 bytes, or 240000
    // base64 characters, so a room of 100000 runs out in the middle of the payload.
    for (std::int64_t room : {std::int64_t(10), std::int64_t(100000)}) {
        TShortStream s(room);
        TWriteXmlImage w(&s);
        w.SetImage(image.a);
        try {
            w.WriteAll();
            ADD_FAILURE() << "no error";
        } catch (const EFileError& e) {
            EXPECT_EQ(e.Code(), 2);
        }
    }
}

// ---- round trips ---------------------------------------------------------------------

TEST_F(QxmlFiles, EveryElementTypeStacksTablesAndTreesComeBackAndAreWellFormed) {
    TTempFolder folder;
    // The tree holds what could get lost on the way: a character outside ASCII, an ampersand,
    // angle brackets, quotes in an attribute and a text of 300 characters.
    PXmlNode tree = XmlNewNode("database");
    PXmlNode attachments = XmlAddNode(tree, "attachments");
    XmlAddNode(XmlAddNode(attachments, "scalebar"), "unitname", "µm & <nm>");
    XmlAddAttr(XmlAddNode(attachments, "roilist"), "selected", "1 \"a\"");
    XmlAddNode(attachments, "long", std::string(300, 'x'));
    // Trees are compared through their text, so one string stands for names, attributes, contents
    // and order at once.
    const std::string treeText = XmlWriteToString(tree, false);
    Owned table(dtColor8, 1, 256);
    // Gives entry i the colour (i, i, i), as i / 3 is the same for the three bytes of an entry.
    for (int i = 0; i < 768; ++i) table.b()[i] = std::uint8_t(i / 3);
    unsigned seed = 1;
    for (std::int32_t code : {0, 1}) {
        SetXmlBinaryCode(code);
        // Relies on the data types being numbered without gaps from dtUInt1 to dtColor16, so a
        // type added between them is covered at once.
        for (int t = dtUInt1; t <= dtColor16; ++t) {
            const auto type = static_cast<TDataType>(t);
            const bool color = type == dtColor8 || type == dtColor16;
            // Two shapes: a single pixel, and a stack with an odd width and several planes and
            // times. Colour types keep one channel, because the reader refuses colour with more.
            for (auto [ch, xs, ys, zs, ts] : {std::array{1, 1, 1, 1, 1}, std::array{color ? 1 : 3, 37, 5, 2, 3}}) {
                Owned image(type, ch, xs, ys, zs, ts);
                Fill(image, seed++);
                const std::string name = folder.File("f" + std::to_string(seed) + ".qxml");
                {
                    // The inner block destroys writer and stream before the file is opened for
                    // reading. Commit has to follow WriteAll, once the document is complete.
                    auto stream = OpenWriteStream(ffXml, name);
                    auto w = CreateImageWriter(ffXml, stream.get());
                    w->SetImage(image.a);
                    w->SetPalette(table.a);
                    w->SetXmlData(tree);
                    w->WriteAll();
                    stream->Commit();
                }
                SCOPED_TRACE(name);
                TReadResult r;
                auto stream = OpenReadStream(ffXml, name);
                ReadStream(*stream, r);
                EXPECT_EQ(r.formatClass, fcImage);
                EXPECT_TRUE(r.image.IdenticalTo(image.a));
                ASSERT_TRUE(r.image.IsAllocated());
                EXPECT_EQ(std::memcmp(r.image.Data(), image.a.Data(), std::size_t(image.a.DataSize())), 0);
                // a table only where one is shown through it
                if (type == dtUInt1 || color) {
                    EXPECT_TRUE(r.palette.IsNull());
                } else {
                    ASSERT_EQ(r.palette.XSize(), 256);
                    EXPECT_EQ(std::memcmp(r.palette.Data(), table.a.Data(), 768), 0);
                }
                EXPECT_EQ(XmlWriteToString(r.tree, false), treeText);
                if (auto lint = XmlLint(name)) {
                    EXPECT_EQ(*lint, "");
                }
            }
        }
    }
    XmlFreeNode(tree);
}

TEST_F(QxmlFiles, TreesComeBackAsWrittenOrAreRefused) {
    Owned image(dtUInt8, 1, 2, 2);
    // texts of every length, with characters of several bytes and entities
    std::vector<std::string> texts;
    // Lengths just around 80 and 160 characters would expose a line break that is added to long
    // text or a character lost at a break.
    for (std::size_t n : {79u, 80u, 81u, 160u, 161u, 1000u}) texts.push_back(std::string(n, 'x'));
    std::string mixed;
    while (mixed.size() < 500) mixed += "\xC2\xB5m & <note> ";
    texts.push_back(mixed);
    // The read below must give the texts back unchanged, so the tree is kept until they have been
    // compared and is freed by the test.
    PXmlNode tree = XmlNewNode("database");
    for (const std::string& t : texts) XmlAddNode(tree, "text", t);
    TReadResult r;
    ReadText(WriteQxml(image.a, TArray::Null(), tree), r);
    ASSERT_NE(r.tree, nullptr);
    for (std::size_t i = 0; i < texts.size(); ++i)
        EXPECT_EQ(XmlGetText(XmlFindNode(r.tree, "text", std::int64_t(i))), texts[i]) << texts[i].size();
    XmlFreeNode(tree);

    // a tree as deep as the file can hold reads back; one level more is refused before writing
    auto chain = [](int depth) {
        // Builds a line of nodes with the root counted in: depth 1 is the root alone. The text
        // sits on the last node, so losing the deepest level would be noticed.
        PXmlNode root = XmlNewNode("database");
        PXmlNode n = root;
        for (int i = 1; i < depth; ++i) n = XmlAddNode(n, "d");
        XmlSetText(n, "deepest");
        return root;
    };
    // The tree is written inside the root element and the image element, which use up two of the
    // allowed levels.
    PXmlNode deepest = chain(MaxXmlDepth - 2);
    TReadResult deep;
    ReadText(WriteQxml(image.a, TArray::Null(), deepest), deep);
    EXPECT_EQ(XmlWriteToString(deep.tree, false), XmlWriteToString(deepest, false));
    XmlFreeNode(deepest);
    for (int depth : {MaxXmlDepth - 1, MaxXmlDepth}) {
        PXmlNode tooDeep = chain(depth);
        TBufferStream s;
        TWriteXmlImage w(&s);
        w.SetImage(image.a);
        w.SetXmlData(tooDeep);
        EXPECT_THROW(w.WriteAll(), EXmlError) << depth;
        // A position of 0 shows that the depth was checked before the first byte went out, so a
        // refused tree leaves no half document.
        EXPECT_EQ(s.Position(), 0) << depth;
        s.FreeMemory();
        XmlFreeNode(tooDeep);
    }
}

TEST_F(QxmlFiles, ChordTablesWithRunDataComeBack) {
    Owned image(dtUInt16, 2, 16, 8, 2, 1);
    Fill(image, 7);
    TChordTable t;
    t.SetChordCount(3);
    // The runs are 1 to 5, 0 to 0 and 3 to 15, which makes 5 + 1 + 13 = 19 pixels, with the last
    // run ending at the right edge of the 16 columns.
    t.Chord(0) = TChord{1, 5, 0, 0, 0, 1, 0};
    t.Chord(1) = TChord{0, 0, 2, 0, 0, 1, 0};
    t.Chord(2) = TChord{3, 15, 7, 0, 0, 2, 0};
    t.SetScanned(true);
    t.SetZSize(2);
    t.SetTSize(1);
    // Collects the pixels under the runs from both channels and both planes into the table's run
    // data. It also sets the original size, as the check for a width of 16 relies on it.
    GetChordData(t, image.a);
    t.Merge();
    ASSERT_TRUE(t.HasRleData());
    for (std::int32_t code : {0, 1}) {
        SetXmlBinaryCode(code);
        const std::string text = WriteWith([&](TWriteXml& w) {
            // BeginWrite and EndWrite put the head and the closing root tag around the table, so
            // the text is a complete document that xmllint can judge.
            w.BeginWrite();
            w.BeginChordTable();
            w.WriteChordTable(t);
            w.EndChordTable();
            w.EndWrite();
        });
        TTempFolder folder;
        folder.Write("chords.qxml", text);
        if (auto lint = XmlLint(folder.File("chords.qxml"))) {
            EXPECT_EQ(*lint, "");
        }
        // exactly its bytes: the reader must not look beyond them
        std::vector<char> exact(text.begin(), text.end());
        TChordTable back;
        ASSERT_TRUE(ReadChordTableXml(exact.data(), std::int64_t(exact.size()), back));
        EXPECT_EQ(back.ChordCount(), 3);
        EXPECT_TRUE(std::equal(t.Chords(), t.Chords() + 3, back.Chords()));
        EXPECT_EQ(back.PixelCount(), t.PixelCount());
        EXPECT_EQ(back.ObjectCount(), t.ObjectCount());
        EXPECT_EQ(back.Scanned(), true);
        EXPECT_EQ(back.ZSize(), 2);
        EXPECT_EQ(back.TSize(), 1);
        EXPECT_EQ(back.OrigSize().x, 16);
        ASSERT_EQ(back.RleDataSize(), t.RleDataSize());
        EXPECT_EQ(std::memcmp(back.RleData(), t.RleData(), std::size_t(t.RleDataSize())), 0);
        // Each round fills a fresh table, whose memory is not released by itself.
        back.FreeAndNull();
    }
    t.FreeAndNull();
}

TEST_F(QxmlFiles, ChordTableDocumentForTheClipboard) {
    // A null table yields no block at all, not a document with an empty table.
    EXPECT_EQ(ChordTableToGlobalXml(TChordTable::Null()), nullptr);
    Owned image(dtUInt16, 1, 12, 10, 3, 1);
    Fill(image, 3);
    TChordTable t;
    // Right and bottom lie outside the rectangle: the first one covers x 1 to 4 and y 1 to 3,
    // which is what the comparison of the pixels tests for.
    const TRect rects[] = {{1, 1, 5, 4}, {3, 6, 11, 9}};
    RectsToChords(t, rects);
    GetChordData(t, image.a);
    for (std::int32_t code : {0, 1}) {
        SetXmlBinaryCode(code);
        TGlobalHandle block = ChordTableToGlobalXml(t);
        ASSERT_NE(block, nullptr);
        const std::string text(reinterpret_cast<const char*>(block->Data()), block->Size());
        // The closing root tag has 10 characters and the line break 2. The size of the block must
        // end there, without a terminating zero or spare bytes.
        EXPECT_EQ(text.find("</tanwick>\r\n") + 12, text.size());  // nothing after the document
        // The table element has to start on the line right after the root's opening tag.
        EXPECT_EQ(text.find("<chordtable>"), text.find("<tanwick") + text.substr(text.find("<tanwick")).find('\n') + 1);
        TChordTable back;
        ASSERT_TRUE(ReadChordTableXml(block->Data(), std::int64_t(block->Size()), back));
        ASSERT_EQ(back.ChordCount(), t.ChordCount());
        EXPECT_TRUE(std::equal(t.Chords(), t.Chords() + t.ChordCount(), back.Chords()));
        // the pixels come back where they were
        Owned put(dtUInt16, 1, 12, 10, 3, 1);
        // Writes the pixels into an empty image of the same shape. What lies outside the
        // rectangles must still be 0 afterwards, so a shifted run fails twice.
        PutChordData(back, put.a);
        for (std::int32_t z = 0; z < 3; ++z)
            for (std::int32_t y = 0; y < 10; ++y)
                for (std::int32_t x = 0; x < 12; ++x) {
                    const bool inside = (x >= 1 && x < 5 && y >= 1 && y < 4) || (x >= 3 && x < 11 && y >= 6 && y < 9);
                    const auto want = inside ? *reinterpret_cast<std::uint16_t*>(image.a.Address(x, y, z)) : 0;
                    EXPECT_EQ(*reinterpret_cast<std::uint16_t*>(put.a.Address(x, y, z)), want);
                }
        back.FreeAndNull();
    }
    t.FreeAndNull();
}

// ---- the reader's rules ------------------------------------------------------------

// An image item: "datatype" UInt8, the given elements, a 2 × 1 payload.
std::string Item(const std::string& elements, const std::string& data = "<data encoding=\"hex\">0102</data>") {
    // The caller's elements have to name type and size themselves. The default payload of two
    // bytes fits two 8-bit pixels or one 16-bit pixel, and an empty string for data leaves the
    // payload out.
    return "<image>\r\n" + elements + data + "\r\n</image>\r\n";
}

TEST_F(QxmlFiles, ReaderRules) {
    struct Case {
        const char* what;
        std::string text;
        // 0 means that the text reads. 50 is a text without an element, 51 a wrong root, 52 a root
        // without a usable item and 53 an item whose image cannot be read.
        int code;
        TDataType type = dtNull;
        // Filled in only by rows that read. Sizes missing from the text come back as 1.
        std::array<std::int32_t, 5> sizes{};  // channels, x, y, z, t
    } cases[] = {
        {"short name in lower case", Doc(Item("<datatype>uint16</datatype><xsize>1</xsize><ysize>1</ysize>")), 0,
         dtUInt16, {1, 1, 1, 1, 1}},
        {"older name alone", Doc(Item("<type>Word</type><xsize>1</xsize><ysize>1</ysize>")), 0, dtUInt16,
         {1, 1, 1, 1, 1}},
        {"the later element wins", Doc(Item("<datatype>UInt16</datatype><type>Byte</type><xsize>2</xsize><ysize>1</ysize>")),
         0, dtUInt8, {1, 2, 1, 1, 1}},
        {"zsize and tsize 0 are one plane",
         Doc(Item("<type>Byte</type><xsize>2</xsize><ysize>1</ysize><zsize>0</zsize><tsize>0</tsize>")), 0, dtUInt8,
         {1, 2, 1, 1, 1}},
        {"negative xsize", Doc(Item("<type>Byte</type><xsize>-2</xsize><ysize>1</ysize>")), 53},
        {"negative ysize", Doc(Item("<type>Byte</type><xsize>2</xsize><ysize>-1</ysize>")), 53},
        {"negative channels", Doc(Item("<type>Byte</type><channels>-1</channels><xsize>2</xsize><ysize>1</ysize>")),
         53},
        {"negative zsize", Doc(Item("<type>Byte</type><xsize>2</xsize><ysize>1</ysize><zsize>-1</zsize>")), 53},
        {"negative tsize", Doc(Item("<type>Byte</type><xsize>2</xsize><ysize>1</ysize><tsize>-1</tsize>")), 53},
        {"only the first item", Doc(Item("<type>Byte</type><xsize>2</xsize><ysize>1</ysize>") + Item("<bad/>")), 0,
         dtUInt8, {1, 2, 1, 1, 1}},
        {"encoding in capitals", Doc(Item("<type>Byte</type><xsize>2</xsize><ysize>1</ysize>",
                                         "<data encoding=\"HEX\">0102</data>")),
         0, dtUInt8, {1, 2, 1, 1, 1}},
        {"channels 0", Doc(Item("<type>Byte</type><channels>0</channels><xsize>2</xsize><ysize>1</ysize>")), 53},
        {"no data type", Doc(Item("<xsize>2</xsize><ysize>1</ysize>")), 53},
        {"unknown data type", Doc(Item("<type>Null</type><xsize>2</xsize><ysize>1</ysize>")), 53},
        {"no ysize", Doc(Item("<type>Byte</type><xsize>2</xsize>")), 53},
        {"size no integer", Doc(Item("<type>Byte</type><xsize>2.5</xsize><ysize>1</ysize>")), 53},
        {"zsize no integer", Doc(Item("<type>Byte</type><xsize>2</xsize><ysize>1</ysize><zsize>x</zsize>")), 53},
        {"size beyond 32 bits", Doc(Item("<type>Byte</type><xsize>4294967298</xsize><ysize>1</ysize>")), 53},
        {"smallest integer", Doc(Item("<type>Byte</type><xsize>-2147483648</xsize><ysize>1</ysize>")), 53},
        {"other encoding", Doc(Item("<type>Byte</type><xsize>2</xsize><ysize>1</ysize>",
                                    "<data encoding=\"base32\">0102</data>")),
         53},
        {"no data", Doc(Item("<type>Byte</type><xsize>2</xsize><ysize>1</ysize>", "")), 53},
        {"colour with channels", Doc(Item("<type>RGB</type><channels>3</channels><xsize>1</xsize><ysize>1</ysize>",
                                          "<data encoding=\"hex\">010203010203010203</data>")),
         53},
        {"spectrum first", Doc("<spectrum/>" + Item("<type>Byte</type><xsize>2</xsize><ysize>1</ysize>")), 53},
        {"no root element", "<?xml version=\"1.0\"?><!-- nothing -->", 50},
        {"empty", "", 50},
        // read up to its end: an image without its parts
        {"malformed", kHead + "<image>", 53},
        {"other root", "<tiff><image/></tiff>", 51},
        {"no items", Doc("<images/>"), 52},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.code) {
            // The size 4294967298 is 2 to the power of 32 plus 2: cut to 32 bits it would pass as
            // a width of 2, so the reader has to notice the overflow.
            EXPECT_EQ(ReadCode(c.text), c.code);
            continue;
        }
        TReadResult r;
        ReadText(c.text, r);
        EXPECT_EQ(r.image.DataType(), c.type);
        // The outer parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        EXPECT_EQ((std::array{r.image.ChannelCount(), r.image.XSize(), r.image.YSize(), r.image.ZSize(),
                              r.image.TSize()}),
                  c.sizes);
        // The rows that read carry the payload 0102, so the first byte is 1 for 8-bit and 16-bit
        // pixels alike.
        EXPECT_EQ(Byte(r.image, 0), 1);
        EXPECT_EQ(r.tree, nullptr);
    }
}

TEST_F(QxmlFiles, ElementNamesFollowTheLetterCaseSetting) {
    const std::string text = "<TANWICK><Image><DataType>UInt8</DataType><XSize>2</XSize><YSize>1</YSize>"
                             "<Data encoding=\"hex\">0102</Data></Image></TANWICK>";
    // Letter case counts by default, so the root in capitals is taken for a foreign one and the
    // reader gets no further.
    EXPECT_EQ(ReadCode(text), 51);
    SetXmlIgnoreCase(true);
    EXPECT_EQ(ReadCode(text), 0);
}

TEST_F(QxmlFiles, ColourTables) {
    const std::string byte = "<type>Byte</type><xsize>2</xsize><ysize>1</ysize>";
    const std::string data = "<data encoding=\"hex\">0102</data>";
    struct Case {
        std::string elements;
        // The number of entries is the count divided by 3 and rounded down: a count of 10 gives 3
        // entries and drops the tenth byte, and a count of 2 gives no table.
        std::int32_t entries;  // -1: none
    } cases[] = {
        {byte + "<colortable count=\"10\" encoding=\"hex\">0A0B0C0D0E0F101112AA</colortable>", 3},
        {byte + "<colortable count=\"2\" encoding=\"hex\">0A0B</colortable>", -1},
        {byte + "<colortable encoding=\"hex\">0A0B0C</colortable>", -1},
        {byte + "<colortable count=\"3\" encoding=\"bin\">0A0B0C</colortable>", -1},
        // a count far beyond its payload
        {byte + "<colortable count=\"3000000000\" encoding=\"hex\">0A0B0C</colortable>", -1},
        // the first table only; its count may not ask for more than its payload holds
        {byte + "<colortable count=\"3\" encoding=\"hex\">0A0B0C</colortable><colortable count=\"6\" "
                "encoding=\"hex\">0A0B0C0D0E0F</colortable>",
         1},
        {byte + "<colortable count=\"6\" encoding=\"hex\">0A0B0C</colortable><colortable count=\"3\" "
                "encoding=\"hex\">0A0B0C</colortable>",
         -1},
        {"<type>RGB</type><xsize>1</xsize><ysize>1</ysize>"
         "<colortable count=\"3\" encoding=\"hex\">0A0B0C</colortable>",
         -1},
        {"<type>Binary</type><xsize>2</xsize><ysize>1</ysize>"
         "<colortable count=\"3\" encoding=\"hex\">0A0B0C</colortable>",
         -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.elements);
        TReadResult r;
        // These texts must read without an error in each row: a faulty table costs the palette,
        // not the image. The RGB row needs three bytes for its one pixel.
        ReadText(Doc(Item(c.elements, c.elements.find("RGB") != std::string::npos
                                          ? "<data encoding=\"hex\">010203</data>"
                                          : data)),
                 r);
        if (c.entries < 0) {
            EXPECT_TRUE(r.palette.IsNull());
            continue;
        }
        ASSERT_EQ(r.palette.DataType(), dtColor8);
        EXPECT_EQ(r.palette.XSize(), c.entries);
        EXPECT_EQ(Byte(r.palette, 0), 0x0A);
        if (c.entries > 1) {
            // Byte 3 is the first component of the second entry, which exists only in tables of
            // more than one entry.
            EXPECT_EQ(Byte(r.palette, 3), 0x0D);
        }
    }
}

TEST_F(QxmlFiles, ReadInfoGivesTheDescriptionAndReadDataThePixels) {
    TBufferStream s;
    // The four bytes are two 16-bit channels of one pixel, low byte first: 0x0201 and 0x0403. The
    // spectrum comes after the image, so the file still counts as an image.
    s.WriteText(Doc(Item("<type>Word</type><channels>2</channels><xsize>1</xsize><ysize>1</ysize>",
                         "<data encoding=\"hex\">01020304</data>") +
                    "<spectrum/>"));
    s.TrimMemory(0);
    TReadXmlImage r(&s);
    EXPECT_EQ(r.FormatClass(), fcAll);  // nothing identified yet
    r.ReadInfo();
    EXPECT_EQ(r.FormatClass(), fcImage);
    // Holds type and sizes but no pixels, so there is nothing to free here.
    TArray info = r.Image();
    EXPECT_FALSE(info.IsAllocated());
    EXPECT_EQ(info.DataType(), dtUInt16);
    EXPECT_EQ(info.ChannelCount(), 2);
    r.ReadData();
    r.ReadData();  // again: the first pixels were not taken and are freed
    // Takes over the pixels of the second read, which the test frees through Owned.
    Owned image(r.Image());
    ASSERT_TRUE(image.a.IsAllocated());
    EXPECT_EQ(image.p()[1], 0x0403);
    s.FreeMemory();
}

TEST_F(QxmlFiles, SpectrumOnlyFiles) {
    TBufferStream s;
    s.WriteText(Doc("<spectrum><x>1</x></spectrum>"));
    s.TrimMemory(0);
    TReadXmlImage r(&s);
    r.Identify();
    // Identifying the file succeeds. Only asking for pixels fails, as there is no image to read.
    EXPECT_EQ(r.FormatClass(), fcSpectrum);
    try {
        r.ReadData();
        ADD_FAILURE();
    } catch (const EFileError& e) {
        EXPECT_EQ(e.Code(), 53);
    }
    s.FreeMemory();
}

TEST_F(QxmlFiles, HostileSizesAreRefused) {
    const std::string payload = "<data encoding=\"base64\">AAAA</data>";
    // Two kinds of impossible size. The first cannot be multiplied out in 64 bits. The second is a
    // valid number, 100000 x 100000 x 2 = 20000000000 bytes, but has just 3 bytes of payload
    // behind it.
    for (const std::string& elements : {
             // the product overflows 64 bits
             std::string("<type>DComplex</type><channels>2147483647</channels><xsize>2147483647</xsize>"
                         "<ysize>2147483647</ysize><zsize>2147483647</zsize><tsize>2147483647</tsize>"),
             // gigabytes described by three bytes of payload
             std::string("<type>Word</type><xsize>100000</xsize><ysize>100000</ysize>"),
         }) {
        EXPECT_EQ(ReadCode(Doc(Item(elements, payload))), 53) << elements;
        // also for the description alone when it cannot be a size at all
        if (elements.find("DComplex") != std::string::npos) {
            TBufferStream s;
            s.WriteText(Doc(Item(elements, payload)));
            s.TrimMemory(0);
            TReadXmlImage r(&s);
            EXPECT_THROW(r.ReadInfo(), EFileError);
            s.FreeMemory();
        }
    }
    // a whole payload beyond the memory limit
    Owned big(dtUInt8, 1, 100, 100);
    TBufferStream s;
    s.WriteText(WriteQxml(big.a));
    s.TrimMemory(0);
    // The image needs 100 x 100 = 10000 bytes, and with this reported status ReadData has to
    // refuse it, while ReadInfo, which allocates no pixels, goes through.
    SetMemoryStatusSource([] { return TMemoryStatus{1 << 20, 10000}; });
    {
        TReadXmlImage r(&s);
        r.ReadInfo();  // the description is no problem
        try {
            r.ReadData();
            ADD_FAILURE();
        } catch (const EFileError& e) {
            EXPECT_EQ(e.Code(), 53);
        }
    }
    // The same stream reads once the real status is back, which shows that the refusal came from
    // the memory check and did no harm to the stream.
    SetMemoryStatusSource({});
    TReadResult r;
    ReadStream(s, r);
    EXPECT_EQ(r.image.XSize(), 100);
    s.FreeMemory();
}

TEST_F(QxmlFiles, TheTextIsReadNoFurtherThanTheFile) {
    TTempFolder folder;
    // a file that fills its last page exactly: a byte read beyond it faults
    const long page = ::sysconf(_SC_PAGESIZE);
    std::string text = Doc(Item("<type>Byte</type><xsize>2</xsize><ysize>1</ysize>"));
    // Adds 4 + (page - size - 5) + 3 characters, which makes the text page + 2 long. Removing the
    // final line break below brings it to exactly one page.
    text.insert(kHead.size(), "<!--" + std::string(std::size_t(page) - text.size() - 5, '.') + "-->");
    // no line break at the end either
    text.erase(text.size() - 2);
    ASSERT_EQ(text.size(), std::size_t(page));
    folder.Write("page.qxml", text);
    TReadResult r;
    auto stream = OpenReadStream(ffXml, folder.File("page.qxml"));
    ReadStream(*stream, r);
    EXPECT_EQ(r.image.XSize(), 2);
    // the same text cut before its image ends is refused, and says where
    // the text was left out; cut after it, the image is read
    for (std::size_t cut : {std::size_t(40), text.size() / 2, text.size() - 1}) {
        folder.Write("cut.qxml", text.substr(0, cut));
        auto s = OpenReadStream(ffXml, folder.File("cut.qxml"));
        TReadXmlImage reader(s.get());
        // A text cut before the end of its image must fail with a message that names the reason,
        // not merely with an error.
        if (cut < text.find("</image>")) {
            try {
                reader.ReadData();
                ADD_FAILURE() << cut;
            } catch (const EFileError& e) {
                // before the root there is no element to keep
                const char* said = cut < text.find("<tanwick") ? "holds no element" : "the text from line ";
                EXPECT_NE(e.Message().find(said), std::string::npos) << cut << e.Message();
            }
        } else {
            EXPECT_NO_THROW(reader.ReadData()) << cut;
        }
    }
}

TEST_F(QxmlFiles, StreamsWithoutMemoryAndFilesInTheAnsiCodePage) {
    TTempFolder folder;
    // metadata in Windows-1252 (0xB5 is the micro sign) under a UTF-8 declaration
    const std::string text =
        Doc(Item("<type>Byte</type><xsize>2</xsize><ysize>1</ysize>",
                 "<data encoding=\"base64\">\r\n" + std::string(120, ' ') + "\r\nAQI=\r\n</data>") +
            "<image/>")
            .insert(kHead.size() + 9, "<database><unit>\xB5m</unit></database>");
    // The position 9 past the head lies behind the opening image tag and its line break, so the
    // tree becomes the first child of the image. The payload AQI= stands for the bytes 1 and 2,
    // and the 120 spaces before it have to be skipped.
    folder.Write("ansi.qxml", text);
    // A file stream offers no block of memory as the buffer stream does, so the reader has to
    // fetch the text through the stream.
    TFileStream file(folder.File("ansi.qxml"), fmOpenRead);
    TReadResult r;
    ReadStream(file, r);
    EXPECT_EQ(Byte(r.image, 1), 2);
    // The single byte 0xB5 is not valid UTF-8 by itself, yet the text comes back as proper UTF-8.
    EXPECT_EQ(XmlGetText(XmlFindNode(r.tree, "unit")), "µm");
}

TEST_F(QxmlFiles, FaultyChordTablesComeBackEmpty) {
    // Wraps chords and further elements in a minimal document. The root is a plain x, so
    // ReadChordTableXml does not insist on the usual root element.
    auto doc = [](const std::string& chords, const std::string& rest = "") {
        return "<x><chordtable><chords>" + chords + "</chords>" + rest + "</chordtable></x>";
    };
    // one chord x 1..2 of row 3, pixel index 0
    const std::string chord = "<type>Longint</type><xsize>7</xsize><ysize>1</ysize>"
                              "<data encoding=\"hex\">01000000020000000300000000000000000000000100000000000000</data>";
    // Two pixels of one 8-bit channel, just what the run from x = 1 to 2 needs.
    const std::string rle = "<rledata><type>Byte</type><xsize>2</xsize><ysize>1</ysize>"
                            "<data encoding=\"hex\">0A0B</data></rledata>";
    TChordTable t;
    {
        // Proves first that the pieces are accepted together, so a row below fails because of its
        // own change.
        const std::string good = doc(chord, "<npixels>2</npixels><zsize>1</zsize>" + rle);
        ASSERT_TRUE(ReadChordTableXml(good.data(), std::int64_t(good.size()), t));
        EXPECT_TRUE(t.HasRleData());
        t.FreeAndNull();
    }
    // Some rows need their numbers: a run starting at index 1 with 2 pixels needs 3 pixels where
    // the run data has 2. A run from 5 to 2 goes backwards, and one from -2147483648 to 2147483647
    // has more pixels than a 32-bit index can count.
    struct Case {
        const char* what;
        std::string text;
    } cases[] = {
        {"ysize no integer", doc("<type>Longint</type><xsize>7</xsize><ysize>one</ysize>")},
        {"not 32-bit integers", doc("<type>Word</type><xsize>14</xsize><ysize>1</ysize><data encoding=\"hex\">" +
                                    std::string(56, '0') + "</data>")},
        {"not 7 values a chord", doc("<type>Longint</type><xsize>6</xsize><ysize>1</ysize><data encoding=\"hex\">" +
                                     std::string(48, '0') + "</data>")},
        {"planes of chords", doc("<type>Longint</type><xsize>7</xsize><ysize>1</ysize><zsize>2</zsize>"
                                 "<data encoding=\"hex\">" + std::string(112, '0') + "</data>")},
        {"run data for more pixels", doc(chord, "<npixels>1</npixels><zsize>1</zsize>" + rle)},
        {"run data for another plane count", doc(chord, "<npixels>2</npixels>" + rle + "<zsize>3</zsize>")},
        {"run data without chords", "<x><chordtable><npixels>2</npixels><zsize>1</zsize>" + rle + "</chordtable></x>"},
        {"a run beyond the run data",
         doc("<type>Longint</type><xsize>7</xsize><ysize>1</ysize>"
             "<data encoding=\"hex\">01000000020000000300000000000000000000000100000001000000</data>",
             "<npixels>2</npixels><zsize>1</zsize>" + rle)},
        {"negative pixel count", doc(chord, "<npixels>-2</npixels>")},
        {"faulty run data", doc(chord, "<rledata><xsize>2</xsize></rledata>")},
        {"objects no integer", doc(chord, "<objects>x</objects>")},
        {"a run from right to left",
         doc("<type>Longint</type><xsize>7</xsize><ysize>1</ysize>"
             "<data encoding=\"hex\">05000000020000000300000000000000000000000100000000000000</data>")},
        {"runs beyond the reach of a pixel index",
         doc("<type>Longint</type><xsize>7</xsize><ysize>1</ysize>"
             "<data encoding=\"hex\">00000080FFFFFF7F0300000000000000000000000100000000000000</data>")},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(ReadChordTableXml(c.text.data(), std::int64_t(c.text.size()), t)) << c.what;
        // A faulty table has to come back null and without run data, so the caller has nothing to
        // free and t can be used for the next row.
        EXPECT_TRUE(t.IsNull()) << c.what;
        EXPECT_EQ(t.RleData(), nullptr) << c.what;
    }
    // without run data, indexes and pixel count follow the chords, not the file
    {
        // The file claims indexes 99 and 5 and a million pixels. The runs 1 to 2 and 10 to 12 have
        // 2 and 3 pixels, so the reader must arrive at indexes 0 and 2 and a count of 5.
        const std::string twoRuns = doc("<type>Longint</type><xsize>7</xsize><ysize>2</ysize>"
                                        "<data encoding=\"hex\">"
                                        "01000000020000000300000000000000000000000100000063000000"
                                        "0A0000000C0000000400000000000000000000000100000005000000</data>",
                                        "<npixels>1000000</npixels>");
        ASSERT_TRUE(ReadChordTableXml(twoRuns.data(), std::int64_t(twoRuns.size()), t));
        EXPECT_EQ(t.PixelCount(), 5);
        EXPECT_EQ(t.Chord(0).Index, 0);
        EXPECT_EQ(t.Chord(1).Index, 2);
        t.FreeAndNull();
    }
    // a buffer that does not parse leaves the table as it was
    TChordTable keep = TChordTable::Create(nullptr, 0, true);
    // 15 is the length of the text, which ends with both elements still open. Here the table is
    // left alone, unlike one that parses but has faulty content.
    EXPECT_FALSE(ReadChordTableXml("<x><chordtable>", 15, keep));
    EXPECT_TRUE(keep.Scanned());
    // A missing buffer of length 0 is refused and not read.
    EXPECT_FALSE(ReadChordTableXml(nullptr, 0, keep));
}

TEST_F(QxmlFiles, FactoryRows) {
    TBufferStream s;
    // The object made by the factory lives until the end of this statement, long enough for the
    // cast. The stream is still empty, so making a reader or a writer must not touch its content.
    EXPECT_NE(dynamic_cast<TReadXmlImage*>(CreateImageReader(ffXml, &s).get()), nullptr);
    EXPECT_NE(dynamic_cast<TWriteXmlImage*>(CreateImageWriter(ffXml, &s).get()), nullptr);
    EXPECT_EQ(CreateImageWriter(ffXml, &s)->FormatId(), ffXml);
}

}  // namespace
