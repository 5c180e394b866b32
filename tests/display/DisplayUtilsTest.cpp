/*
 * Checks the text side of the display settings: the names given to their enum values, the parsers
 * that turn those names back, and the XML form of settings and modes. The XML tests either parse a
 * literal fragment and look at the fields that come out, or write a filled structure to nodes and
 * look at the nodes or at what reading them gives. Parsed and written nodes are both held by a
 * small owner that frees them at the end of the scope. The number format and the resource string
 * table are shared by the whole process, so a test that changes one has to put it back.
 */
#include "display/DisplayUtils.h"

#include <gtest/gtest.h>

#include <string>

#include "core/XmlParser.h"
#include "core/XmlUtils.h"
#include "platform/text/Format.h"
#include "platform/text/ResourceStrings.h"

namespace {

// Owns one XML node tree, either handed over by a writer or parsed from text, and frees it on
// destruction. Copying is deleted because two owners of the same node would free it twice.
struct Tree {
    PXmlNode node;
    explicit Tree(PXmlNode n) : node(n) {}
    explicit Tree(const std::string& text) {
        TXmlParser parser(text.data(), text.size());
        node = XmlParseDocument(parser, 0, false);
    }
    Tree(const Tree&) = delete;
    ~Tree() { XmlFreeNode(node); }
    std::string Text() const { return XmlWriteToString(node, false); }
};

// Wraps the fragment in the root element so that a test spells out only the children it is about.
// The tree is freed on return; the settings go back by value.
TDisplaySettings ReadSettings(const std::string& inner) {
    Tree t("<displaysettings>" + inner + "</displaysettings>");
    return DisplaySettingsFromXml(t.node);
}

TDisplayMode ReadMode(const std::string& inner) {
    Tree t("<displaymodes>" + inner + "</displaymodes>");
    return DisplayModeFromXml(t.node);
}

// Takes the format settings at construction and restores them at the end of the scope, also when a
// fatal assertion leaves the test early.
struct FormatGuard {
    TFormatSettings saved = FormatSettings();
    ~FormatGuard() { SetFormatSettings(saved); }
};

TEST(DisplayNames, ShortNamesAndTheirParsers) {
    // The index is the enum's numeric value, so the order here also pins the values 0 to 5;
    // reordering the enum breaks the loop below.
    const char* scan[] = {"Auto", "Absolute", "Histogram", "Random", "Fixed", "Full"};
    for (int m = 0; m <= 5; ++m) {
        EXPECT_EQ(ScanModeShortName(static_cast<TScanMode>(m)), scan[m]);
        const TScanMode back = ShortNameToScanMode(scan[m]);
        EXPECT_EQ(back, static_cast<TScanMode>(m));
    }
    // The two directions fall back differently: a value outside the enum is named "Random", while
    // text that is no known name is read as dmAuto.
    EXPECT_EQ(ScanModeShortName(static_cast<TScanMode>(17)), "Random");
    EXPECT_EQ(ShortNameToScanMode("histogram"), dmHistogram);
    EXPECT_EQ(ShortNameToScanMode("Automatic"), dmAuto);
    EXPECT_EQ(ShortNameToScanMode(""), dmAuto);

    EXPECT_EQ(ScanTypeShortName(stRegion), "Region");
    EXPECT_EQ(ScanTypeShortName(stComplete), "Complete");
    EXPECT_EQ(ShortNameToScanType("REGION"), stRegion);
    // Case is ignored but the whole name has to match: a longer word that merely starts with
    // "Region" gives the default.
    EXPECT_EQ(ShortNameToScanType("Regions"), stComplete);
    EXPECT_EQ(FrameModeShortName(fmFixed), "Fixed");
    EXPECT_EQ(FrameModeShortName(fmActive), "Active");
    EXPECT_EQ(ShortNameToFrameMode("fixed"), fmFixed);
    EXPECT_EQ(ShortNameToFrameMode("x"), fmActive);
    EXPECT_EQ(ComplexModeShortName(cxmMagnitude), "Magnitude");
    EXPECT_EQ(ComplexModeShortName(cxmNormal), "Normal");
    EXPECT_EQ(ShortNameToComplexMode("magnitude"), cxmMagnitude);
    EXPECT_EQ(ShortNameToComplexMode("Modulus"), cxmNormal);
    EXPECT_EQ(ComplexPartShortName(cxpImag), "Imag");
    EXPECT_EQ(ComplexPartShortName(cxpReal), "Real");
    EXPECT_EQ(ShortNameToComplexPart("IMAG"), cxpImag);
    EXPECT_EQ(ShortNameToComplexPart("Imaginary"), cxpReal);
    EXPECT_EQ(ColorModeShortName(clmNormal), "Normal");
    EXPECT_EQ(ColorModeShortName(clmPalette), "Palette");
    EXPECT_EQ(ColorModeShortName(clmOverlay), "Overlay");
    // Unlike the scan mode, a colour mode outside the enum has an empty name instead of a default
    // one.
    EXPECT_EQ(ColorModeShortName(static_cast<TColorMode>(3)), "");
    EXPECT_EQ(ShortNameToColorMode("overlay"), clmOverlay);
    EXPECT_EQ(ShortNameToColorMode("palette"), clmPalette);
    EXPECT_EQ(ShortNameToColorMode("Colour"), clmNormal);

    EXPECT_EQ(ColorPartsShortName(AllColorParts), "Red+Green+Blue");
    // The names come out in the order red, green, blue, however the set was listed.
    EXPECT_EQ(ColorPartsShortName(TColorParts{clpBlue, clpRed}), "Red+Blue");
    EXPECT_EQ(ColorPartsShortName({}), "");
    EXPECT_EQ(ShortNameToColorParts("Green"), TColorParts{clpGreen});
    // The colour names are found anywhere in the text, in either case and whatever stands between
    // them, so "+" is not required for reading.
    EXPECT_EQ(ShortNameToColorParts("bLUE and rEd"), (TColorParts{clpRed, clpBlue}));
    // Text with no colour name in it gives the empty set, not all three parts.
    EXPECT_TRUE(ShortNameToColorParts("").Empty());
    EXPECT_TRUE(ShortNameToColorParts("Cyan").Empty());
}

TEST(DisplayNames, LongNamesListsAndChannels) {
    EXPECT_EQ(ScanModeLongName(dmAuto), "Random samples");
    // dmAuto and dmRandom share one long name, so "Random samples" can only be read back as one of
    // them, dmRandom; a dmAuto mode does not survive a trip through its long name.
    EXPECT_EQ(ScanModeLongName(dmRandom), "Random samples");
    EXPECT_EQ(ScanModeLongName(dmFixed), "Fixed range");
    EXPECT_EQ(ScanTypeLongName(stRegion), "Region of interest");
    EXPECT_EQ(StrToScanMode("FULL RANGE"), dmFull);
    // A short name is not accepted as a long one: "Full" is unknown here and falls back to dmAuto.
    EXPECT_EQ(StrToScanMode("Full"), dmAuto);
    EXPECT_EQ(StrToScanMode("random samples"), dmRandom);
    EXPECT_EQ(StrToScanType("region of interest"), stRegion);
    EXPECT_EQ(StrToScanType("Entire image"), stComplete);

    struct Case {
        TDataType type;
        TStrings names;
    };
    // The choices depend on the pixel type: the full range is offered for dtUInt16 and for dtNull
    // but not for dtInt32 or dtComplex64, and dtUInt1 has a single entry.
    const Case cases[] = {
        {dtUInt16, {"Absolute", "Histogram", "Fixed range", "Full range"}},
        {dtInt32, {"Absolute", "Histogram", "Fixed range"}},
        {dtUInt1, {"Random samples"}},
        {dtNull, {"Absolute", "Histogram", "Fixed range", "Full range"}},
        {dtComplex64, {"Absolute", "Histogram", "Fixed range"}},
    };
    for (const Case& c : cases) {
        // The old entry has to be gone afterwards, which shows that the list is replaced and not
        // appended to.
        TStrings list{"stale"};
        ScanModeNames(list, c.type);
        EXPECT_EQ(list, c.names) << int(c.type);
    }
    TStrings types;
    ScanTypeNames(types);
    EXPECT_EQ(types, (TStrings{"Entire image", "Region of interest"}));

    // the long names follow the interface language
    SetResourceStringTable({{"SScanModeFull", "Voller Bereich"}});
    EXPECT_EQ(ScanModeLongName(dmFull), "Voller Bereich");
    EXPECT_EQ(StrToScanMode("voller bereich"), dmFull);
    // The table is global, so it is emptied again; otherwise the tests that run later would meet
    // the German name.
    SetResourceStringTable({});

    // Channel indices count from 1; 0 and 4, on either side of the range, give ccWhite.
    EXPECT_EQ(IndexToColorChannel(1), ccRed);
    EXPECT_EQ(IndexToColorChannel(2), ccGreen);
    EXPECT_EQ(IndexToColorChannel(3), ccBlue);
    EXPECT_EQ(IndexToColorChannel(0), ccWhite);
    EXPECT_EQ(IndexToColorChannel(4), ccWhite);
}

TEST(DisplayXml, TheWrittenForm) {
    TDisplaySettings s = TDisplaySettings::Normal();
    s.SetGamma(1.234f);
    s.SetChannelBrightness(ccGreen, -7);
    s.SetChannelGamma(ccBlue, 2.5f);
    s.FInterval = 40;
    s.FMode.SetFixedRange(SInteger(10), SInteger(300));
    s.FMode.SetOverlayMode();
    s.FMode.SetOverlayRange(ccBlue, SInteger(1), SInteger(2));
    Tree t(DisplaySettingsToXml(s));
    ASSERT_NE(t.node, nullptr);
    const char* order[] = {"brightness", "contrast", "gamma", "rgb", "displaymodes", "interval"};
    // Fatal on purpose: the loop below indexes six children and would read past the end of a
    // shorter list.
    ASSERT_EQ(t.node->Nodes.size(), 6u);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(t.node->Nodes[i]->Name, order[i]);
    // Gamma is written with two decimals, so 1.234 becomes "1.23". The channel lists use the same
    // form, in the order red, green, blue.
    EXPECT_EQ(XmlGetText(XmlFindNode(t.node, "gamma")), "1.23");
    EXPECT_EQ(XmlGetText(XmlFindPath(t.node, "rgb>brightness")), "0,-7,0");
    EXPECT_EQ(XmlGetText(XmlFindPath(t.node, "rgb>gamma")), "1.00,1.00,2.50");
    PXmlNode mode = XmlFindNode(t.node, "displaymodes");
    const char* modeOrder[] = {"scan", "type", "framemode", "complexmode", "complexpart", "colormode",
                               "colorparts", "region", "zframe", "tframe", "range"};
    ASSERT_EQ(mode->Nodes.size(), 11u);
    for (int i = 0; i < 11; ++i) EXPECT_EQ(mode->Nodes[i]->Name, modeOrder[i]);
    EXPECT_EQ(XmlGetText(XmlFindNode(mode, "scan")), "Fixed");
    EXPECT_EQ(XmlGetText(XmlFindNode(mode, "colormode")), "Overlay");
    EXPECT_EQ(XmlGetText(XmlFindNode(mode, "colorparts")), "Red+Green+Blue");
    // One scalar type stands for the entire range element, the channel limits included.
    EXPECT_EQ(XmlGetText(XmlFindPath(mode, "range>scalartype")), "Integer");
    EXPECT_EQ(XmlGetText(XmlFindPath(mode, "range>max")), "300");
    EXPECT_EQ(XmlGetText(XmlFindPath(mode, "range>bmax")), "2");
    // Only the blue range was set above, yet the red one is written too: overlay mode writes the
    // channel ranges whether or not they were given a value.
    EXPECT_EQ(XmlCountNodes(XmlFindNode(mode, "range"), "rmin"), 1);
    // outside clmOverlay no channel ranges are written
    Tree plain(DisplayModeToXml(TDisplayMode::Create(dmAuto)));
    EXPECT_EQ(XmlFindPath(plain.node, "range>rmin"), nullptr);
    EXPECT_EQ(XmlGetText(XmlFindPath(plain.node, "region>x2")), "0");
}

TEST(DisplayXml, RoundTripFieldByField) {
    FormatGuard guard;
    TDisplaySettings s = TDisplaySettings::Auto();
    s.SetBrightness(-30);
    s.SetContrast(55);
    s.SetGamma(1.234f);
    s.SetChannelBrightness(ccRed, 12);
    s.SetChannelContrast(ccBlue, -99);
    s.SetChannelGamma(ccGreen, 0.25f);
    s.FInterval = -5;
    s.FMode.FScanType = stRegion;
    s.FMode.FRegion = {INT32_MIN, -1, INT32_MAX, 7};
    s.FMode.SetFixedFrame(3, 9);
    s.FMode.FComplexMode = cxmMagnitude;
    s.FMode.FComplexPart = cxpImag;
    s.FMode.FColorParts = {clpGreen};
    s.FMode.FMin = SReal(0.1);
    // The maximum lies below the minimum, so the comparison also shows that reading does not sort
    // the limits. The tiny exponent would be lost in a notation with a fixed number of decimals.
    s.FMode.FMax = SReal(-2.5e-300);
    s.FMode.FScanMode = dmAuto;

    // Both passes must give the same settings, so the numbers in the XML may not depend on which
    // characters the user's format has for its separators.
    for (TFormatSettings fs : {TFormatSettings{'.', ','}, TFormatSettings{',', '.'}}) {
        SetFormatSettings(fs);
        Tree t(DisplaySettingsToXml(s));
        // through the text form, as a file stores it
        Tree again(t.Text());
        TDisplaySettings back = DisplaySettingsFromXml(again.node);
        EXPECT_EQ(back.FGamma, 1.23f);
        // The third decimal of gamma is lost in the file (1.234 comes back as 1.23). Putting the
        // original back lets the next line compare all the other fields at once.
        back.FGamma = s.FGamma;
        EXPECT_EQ(back, s) << t.Text();
        EXPECT_EQ(back.FMode.FScanMode, dmAuto);
    }

    // every scalar kind, the channel ranges of an overlay mode
    TDisplayMode m = TDisplayMode::Create(dmFixed);
    // Needed for the comparison below: in another colour mode the channel ranges are not written
    // and would come back as defaults.
    m.FColorMode = clmOverlay;
    // Both limits get the same scalar because the file holds one type for the pair.
    for (TScalar lo : {SInteger(INT64_MIN), SComplex(1.5, -0.25), SColor(1, 2, 65535), SReal(1e-7), SNull()}) {
        TScalar hi = lo;
        m.FMin = lo;
        m.FMax = hi;
        m.RMin = m.GMin = m.BMin = lo;
        m.RMax = m.GMax = m.BMax = hi;
        Tree t(DisplayModeToXml(m));
        Tree again(t.Text());
        EXPECT_EQ(DisplayModeFromXml(again.node), m) << t.Text();
    }
}

TEST(DisplayXml, ReadingDamagedOrPartialElements) {
    // defaults
    EXPECT_EQ(DisplaySettingsFromXml(nullptr), TDisplaySettings::Normal());
    // No element at all gives dmAuto, but an element that lacks its scan child gives dmHistogram,
    // as the next line shows.
    EXPECT_EQ(DisplayModeFromXml(nullptr), TDisplayMode::Create(dmAuto));
    EXPECT_EQ(ReadMode("<type>Region</type>").FScanMode, dmHistogram);

    // parsed fields, later elements win
    TDisplayMode m = ReadMode("<scan>histogram</scan><scan>Full</scan><colorparts>Green</colorparts>"
                              "<range><scalartype>real</scalartype><min>0.5</min><max>100</max></range>");
    EXPECT_EQ(m.FScanMode, dmFull);
    EXPECT_EQ(m.FColorParts, TColorParts{clpGreen});
    EXPECT_EQ(m.FMin, SReal(0.5));
    EXPECT_EQ(m.FMax, SReal(100));
    EXPECT_TRUE(ReadMode("<colorparts></colorparts>").FColorParts.Empty());
    // A scan child with an unknown name counts as present: it gives the name parser's dmAuto, not
    // the dmHistogram of a missing child.
    EXPECT_EQ(ReadMode("<scan>Automatic</scan>").FScanMode, dmAuto);
    // a range without its kind keeps 0..0; a comma reads as a decimal point
    TDisplayMode noKind = ReadMode("<range><min>5</min><max>6</max></range>");
    EXPECT_EQ(noKind.FMin, SInteger(0));
    EXPECT_EQ(noKind.FMax, SInteger(0));
    EXPECT_EQ(ReadMode("<range><scalartype>Real</scalartype><min>0,25</min><max>1</max></range>").FMin, SReal(0.25));
    // channel ranges are read whatever the colour mode; an incomplete pair is not
    TDisplayMode ch = ReadMode("<range><scalartype>Integer</scalartype><gmin>3</gmin><gmax>4</gmax>"
                               "<bmin>9</bmin></range>");
    EXPECT_EQ(ch.GMax, SInteger(4));
    EXPECT_EQ(ch.BMin, SInteger(0));
    EXPECT_EQ(ch.FMax, SInteger(0));
    // junk numbers in a range give 0 of the kind; infinities are no numbers
    TDisplayMode junk = ReadMode("<range><scalartype>Real</scalartype><min>abc</min><max>1e999</max></range>");
    EXPECT_EQ(junk.FMin, SReal(0));
    EXPECT_EQ(junk.FMax, SReal(0));
    // An unknown type gives Null limits, whereas a missing type leaves the integer 0.
    EXPECT_TRUE(ReadMode("<range><scalartype>Weird</scalartype><min>1</min><max>2</max></range>").FMin.IsNull());

    // regions: any order, all or nothing, none gives (0, 0, 0, 0)
    EXPECT_EQ(ReadMode("<region><y2>4</y2><x1>1</x1><x2>3</x2><y1>2</y1></region>").FRegion, (TRect{1, 2, 3, 4}));
    // Coordinates that are absent stay 0 and do not spoil the region; one that cannot be read
    // drops the others as well, as the next case shows with its valid x1.
    EXPECT_EQ(ReadMode("<region><x1>1</x1></region>").FRegion, (TRect{1, 0, 0, 0}));
    TDisplayMode bad = ReadMode("<region><x1>1</x1><y1>x</y1></region>");
    EXPECT_EQ(bad.FRegion, TRect{});
    EXPECT_EQ(ReadMode("<region><x1>4294967296</x1></region>").FRegion, TRect{});
    EXPECT_EQ(ReadMode("<region></region><type>Region</type>").FRegion, TRect{});

    // frames: junk keeps the default, huge numbers are clamped
    TDisplayMode f = ReadMode("<zframe>seven</zframe><tframe>99999999999</tframe>");
    EXPECT_EQ(f.FZFrame, 0);
    EXPECT_EQ(f.FTFrame, INT32_MAX);
    EXPECT_EQ(ReadMode("<zframe>-4</zframe>").FZFrame, -4);  // Validate brings it inside

    // settings: out-of-range values are ignored, junk keeps the defaults
    TDisplaySettings s = ReadSettings("<brightness>150</brightness><contrast>-20</contrast>"
                                      "<gamma>x</gamma><interval>soon</interval>");
    // Each value stands alone: 150 is dropped, not clamped to the limit, and the valid contrast
    // beside it is still taken.
    EXPECT_EQ(s.FBrightness, 0);
    EXPECT_EQ(s.FContrast, -20);
    EXPECT_EQ(s.FGamma, 1.0f);
    EXPECT_EQ(s.FInterval, 0);
    EXPECT_EQ(ReadSettings("<brightness>99999999999999999999</brightness>").FBrightness, 0);
    EXPECT_EQ(ReadSettings("<gamma>nan</gamma>").FGamma, 1.0f);
    EXPECT_EQ(ReadSettings("<gamma>0,5</gamma>").FGamma, 0.5f);
    TDisplaySettings rgb = ReadSettings("<rgb><gamma>1.00, 0.05; 2.00</gamma><brightness>5/x</brightness>"
                                        "<contrast>1:2:3:4</contrast></rgb>");
    EXPECT_EQ(rgb.FChGamma[0], 1.0f);
    // In a channel list the comma separates entries, though in a single gamma it is a decimal
    // point. The refused 0.05 leaves green at 1 and keeps its place, so 2.00 still goes to blue.
    EXPECT_EQ(rgb.FChGamma[1], 1.0f);
    EXPECT_EQ(rgb.FChGamma[2], 2.0f);
    EXPECT_EQ(rgb.FChBrightness, (TIBalance{5, 0, 0}));
    // Entries after the third are ignored; in a shorter list the channels left over keep their
    // default.
    EXPECT_EQ(rgb.FChContrast, (TIBalance{1, 2, 3}));
    TDisplaySettings two = ReadSettings("<rgb><brightness>7,8</brightness>"
                                        "<contrast>200,-9999999999,5</contrast></rgb>");
    EXPECT_EQ(two.FChBrightness, (TIBalance{7, 8, 0}));
    EXPECT_EQ(two.FChContrast, (TIBalance{0, 0, 5}));
    EXPECT_EQ(ReadSettings("<displaymodes><scan>Absolute</scan></displaymodes>").FMode.FScanMode, dmAbsolute);
    EXPECT_EQ(ReadSettings("<unknown>1</unknown>"), TDisplaySettings::Normal());
}

}  // namespace

