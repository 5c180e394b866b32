// The camera-state record: snapshots of the simulated cameras, its XML element
// written and read back, and hostile elements.
#include "camera/params/ZorvikMetadata.h"

#include <gtest/gtest.h>

#include "SimCameraFixture.h"
#include "camera/params/ZorvikParamReadout.h"
#include "camera/params/ZorvikParams.h"
#include "camera/params/ZorvikParamsNative.h"
#include "core/XmlParser.h"
#include "core/XmlUtils.h"
#include "documents/ZorvikAttachment.h"

namespace {

// The element of a document text (the root element).
struct TParsed {
    // Owned by this object and freed in the destructor, so a pointer into the tree is valid no
    // longer than the TParsed itself.
    PXmlNode Root = nullptr;
    explicit TParsed(const std::string& text) {
        TXmlParser parser(text.data(), text.size());
        Root = XmlParseDocument(parser, 0, false);
    }
    ~TParsed() { XmlFreeNode(Root); }
};

// EncodeXML adds its element below a parent, so a scratch root is made for it. Only the
// camera-state element is written out, which keeps the root's own tag from the text, and the text
// is complete before the tree is freed.
std::string Encode(const TZorvikMetadata& m) {
    PXmlNode root = XmlNewNode("root");
    m.EncodeXML(root);
    std::string text = XmlWriteToString(XmlFindNode(root, "camera-state", 0), false);
    XmlFreeNode(root);
    return text;
}

// A record read from the text of a "camera-state" element.
std::unique_ptr<TZorvikMetadata> Decode(const std::string& text) {
    // The parsed tree is gone when this function returns, while the tests go on using the record.
    // The record's constructor must therefore take over what it needs and keep no pointer to a
    // node.
    TParsed parsed(text);
    return std::make_unique<TZorvikMetadata>(parsed.Root);
}

class MetadataTest : public SimCameraTest {
protected:
    void OpenLoaded(const std::string& Name = MonoCamera) {
        Open(Name);
        // The version word is read digit by digit in hexadecimal: 0x0312 is reported as "3.1.2" by
        // the records taken afterwards. It has to be set before a snapshot is made, because the
        // record carries it as text.
        system->SetDriverVersion(0x0312);
        system->Load(true);
    }
};

TEST_F(MetadataTest, ASnapshotHoldsEveryParameterButTheCalibrationAndReadsBackEqual) {
    OpenLoaded(ColorCamera);
    auto* exposure = dynamic_cast<TZorvikParamTime*>(params->FindParam(std::string("Exposure Time")));
    // The same index 2 is given to the snapshot below, so the record is taken from the profile
    // that was just changed.
    exposure->SetValue(2, 250000000);
    TZorvikMetadata m(camera.get(), 2);
    EXPECT_EQ(m.ZorvikVersion(), "3.1.2");
    EXPECT_EQ(m.Params().size(), params->Items().size() - 1);  // "Color Calibration" adds none
    EXPECT_EQ(m.PixelDimension(), 6450);
    EXPECT_EQ(m.Binning(), 1);
    EXPECT_EQ(m.ADCBits(), 14);
    for (const auto& p : m.Params()) EXPECT_NE(p->Name(), "Color Calibration");

    // Set before encoding, because the component name is part of the element and is compared after
    // reading back.
    m.SetComponent("Camera 1");
    const std::string text = Encode(m);
    auto back = Decode(text);
    EXPECT_EQ(back->Component(), "Camera 1");
    EXPECT_EQ(back->ZorvikVersion(), "3.1.2");
    // An assertion that ends the test, since the loop below indexes both lists with the size of
    // the first.
    ASSERT_EQ(back->Params().size(), m.Params().size());
    for (std::size_t i = 0; i < m.Params().size(); ++i) {
        const auto& a = m.Params()[i];
        const auto& b = back->Params()[i];
        // Entries are compared by position, so the order of the parameters has to survive the
        // round trip as well as their contents.
        EXPECT_EQ(a->ID(), b->ID());
        EXPECT_EQ(a->Name(), b->Name());
        EXPECT_EQ(a->NativeID(), b->NativeID());
        EXPECT_EQ(a->Type(), b->Type());
        EXPECT_EQ(a->Display(), b->Display()) << a->Name();
    }
    EXPECT_EQ(back->ADCBits(), 14);  // the readout comes back
    EXPECT_EQ(back->PixelDimension(), 6450);

    // through the camera-metadata attachment of a document
    TZorvikAttachment attachment(true);
    // This record is not given a component by hand, yet its text must equal the one above, which
    // was encoded with "Camera 1". The name passed to SetMetadata therefore has to end up in the
    // element.
    attachment.SetMetadata("Camera 1", new TZorvikMetadata(camera.get(), 2));
    attachment.Encode();
    // The node belongs to the attachment's tree and is not freed here. Encode comes first, as the
    // element is looked up in the tree it fills.
    PXmlNode element = XmlFindNode(attachment.XmlData(), "camera-state", 0);
    ASSERT_NE(element, nullptr);
    TZorvikMetadata fromDocument(element);
    EXPECT_EQ(Encode(fromDocument), text);
}

TEST_F(MetadataTest, TheElementIsWrittenInItsOrder) {
    // The input is deliberately uneven: lower-case identifiers, the type "Integer" with a capital,
    // an empty element closed in place, a value without display text, a decimal comma and a
    // numeric character reference. The expected output further down shows the one form each of
    // them is written in.
    const std::string in =
        "<camera-state>"
        "<zorvik><version>3.1.2</version></zorvik>"
        "<params>"
        "<param id=\"{0bbecae9-d15c-4544-81e1-c8d507d820ed}\" type=\"Integer\"><name>Count</name>"
        "<zorvik id=\"0x0602003a\"/><value display=\"-7 frames\">-7</value></param>"
        "<param id=\"{11111111-2222-3333-4444-555555555555}\" type=\"enum\"><name>Mode</name>"
        "<value display=\"Third\">0x00000003</value></param>"
        "<param id=\"{11111111-2222-3333-4444-555555555556}\" type=\"boolean\"><name>On</name>"
        "<value>1</value></param>"
        "<param id=\"{11111111-2222-3333-4444-555555555557}\" type=\"float\"><name>Gain</name>"
        "<value display=\"0,5\">0,5</value></param>"
        "<param id=\"{11111111-2222-3333-4444-555555555558}\" type=\"string\"><name>Chip</name>"
        "<value display=\"Caf&#233; &amp; co\">Caf\xC3\xA9 &amp; co</value></param>"
        "</params></camera-state>";
    auto m = Decode(in);
    ASSERT_EQ(m->Params().size(), 5u);
    // An element without a component attribute gives an empty name and is no error.
    EXPECT_EQ(m->Component(), "");
    auto* count = dynamic_cast<TZorvikMetadataParamInteger*>(m->Params()[0].get());
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->Value(), -7);
    // The identifier is held as a number, so the lower-case 0x0602003a of the input comes out as
    // 0x0602003A when written.
    EXPECT_EQ(count->NativeID(), 0x0602003Au);
    EXPECT_EQ(dynamic_cast<TZorvikMetadataParamEnum*>(m->Params()[1].get())->Value(), 3u);
    // This entry had no display text, so one is made from the value: true shows as "-1". Writing
    // then adds display="-1" while the value itself stays 1.
    EXPECT_EQ(m->Params()[2]->Display(), "-1");
    // The comma is accepted as decimal mark on reading. On writing the value becomes 0.5 with a
    // point, but the display text is kept as it was read, "0,5".
    EXPECT_EQ(dynamic_cast<TZorvikMetadataParamFloat*>(m->Params()[3].get())->Value(), 0.5);
    EXPECT_EQ(m->Params()[4]->Display(), "Caf\xC3\xA9 & co");
    // The whole text is compared, so the order of the elements, the upper-case hexadecimal digits,
    // the CRLF line ends and the written-out closing tags all count. A change to any of them
    // changes the stored form.
    EXPECT_EQ(Encode(*m),
              "<camera-state>\r\n"
              "<zorvik>\r\n<version>3.1.2</version>\r\n</zorvik>\r\n"
              "<params>\r\n"
              "<param id=\"{0BBECAE9-D15C-4544-81E1-C8D507D820ED}\" type=\"integer\">\r\n<name>Count</name>\r\n"
              "<zorvik id=\"0x0602003A\"></zorvik>\r\n<value display=\"-7 frames\">-7</value>\r\n</param>\r\n"
              "<param id=\"{11111111-2222-3333-4444-555555555555}\" type=\"enum\">\r\n<name>Mode</name>\r\n"
              "<value display=\"Third\">0x00000003</value>\r\n</param>\r\n"
              "<param id=\"{11111111-2222-3333-4444-555555555556}\" type=\"boolean\">\r\n<name>On</name>\r\n"
              "<value display=\"-1\">1</value>\r\n</param>\r\n"
              "<param id=\"{11111111-2222-3333-4444-555555555557}\" type=\"float\">\r\n<name>Gain</name>\r\n"
              "<value display=\"0,5\">0.5</value>\r\n</param>\r\n"
              "<param id=\"{11111111-2222-3333-4444-555555555558}\" type=\"string\">\r\n<name>Chip</name>\r\n"
              "<value display=\"Caf\xC3\xA9 &amp; co\">Caf\xC3\xA9 &amp; co</value>\r\n</param>\r\n"
              "</params>\r\n</camera-state>\r\n");
}

