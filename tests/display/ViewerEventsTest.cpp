/*
 * Registers one method of a watcher with each of three event lists, sends once through each list
 * and compares the log the watcher gathered. The log order shows that handlers run in the order of
 * the Send calls.
 */
#include "display/ViewerEvents.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Watcher : TObject {
    std::vector<std::string> Seen;
    void Zoom(TArrayViewerInterface*) { Seen.push_back("zoom"); }
    void Cursor(TArrayViewerInterface*, std::int32_t x, std::int32_t y, std::int32_t z, std::int32_t t) {
        Seen.push_back(std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(z) + "," + std::to_string(t));
    }
    void Click(TArrayViewerInterface*, TPoint pt, TShiftState shift) {
        // Only x and the Ctrl state are logged, so {5, 6} with ssCtrl becomes "5 ctrl".
        Seen.push_back(std::to_string(pt.x) + (shift.Contains(ssCtrl) ? " ctrl" : ""));
    }
};

TEST(ViewerEvents, TheThreeListsSend) {
    Watcher w;
    TViewerEvents zoom;
    TViewerCursorEvents cursor;
    TNullClickEvents click;
    zoom.Add(&w, &Watcher::Zoom);
    cursor.Add(&w, &Watcher::Cursor);
    click.Add(&w, &Watcher::Click);
    zoom.Send(nullptr);
    cursor.Send(nullptr, 1, 2, 3, 4);
    click.Send(nullptr, TPoint{5, 6}, TShiftState{ssCtrl});
    EXPECT_EQ(w.Seen, (std::vector<std::string>{"zoom", "1,2,3,4", "5 ctrl"}));
}

}  // namespace
