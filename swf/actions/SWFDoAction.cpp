/*
 * Reads and writes DoAction and DoInitAction tag bodies as an action list, either owned or lent by
 * the caller. In raw mode the trailing end byte is dropped on read and added again on write, so
 * the body keeps its bytes across a round trip. DoInitAction puts a sprite ID before the same
 * body.
 */
#include "swf/actions/SWFDoAction.h"

#include <algorithm>

#include "swf/SWFTagBody.h"
#include "swf/actions/SWFActionsBasic.h"

namespace qv {

TSWFDoAction::TSWFDoAction() : TSWFDoAction(tagDoAction, nullptr) {}

TSWFDoAction::TSWFDoAction(TSWFActionList& actions) : TSWFDoAction(tagDoAction, &actions) {}

TSWFDoAction::TSWFDoAction(uint16_t tagID, TSWFActionList* actions)
    : TSWFObject(tagID), FActions(actions) {
    if (!FActions) {
        FOwned = std::make_unique<TSWFActionList>();
        FActions = FOwned.get();
    }
}

void TSWFDoAction::Assign(const TBasedSWFObject& source) {
    const auto& src = SourceAs<TSWFDoAction>(source);
    TSWFObject::Assign(src);
    // When both tags share one list, clearing it would also empty the source, so the copy is
    // skipped.
    if (&src.Actions() == FActions) return;
    FActions->Clear();
    CopyActionList(src.Actions(), *FActions);
}

uint8_t TSWFDoAction::MinVersion() const { return FActions->MinVersion(); }

void TSWFDoAction::ReadActions(TBitsEngine& body, int64_t length) {
    length = body.ClampToRemaining(length);
    if (FParseActions) {
        ReadActionList(body, *FActions, length);
        return;
    }
    // Returning on an empty body also keeps bytes.back() below from running on an empty vector.
    if (length <= 0) return;
    std::vector<uint8_t> bytes = body.ReadBytes(size_t(length));
    // The end byte is dropped; a body that does not end in one keeps all
    // its bytes.
    if (bytes.back() == actEnd) bytes.pop_back();
    auto raw = std::make_unique<TSWFActionByteCode>();
    raw->SetData(std::move(bytes));
    FActions->Add(std::move(raw));
}

void TSWFDoAction::ReadBody(TBitsEngine& engine) {
    ReadBodyInBounds(*this, engine, [this](TBitsEngine& body) { ReadActions(body, BodySize()); });
}

void TSWFDoAction::WriteBody(TBitsEngine& engine) {
    FActions->WriteActions(engine);
    engine.WriteByte(actEnd);
}

TSWFDoInitAction::TSWFDoInitAction() : TSWFDoAction(tagDoInitAction, nullptr) {}

TSWFDoInitAction::TSWFDoInitAction(TSWFActionList& actions)
    : TSWFDoAction(tagDoInitAction, &actions) {}

void TSWFDoInitAction::Assign(const TBasedSWFObject& source) {
    const auto& src = SourceAs<TSWFDoInitAction>(source);
    TSWFDoAction::Assign(src);
    FSpriteID = src.FSpriteID;
}

void TSWFDoInitAction::ReadBody(TBitsEngine& engine) {
    ReadBodyInBounds(*this, engine, [this](TBitsEngine& body) {
        RequireBodyBytes(*this, body, 2, "sprite ID");
        FSpriteID = body.ReadWord();
        // BodySize is converted to int64_t before the 2 sprite-ID bytes are subtracted, and
        // ReadActions then clamps the result to what remains.
        ReadActions(body, int64_t(BodySize()) - 2);
    });
}

void TSWFDoInitAction::WriteBody(TBitsEngine& engine) {
    engine.WriteWord(FSpriteID);
    TSWFDoAction::WriteBody(engine);
}

}  // namespace qv
