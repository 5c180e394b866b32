/*
 * Builds the context menus of the histogram, line profile and statistics panels for two windows
 * that share the menu structure but not all captions. The public functions look up the window's
 * caption table and pass it to shared helpers, which put the zoom reset at the top of a chart menu
 * and the copy commands at the bottom. No settings are kept here: current values arrive in the
 * item structures, and a click hands the new ones back through their callbacks. Ticks and the
 * values to hand back are worked out while the menu is filled, so a menu has to be filled anew
 * after a setting changes.
 */
#include "ui/liveview/widgets/InstrumentMenus.h"

#include <QActionGroup>
#include <QChart>
#include <QChartView>
#include <QMenu>

#include "display/widgets/GraphicsUtils.h"
#include "platform/text/ResourceStrings.h"
#include "platform/widgets/ResourceText.h"
#include "ui/liveview/widgets/ContextMenus.h"

namespace InstrumentMenus {

// The live view's captions, by the names its language files use.
RESOURCE_STRING(SUndoZoom, "Undo Zoom");
RESOURCE_STRING(SXAxis, "X Axis");
RESOURCE_STRING(SYAxis, "Y Axis");
RESOURCE_STRING(SLinear, "Linear");
RESOURCE_STRING(SLogarithmic, "Logarithmic");
RESOURCE_STRING(SLockAtZero, "Lock Lower Limit at Zero");
RESOURCE_STRING(SCopyData, "Copy Data");
RESOURCE_STRING(SCopyGraphic, "Copy Graphic");
RESOURCE_STRING(SCopyBitmap, "Windows Bitmap (BMP)");
RESOURCE_STRING(SCopySvg, "Scalable Vector Graphics (SVG)");
// Same wording as the first five captions of this kind, but under names of their own: the live
// view's histogram uses the first set, its other charts this one.
RESOURCE_STRING(SInstrUndoZoom, "Undo Zoom");
RESOURCE_STRING(SInstrCopyData, "Copy Data");
RESOURCE_STRING(SInstrCopyGraphic, "Copy Graphic");
RESOURCE_STRING(SInstrCopyBitmap, "Windows Bitmap (BMP)");
RESOURCE_STRING(SInstrCopySvg, "Scalable Vector Graphics (SVG)");
RESOURCE_STRING(SStatStandardDeviation, "Standard Deviation");
RESOURCE_STRING(SStatChannelStatistics, "Channel Statistics");
RESOURCE_STRING(SProfileAutomaticOptions, "Automatic Options");
RESOURCE_STRING(SProfileMinAndMax, "Minimum and Maximum");
RESOURCE_STRING(SProfileMinOnly, "Minimum Only");
RESOURCE_STRING(SProfileMaxOnly, "Maximum Only");

// The movie preview's.
RESOURCE_STRING(SMpUndoZoom, "Undo Zoom");
RESOURCE_STRING(SMpXAxis, "X Axis");
RESOURCE_STRING(SMpYAxis, "Y Axis");
RESOURCE_STRING(SMpLinear, "Linear");
RESOURCE_STRING(SMpLogarithmic, "Logarithmic");
RESOURCE_STRING(SMpCopyData, "Copy Data");
RESOURCE_STRING(SMpCopyGraphic, "Copy Graphic");
RESOURCE_STRING(SMpCopyBitmap, "Windows Bitmap (BMP)");
RESOURCE_STRING(SMpCopySvg, "Scalable Vector Graphics (SVG)");
RESOURCE_STRING(SMpFullRange, "Full Range");
RESOURCE_STRING(SMpAutomatic, "Automatic");
RESOURCE_STRING(SMpAutomaticOptions, "Automatic Options");
RESOURCE_STRING(SMpMinAndMax, "Minimum and Maximum");
RESOURCE_STRING(SMpMinOnly, "Minimum Only");
RESOURCE_STRING(SMpMaxOnly, "Maximum Only");
RESOURCE_STRING(SMpMinimum, "Minimum");
RESOURCE_STRING(SMpMaximum, "Maximum");
RESOURCE_STRING(SMpMean, "Mean");
RESOURCE_STRING(SMpStandardDeviation, "Standard Deviation");
// Both caption tables use this one, the live view's included.
RESOURCE_STRING(SMpIncludeHeader, "Include Header");

// Holds references, so the strings must outlive the tables. All members have one type:
// initialisers in the wrong order would still compile and only show up as wrong captions.
struct TChartTexts {
    const TResourceString &UndoZoom, &CopyData, &CopyGraphic, &CopyBitmap, &CopySvg;
};
struct TTexts {
    TChartTexts Histogram, Chart;
    const TResourceString &XAxis, &YAxis, &Linear, &HistogramLogarithmic, &LockAtZero;
    const TResourceString &FullRange, &Automatic, &AutomaticOptions, &MinAndMax, &MinOnly, &MaxOnly, &Logarithmic;
    const TResourceString &Minimum, &Maximum, &Mean, &StandardDeviation, &ChannelStatistics, &CopyData, &IncludeHeader;
};

const TTexts LiveViewTexts{{SUndoZoom, SCopyData, SCopyGraphic, SCopyBitmap, SCopySvg},
                           {SInstrUndoZoom, SInstrCopyData, SInstrCopyGraphic, SInstrCopyBitmap, SInstrCopySvg},
                           SXAxis, SYAxis, SLinear, SLogarithmic, SLockAtZero,
                           SHistoryFullRange, SHistoryAutomatic, SProfileAutomaticOptions, SProfileMinAndMax,
                           SProfileMinOnly, SProfileMaxOnly, SHistoryLogarithmic,
                           SStatMinimum, SStatMaximum, SStatMean, SStatStandardDeviation, SStatChannelStatistics,
                           SInstrCopyData, SMpIncludeHeader};
// Unlike the live view, one set of zoom and copy captions serves the histogram and the other
// charts. The lock and channel statistics captions are the live view's own.
const TTexts MoviePreviewTexts{{SMpUndoZoom, SMpCopyData, SMpCopyGraphic, SMpCopyBitmap, SMpCopySvg},
                               {SMpUndoZoom, SMpCopyData, SMpCopyGraphic, SMpCopyBitmap, SMpCopySvg},
                               SMpXAxis, SMpYAxis, SMpLinear, SMpLogarithmic, SLockAtZero,
                               SMpFullRange, SMpAutomatic, SMpAutomaticOptions, SMpMinAndMax,
                               SMpMinOnly, SMpMaxOnly, SMpLogarithmic,
                               SMpMinimum, SMpMaximum, SMpMean, SMpStandardDeviation, SStatChannelStatistics,
                               SMpCopyData, SMpIncludeHeader};

// Any value other than LiveView gets the movie preview's captions.
const TTexts& Texts(TInstrumentWindow Window) {
    return Window == TInstrumentWindow::LiveView ? LiveViewTexts : MoviePreviewTexts;
}

// Adds neither item nor separator on an unzoomed chart, so the menu does not open with a stray
// line. The handler keeps the bare Chart pointer, so the chart must outlive the menu's items.
void UndoZoom(QMenu* Menu, QChartView* Chart, const TChartTexts& Texts) {
    if (!Chart->chart()->isZoomed()) return;
    AddMenuItem(Menu, Menu, Texts.UndoZoom, false, false, [Chart] { Chart->chart()->zoomReset(); });
    Menu->addSeparator();
}

// The window title is read when the SVG item is clicked, not when the menu is filled, so the copy
// carries the title of that moment.
void Copies(QMenu* Menu, QChartView* Chart, const TChartTexts& Texts, std::function<void()> CopyData) {
    AddMenuItem(Menu, Menu, Texts.CopyData, false, false, std::move(CopyData));
    QMenu* graphic = Menu->addMenu(ResourceText(Texts.CopyGraphic));
    AddMenuItem(graphic, Menu, Texts.CopyBitmap, false, false, [Chart] { CopyWidgetPicture(*Chart); });
    AddMenuItem(graphic, Menu, Texts.CopySvg, false, false,
                [Chart] { CopyChartSvg(*Chart, Chart->window()->windowTitle()); });
}

}  // namespace InstrumentMenus

