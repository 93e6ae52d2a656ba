/*
 * Holds the values of a Push action and converts them between caller variants and the action's
 * type-byte-plus-data form. SetFromVariant derives a type from a variant, and AddValue appends a
 * value, optionally replacing that type with an explicit code. ReadData builds values from the
 * action's cut data stream through AddValue. WriteData emits each valid value's type byte,
 * followed by data converted from the stored variant through AsNumber, AsText or IntegerOf.
 */
#include "swf/actions/SWFActionPush.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <string>

#include "platform/Exceptions.h"
#include "swf/SWFTagBody.h"

namespace qv {

namespace {

// Count of characters cut from the front of a marker text, so "FlashVar_null" keeps "null".
constexpr size_t kFlashVarPrefix = 9;  // "FlashVar_"

// Merges lambdas into one callable exposing every operator(), so std::visit picks the lambda
// matching the variant's held type.
template <class... F>
struct TOverload : F... {
    using F::operator()...;
};
template <class... F>
TOverload(F...) -> TOverload<F...>;

}  // namespace

// --- TPushValueInfo ----------------------------------------------------------

void TPushValueInfo::SetFromVariant(const TPushVariant& value) {
    FIsValid = true;
    FValue = value;
    // The value is stored first; only empty, null and the two marker texts then replace it, so
    // numbers, Booleans and other texts keep the variant as given.
    std::visit(TOverload{
                   [&](std::monostate) {
                       FValueType = ptUndefined;
                       FValue = std::string();
                   },
                   [&](std::nullptr_t) {
                       FValueType = ptNull;
                       FValue = std::string();
                   },
                   [&](int32_t) { FValueType = ptInteger; },
                   [&](float) { FValueType = ptFloat; },
                   [&](double) { FValueType = ptDouble; },
                   [&](bool) { FValueType = ptBoolean; },
                   [&](const std::string& s) {
                       if (s == kFlashVarUndefined || s == kFlashVarNull) {
                           FValueType = s == kFlashVarNull ? ptNull : ptUndefined;
                           // Example: "FlashVar_undefined" gives type 3 and the stored text
                           // "undefined".
                           FValue = s.substr(kFlashVarPrefix);
                       } else {
                           FValueType = ptString;
                       }
                   },
               },
               value);
}

void TPushValueInfo::SetValueType(uint8_t type) {
    // Example: AddValue(int32_t(2), ptRegister) turns the derived integer type 7 into register
    // type 4, while passing 10 leaves 7.
    if (type != kPushTypeUnchanged) FValueType = type;
}

double TPushValueInfo::AsNumber() const {
    return std::visit(TOverload{
                          [](std::monostate) { return 0.0; },
                          [](std::nullptr_t) { return 0.0; },
                          [](int32_t v) { return double(v); },
                          [](float v) { return double(v); },
                          [](double v) { return v; },
                          [](bool v) { return v ? 1.0 : 0.0; },
                          [](const std::string&) { return 0.0; },
                      },
                      FValue);
}

std::string TPushValueInfo::AsText() const {
    // Texts come back as stored, which includes the "null" and "undefined" texts of marker values;
    // empty and null variants give an empty text.
    if (const auto* s = std::get_if<std::string>(&FValue)) return *s;
    if (std::holds_alternative<std::monostate>(FValue) ||
        std::holds_alternative<std::nullptr_t>(FValue))
        return std::string();
    if (const auto* b = std::get_if<bool>(&FValue)) return *b ? "true" : "false";
    if (const auto* i = std::get_if<int32_t>(&FValue)) return std::to_string(*i);
    char buffer[32];
    // Singles and doubles go through AsNumber with 17 significant digits, so 0.5 gives "0.5" and
    // the double 0.1 gives "0.10000000000000001".
    std::snprintf(buffer, sizeof buffer, "%.17g", AsNumber());
    return buffer;
}

// --- TSWFActionPush ----------------------------------------------------------

void TSWFActionPush::Assign(const TSWFAction& source) {
    const auto& src = SourceAs<TSWFActionPush>(source);
    TSWFAction::Assign(src);
    FValues = src.FValues;
}

uint8_t TSWFActionPush::MinVersion() const {
    for (const TPushValueInfo& v : FValues)
        if (v.IsValid() && v.ValueType() > ptFloat) return 5;
    return 4;
}

size_t TSWFActionPush::AddValue(const TPushVariant& value) {
    TPushValueInfo info;
    info.SetFromVariant(value);
    FValues.push_back(info);
    return FValues.size() - 1;
}

size_t TSWFActionPush::AddValue(const TPushVariant& value, uint8_t type) {
    const size_t i = AddValue(value);
    FValues[i].SetValueType(type);
    return i;
}

namespace {

// Integer values of the one-byte, word and integer types, wrapped to
// their field.
int64_t IntegerOf(const TPushValueInfo& v) {
    const double d = v.AsNumber();
    if (!std::isfinite(d)) return 0;
    // Doubles outside about ±9.2e18 become 0, because converting a double beyond the int64_t range
    // to int64_t is undefined.
    if (d >= 9.2e18 || d <= -9.2e18) return 0;
    return int64_t(d);
}

}  // namespace

void TSWFActionPush::WriteData(TBitsEngine& engine) {
    for (const TPushValueInfo& v : FValues) {
        if (!v.IsValid()) continue;
        engine.WriteByte(v.ValueType());
        switch (v.ValueType()) {
        case ptString:
            WriteNullTerminated(engine, v.AsText());
            break;
        case ptFloat:
            // The stored number is narrowed to single precision, and its IEEE bits are written as
            // one DWord.
            engine.WriteDWord(std::bit_cast<uint32_t>(float(v.AsNumber())));
            break;
        case ptRegister:
        case ptBoolean:
        case ptConstant8:
            // Only the low 8 bits are kept, so 300 writes 44 and -1 writes 255.
            engine.WriteByte(uint8_t(IntegerOf(v)));
            break;
        case ptDouble: {
            const uint64_t bits = std::bit_cast<uint64_t>(v.AsNumber());
            engine.WriteDWord(uint32_t(bits >> 32));
            engine.WriteDWord(uint32_t(bits));
            break;
        }
        case ptInteger:
            engine.WriteDWord(uint32_t(IntegerOf(v)));
            break;
        case ptConstant16:
            engine.WriteWord(uint16_t(IntegerOf(v)));
            break;
        default:  // null, undefined and unknown types: the type byte only
            break;
        }
    }
}

void TSWFActionPush::ReadData(TBitsEngine& engine) {
    // Cleared first, so reading into an existing push replaces its values instead of appending to
    // them.
    FValues.clear();
    while (engine.Remaining() > 0) {
        const uint8_t type = engine.ReadByte();
        TPushVariant value;
        switch (type) {
        case ptString:
            value = engine.ReadString();
            break;
        case ptFloat:
            value = std::bit_cast<float>(engine.ReadDWord());
            break;
        case ptNull:
            // Null and undefined are stored as marker texts, so SetFromVariant gives them their
            // types and the texts "null" and "undefined".
            value = std::string(kFlashVarNull);
            break;
        case ptUndefined:
            value = std::string(kFlashVarUndefined);
            break;
        case ptBoolean:
            value = engine.ReadByte() != 0;
            break;
        case ptRegister:
        case ptConstant8:
            // Register and constant indexes are held as integers; the type byte passed to AddValue
            // keeps them from being written back as type 7.
            value = int32_t(engine.ReadByte());
            break;
        case ptDouble: {
            const uint64_t high = engine.ReadDWord();
            const uint64_t low = engine.ReadDWord();
            value = std::bit_cast<double>(high << 32 | low);
            break;
        }
        case ptInteger:
            // The UI32 is reinterpreted as signed, so 0xFFFFFFFF reads as -1.
            value = int32_t(engine.ReadDWord());
            break;
        case ptConstant16:
            value = int32_t(engine.ReadWord());
            break;
        // Unknown types carry no data, so the value stays empty and AddValue derives undefined
        // before applying the type byte. A type byte of 11 is kept, but 10, which equals
        // kPushTypeUnchanged, leaves undefined (3).
        default:
            break;
        }
        AddValue(value, type);
    }
}

}  // namespace qv