namespace {

// A recorded movie's time between frames is kept with its display settings
// (written only when there is one), so that a saved movie is published at
// its recorded rate after opening it again; text that is no positive count
// of nanoseconds leaves none.
TEST(DisplayXml, ARecordedIntervalIsKeptOnlyWhenThereIsOne) {
    TDisplaySettings s = TDisplaySettings::Normal();
    s.FInterval = 6;
    s.FRecordedInterval = 6'437'768;
    Tree t(DisplaySettingsToXml(s));
    ASSERT_NE(t.node, nullptr);
    EXPECT_EQ(XmlGetText(XmlFindNode(t.node, "recordedinterval")), "6437768");
    // Read straight from the written nodes, and compared whole, so the recorded interval has to
    // come back along with the ordinary one.
    EXPECT_EQ(DisplaySettingsFromXml(t.node), s);
    s.FRecordedInterval = 0;
    Tree none(DisplaySettingsToXml(s));
    EXPECT_EQ(XmlFindNode(none.node, "recordedinterval"), nullptr) << "older readers see what they knew";
    // The last text exceeds 64 bits; it leaves 0 and is not clamped to the largest count, unlike
    // an oversized frame index.
    for (const char* text : {"-5", "0", "x", "", "99999999999999999999"})
        EXPECT_EQ(ReadSettings(std::string("<interval>6</interval><recordedinterval>") + text + "</recordedinterval>")
                      .FRecordedInterval,
                  0)
            << text;
}

}  // namespace