void AddChartUndoZoom(TInstrumentWindow Window, QMenu* Menu, QChartView* Chart) {
    InstrumentMenus::UndoZoom(Menu, Chart, InstrumentMenus::Texts(Window).Chart);
}

void AddChartCopies(TInstrumentWindow Window, QMenu* Menu, QChartView* Chart, std::function<void()> CopyData) {
    InstrumentMenus::Copies(Menu, Chart, InstrumentMenus::Texts(Window).Chart, std::move(CopyData));
}

void FillHistogramMenu(TInstrumentWindow Window, QMenu* Menu, QChartView* Chart, const THistogramMenu& Items) {
    const InstrumentMenus::TTexts& t = InstrumentMenus::Texts(Window);
    InstrumentMenus::UndoZoom(Menu, Chart, t.Histogram);
    // The handlers copy Set because they run after this function has returned, when the caller's
    // Items may be gone. The exclusive group belongs to the submenu and is deleted with it.
    auto axis = [&](const TResourceString& Caption, bool Logarithmic, const std::function<void(bool)>& Set) {
        QMenu* sub = Menu->addMenu(ResourceText(Caption));
        auto* group = new QActionGroup(sub);
        AddMenuItem(sub, Menu, t.Linear, true, !Logarithmic, [Set] { Set(false); }, group);
        AddMenuItem(sub, Menu, t.HistogramLogarithmic, true, Logarithmic, [Set] { Set(true); }, group);
        return sub;
    };
    QMenu* x = axis(t.XAxis, Items.XLogarithmic, Items.SetXLogarithmic);
    // Presence and value are separate: without a value there is no lock item, while a value of
    // false gives an unticked one.
    if (Items.XLockAtZero) {
        x->addSeparator();
        // The click passes the opposite of the value found now: a lock that is on calls
        // Set(false).
        AddMenuItem(x, Menu, t.LockAtZero, true, *Items.XLockAtZero,
                    [Set = Items.SetXLockAtZero, on = !*Items.XLockAtZero] { Set(on); });
    }
    axis(t.YAxis, Items.YLogarithmic, Items.SetYLogarithmic);
    Menu->addSeparator();
    InstrumentMenus::Copies(Menu, Chart, t.Histogram, Items.CopyData);
}

