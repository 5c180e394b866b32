#pragma once
// The main window's pictures: the ribbon items' images (the indexes of the
// item table, also the menus' and the camera controls' images), the large
// images of the backstage view and the window list (the camera picture at 83),
// the status bar's images and the alerts' images (0 information, 1 colour
// merge done, 2 saved, 3 video written). Each index shows its command: a
// freedesktop theme name where the naming has one, else one of our own
// pictures (drawn under the theme name where the command has none of its
// own), else the drawn plate of DrawnImage (ProgramIcons.h). Each list is
// made once, on first use, on the main thread.

#include <QIcon>
#include <QList>

class TRibbonFrame;

// Indexes 0 .. 175 of the ribbon's images (the camera controls use 168 .. 175).
inline constexpr int RibbonImageCount = 176;

const QList<QIcon>& RibbonImages();
const QList<QIcon>& LargeImageList();
const QList<QIcon>& StatusImages();
const QList<QIcon>& AlertImages();
// The document window's menu pictures, indexes 0 .. 17 (the menu uses 3, 4,
// 5, 8, 9 and 14 .. 17), each its command's.
inline constexpr int AltImageCount = 18;
const QList<QIcon>& AltImages();

// The picture of one ribbon image index: its theme name (empty when none) and
// our own picture's name (empty when none). Both empty: the index shows no
// command of this program.
struct TImageSource {
    const char* ThemeName = "";
    const char* OwnName = "";
};
TImageSource RibbonImageSource(int Index);
// The same for an index of the document window's menu pictures.
TImageSource AltImageSource(int Index);

// The pictures of ribbon items that the item table gives no image index,
// found by the item's object name.
TImageSource CommandImageSource(const QString& ItemName);
// The picture a ribbon group's button shows when the group collapses, found
// by the group's object name.
TImageSource GroupImageSource(const QString& GroupName);
// Gives those items of Ribbon their pictures (an item that has one keeps it),
// and each group the picture its button shows when the group collapses.
void ApplyCommandIcons(TRibbonFrame& Ribbon);

// One drawn picture: a rounded plate in the index's colour with a mark
// (Size pixels square); the last fallback of every index.
QIcon DrawnImage(int Index, int Size);
