#pragma once
// The one place where a camera frame becomes an image document: a still
// capture, a movie or time-lapse series, a tool's image (the gain wizard's)
// and a frame grabbed from live view all go through here. The document is
// named (the camera system's next automatic name, or a given name), shown
// with a display range, the camera system's gamma for its kind of image and,
// for a grey image, the live view's tint; then its window is opened.
//
// Making a document is two steps, because the callers hand the pixels over
// at the first: NewCaptureDocument gives the document the image, and from
// then on it is the document's whatever fails; FinishCaptureDocument does the
// rest. Main thread only.

#include <cstdint>
#include <optional>
#include <string>

#include "camera/driver/ZorvikInterfaces.h"
#include "core/ArrayDefs.h"

class TAgentInterface;

// The display gamma (a percentage) the camera system's options give an
// image: GammaColor for a colour image under goColor, GammaMono for a grey
// one under goMonochrome, none otherwise (the display's gamma stays as it is).
std::optional<std::int32_t> DisplayGammaPercent(bool Color, TGammaOptions Options, std::int32_t GammaColor,
                                                std::int32_t GammaMono);
std::optional<std::int32_t> DisplayGammaPercent(bool Color, const TZorvikSystemInterface& System);

// A document name made from outside text (automatic-name prefixes come from
// the user and the settings store): path separators and control characters
// become "_", and a name of only dots gets a "_" in front, so that the name
// never leaves the folder it is saved in.
std::string SafeDocumentName(const std::string& Name);

// What a capture's document looks like.
struct TCaptureDocumentLook {
    // None: the camera system's next automatic name, with its prefix.
    // Otherwise this name, without a prefix. Either gets the TIFF extension.
    std::optional<std::string> ShortName;
    // A fixed display range from Low to High; otherwise histogram scaling.
    bool FixedRange = false;
    std::int64_t Low = 0, High = 0;
    // A grey image (one sample per pixel) takes this live view's tint when
    // its tint is on; nullptr: no tint.
    TZorvikLiveViewInterface* TintFrom = nullptr;
    // The playback interval (ms) of a movie; 0 keeps the viewer's default.
    std::int32_t PlaybackInterval = 0;
    // With a playback interval: the recorded mean time between frames (ns)
    // it rounds, from which the movie is published at its exact rate.
    std::int64_t RecordedInterval = 0;
    // Shown: the document's window is opened and it is marked modified.
    // Hidden documents are made to be saved and freed.
    bool Show = true;
};

// A new image document holding Image, hidden unless Show; nullptr when the
// server makes none, or none that takes an image (Image is then still the
// caller's). A document that fails to take the image is freed and the
// failure thrown on.
TAgentInterface* NewCaptureDocument(TArray Image, bool Show);
// Names, display settings, tint and window of a document from
// NewCaptureDocument, from the camera system System (its automatic name, its
// gamma options; without a system, only a given name and no gamma), and its
// camera state Metadata (taken over, as AttachCaptureMetadata; none: nil),
// attached before the window opens: the windows that follow the active
// document (the histogram's axis from the camera's bits) read it at once.
// Throws what the document throws; the document is then the caller's to keep
// or free.
void FinishCaptureDocument(TAgentInterface* Agent, TZorvikSystemInterface* System, const TCaptureDocumentLook& Look,
                           TZorvikMetadataInterface* Metadata = nullptr);
// Gives Metadata (taken over; freed when it cannot be attached) to the
// document's camera-metadata attachment under "Settings".
void AttachCaptureMetadata(TAgentInterface* Agent, TZorvikMetadataInterface* Metadata);
