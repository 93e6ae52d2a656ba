/*
 * Reads, writes and copies the data of the actions whose data has a fixed layout. Each Assign
 * casts the source with SourceAs, copies the base fields through TSWFAction::Assign and then
 * copies its own fields. Each WriteData emits fields in the order its ReadData takes them, so an
 * action that is read writes back the same layout. ReadStringCount is the shared guard run before
 * a counted list of strings is read.
 */
#include "swf/actions/SWFActionsBasic.h"

#include <string>

#include "platform/Exceptions.h"
#include "swf/SWFTagBody.h"

namespace qv {

uint16_t ReadStringCount(TBitsEngine& engine, const char* what) {
    const uint16_t count = engine.ReadWord();
    // Example: a count of 5 with 3 bytes left raises before any string is read or stored.
    if (count > engine.Remaining())
        throw EReadError(std::string("Action data ends before its ") + what + ": " +
                         std::to_string(count) + " announced, " +
                         std::to_string(engine.Remaining()) + " bytes left");
    return count;
}

// --- GotoFrame, GetUrl, WaitForFrame, SetTarget, GoToLabel -------------------

void TSWFActionGotoFrame::Assign(const TSWFAction& source) {
    const auto& src = SourceAs<TSWFActionGotoFrame>(source);
    TSWFAction::Assign(src);
    FFrame = src.FFrame;
}
void TSWFActionGotoFrame::ReadData(TBitsEngine& engine) { FFrame = engine.ReadWord(); }
void TSWFActionGotoFrame::WriteData(TBitsEngine& engine) { engine.WriteWord(FFrame); }

void TSWFActionGetUrl::Assign(const TSWFAction& source) {
    const auto& src = SourceAs<TSWFActionGetUrl>(source);
    TSWFAction::Assign(src);
    FTarget = src.FTarget;
    FURL = src.FURL;
}
void TSWFActionGetUrl::ReadData(TBitsEngine& engine) {
    FURL = engine.ReadString();
    FTarget = engine.ReadString();
}
void TSWFActionGetUrl::WriteData(TBitsEngine& engine) {
    // The URL is cut at its first zero character before writing, so any text after that character
    // is dropped.
    engine.WriteString(FURL.substr(0, FURL.find('\0')), true, true);
    WriteNullTerminated(engine, FTarget);
}

void TSWFActionWaitForFrame::Assign(const TSWFAction& source) {
    const auto& src = SourceAs<TSWFActionWaitForFrame>(source);
    TSWFAction::Assign(src);
    FFrame = src.FFrame;
    FSkipCount = src.FSkipCount;
}
void TSWFActionWaitForFrame::ReadData(TBitsEngine& engine) {
    FFrame = engine.ReadWord();
    FSkipCount = engine.ReadByte();
}
void TSWFActionWaitForFrame::WriteData(TBitsEngine& engine) {
    engine.WriteWord(FFrame);
    engine.WriteByte(FSkipCount);
}

void TSWFActionSetTarget::Assign(const TSWFAction& source) {
    const auto& src = SourceAs<TSWFActionSetTarget>(source);
    TSWFAction::Assign(src);
    FTargetName = src.FTargetName;
}
void TSWFActionSetTarget::ReadData(TBitsEngine& engine) { FTargetName = engine.ReadString(); }
void TSWFActionSetTarget::WriteData(TBitsEngine& engine) {
    WriteNullTerminated(engine, FTargetName);
}

void TSWFActionGoToLabel::Assign(const TSWFAction& source) {
    const auto& src = SourceAs<TSWFActionGoToLabel>(source);
    TSWFAction::Assign(src);
    FLabel = src.FLabel;
}
void TSWFActionGoToLabel::ReadData(TBitsEngine& engine) { FLabel = engine.ReadString(); }
void TSWFActionGoToLabel::WriteData(TBitsEngine& engine) { WriteNullTerminated(engine, FLabel); }

// --- GetURL2, GotoFrame2, StoreRegister --------------------------------------

void TSWFActionGetURL2::Assign(const TSWFAction& source) {
    const auto& src = SourceAs<TSWFActionGetURL2>(source);
    TSWFAction::Assign(src);
    FLoadTarget = src.FLoadTarget;
    FLoadVariables = src.FLoadVariables;
    FSendVarsMethod = src.FSendVarsMethod;
}
void TSWFActionGetURL2::ReadData(TBitsEngine& engine) {
    const uint8_t b = engine.ReadByte();
    // The top two bits give the method, and bits 1 and 0 give the flags; the reserved bits are
    // dropped. Example: 0x81 reads as method 2 with LoadVariables set.
    FSendVarsMethod = uint8_t(b >> 6);
    FLoadTarget = (b & 0x02) != 0;
    FLoadVariables = (b & 0x01) != 0;
}
void TSWFActionGetURL2::WriteData(TBitsEngine& engine) {
    // The method is masked to two bits and the reserved bits are written as 0, so a byte read as
    // 0x81 writes back as 0x81 but 0xFF becomes 0xC3.
    engine.WriteByte(uint8_t((FSendVarsMethod & 3) << 6 | (FLoadTarget ? 0x02 : 0) |
                             (FLoadVariables ? 0x01 : 0)));
}

void TSWFActionGotoFrame2::Assign(const TSWFAction& source) {
    const auto& src = SourceAs<TSWFActionGotoFrame2>(source);
    TSWFAction::Assign(src);
    FPlayFlag = src.FPlayFlag;
    FSceneBias = src.FSceneBias;
    FSceneBiasFlag = src.FSceneBiasFlag;
}
void TSWFActionGotoFrame2::ReadData(TBitsEngine& engine) {
    const uint8_t b = engine.ReadByte();
    FSceneBiasFlag = (b & 0x02) != 0;
    FPlayFlag = (b & 0x01) != 0;
    // SceneBias is read only when its flag is set, and otherwise keeps its earlier value. Example:
    // the byte 0x03 sets both flags and is followed by the UI16 bias.
    if (FSceneBiasFlag) FSceneBias = engine.ReadWord();
}
void TSWFActionGotoFrame2::WriteData(TBitsEngine& engine) {
    engine.WriteByte(uint8_t((FSceneBiasFlag ? 0x02 : 0) | (FPlayFlag ? 0x01 : 0)));
    if (FSceneBiasFlag) engine.WriteWord(FSceneBias);
}

void TSWFActionStoreRegister::Assign(const TSWFAction& source) {
    const auto& src = SourceAs<TSWFActionStoreRegister>(source);
    TSWFAction::Assign(src);
    FRegisterNumber = src.FRegisterNumber;
}
void TSWFActionStoreRegister::ReadData(TBitsEngine& engine) { FRegisterNumber = engine.ReadByte(); }
void TSWFActionStoreRegister::WriteData(TBitsEngine& engine) { engine.WriteByte(FRegisterNumber); }

// --- ConstantPool ------------------------------------------------------------

void TSWFActionConstantPool::Assign(const TSWFAction& source) {
    const auto& src = SourceAs<TSWFActionConstantPool>(source);
    TSWFAction::Assign(src);
    FConstants = src.FConstants;
}

void TSWFActionConstantPool::ReadData(TBitsEngine& engine) {
    // Cleared first, so a second read replaces the constants rather than appending to them.
    FConstants.clear();
    const uint16_t count = ReadStringCount(engine, "constants");
    for (uint16_t i = 0; i < count; ++i) FConstants.push_back(engine.ReadString());
}

void TSWFActionConstantPool::WriteData(TBitsEngine& engine) {
    // The count is a UI16, so more than 65535 strings raise EWriteError before anything is
    // written.
    if (FConstants.size() > UINT16_MAX)
        throw EWriteError("Constant pool of " + std::to_string(FConstants.size()) +
                          " strings does not fit its count");
    engine.WriteWord(uint16_t(FConstants.size()));
    for (const std::string& c : FConstants) WriteNullTerminated(engine, c);
}

}  // namespace qv
