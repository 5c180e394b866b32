#pragma once
// The colour commands of image documents: one channel (or the white part) of
// a colour image into a new document, all channels at once, a colour image
// turned grey, and a grey image tinted through its colour table. The ribbon
// calls them for the active image document. Each does nothing unless its
// argument is an image document with an image. Main thread only.

#include <cstdint>

#include "core/AgentInterfaces.h"
#include "core/ControlDefs.h"

// A new modified, unnamed document with its window holding one component of
// the colour image: Channel 0 red, 1 green, 2 blue, any other value the white
// part (the smallest component). Its item name is the source's with " [R]",
// " [G]", " [B]" or " [W]", numbered " (2)", " (3)", ... when taken. It takes
// the source's display settings; a fixed overlay display takes the range of
// the extracted channel. Clears the redo steps. A grey image raises
// EColorError 1 and changes nothing; a failure to make the document or its
// window frees what was made and passes on.
TAgentInterface* ExtractColorChannel(TAgentInterface* Agent, std::int32_t Channel);
// Red, green and blue into three new documents, and the white part when the
// setting ExtractAllWhite is on.
void ExtractAllColorChannels(TAgentInterface* Agent);

// The methods of ColorToMono.
inline constexpr std::int32_t ColorToMonoLuminance = 3;  // weighted by the eye's sensitivity
inline constexpr std::int32_t ColorToMonoIntensity = 5;  // (R + G + B) div 3
inline constexpr std::int32_t ColorToMonoLightness = 6;  // (R + G + B) / 3 in single precision

// A colour image becomes grey of its component type by Method in an undo step
// "Color To Mono"; any other method changes nothing. A grey image loses its
// colour table (an undo step) or, without one, stays as it is. A failure (no
// memory for the grey image, a step that cannot be stored) passes its error on
// to the caller, which reports it; the document is left unchanged.
void ColorToMono(TAgentInterface* Agent, std::int32_t Method);

// A grey image's colour table becomes the tint from black to Color, or goes
// for a colour meaning no tint (black, white, ColorNone, ColorDefault; the
// button that deletes the colour table passes ColorNone). One undo step
// "Tint", also when nothing changes; a colour or binary image is left alone.
void TintImage(TAgentInterface* Agent, TColor Color);