TEST_F(MetadataTest, TheReadoutIsWrittenAsSixGroupsAndReadBack) {
    OpenLoaded();
    TZorvikMetadata m(camera.get(), 0);
    std::string text = Encode(m);
    // The speed is held twice, as a rate and as a time per pixel: 20 MHz gives 1000 / 20 = 50 ns.
    // The gain appears as "Low" in the entry's display but as index 1 in its group, so the display
    // cannot be rebuilt from the groups.
    const std::string readout =
        "<param id=\"{EC1871FC-CFE7-494E-AB9A-FDD15080A426}\" type=\"readout\" "
        "display=\"Normal, 20 MHz, 14 bits, Low\">\r\n<name>Readout</name>\r\n"
        "<zorvik id=\"0x090200F7\">\r\n<name>Port</name>\r\n<value display=\"Normal\">0x00000000</value>\r\n"
        "</zorvik>\r\n"
        "<zorvik id=\"0x01020201\">\r\n<name>Speed</name>\r\n<value display=\"20 MHz\">2</value>\r\n</zorvik>\r\n"
        "<zorvik id=\"0x06020204\">\r\n<name>Pixel Time</name>\r\n<value display=\"50 ns\">50</value>\r\n"
        "</zorvik>\r\n"
        "<zorvik id=\"0x010201FF\">\r\n<name>Bits</name>\r\n<value display=\"14 bits\">14</value>\r\n</zorvik>\r\n"
        "<zorvik id=\"0x01020200\">\r\n<name>Gain Index</name>\r\n<value display=\"1\">1</value>\r\n</zorvik>\r\n"
        "<zorvik id=\"0x010200C3\">\r\n<name>ADC Offset</name>\r\n<value display=\"100\">100</value>\r\n"
        "</zorvik>\r\n</param>\r\n";
    // A search and not a comparison, because the snapshot holds the camera's other parameters too.
    EXPECT_NE(text.find(readout), std::string::npos) << text;
    auto back = Decode(text);
    auto* r = dynamic_cast<const TZorvikMetadataParamReadout*>(back->Params().back().get());
    // The readout may stand anywhere in the list, so the cast of the last entry is no more than a
    // starting value, null if that entry is of another kind. The pointer found here refers into
    // back and must not be used once back is replaced below.
    for (const auto& p : back->Params())
        if (p->Type() == ptReadout) r = dynamic_cast<const TZorvikMetadataParamReadout*>(p.get());
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->Bits(), 14);
    EXPECT_EQ(r->PortDisplay(), "Normal");
    EXPECT_EQ(r->SpeedIndex(), 2);
    EXPECT_EQ(r->ADCOffset(), 100);
    // The entry as a whole stands for no single driver parameter. The driver identifiers are on
    // its six groups, and its own is 0.
    EXPECT_EQ(r->NativeID(), 0u);
    EXPECT_EQ(r->Display(), "Normal, 20 MHz, 14 bits, Low");  // as captured
    EXPECT_EQ(back->ADCBits(), 14);
    EXPECT_EQ(Encode(*back), text);

    // a record without the entry's own display shows its groups' texts
    const std::string bare = " display=\"Normal, 20 MHz, 14 bits, Low\"";
    // The leading blank is part of the searched text, so the attribute is cut out whole and the
    // tag stays well formed.
    text.erase(text.find(bare), bare.size());
    back = Decode(text);
    for (const auto& p : back->Params()) {
        if (p->Type() == ptReadout) {
            // The six group texts joined in their written order. Compared with the captured text,
            // the pixel time and the offset are added and the gain shows as 1 instead of "Low".
            EXPECT_EQ(p->Display(), "Normal, 20 MHz, 50 ns, 14 bits, 1, 100");
        }
    }
}

