#pragma once
// The screen's cursor table: every window names a cursor by its number.
// Negative numbers are the standard shapes, 0 the default cursor, and the
// program's own cursors are registered by LoadCursors under 1 to 11. The
// program's cursors and icon are drawn here at start-up (no image files).

#include <QCursor>
#include <QImage>
#include <cstdint>

using TCursor = std::int16_t;  // as in core/ControlDefs.h

inline constexpr TCursor crDefault = 0;
inline constexpr TCursor crNone = -1;
inline constexpr TCursor crArrow = -2;
inline constexpr TCursor crCross = -3;
inline constexpr TCursor crIBeam = -4;
inline constexpr TCursor crSizeNESW = -6;
inline constexpr TCursor crSizeNS = -7;
inline constexpr TCursor crSizeNWSE = -8;
inline constexpr TCursor crSizeWE = -9;
inline constexpr TCursor crUpArrow = -10;
inline constexpr TCursor crHourGlass = -11;
inline constexpr TCursor crDrag = -12;
inline constexpr TCursor crNoDrop = -13;
inline constexpr TCursor crHSplit = -14;
inline constexpr TCursor crVSplit = -15;
inline constexpr TCursor crMultiDrag = -16;
inline constexpr TCursor crSQLWait = -17;
inline constexpr TCursor crNo = -18;
inline constexpr TCursor crAppStart = -19;
inline constexpr TCursor crHelp = -20;
inline constexpr TCursor crHandPoint = -21;
inline constexpr TCursor crSizeAll = -22;

// The program's cursors, as LoadCursors registers them.
inline constexpr TCursor crDragRoi = 1;
inline constexpr TCursor crZoomIn = 2;
inline constexpr TCursor crZoomOut = 3;
inline constexpr TCursor crZoom1 = 4;
inline constexpr TCursor crRecording = 5;
inline constexpr TCursor crPolygon = 6;
inline constexpr TCursor crExcel = 7;
inline constexpr TCursor crScale = 8;
inline constexpr TCursor crMarker = 9;
inline constexpr TCursor crProfile = 10;
inline constexpr TCursor crEyeDropper = 11;

// The cursor registered under `id`, else the standard shape of a negative
// number, else the default arrow. Main thread (Qt GUI application).
QCursor ScreenCursor(TCursor id);
void SetScreenCursor(TCursor id, const QCursor& cursor);
bool HasScreenCursor(TCursor id);

// The resource name of one of the program's cursors ("DRAGROI" for 1 ...),
// empty for another number.
const char* CursorResourceName(TCursor id);
// Draws the program's cursor `id` (32 × 32, transparent background); a null
// image for another number. `hotSpot` receives its hot spot.
QImage DrawProgramCursor(TCursor id, QPoint* hotSpot = nullptr);

// Registers the program's eleven cursors under their numbers.
void LoadCursors();
// Sets the application's window icon (drawn in several sizes).
void LoadApplicationIcon();
// The application icon drawn at `size` × `size` pixels.
QImage DrawApplicationIcon(int size);
