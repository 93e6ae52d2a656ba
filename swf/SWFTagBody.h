// Reading a tag body without leaving it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "swf/SWFObject.h"
#include "swf/SWFTools.h"

namespace qv {

// Runs parse over the body of tag alone: BodySize bytes at the engine's
// position, or fewer when the stream ends first. The engine parse gets
// holds only those bytes, so no field (bit fields included) can be read
// past the body; a body too short raises EReadError naming the tag. The
// given engine ends just after the body, whatever parse left unread.
void ReadBodyInBounds(const TSWFObject& tag, TBitsEngine& engine,
                      const std::function<void(TBitsEngine& body)>& parse);

// Raises EReadError when fewer than count bytes are left in body for the
// fixed field(s) of tag that `what` names.
void RequireBodyBytes(const TSWFObject& tag, const TBitsEngine& body, int64_t count,
                      const char* what);

// Text written as a null-terminated SWF STRING: the bytes up to the
// first 0 byte (a 0 inside would end the field early and shift the fields
// after it).
void WriteNullTerminated(TBitsEngine& engine, const std::string& text);

}  // namespace qv
