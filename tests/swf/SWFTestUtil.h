// Helpers shared by the SWF core tests.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Stream.h"
#include "swf/SWFObject.h"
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

// A whole tag, header and body, as WriteToStream writes it.
inline Bytes TagBytes(TSWFObject& tag) {
    return Written([&](TBitsEngine& e) { tag.WriteToStream(e); });
}

// Reads one whole tag (header and body) into `tag`; every byte is taken.
inline void ReadTag(TSWFObject& tag, const Bytes& bytes) {
    TBytesStream s(bytes.data(), int64_t(bytes.size()));
    TBitsEngine e(s);
    tag.ReadFromStream(e);
    EXPECT_EQ(e.Remaining(), 0);
}

// Expects `action` to raise E with a message that contains `part`; `name`
// labels the case in a failure.
template <class E>
void ExpectRaises(const std::string& name, const std::function<void()>& action, const std::string& part) {
    try {
        action();
        ADD_FAILURE() << name << ": no error";
    } catch (const E& err) {
        EXPECT_NE(err.Message().find(part), std::string::npos) << name << ": " << err.Message();
    }
}

}  // namespace qv::test
