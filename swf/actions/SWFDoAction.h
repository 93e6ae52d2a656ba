// The tags that carry action lists.
//
// DoAction (code 12):      actions, then the end action 0
// DoInitAction (code 59):  SpriteID UI16, then as DoAction
#pragma once

#include <cstdint>
#include <memory>

#include "swf/SWFObject.h"
#include "swf/actions/SWFAction.h"

namespace qv {

class TSWFDoAction : public TSWFObject {
public:
    // With its own list.
    TSWFDoAction();
    // Over a list the caller keeps (OwnsActions false).
    explicit TSWFDoAction(TSWFActionList& actions);

    // Inherited, then copies of the source's actions appended.
    void Assign(const TBasedSWFObject& source) override;
    // The largest MinVersion of the actions, at least 3.
    uint8_t MinVersion() const override;
    // Parsed (ParseActions) into action objects, else the body but its
    // final end byte kept as one raw byte-code block.
    void ReadBody(TBitsEngine& engine) override;
    // The actions, then the end byte 0.
    void WriteBody(TBitsEngine& engine) override;

    TSWFActionList& Actions() const { return *FActions; }
    bool OwnsActions() const { return FOwned != nullptr; }
    bool ParseActions() const { return FParseActions; }
    void SetParseActions(bool value) { FParseActions = value; }

protected:
    TSWFDoAction(uint16_t tagID, TSWFActionList* actions);
    // The actions part of a body of `length` bytes (end byte included).
    void ReadActions(TBitsEngine& engine, int64_t length);

private:
    std::unique_ptr<TSWFActionList> FOwned;
    TSWFActionList* FActions;
    bool FParseActions = false;
};

class TSWFDoInitAction : public TSWFDoAction {
public:
    TSWFDoInitAction();
    explicit TSWFDoInitAction(TSWFActionList& actions);

    void Assign(const TBasedSWFObject& source) override;
    uint8_t MinVersion() const override { return 6; }
    void ReadBody(TBitsEngine& engine) override;
    void WriteBody(TBitsEngine& engine) override;

    uint16_t SpriteID() const { return FSpriteID; }
    void SetSpriteID(uint16_t value) { FSpriteID = value; }

private:
    uint16_t FSpriteID = 0;
};

}  // namespace qv
