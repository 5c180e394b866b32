#pragma once
// The event lists of the scrolling image viewer control (TArrayViewer). They
// behave as every event list does (core/EventClasses.h). The sender is the
// viewer as display/ArrayViewerInterface.h describes it.

#include <cstdint>

#include "core/ControlDefs.h"
#include "core/EventClasses.h"
#include "core/TypeDefs.h"

class TArrayViewerInterface;

// Zoom, lookup-table, balance, mode, z frame, t frame and interval changes.
using TViewerEvent = TMethod<void(TArrayViewerInterface* Sender)>;
class TViewerEvents : public TCustomEvents<TViewerEvent> {};

// The image position under the cursor.
using TViewerCursorEvent =
    TMethod<void(TArrayViewerInterface* Sender, std::int32_t x, std::int32_t y, std::int32_t z, std::int32_t t)>;
class TViewerCursorEvents : public TCustomEvents<TViewerCursorEvent> {};

// A click that hit no attachment.
using TNullClickEvent = TMethod<void(TArrayViewerInterface* Sender, TPoint Pt, TShiftState Shift)>;
class TNullClickEvents : public TCustomEvents<TNullClickEvent> {};
