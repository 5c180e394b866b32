/*
 * Works out window rectangles and zooms by plain arithmetic, and turns one displayed frame into an
 * image of its own. Both fit functions take the window's borders, its outer size less its client
 * size, off the desktop to get the room for the image. Rendering has a fixed order: pixels to
 * bytes, then the colour table, then the attachments, because each step works on the result of the
 * one before.
 */
#include "documents/DisplayFrames.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/AttachmentInterfaces.h"
#include "display/Adjustment.h"
#include "display/ColorConversions.h"
#include "display/Rendering.h"
#include "display/Tints.h"

namespace {

// Computed in double so that zoom times size cannot overflow; a result past the 32-bit range is
// cut before the cast. At 50 %, 5 pixels give 2.5 and so 2, while 7 give 3.5 and so 4.
std::int32_t ZoomedLength(std::int32_t Zoom, std::int32_t Size) {
    const double v = std::nearbyint(double(Zoom) * Size / 100.0);
    return v > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(v);
}

TRect PlaceWindow(const TWindowFrame& F, TSize Desktop, std::int32_t iw, std::int32_t ih) {
    const std::int32_t fw = F.Width - F.ClientWidth, fh = F.Height - F.ClientHeight;
    const std::int32_t nw = fw + std::max(iw, 1), nh = fh + std::max(ih, 1);
    // The limit at 0 is applied last and wins over the right edge. On a desktop 1920 wide, a
    // window 816 wide at Left 1500 moves to 1104.
    const std::int32_t left = std::max(std::min(F.Left, Desktop.cx - nw), 0);
    const std::int32_t top = std::max(std::min(F.Top, Desktop.cy - nh), 0);
    return TRect{left, top, left + nw, top + nh};
}

}  // namespace

TRect FitWindowRect(const TWindowFrame& Frame, TSize Desktop, std::int32_t Zoom, TSize Image) {
    const std::int32_t aw = Desktop.cx - (Frame.Width - Frame.ClientWidth);
    const std::int32_t ah = Desktop.cy - (Frame.Height - Frame.ClientHeight);
    const std::int32_t iw = std::min(ZoomedLength(Zoom, Image.cx), aw);
    const std::int32_t ih = std::min(ZoomedLength(Zoom, Image.cy), ah);
    return PlaceWindow(Frame, Desktop, iw, ih);
}

std::int32_t FitDesktopZoom(const TWindowFrame& Frame, TSize Desktop, TSize Image, bool NoMagnify) {
    if (Image.cx <= 0 || Image.cy <= 0) return 100;
    const double aw = double(Desktop.cx) - (Frame.Width - Frame.ClientWidth);
    const double ah = double(Desktop.cy) - (Frame.Height - Frame.ClientHeight);
    // A room of 1000 × 700 and an image of 3000 × 1400 give 0.333 and 0.5; the smaller counts and
    // is truncated to 33 %, so the image does not outgrow the room.
    double s = std::min(aw / Image.cx, ah / Image.cy);
    if (NoMagnify && s > 1) s = 1;
    // trunc(S × 100), kept inside the viewer's zoom range: 0 would switch the
    // viewer to automatic zoom, a negative zoom has no meaning.
    const double z = std::trunc(s * 100);
    if (!(z >= MinFitZoom)) return MinFitZoom;
    return z > MaxFitZoom ? MaxFitZoom : static_cast<std::int32_t>(z);
}

TDataType RenderedType(TDataType Type) {
    if (Type == dtUInt1) return dtUInt1;
    return DibDataType(Type) == dtColor8 ? dtColor8 : dtUInt8;
}

TArray RenderDisplayedFrame(const TDisplayedFrame& Shown, TAttachmentListInterface* Attachments) {
    const TArray& src = Shown.Image;
    if (src.IsNullOrFree() || Shown.ZFrame < 0 || Shown.ZFrame >= src.ZSize() || Shown.TFrame < 0 ||
        Shown.TFrame >= src.TSize())
        return TArray();
    const TArray frame = src.FrameArray(Shown.ZFrame, Shown.TFrame);
    const TDataType type = RenderedType(src.DataType());
    TArray target = TArray::Create(type, src.ChannelCount(), src.XSize(), src.YSize());
    TArray table;
    try {
        const std::int64_t n = src.PixelsPerFrame() * src.ChannelCount();
        if (type == dtUInt1)
            std::memcpy(target.Data(), frame.Data(), static_cast<std::size_t>(n));
        else
            ScalePixelsToBytes(frame.Data(), target.Data(), n, src.DataType(), type, Shown.Mode, Shown.LookUp,
                               Shown.Balance, false);
        if (Shown.Mode.FColorMode == clmPalette && IsColorTable(Shown.ColorTable)) {
            // A copy, because the look-up table is worked into the entries below and the shown
            // image's own table must not change.
            table = Shown.ColorTable.DupCopy();
            if (IsLookUpTable(Shown.LookUp)) {
                const auto* lut = Shown.LookUp.DataAs<std::uint8_t>();
                auto* entries = table.DataAs<std::uint8_t>();
                for (std::int64_t i = 0, m = table.PixelsPerFrame() * 3; i < m; ++i) entries[i] = lut[entries[i]];
            }
            // Only a single-channel byte image is coloured; a binary or colour target keeps its
            // pixels whatever the table holds.
            if (type == dtUInt8 && target.ChannelCount() == 1) {
                TArray colour = TArray::Create(dtColor8, 1, target.XSize(), target.YSize());
                ApplyColorTable(target, colour, table);
                target.FreeData();
                target = colour;
            }
        }
        // Burned in last, so the colour table is applied to the image's pixels and not to the
        // attachments.
        if (Attachments) Attachments->Burn(target);
    } catch (...) {
        table.FreeData();
        target.FreeData();
        throw;
    }
    table.FreeData();
    return target;
}
