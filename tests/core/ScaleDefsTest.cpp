/*
 * Checks calibrations that map pixels to a unit, the scale bar they describe, their XML form, and
 * the lists that hold calibrations and objectives. A calibration written to a scalebar element is
 * read back and compared with the one it came from. The lists are searched by name and keep an
 * active index, which is tried with wrong values and after a deletion. The decimal separators are
 * process-wide, so tests that switch to a comma set a point again.
 */
#include "core/ScaleDefs.h"

#include <gtest/gtest.h>

#include "core/XmlUtils.h"
#include "platform/text/Format.h"

namespace {

TEST(ScaleInfo, RoundsTheBarToATidyLength) {
    const std::vector<std::pair<double, double>> cases = {
        {123, 120}, {7.3, 5}, {3.5, 4}, {25, 20}, {0.00005, 0.00005}, {0.36, 0.4}};
    // Only 123 and 25 end on multiples of the step of 10. The shorter bars end on a one-digit
    // length that may lie below or above: 7.3 drops to 5, but 3.5 rises to 4.
    for (auto [bar, expected] : cases) {
        TScaleInfo s = TScaleInfo::Create(1, 1, bar, "\xC2\xB5m", "");
        s.RoundBarUnits(10);
        EXPECT_DOUBLE_EQ(s.FBarUnits, expected) << bar;
    }
    TScaleInfo s = TScaleInfo::Create(1, 1, 7.3, "\xC2\xB5m", "");
    s.RoundBarUnits(0);  // no step: the tidy step that fits, no division by zero
    EXPECT_DOUBLE_EQ(s.FBarUnits, 5);
}

TEST(ScaleInfo, CalibrationsAndTheirFigures) {
    TScaleInfo a = TScaleInfo::CreateAuto(40, 6.45, 10, 2, "\xC2\xB5m");
    // 6.45 * 2 / 40 = 0.3225 units per pixel, so a bar of 10 units spans 10 / 0.3225 = 31.008
    // pixels, given as the whole number 31.
    EXPECT_DOUBLE_EQ(a.FUnitLength, 0.3225);
    EXPECT_EQ(a.FPixelLength, 1);
    EXPECT_DOUBLE_EQ(a.UnitsToPixels(10), 10 / 0.3225);
    EXPECT_EQ(a.GetBarPixels(), 31);
    EXPECT_TRUE(a.CanPaint());
    EXPECT_TRUE(a.IsCalibrated());
    EXPECT_EQ(TScaleInfo::CreateAuto(0, 6.45, 10, 2, "\xC2\xB5m"), TScaleInfo::Null());

    TScaleInfo p = TScaleInfo::Pixels();
    EXPECT_TRUE(p.IsNull());
    EXPECT_TRUE(p.IsPixels());
    EXPECT_EQ(p.FUnitName, "pixels");
    EXPECT_EQ(p.GetBarText(), "");

    SetFormatSettings({',', '.'});
    EXPECT_EQ(a.GetBarText(), "10 \xC2\xB5m");
    a.FBarUnits = 2.5;
    EXPECT_EQ(a.GetBarText(), "2,5 \xC2\xB5m");  // shown in the user's format
    SetFormatSettings({'.', ','});
    TScaleInfo d;
    d.FUnitName = "\xC2\xB5M";
    EXPECT_TRUE(d.IsDefault());
}

TEST(ScaleInfo, TheScalebarElementRoundTrips) {
    TScaleInfo s = TScaleInfo::Create(100, 2.5, 10, "\xC2\xB5m & more", "ignored");
    s.FBarPosition = 3;
    s.FShowText = false;
    SetFormatSettings({',', '.'});  // the file does not depend on the locale
    PXmlNode node = ScaleInfoToXml(s);
    // The element is written under a decimal comma and read under a point, so a separator taken
    // from these settings would spoil the 2.5.
    SetFormatSettings({'.', ','});
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(XmlWriteToString(node, false),
              "<scalebar>\r\n<pixellength>100</pixellength>\r\n<unitlength>2.5</unitlength>\r\n"
              "<unitname>\xC2\xB5m &amp; more</unitname>\r\n<barunits>10</barunits>\r\n"
              "<barposition>3</barposition>\r\n<showtext>0</showtext>\r\n<showbar>1</showbar>\r\n</scalebar>\r\n");
    TScaleInfo back = XmlToScaleInfo(node);
    XmlFreeNode(node);
    s.FName.clear();  // the name is not stored
    EXPECT_EQ(back, s);

    // a calibration without a bar keeps its lengths and unit
    TScaleInfo noBar = TScaleInfo::Create(1, 0.5, 0, "nm", "");
    node = ScaleInfoToXml(noBar);
    EXPECT_EQ(XmlToScaleInfo(node), noBar);
    XmlFreeNode(node);
    // one without lengths is written as the Null calibration
    node = ScaleInfoToXml(TScaleInfo::Create(0, 5, 3, "nm", ""));
    EXPECT_EQ(XmlToScaleInfo(node), TScaleInfo::Null());
    XmlFreeNode(node);

    // a file written with a decimal comma reads; other children are ignored, the last duplicate wins
    node = XmlNewNode("scalebar");
    XmlAddNode(node, "unitlength", "1,5");
    XmlAddNode(node, "other", "x");
    XmlAddNode(node, "showbar", "0");
    XmlAddNode(node, "showbar", "7");
    TScaleInfo r = XmlToScaleInfo(node);
    EXPECT_EQ(r.FUnitLength, 1.5);
    EXPECT_TRUE(r.FShowBar);
    XmlAddNode(node, "pixellength", "wide");
    // An unknown child is skipped, but a known one whose text is no number throws. The node still
    // belongs to the caller afterwards.
    EXPECT_THROW(XmlToScaleInfo(node), EConvertError);
    XmlFreeNode(node);
    EXPECT_EQ(XmlToScaleInfo(nullptr), TScaleInfo::Null());
}

TEST(ScaleBars, NamesAndTheActiveEntry) {
    TScaleBars bars;
    EXPECT_EQ(bars.Active(), -1);
    EXPECT_EQ(bars.ActiveScaleBar(), TScaleInfo::Null());
    EXPECT_EQ(bars.DefaultNewName(), "ScaleBar");
    bars.AddActive(TScaleInfo::Create(1, 2, 3, "nm", "ScaleBar"));
    bars.AddActive(TScaleInfo::Create(1, 2, 3, "nm", "scalebar (1)"));
    // Names match without regard to case: "scalebar (1)" takes the number 1, so the next free one
    // is 2.
    EXPECT_EQ(bars.UniqueName("ScaleBar"), "ScaleBar (2)");
    EXPECT_EQ(bars.UniqueName("New"), "New");
    bars.AddActive(TScaleInfo::Create(1, 4, 3, "nm", "C"));
    EXPECT_EQ(bars.Active(), 2);
    bars.SetActive(5);
    EXPECT_EQ(bars.Active(), 2);
    EXPECT_EQ(bars.ActiveName(), "C");
    EXPECT_EQ(bars.FindScaleBar("c").FUnitLength, 4);
    EXPECT_EQ(bars.IndexOfScaleBar("none"), -1);
    bars.Delete(2);
    // The active index pointed at the deleted entry; after UpdateActive it is that of the last one
    // left, 1.
    bars.UpdateActive();
    EXPECT_EQ(bars.Active(), 1);

    TObjectives lenses;
    lenses.Add(TObjective::Create("40x", 40, 1.5));
    EXPECT_EQ(lenses.FindLens("40X").GetMTotal(), 60);
    TObjective unknown = lenses.FindLens("none");
    // An unknown name gives factors of 1, a neutral magnification, whereas an active index out of
    // range gives the Null objective.
    EXPECT_EQ(unknown.FLens, 1);
    EXPECT_EQ(unknown.FExtra, 1);
    EXPECT_FALSE(unknown.IsNull());
    lenses.SetActive(3);
    EXPECT_EQ(lenses.ActiveLens(), TObjective::Null());
    TObjective zero;
    zero.SetNull();
    EXPECT_TRUE(zero.IsNull());
    EXPECT_EQ(zero.GetMLens(), 1);
    zero.SetMExtra(-2);
    EXPECT_EQ(zero.FExtra, 1);
}

}  // namespace