void FillLineProfileMenu(TInstrumentWindow Window, QMenu* Menu, QChartView* Chart, const TLineProfileMenu& Items) {
    const InstrumentMenus::TTexts& t = InstrumentMenus::Texts(Window);
    const TLineProfileChoice options = Items.Options;
    // Makes a handler that owns copies of both the callback and a complete choice, so each item
    // below needs only to prepare the choice it stands for.
    auto set = [Set = Items.Set](TLineProfileChoice Next) { return [Set, Next] { Set(Next); }; };
    InstrumentMenus::UndoZoom(Menu, Chart, t.Chart);
    auto* range = new QActionGroup(Menu);
    // Only FullRange differs in these two, so going to the full range and back to automatic keeps
    // the selected automatic ends.
    TLineProfileChoice full = options, automatic = options;
    full.FullRange = true;
    automatic.FullRange = false;
    AddMenuItem(Menu, Menu, t.FullRange, true, options.FullRange, set(full), range);
    AddMenuItem(Menu, Menu, t.Automatic, true, !options.FullRange, set(automatic), range);
    Menu->addSeparator();
    QMenu* sub = Menu->addMenu(ResourceText(t.AutomaticOptions));
    auto* group = new QActionGroup(sub);
    // both automatic ends or neither: "Minimum and Maximum"
    const bool both = options.AutoMinimum == options.AutoMaximum;
    // Exactly one row is ticked for every combination. AutoMinimum true with AutoMaximum false
    // makes both false and ticks the second row; with neither end automatic the first row is
    // ticked, and clicking it turns both on.
    const struct {
        const TResourceString& Caption;
        bool Checked, Minimum, Maximum;
    } choices[] = {{t.MinAndMax, both, true, true},
                   {t.MinOnly, !both && options.AutoMinimum, true, false},
                   {t.MaxOnly, !both && options.AutoMaximum, false, true}};
    for (const auto& c : choices) {
        // FullRange is carried over, so picking an end while the full range is on does not switch
        // to automatic.
        TLineProfileChoice next = options;
        next.AutoMinimum = c.Minimum;
        next.AutoMaximum = c.Maximum;
        AddMenuItem(sub, Menu, c.Caption, true, c.Checked, set(next), group);
    }
    Menu->addSeparator();
    // A single on/off item outside the groups: its handler carries the flipped value, the tick
    // shows the present one.
    TLineProfileChoice log = options;
    log.Logarithmic = !options.Logarithmic;
    AddMenuItem(Menu, Menu, t.Logarithmic, true, options.Logarithmic, set(log));
    Menu->addSeparator();
    InstrumentMenus::Copies(Menu, Chart, t.Chart, Items.CopyData);
}

void FillStatisticsMenu(TInstrumentWindow Window, QMenu* Menu, const TStatisticsMenu& Items) {
    const InstrumentMenus::TTexts& t = InstrumentMenus::Texts(Window);
    // The order is a contract with the caller: position i selects both the tick in Items.Rows and
    // the number given to ToggleRow, so 3 means the standard deviation.
    const TResourceString* rows[4] = {&t.Minimum, &t.Maximum, &t.Mean, &t.StandardDeviation};
    // The handler reports only which row was clicked; working out the new state is left to the
    // callback.
    for (int i = 0; i < 4; ++i)
        AddMenuItem(Menu, Menu, *rows[i], true, Items.Rows[std::size_t(i)],
                    [Toggle = Items.ToggleRow, i] { Toggle(i); });
    Menu->addSeparator();
    // The separator is added together with the item, so leaving the item out does not put two
    // separators in a row.
    if (Items.ChannelStatistics) {
        AddMenuItem(Menu, Menu, t.ChannelStatistics, true, *Items.ChannelStatistics, Items.ToggleChannelStatistics);
        Menu->addSeparator();
    }
    // An unset callback leaves the item out here, whereas the chart menus add their copy item
    // without such a test.
    if (Items.CopyData) AddMenuItem(Menu, Menu, t.CopyData, false, false, Items.CopyData);
    if (Items.IncludeHeader)
        AddMenuItem(Menu, Menu, t.IncludeHeader, true, *Items.IncludeHeader, Items.ToggleIncludeHeader);
}
