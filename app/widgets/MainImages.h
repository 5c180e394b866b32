#pragma once
// The main window's pictures, drawn in code: the ribbon items' images (the
// indexes of the item table, also the menus' images), the large images of
// the backstage view (the camera picture at 83), the status bar's images and
// the alerts' images (0 information, 1 warning, 2 saved, 3 error). Each list
// is drawn once, on first use, on the main thread.

#include <QIcon>
#include <QList>

// Indexes 0 .. 114 of the ribbon's images.
inline constexpr int RibbonImageCount = 115;

const QList<QIcon>& RibbonImages();
const QList<QIcon>& LargeImageList();
const QList<QIcon>& StatusImages();
const QList<QIcon>& AlertImages();

// One drawn picture: a rounded plate in the index's colour with a mark
// (Size pixels square).
QIcon DrawnImage(int Index, int Size);
