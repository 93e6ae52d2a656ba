// Clip actions: the event handlers a PlaceObject2 gives a sprite instance.
//
// CLIPACTIONS (at the end of the PlaceObject2 body):
//   Reserved        UI16 0
//   AllEventFlags   CLIPEVENTFLAGS
//   records         CLIPACTIONRECORD, each:
//     EventFlags    CLIPEVENTFLAGS
//     Size          UI32, bytes of the record after this field
//     KeyCode       UI8 when the key-press flag (bit 17) is set
//     actions       then the end action 0
//   End             UI16 0 before SWF 6, UI32 0 from SWF 6 on
// CLIPEVENTFLAGS: bits 0 to 15 one bit each, bit 0 first (most significant
// bit of the first byte); from SWF 6 on then 5 zero bits, bits 16, 17, 18
// and 8 zero bits (4 bytes instead of 2).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "swf/actions/SWFAction.h"

namespace qv {

// Clip event flag bits.
enum TSWFClipEvent : uint32_t {
    ceKeyUp = 1u << 0,
    ceKeyDown = 1u << 1,
    ceMouseUp = 1u << 2,
    ceMouseDown = 1u << 3,
    ceMouseMove = 1u << 4,
    ceUnload = 1u << 5,
    ceEnterFrame = 1u << 6,
    ceLoad = 1u << 7,
    ceDragOver = 1u << 8,
    ceRollOut = 1u << 9,
    ceRollOver = 1u << 10,
    ceReleaseOutside = 1u << 11,
    ceRelease = 1u << 12,
    cePress = 1u << 13,
    ceInitialize = 1u << 14,
    ceData = 1u << 15,
    ceConstruct = 1u << 16,
    ceKeyPress = 1u << 17,
    ceDragOut = 1u << 18,
};

// The actions run for a set of events.
class TSWFClipActionRecord : public TSWFActionList {
public:
    uint32_t EventFlags() const { return FEventFlags; }
    void SetEventFlags(uint32_t value) { FEventFlags = value; }
    uint8_t KeyCode() const { return FKeyCode; }
    // A key code other than 0 sets the key-press flag, 0 clears it.
    void SetKeyCode(uint8_t value);
    // Key code, flags and copies of the actions.
    void Assign(const TSWFClipActionRecord& source);

private:
    uint32_t FEventFlags = 0;
    uint8_t FKeyCode = 0;
};

class TSWFClipActions {
public:
    // Appends a record for these events (and key code) and adds its flags
    // to AllEventFlags.
    TSWFClipActionRecord& AddRecord(uint32_t flags, uint8_t keyCode = 0);
    // Becomes a copy of source.
    void Assign(const TSWFClipActions& source);

    uint32_t AllEventFlags() const { return FAllEventFlags; }
    void SetAllEventFlags(uint32_t value) { FAllEventFlags = value; }
    size_t Count() const { return FRecords.size(); }
    TSWFClipActionRecord& operator[](size_t i) const { return *FRecords.at(i); }
    // The largest MinVersion of the records' actions, at least 5.
    uint8_t MinVersion() const;

    // Writes the whole CLIPACTIONS block for a file of swfVersion.
    void Write(TBitsEngine& engine, uint8_t swfVersion) const;
    // Reads the block (flags 16 or 32 bits by swfVersion) to its end
    // marker or the end of the data; actions parsed into objects, or each
    // record's bytes kept as one raw block. A record size beyond the data
    // raises EReadError.
    void Read(TBitsEngine& engine, uint8_t swfVersion, bool parseActions);

private:
    std::vector<std::unique_ptr<TSWFClipActionRecord>> FRecords;
    uint32_t FAllEventFlags = 0;
};

void WriteClipEventFlags(TBitsEngine& engine, uint32_t flags, uint8_t swfVersion);
uint32_t ReadClipEventFlags(TBitsEngine& engine, uint8_t swfVersion);

}  // namespace qv
