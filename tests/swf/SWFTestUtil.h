// Helpers shared by the SWF core tests.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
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

// One tag class in a table: `make` gives a configured tag that writes exactly
// `bytes` (header and body) and needs `minVersion`; `fresh` gives an empty
// tag of the same class to read into or assign to.
struct TTagCase {
    const char* name;
    std::function<std::unique_ptr<TSWFObject>()> make;
    std::function<std::unique_ptr<TSWFObject>()> fresh;
    uint8_t minVersion;
    Bytes bytes;
};

// Every case writes its bytes, states the body size they have, and needs its version.
inline void ExpectTagBytes(const std::vector<TTagCase>& cases) {
    for (const TTagCase& c : cases) {
        auto tag = c.make();
        EXPECT_EQ(TagBytes(*tag), c.bytes) << c.name;
        EXPECT_EQ(tag->MinVersion(), c.minVersion) << c.name;
        const size_t header = c.bytes.at(0) % 64 == 63 ? 6 : 2;  // long or short tag header
        EXPECT_EQ(tag->BodySize(), c.bytes.size() - header) << c.name;
    }
}

// Every case read back from its bytes, and a copy made by Assign, write the
// same bytes and need the same version.
inline void ExpectTagRoundTrips(const std::vector<TTagCase>& cases) {
    for (const TTagCase& c : cases) {
        auto tag = c.make();
        const Bytes first = TagBytes(*tag);
        auto read = c.fresh();
        ReadTag(*read, first);
        EXPECT_EQ(TagBytes(*read), first) << c.name;
        EXPECT_EQ(read->BodySize(), tag->BodySize()) << c.name;
        EXPECT_EQ(read->MinVersion(), c.minVersion) << c.name;
        auto copy = c.fresh();
        copy->Assign(*tag);
        EXPECT_EQ(TagBytes(*copy), first) << c.name;
        EXPECT_EQ(copy->MinVersion(), c.minVersion) << c.name;
    }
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
