// Push (0x96): values pushed on the stack, each a type byte and its data.
//
//   type  data
//   0     STRING          string
//   1     4 bytes         float (IEEE single, little-endian)
//   2     -               null
//   3     -               undefined
//   4     UI8             register number
//   5     UI8             boolean
//   6     8 bytes         double: the high 32-bit word first, then the
//                         low word, each little-endian (bytes 4 5 6 7 0 1 2 3
//                         of the little-endian double)
//   7     UI32            integer
//   8     UI8             constant (index into the constant pool)
//   9     UI16            constant (16-bit index)
// Types above 9 carry no data.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "swf/actions/SWFAction.h"

namespace qv {

// Push type codes.
enum TPushType : uint8_t {
    ptString = 0,
    ptFloat = 1,
    ptNull = 2,
    ptUndefined = 3,
    ptRegister = 4,
    ptBoolean = 5,
    ptDouble = 6,
    ptInteger = 7,
    ptConstant8 = 8,
    ptConstant16 = 9,
};

// Marker texts that push null and undefined when given as strings.
inline constexpr const char* kFlashVarNull = "FlashVar_null";
inline constexpr const char* kFlashVarUndefined = "FlashVar_undefined";
// SetValueType with this value leaves the type as it is.
constexpr uint8_t kPushTypeUnchanged = 10;

// A value as a caller gives it: empty, null, an integer, a single, a
// double, a Boolean or a text.
using TPushVariant =
    std::variant<std::monostate, std::nullptr_t, int32_t, float, double, bool, std::string>;

// One value of a push.
class TPushValueInfo {
public:
    // Derives the push type from the value's type: empty 3, null 2,
    // integer 7, single 1, double 6, Boolean 5, the marker texts 2 and 3,
    // any other text 0. For null and undefined the stored value is the text
    // after "FlashVar_" ("null", "undefined"), empty for the empty and
    // null values.
    void SetFromVariant(const TPushVariant& value);
    // Sets the type unless it is kPushTypeUnchanged (so a register or
    // constant index can be pushed as such).
    void SetValueType(uint8_t type);

    const TPushVariant& Value() const { return FValue; }
    uint8_t ValueType() const { return FValueType; }
    bool IsValid() const { return FIsValid; }

    // The value as a number (0 for texts and empty values) or a text.
    double AsNumber() const;
    std::string AsText() const;

private:
    TPushVariant FValue;
    uint8_t FValueType = ptUndefined;
    bool FIsValid = true;
};

class TSWFActionPush : public TSWFAction4 {
public:
    TSWFActionPush() : TSWFAction4(actPush) {}
    void Assign(const TSWFAction& source) override;
    // 4, or 5 as soon as one value has a type above float.
    uint8_t MinVersion() const override;
    // Values until the data ends; the type byte read wins over the type the
    // value would derive. A value cut by the end of the data raises.
    void ReadData(TBitsEngine& engine) override;
    void WriteData(TBitsEngine& engine) override;

    // Appends a value (SetFromVariant) and returns its index.
    size_t AddValue(const TPushVariant& value);
    // Appends a value with its type set explicitly (register, constant).
    size_t AddValue(const TPushVariant& value, uint8_t type);
    std::vector<TPushValueInfo>& Values() { return FValues; }
    const std::vector<TPushValueInfo>& Values() const { return FValues; }

private:
    std::vector<TPushValueInfo> FValues;
};

}  // namespace qv
