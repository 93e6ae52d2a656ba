// Actions with fixed data: frames, URLs, targets, labels, registers and
// the constant pool.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "swf/actions/SWFAction.h"

namespace qv {

// GotoFrame (0x81): Frame UI16.
class TSWFActionGotoFrame : public TSWFAction {
public:
    TSWFActionGotoFrame() : TSWFAction(actGotoFrame) {}
    explicit TSWFActionGotoFrame(uint16_t frame) : TSWFAction(actGotoFrame), FFrame(frame) {}
    void Assign(const TSWFAction& source) override;
    void ReadData(TBitsEngine& engine) override;
    void WriteData(TBitsEngine& engine) override;

    uint16_t Frame() const { return FFrame; }
    void SetFrame(uint16_t value) { FFrame = value; }

private:
    uint16_t FFrame = 0;
};

// GetUrl (0x83): URL STRING (converted to UTF-8 when written), Target
// STRING. Reading takes both as they are.
class TSWFActionGetUrl : public TSWFAction {
public:
    TSWFActionGetUrl() : TSWFAction(actGetUrl) {}
    void Assign(const TSWFAction& source) override;
    void ReadData(TBitsEngine& engine) override;
    void WriteData(TBitsEngine& engine) override;

    const std::string& Target() const { return FTarget; }
    const std::string& URL() const { return FURL; }
    void SetTarget(const std::string& value) { FTarget = value; }
    void SetURL(const std::string& value) { FURL = value; }

private:
    std::string FTarget;
    std::string FURL;
};

// WaitForFrame (0x8A): Frame UI16, SkipCount UI8.
class TSWFActionWaitForFrame : public TSWFAction {
public:
    TSWFActionWaitForFrame() : TSWFAction(actWaitForFrame) {}
    void Assign(const TSWFAction& source) override;
    void ReadData(TBitsEngine& engine) override;
    void WriteData(TBitsEngine& engine) override;

    uint16_t Frame() const { return FFrame; }
    uint8_t SkipCount() const { return FSkipCount; }
    void SetFrame(uint16_t value) { FFrame = value; }
    void SetSkipCount(uint8_t value) { FSkipCount = value; }

private:
    uint16_t FFrame = 0;
    uint8_t FSkipCount = 0;
};

// SetTarget (0x8B): TargetName STRING.
class TSWFActionSetTarget : public TSWFAction {
public:
    TSWFActionSetTarget() : TSWFAction(actSetTarget) {}
    void Assign(const TSWFAction& source) override;
    void ReadData(TBitsEngine& engine) override;
    void WriteData(TBitsEngine& engine) override;

    const std::string& TargetName() const { return FTargetName; }
    void SetTargetName(const std::string& value) { FTargetName = value; }

private:
    std::string FTargetName;
};

// GoToLabel (0x8C): Label STRING.
class TSWFActionGoToLabel : public TSWFAction {
public:
    TSWFActionGoToLabel() : TSWFAction(actGoToLabel) {}
    explicit TSWFActionGoToLabel(std::string label)
        : TSWFAction(actGoToLabel), FLabel(std::move(label)) {}
    void Assign(const TSWFAction& source) override;
    void ReadData(TBitsEngine& engine) override;
    void WriteData(TBitsEngine& engine) override;

    const std::string& Label() const { return FLabel; }
    void SetLabel(const std::string& value) { FLabel = value; }

private:
    std::string FLabel;
};

// GetURL2 (0x9A): one byte, most significant bit first: SendVarsMethod
// (2 bits: 0 none, 1 GET, 2 POST), 4 reserved bits, LoadTarget,
// LoadVariables.
class TSWFActionGetURL2 : public TSWFAction4 {
public:
    TSWFActionGetURL2() : TSWFAction4(actGetURL2) {}
    void Assign(const TSWFAction& source) override;
    void ReadData(TBitsEngine& engine) override;
    void WriteData(TBitsEngine& engine) override;

    bool LoadTarget() const { return FLoadTarget; }
    bool LoadVariables() const { return FLoadVariables; }
    uint8_t SendVarsMethod() const { return FSendVarsMethod; }
    void SetLoadTarget(bool value) { FLoadTarget = value; }
    void SetLoadVariables(bool value) { FLoadVariables = value; }
    // Kept to 0..3.
    void SetSendVarsMethod(uint8_t value) { FSendVarsMethod = value & 3; }

private:
    bool FLoadTarget = false;
    bool FLoadVariables = false;
    uint8_t FSendVarsMethod = 0;
};

// GotoFrame2 (0x9F): one byte: 6 reserved bits, SceneBiasFlag, PlayFlag;
// then SceneBias UI16 when SceneBiasFlag.
class TSWFActionGotoFrame2 : public TSWFAction4 {
public:
    TSWFActionGotoFrame2() : TSWFAction4(actGotoFrame2) {}
    void Assign(const TSWFAction& source) override;
    void ReadData(TBitsEngine& engine) override;
    void WriteData(TBitsEngine& engine) override;

    bool PlayFlag() const { return FPlayFlag; }
    uint16_t SceneBias() const { return FSceneBias; }
    bool SceneBiasFlag() const { return FSceneBiasFlag; }
    void SetPlayFlag(bool value) { FPlayFlag = value; }
    // Stores the bias and sets SceneBiasFlag.
    void SetSceneBias(uint16_t value) {
        FSceneBias = value;
        FSceneBiasFlag = true;
    }
    void SetSceneBiasFlag(bool value) { FSceneBiasFlag = value; }

private:
    bool FPlayFlag = false;
    uint16_t FSceneBias = 0;
    bool FSceneBiasFlag = false;
};

// StoreRegister (0x87): RegisterNumber UI8.
class TSWFActionStoreRegister : public TSWFAction5 {
public:
    TSWFActionStoreRegister() : TSWFAction5(actStoreRegister) {}
    void Assign(const TSWFAction& source) override;
    void ReadData(TBitsEngine& engine) override;
    void WriteData(TBitsEngine& engine) override;

    uint8_t RegisterNumber() const { return FRegisterNumber; }
    void SetRegisterNumber(uint8_t value) { FRegisterNumber = value; }

private:
    uint8_t FRegisterNumber = 0;
};

// ConstantPool (0x88): Count UI16, then Count STRINGs. A count larger
// than the strings the data holds raises EReadError.
class TSWFActionConstantPool : public TSWFAction5 {
public:
    TSWFActionConstantPool() : TSWFAction5(actConstantPool) {}
    void Assign(const TSWFAction& source) override;
    void ReadData(TBitsEngine& engine) override;
    void WriteData(TBitsEngine& engine) override;

    std::vector<std::string>& Constants() { return FConstants; }
    const std::vector<std::string>& Constants() const { return FConstants; }

private:
    std::vector<std::string> FConstants;
};

// Reads the count of a list of STRINGs: each needs at least its 0 byte,
// so a count beyond the bytes left raises EReadError naming `what`.
uint16_t ReadStringCount(TBitsEngine& engine, const char* what);

}  // namespace qv
