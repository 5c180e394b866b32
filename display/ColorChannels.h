#pragma once
// The channels of colour arrays: putting grey layers into the red, green and
// blue components of a colour array, adding a white layer, taking one
// component (or the white part) out, reducing a colour array to grey in place,
// and merging up to four grey layers into one colour image. The failures of the
// colour commands are EColorError.
//
// "Grey" is a one-channel dtUInt8 or dtUInt16 array, "colour" a dtColor8 or
// dtColor16 array; the grey type is the colour's component type (dtUInt8 for
// dtColor8, dtUInt16 for dtColor16). Components are numbered 0 red, 1 green,
// 2 blue. A routine given arrays it cannot handle (Null or unallocated, other
// types, sizes or channel counts, a component number outside 0 to 2, a table
// too short for its type) changes nothing and raises nothing.

#include <cstdint>
#include <string>

#include "core/ArrayDefs.h"
#include "platform/base/Exceptions.h"

// A failure of a colour command, with its code; the message is the code's
// text (resource strings):
//   1 "Only true color images are allowed"    10 "Invalid image type for merging"
//   2 "Images must all be the same size"      11 "Merge images must be unsigned integer types"
//   3 "Can't false color binary or RGB ..."   12 "Merge images must be single frames"
//   4 "Invalid color transform matrix"        13 "Merge images must all be the same size"
//   5 "Invalid RGB value"                     any other: "Color function error"
class EColorError : public Exception {
public:
    explicit EColorError(std::int32_t Code);
    std::int32_t Code() const { return FCode; }

private:
    std::int32_t FCode;
};

std::string ColorErrorMessage(std::int32_t Code);

// Component Channel of every colour pixel := the grey value. Grey and Colour
// have the same four sizes.
void InsertColorChannel(const TArray& Grey, const TArray& Colour, std::int32_t Channel);
// The same with each grey value first looked up in Lut, a table array of
// Grey's type (256 entries for dtUInt8, 65536 for dtUInt16, core/LookUpTables.h);
// a Null Lut makes it InsertColorChannel.
void InsertColorChannelLut(const TArray& Grey, const TArray& Colour, const TArray& Lut, std::int32_t Channel);
// Every component of every colour pixel := component + grey value, saturated at
// the component type's maximum (255 or 65535).
void AddWhiteChannel(const TArray& Grey, const TArray& Colour);
// Every component := (Lut[grey value] + component) div 2; a Null Lut makes it
// AddWhiteChannel.
void AddWhiteChannelLut(const TArray& Grey, const TArray& Colour, const TArray& Lut);

// Grey := component Channel of every colour pixel. Grey has the colour's
// component type, one channel and at least the colour's pixel count.
void ExtractColorComponent(const TArray& Colour, const TArray& Grey, std::int32_t Channel);
// Grey := the smallest of red, green and blue of every pixel (the white part).
void MinColorComponent(const TArray& Colour, const TArray& Grey);

// Turns a colour array in place into a grey array of its component type, the
// memory shrunk to fit: component Channel (0 to 2) of each pixel, or with
// Channel -1, or always while the setting MergeCollapseToMean is on, the mean
// (R + G + B) div 3. Any other Channel, or an array that is not colour,
// changes nothing.
void ReduceColorToChannel(TArray& A, std::int32_t Channel);

// Fills the colour array Dst from up to four grey layers; a Null layer is
// absent. Red, Green and Blue go into their components, White is added to all
// three. With the setting MergeEqualize on, every layer is first stretched
// linearly from its own range onto the range common to all layers (starting at
// 0 with MergeFixBlackLevel), a constant layer onto that range's low end; the
// white layer onto the common range's low end plus WhitePercent (limited to 0
// to MergeMaxWhiteAdjust) percent of its width, at most the component type's
// maximum, and then averaged with each component instead of added. Every
// present layer must fit Dst (its component type, one channel, Dst's four
// sizes), else nothing changes.
void MergeColorChannels(const TArray& Red, const TArray& Green, const TArray& Blue, const TArray& White,
                        const TArray& Dst, std::int32_t WhitePercent);
