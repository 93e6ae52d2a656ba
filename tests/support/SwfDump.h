// Reads SWF bytes back in tests: the tags of a body, and whole movie files
// (header, frame rectangle, rate, count, tags). Everything goes through the
// bounds-checked TBitsEngine; cut data raises EReadError.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "swf/SWFTools.h"

namespace qv::test {

struct TTag {
    uint16_t Code = 0;
    std::vector<uint8_t> Body;
};

// The tags of body bytes from offset skipHeader on (the header's size for a
// whole uncompressed file), in order; every byte must belong to a tag.
std::vector<TTag> SplitTags(const std::vector<uint8_t>& data, size_t skipHeader = 0);
std::vector<uint16_t> TagCodes(const std::vector<TTag>& tags);

struct TMovieFile {
    std::string Signature;  // "FWS" or "CWS"
    uint8_t Version = 0;
    uint32_t FileLength = 0;  // as the header states it
    TSWFRectRec Frame;
    uint16_t Rate = 0;
    uint16_t FrameCount = 0;
    std::vector<TTag> Tags;  // up to and with the End tag

    // Tag codes in order, ShowFrame runs written as "1x<n>".
    std::string Codes() const;
    // The 1-based frames where something is placed: the ShowFrame that
    // follows each run of PlaceObject2 tags.
    std::vector<int> PlacedFrames() const;
    // The lengths of the runs of ShowFrame tags, in order (a movie made from
    // a GIF has one run per frame shown).
    std::vector<int> ShowFrameRuns() const;
};

// A movie file's bytes read back (a CWS body is inflated first).
TMovieFile ReadMovieBytes(const std::vector<uint8_t>& file);
TMovieFile ReadMovie(const std::string& fileName);

}  // namespace qv::test
