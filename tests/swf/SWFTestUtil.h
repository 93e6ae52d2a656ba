// Helpers shared by the SWF core tests.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/Stream.h"
#include "swf/SWFTools.h"

namespace qv::test {

using Bytes = std::vector<uint8_t>;

// Bytes that `write` puts through a fresh engine over a memory stream.
inline Bytes Written(const std::function<void(TBitsEngine&)>& write) {
    TMemoryStream s;
    TBitsEngine e(s);
    write(e);
    return s.Bytes();
}

}  // namespace qv::test
