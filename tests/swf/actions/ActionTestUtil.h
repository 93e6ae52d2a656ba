// Helpers shared by the action tests.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "../SWFTestUtil.h"
#include "swf/actions/SWFAction.h"

namespace qv::test {

// One action built in code, the version it needs and its bytes.
struct ActionCase {
    std::string name;
    std::function<std::unique_ptr<TSWFAction>()> make;
    uint8_t minVersion;
    Bytes bytes;
};

template <class T>
std::unique_ptr<TSWFAction> MadeAction(const std::function<void(T&)>& setup) {
    auto a = std::make_unique<T>();
    setup(*a);
    return a;
}

inline Bytes ActionBytes(TSWFAction& action) {
    return Written([&](TBitsEngine& e) { action.WriteToStream(e); });
}

inline Bytes ListBytes(const TSWFActionList& list) {
    return Written([&](TBitsEngine& e) { list.WriteActions(e); });
}

// Reads all of bytes as an action list.
inline void ReadList(const Bytes& bytes, TSWFActionList& list) {
    TBytesStream s(bytes.data(), int64_t(bytes.size()));
    TBitsEngine e(s);
    ReadActionList(e, list, int64_t(bytes.size()));
}

// Writes, reads back, copies: each row's bytes, MinVersion, and the same
// bytes again from the action read and from a copy made by Assign.
inline void CheckActionCases(const std::vector<ActionCase>& cases) {
    for (const ActionCase& c : cases) {
        auto action = c.make();
        const Bytes bytes = ActionBytes(*action);
        EXPECT_EQ(bytes, c.bytes) << c.name;
        EXPECT_EQ(action->MinVersion(), c.minVersion) << c.name;
        EXPECT_EQ(ActionSize(*action), bytes.size()) << c.name;

        TSWFActionList read;
        Bytes withEnd = c.bytes;
        withEnd.push_back(0);
        ReadList(withEnd, read);
        ASSERT_GE(read.Count(), 1u) << c.name;
        EXPECT_EQ(read[0].ActionCode(), action->ActionCode()) << c.name;
        EXPECT_EQ(ActionBytes(read[0]), c.bytes) << c.name;
        EXPECT_EQ(read[0].MinVersion(), c.minVersion) << c.name;

        auto copy = CreateAction(action->ActionCode());
        ASSERT_NE(copy, nullptr) << c.name;
        copy->Assign(*action);
        EXPECT_EQ(ActionBytes(*copy), c.bytes) << c.name;
        EXPECT_EQ(copy->MinVersion(), c.minVersion) << c.name;
    }
}

}  // namespace qv::test
