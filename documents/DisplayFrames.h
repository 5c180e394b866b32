#pragma once
// What the display commands compute without a window: the size of a document
// window that shows its image at a zoom, the zoom at which an image fits the
// desktop, and the displayed frame of an image as image data (display mode,
// look-up table, colour balance, palette and burned attachments), which
// publishing turns into a document.

#include <cstdint>

#include "core/ArrayDefs.h"
#include "core/TypeDefs.h"
#include "display/DisplayModes.h"

class TAttachmentListInterface;

// A window's outer rectangle (position and size) and its client size.
struct TWindowFrame {
    std::int32_t Left = 0, Top = 0;
    std::int32_t Width = 0, Height = 0;
    std::int32_t ClientWidth = 0, ClientHeight = 0;
};

// The zoom limits of the viewer, percent.
inline constexpr std::int32_t MinFitZoom = 1;
inline constexpr std::int32_t MaxFitZoom = 1600;

// The outer rectangle of a window that shows Image's frame (XSize × YSize) at
// Zoom percent, inside a desktop of size Desktop: the client area takes the
// zoomed image (rounded, halves to even), at most the desktop's room for it
// and at least one pixel; the window keeps its position unless it would
// reach past the desktop's right or bottom (never above or left of 0).
TRect FitWindowRect(const TWindowFrame& Frame, TSize Desktop, std::int32_t Zoom, TSize Image);
// The zoom (percent) at which Image fits the desktop's room for a client
// area; never above 100 with NoMagnify. Always MinFitZoom .. MaxFitZoom: an
// image far larger than the room, or no room at all, gives 1 %.
std::int32_t FitDesktopZoom(const TWindowFrame& Frame, TSize Desktop, TSize Image, bool NoMagnify);

// What a viewer shows of an image: its frame, display mode and tables.
struct TDisplayedFrame {
    TArray Image;
    std::int32_t ZFrame = 0, TFrame = 0;
    TDisplayMode Mode;
    TArray LookUp, Balance, ColorTable;
};
// The type a displayed image is rendered to: dtColor8 for colour images,
// dtUInt1 for binary ones, dtUInt8 for the others.
TDataType RenderedType(TDataType Type);
// The shown frame as a new one-frame image (the caller frees it): mapped like
// the screen, through the colour table in palette mode (then dtColor8), with
// the attachments that are ready burned in (nil: none). A Null array for a
// Null image or a frame outside it. On failure nothing is left allocated.
TArray RenderDisplayedFrame(const TDisplayedFrame& Shown, TAttachmentListInterface* Attachments);