TEST_F(MetadataTest, HostileElementsDropEntriesAndNeverRaise) {
    auto param = [](const std::string& attrs, const std::string& body) {
        return "<param " + attrs + "><name>N</name>" + body + "</param>";
    };
    const std::string good = param("id=\"{11111111-2222-3333-4444-555555555555}\" type=\"integer\"", "<value>5</value>");
    // Each entry has one defect: an identifier one digit short, trailing text after it or no
    // identifier, a number beyond 64 bits, an enum value of 33 bits, missing or unreadable values,
    // a driver identifier that is too large or absent, a readout with one group of six, and an
    // unknown or missing type.
    const std::string bad[] = {
        param("id=\"{11111111-2222-3333-4444-55555555555}\" type=\"integer\"", "<value>5</value>"),
        param("id=\"{11111111-2222-3333-4444-555555555555}{x}\" type=\"integer\"", "<value>5</value>"),
        param("type=\"integer\"", "<value>5</value>"),
        param("id=\"{11111111-2222-3333-4444-555555555555}\" type=\"integer\"", "<value>99999999999999999999</value>"),
        param("id=\"{11111111-2222-3333-4444-555555555555}\" type=\"integer\"", "<value>five</value>"),
        param("id=\"{11111111-2222-3333-4444-555555555555}\" type=\"integer\"", ""),
        param("id=\"{11111111-2222-3333-4444-555555555555}\" type=\"enum\"", "<value>0x1FFFFFFFF</value>"),
        param("id=\"{11111111-2222-3333-4444-555555555555}\" type=\"enum\"", "<value>-1</value>"),
        param("id=\"{11111111-2222-3333-4444-555555555555}\" type=\"float\"", "<value>1e</value>"),
        param("id=\"{11111111-2222-3333-4444-555555555555}\" type=\"boolean\"", "<value></value>"),
        param("id=\"{11111111-2222-3333-4444-555555555555}\" type=\"integer\"",
              "<zorvik id=\"0x1FFFFFFFF\"/><value>5</value>"),
        param("id=\"{11111111-2222-3333-4444-555555555555}\" type=\"integer\"", "<zorvik/><value>5</value>"),
        param("id=\"{11111111-2222-3333-4444-555555555555}\" type=\"readout\"",
              "<zorvik id=\"0x090200F7\"><name>Port</name><value>0x0</value></zorvik>"),
        param("id=\"{11111111-2222-3333-4444-555555555555}\" type=\"blob\"", "<value>5</value>"),
        param("id=\"{11111111-2222-3333-4444-555555555555}\"", "<value>5</value>"),
    };
    std::string text = "<camera-state component=\"c\"><params><other/>" + good;
    for (const std::string& b : bad) text += b;
    // The good entry is repeated after the bad ones to show that reading goes on past them. The
    // nested entries that follow have no identifier, and the inner ones are not picked up as
    // entries of the list.
    text += good + "<param><param><param/></param></param></params></camera-state>";
    auto m = Decode(text);
    // The first and the last good entry. They share one identifier and both are kept, so
    // duplicates are not merged.
    EXPECT_EQ(m->Params().size(), 2u);
    EXPECT_EQ(m->ZorvikVersion(), "Unknown");
    EXPECT_EQ(m->Component(), "c");
    // With no entry to take them from, the properties fall back to fixed values: binning 1, 16
    // bits and pixel dimension 0.
    EXPECT_EQ(m->Binning(), 1);
    EXPECT_EQ(m->ADCBits(), 16);
    EXPECT_EQ(m->PixelDimension(), 0);
    // A null element is accepted and gives an empty record.
    TZorvikMetadata empty(nullptr);
    EXPECT_TRUE(empty.Params().empty());
    EXPECT_EQ(Decode("<camera-state><zorvik/></camera-state>")->ZorvikVersion(), "Unknown");
}

TEST_F(MetadataTest, SizeBinningAndBitsPreferTheirEntries) {
    const std::string text =
        "<camera-state><params>"
        "<param id=\"{BD4CAEB9-A9C3-41D6-A378-1F751D7A6337}\" type=\"integer\"><value>7400</value></param>"
        "<param id=\"{BFC82B86-A1F3-409B-BE6B-23ACB2BA7811}\" type=\"integer\"><value>6500</value></param>"
        "<param id=\"{919F79E1-098F-402A-A55F-D7B3B8121DB5}\" type=\"enum\"><value>0x00040002</value></param>"
        "</params></camera-state>";
    auto m = Decode(text);
    // Both sizes are present and the second one wins, although it comes later in the list. The
    // choice is made by identifier and not by position.
    EXPECT_EQ(m->PixelDimension(), 6500);
    // The result is the lower half of 0x00040002. The 4 in the upper half does not show in it.
    EXPECT_EQ(m->Binning(), 2);
}

}  // namespace
