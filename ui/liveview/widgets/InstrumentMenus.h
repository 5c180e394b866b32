#pragma once
// The right-click menus of the instrument panels that the live view and the
// movie preview share (histogram, line profile, statistics), built in one
// place as they open. Each window keeps the captions its language files know
// it by; the entries, their order and what they do are the same. What only one
// window has is given only by that window: the live view's "Lock Lower Limit
// at Zero" and "Channel Statistics", the movie preview's statistics copy.

#include <array>
#include <functional>
#include <optional>
#include <utility>

#include "platform/text/ResourceStrings.h"

class QChartView;
class QMenu;

// The live view's captions that its history menus use as well.
namespace InstrumentMenus {
RESOURCE_STRING(SStatMinimum, "Minimum");
RESOURCE_STRING(SStatMaximum, "Maximum");
RESOURCE_STRING(SStatMean, "Mean");
RESOURCE_STRING(SHistoryAutomatic, "Automatic");
RESOURCE_STRING(SHistoryFullRange, "Full Range");
RESOURCE_STRING(SHistoryLogarithmic, "Logarithmic");
}  // namespace InstrumentMenus

enum class TInstrumentWindow { LiveView, MoviePreview };

// A histogram panel's menu: "Undo Zoom" (while zoomed), "X Axis" and "Y Axis"
// with "Linear" and "Logarithmic" (and with XLockAtZero, the lock), "Copy
// Data", "Copy Graphic".
struct THistogramMenu {
    bool XLogarithmic = false, YLogarithmic = false;
    std::optional<bool> XLockAtZero;
    std::function<void(bool)> SetXLogarithmic, SetYLogarithmic, SetXLockAtZero;
    std::function<void()> CopyData;
};
void FillHistogramMenu(TInstrumentWindow Window, QMenu* Menu, QChartView* Chart, const THistogramMenu& Items);

// A line-profile panel's axis options.
struct TLineProfileChoice {
    bool FullRange = false, AutoMinimum = false, AutoMaximum = false, Logarithmic = false;
    bool operator==(const TLineProfileChoice&) const = default;
};
// A line-profile panel's menu: "Undo Zoom" (while zoomed), "Full Range" and
// "Automatic", "Automatic Options" with its three choices, "Logarithmic",
// "Copy Data", "Copy Graphic"; each choice hands Set the options it makes.
struct TLineProfileMenu {
    TLineProfileChoice Options;
    std::function<void(const TLineProfileChoice&)> Set;
    std::function<void()> CopyData;
};
void FillLineProfileMenu(TInstrumentWindow Window, QMenu* Menu, QChartView* Chart, const TLineProfileMenu& Items);

// Where a window's own line-profile option set (TOptions, a set of TOption)
// keeps the panel's four options: one conversion each way, for both windows.
template <class TOptions, class TOption>
struct TLineProfileBits {
    TOption FullRange, AutoMinimum, AutoMaximum, Logarithmic;

    TLineProfileChoice Choice(const TOptions& Options) const {
        return {Options.Contains(FullRange), Options.Contains(AutoMinimum), Options.Contains(AutoMaximum),
                Options.Contains(Logarithmic)};
    }
    // Options with the four set as Next says; its other options kept.
    TOptions With(TOptions Options, const TLineProfileChoice& Next) const {
        const std::pair<TOption, bool> bits[] = {
            {FullRange, Next.FullRange}, {AutoMinimum, Next.AutoMinimum}, {AutoMaximum, Next.AutoMaximum},
            {Logarithmic, Next.Logarithmic}};
        for (const auto& [option, on] : bits) {
            if (on)
                Options.Include(option);
            else
                Options.Exclude(option);
        }
        return Options;
    }
};

// Fills Menu, a line-profile panel's menu of Window, from the options that
// Holder (the window's open live view or movie preview; nil when there is
// none, and the menu stays empty) keeps in its own set through Bits: a
// choice is stored through Store (the window's rules), "Copy Data" runs
// CopyData. The one menu of both windows.
template <class THolder, class TOptions, class TOption, class TStore>
void FillLineProfileMenuOf(TInstrumentWindow Window, QMenu* Menu, QChartView* Chart, THolder* Holder,
                           const TLineProfileBits<TOptions, TOption>& Bits, TStore Store,
                           std::function<void()> CopyData) {
    Menu->clear();
    if (!Holder) return;
    const TOptions options = Holder->LineProfileOptions();
    TLineProfileMenu items;
    items.Options = Bits.Choice(options);
    items.Set = [Store, options, Bits](const TLineProfileChoice& Next) { Store(Bits.With(options, Next)); };
    items.CopyData = std::move(CopyData);
    FillLineProfileMenu(Window, Menu, Chart, items);
}

// A statistics panel's menu: "Minimum", "Maximum", "Mean", "Standard
// Deviation" (Rows, in that order; a click toggles its row), then what the
// window has of "Channel Statistics", "Copy Data" and "Include Header".
struct TStatisticsMenu {
    std::array<bool, 4> Rows{};
    std::function<void(int Row)> ToggleRow;
    std::optional<bool> ChannelStatistics;
    std::function<void()> ToggleChannelStatistics;
    std::function<void()> CopyData;
    std::optional<bool> IncludeHeader;
    std::function<void()> ToggleIncludeHeader;
};
void FillStatisticsMenu(TInstrumentWindow Window, QMenu* Menu, const TStatisticsMenu& Items);

// "Undo Zoom" and a separator while Chart is zoomed, then the chart's copies
// ("Copy Data" calling CopyData, "Copy Graphic" with its forms): the menus of
// the live view's histories.
void AddChartUndoZoom(TInstrumentWindow Window, QMenu* Menu, QChartView* Chart);
void AddChartCopies(TInstrumentWindow Window, QMenu* Menu, QChartView* Chart, std::function<void()> CopyData);
