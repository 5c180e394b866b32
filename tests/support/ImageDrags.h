#pragma once
// The mouse on an image view, as the user draws on the picture: a press, a
// few moves and a release on the view's own viewport. Nothing covers the
// picture while a test draws on it, so these go to the viewport directly;
// commands are clicked through RibbonClicks.h.

#include <QCoreApplication>
#include <QPoint>
#include <QTest>
#include <QWidget>

#include "display/widgets/ArrayViewer.h"

namespace imagedrags {

// Where the middle of an image pixel lies on the view's viewport.
inline QPoint ViewPoint(TArrayViewer* View, TPoint Image) {
    const TPoint a = View->IPtoDP(Image), b = View->IPtoDP(TPoint{Image.x + 1, Image.y + 1});
    return {(a.x + b.x) / 2, (a.y + b.y) / 2};
}

// A drag with the left button over the image, from one image pixel to
// another through a few moves, as the user makes it.
inline void DragOnImage(TArrayViewer* View, TPoint From, TPoint To, Qt::KeyboardModifiers Keys = {}) {
    QWidget* port = View->viewport();
    QTest::mousePress(port, Qt::LeftButton, Keys, ViewPoint(View, From));
    for (int i = 1; i <= 4; ++i)
        QTest::mouseMove(port, ViewPoint(View, {From.x + (To.x - From.x) * i / 4, From.y + (To.y - From.y) * i / 4}));
    QTest::mouseRelease(port, Qt::LeftButton, Keys, ViewPoint(View, To));
    QCoreApplication::processEvents();
}

}  // namespace imagedrags
