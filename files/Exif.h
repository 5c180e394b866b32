#pragma once
// Exif metadata: finding the Exif block of a JPEG file, and turning the tags
// of an Exif directory (read into a TIFF tag list) into an "exif" element of
// the document's tree, with readable names and values. Nothing here raises:
// a faulty tag is left out, a file without Exif data gives nothing.

#include <cstdint>
#include <string>
#include <vector>

#include "core/XmlDefs.h"
#include "files/TiffTags.h"
#include "platform/io/Stream.h"

struct TJpegSegmentHeader {
    std::uint16_t Marker = 0;
    std::uint16_t Length = 0;  // as stored: counts itself, not the marker
};

struct TJpegSegmentEntry {
    std::int32_t Offset = 0;  // stream position of the marker
    TJpegSegmentHeader Header;
};

using TJpegSegmentList = std::vector<TJpegSegmentEntry>;

// Lists the segments of the JPEG data at Start: {0, 0xFFD8} first, each
// segment up to and including the start of scan, then {position after it, 1}.
// Fill bytes (0xFF) between segments and markers without a length are passed
// over. Empty without a start-of-image marker; a read failure ends the list.
void ReadJpegSegments(TJpegSegmentList& List, TStream& Stream, std::int64_t Start);
// The stream position of the TIFF header inside the first APP1 segment that
// begins with "Exif\0"; 0 when there is none.
std::int64_t FindExifSegment(TStream& Stream, const TJpegSegmentList& List);
// A new "exif" element with one child per handled tag (the caller owns it);
// nil for an empty list. Offsets are relative to Start; ByteOrder is the
// block's mark; Big: the directory is a BigTIFF one. The stream position is
// restored afterwards.
PXmlNode BuildExifNode(const TTagList& Tags, TStream& Stream, std::int64_t Start, std::uint16_t ByteOrder,
                       bool Big);
// The element name of an Exif tag; "_%.4X" for unknown ones.
std::string ExifTagName(std::uint16_t Id);
