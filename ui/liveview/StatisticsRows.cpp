/*
 * Turns one cell of a statistics grid into text: a row and a channel pick a figure out of a
 * histogram, and the row decides how that figure is printed. StatisticsValue reports a cell
 * without a figure as NaN and StatisticsText turns that into an empty string, so a missing channel
 * ends as a blank cell without a separate flag. Nothing here keeps state or changes the histogram.
 */
#include "ui/liveview/StatisticsRows.h"

#include <cmath>
#include <limits>

#include "camera/acquisition/Histogram.h"
#include "platform/text/Format.h"
#include "platform/text/ResourceStrings.h"

namespace {
RESOURCE_STRING(SStatRowMinimum, "Minimum");
RESOURCE_STRING(SStatRowMaximum, "Maximum");
RESOURCE_STRING(SStatRowMean, "Mean");
RESOURCE_STRING(SStatRowStandardDeviation, "Standard Deviation");
// %g drops trailing zeros and %% prints one percent sign: 99.5 gives "99.5% Level", 50 gives "50%
// Level".
RESOURCE_STRING(SStatRowLevel, "%g%% Level");
}  // namespace

std::string StatisticsRowCaption(TStatisticsRow Row, double PercentLo, double PercentHi) {
    switch (Row) {
    case srMinimum: return LoadResString(SStatRowMinimum);
    case srMaximum: return LoadResString(SStatRowMaximum);
    case srMean: return LoadResString(SStatRowMean);
    case srStandardDeviation: return LoadResString(SStatRowStandardDeviation);
    case srPercentileLo: return Format(LoadResString(SStatRowLevel), {PercentLo});
    case srPercentileHi: return Format(LoadResString(SStatRowLevel), {PercentHi});
    }
    return {};
}

std::string StatisticsChannelCaption(int Channel) {
    switch (Channel) {
    case 0: return "R";
    case 1: return "G";
    case 2: return "B";
    default: return {};
    }
}

namespace {
double StandardDeviation(double Variance) {
    return Variance > 0 ? std::sqrt(Variance) : 0.0;  // also NaN -> 0
}
}  // namespace

double StatisticsValue(const TZorvikMultiChannelHistogram& H, TStatisticsRow Row, int Channel) {
    // Every negative channel means "over all channels", not just -1.
    if (Channel < 0) {
        switch (Row) {
        case srMinimum: return H.fGlobalMin;
        case srMaximum: return H.fGlobalMax;
        case srMean: return H.fGlobalMean;
        case srStandardDeviation: return StandardDeviation(H.fGlobalVariance);
        case srPercentileLo: return H.fGlobalPercentileLo;
        case srPercentileHi: return H.fGlobalPercentileHi;
        }
        return std::numeric_limits<double>::quiet_NaN();
    }
    // Must precede the getters below, which would otherwise be asked for a channel the histogram
    // lacks: channel 2 of a one-channel histogram ends here.
    if (Channel >= H.GetChannelCount()) return std::numeric_limits<double>::quiet_NaN();
    switch (Row) {
    case srMinimum: return H.GetMin(Channel);
    case srMaximum: return H.GetMax(Channel);
    case srMean: return H.GetMean(Channel);
    case srStandardDeviation: return StandardDeviation(H.GetVariance(Channel));
    case srPercentileLo: return H.GetPercentileLo(Channel);
    case srPercentileHi: return H.GetPercentileHi(Channel);
    }
    return std::numeric_limits<double>::quiet_NaN();
}

std::string StatisticsText(TStatisticsRow Row, double Value) {
    // Also blanks infinities, and has to come before the integer cast below, which is undefined
    // for them and for NaN.
    if (!std::isfinite(Value)) return {};
    if (Row == srMean || Row == srStandardDeviation) return Format("%1.2f", {Value});
    // The cast truncates toward zero: 41.9 shows as "41".
    return Format("%d", {std::int64_t(Value)});
}

std::string StatisticsText(const TZorvikMultiChannelHistogram& Histogram, TStatisticsRow Row, int Channel) {
    return StatisticsText(Row, StatisticsValue(Histogram, Row, Channel));
}

bool StatisticsHaveChannels(const TZorvikMultiChannelHistogram& Histogram) {
    return Histogram.GetChannelCount() > 1;
}
