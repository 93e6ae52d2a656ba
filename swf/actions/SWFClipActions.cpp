/*
 * Reads and writes the CLIPACTIONS block of event-handler records, with each flags field 16 bits
 * wide before SWF 6 and 32 bits from 6 on. TSWFClipActions owns its records through unique_ptr and
 * keeps AllEventFlags separate from them: AddRecord ORs each new record's flags in, while Read
 * keeps the block's own stored value. Write patches each record's size field after writing the
 * body, so the stream must allow seeking back.
 */
#include "swf/actions/SWFClipActions.h"

#include <algorithm>
#include <string>

#include "platform/Exceptions.h"
#include "platform/Stream.h"

namespace qv {

// --- flags -------------------------------------------------------------------

void WriteClipEventFlags(TBitsEngine& engine, uint32_t flags, uint8_t swfVersion) {
    // Bit n is written n-th, so bit 0 of flags is the first bit out. From version 6, five padding
    // bits, bits 16 to 18 and eight more padding bits make the field 32 bits wide.
    for (int n = 0; n < 16; ++n) engine.WriteBit((flags >> n) & 1);
    if (swfVersion >= 6) {
        engine.WriteBits(0, 5);
        for (int n = 16; n < 19; ++n) engine.WriteBit((flags >> n) & 1);
        engine.WriteBits(0, 8);
    }
}

uint32_t ReadClipEventFlags(TBitsEngine& engine, uint8_t swfVersion) {
    uint32_t flags = 0;
    for (int n = 0; n < 16; ++n)
        if (engine.ReadBits(1)) flags |= 1u << n;
    if (swfVersion >= 6) {
        // Padding bits are read and dropped without being checked, both here and after bit 18.
        engine.ReadBits(5);
        for (int n = 16; n < 19; ++n)
            if (engine.ReadBits(1)) flags |= 1u << n;
        engine.ReadBits(8);
    }
    return flags;
}

// --- TSWFClipActionRecord ----------------------------------------------------

void TSWFClipActionRecord::SetKeyCode(uint8_t value) {
    FKeyCode = value;
    if (value != 0)
        FEventFlags |= ceKeyPress;
    else
        FEventFlags &= ~uint32_t(ceKeyPress);
}

void TSWFClipActionRecord::Assign(const TSWFClipActionRecord& source) {
    // Flags and key code are copied as plain fields rather than through SetKeyCode, so a key-press
    // bit with key code 0 survives the copy.
    FEventFlags = source.FEventFlags;
    FKeyCode = source.FKeyCode;
    Clear();
    CopyActionList(source, *this);
}

// --- TSWFClipActions ---------------------------------------------------------

TSWFClipActionRecord& TSWFClipActions::AddRecord(uint32_t flags, uint8_t keyCode) {
    auto record = std::make_unique<TSWFClipActionRecord>();
    // The flags are set before the key code so SetKeyCode decides ceKeyPress last:
    // AddRecord(ceKeyPress, 0) gives a record without that bit.
    record->SetEventFlags(flags);
    record->SetKeyCode(keyCode);
    FAllEventFlags |= record->EventFlags();
    FRecords.push_back(std::move(record));
    // The reference stays valid as FRecords grows, because reallocation moves only the unique_ptrs
    // and not the records they point to.
    return *FRecords.back();
}

void TSWFClipActions::Assign(const TSWFClipActions& source) {
    if (&source == this) return;
    FRecords.clear();
    FAllEventFlags = source.FAllEventFlags;
    // Assign on the new record restores the source record's flags and key code exactly, undoing
    // any key-press change AddRecord made.
    for (const auto& r : source.FRecords) AddRecord(r->EventFlags(), r->KeyCode()).Assign(*r);
}

uint8_t TSWFClipActions::MinVersion() const {
    uint8_t v = 5;
    for (const auto& r : FRecords) v = std::max(v, r->MinVersion());
    return v;
}

namespace {

// True when the record's bytes already end in the end action: the last
// item is a raw block (as read from a file) ending in 0.
bool EndsWithEndAction(const TSWFClipActionRecord& r) {
    if (r.Empty() || r.Last().ActionCode() != actByteCode) return false;
    const auto& raw = static_cast<const TSWFActionByteCode&>(r.Last());
    return raw.DataSize() > 0 && raw.Data().back() == actEnd;
}

}  // namespace

void TSWFClipActions::Write(TBitsEngine& engine, uint8_t swfVersion) const {
    TStream& stream = engine.Stream();
    engine.WriteWord(0);
    WriteClipEventFlags(engine, FAllEventFlags, swfVersion);
    for (const auto& r : FRecords) {
        WriteClipEventFlags(engine, r->EventFlags(), swfVersion);
        const int64_t sizeAt = stream.Position();
        engine.WriteDWord(0);
        if (r->EventFlags() & ceKeyPress) engine.WriteByte(r->KeyCode());
        r->WriteActions(engine);
        // Raw blocks read from a file keep their end byte, so one is added only when it is
        // missing; otherwise it would be written twice.
        if (!EndsWithEndAction(*r)) engine.WriteByte(actEnd);
        const int64_t end = stream.Position();
        // Size counts the bytes after the 4-byte size field. A key code, 3 action bytes and the
        // end byte give 5.
        const int64_t size = end - sizeAt - 4;
        if (size > int64_t(UINT32_MAX)) throw EWriteError("Clip action record too long");
        stream.SetPosition(sizeAt);
        engine.WriteDWord(uint32_t(size));
        stream.SetPosition(end);
    }
    // The end marker is a zero flags field of the same width, which is what makes Read's loop
    // stop.
    if (swfVersion >= 6)
        engine.WriteDWord(0);
    else
        engine.WriteWord(0);
}

void TSWFClipActions::Read(TBitsEngine& engine, uint8_t swfVersion, bool parseActions) {
    FRecords.clear();
    engine.ReadWord();  // reserved
    FAllEventFlags = ReadClipEventFlags(engine, swfVersion);
    // Fewer bytes left than one flags field ends the loop as if the end marker had been read.
    const int64_t flagBytes = swfVersion >= 6 ? 4 : 2;
    // A block cut before its end marker ends with the data.
    while (engine.Remaining() >= flagBytes) {
        const uint32_t flags = ReadClipEventFlags(engine, swfVersion);
        if (flags == 0) break;
        const uint32_t size = engine.ReadDWord();
        if (int64_t(size) > engine.Remaining())
            throw EReadError("Clip action record claims " + std::to_string(size) +
                             " bytes but only " + std::to_string(engine.Remaining()) +
                             " are left");
        auto record = std::make_unique<TSWFClipActionRecord>();
        record->SetEventFlags(flags);
        const std::vector<uint8_t> bytes = engine.ReadBytes(size);
        TBytesStream view(bytes.data(), int64_t(bytes.size()));
        // The record is parsed through its own engine over a copy of exactly size bytes, so
        // reading its actions cannot run into the next record.
        TBitsEngine body(view, "clip action record");
        if (flags & ceKeyPress) record->SetKeyCode(body.ReadByte());
        if (parseActions) {
            ReadActionList(body, *record, body.Remaining());
        } else if (body.Remaining() > 0) {
            auto raw = std::make_unique<TSWFActionByteCode>();
            // Unparsed, the body after the key code stays one raw block with its end byte
            // included, which Write's end-byte check depends on.
            raw->SetData(body.ReadBytes(size_t(body.Remaining())));
            record->Add(std::move(raw));
        }
        // Flags read from the file stand as they are, key-press bit
        // included.
        record->SetEventFlags(flags);
        FRecords.push_back(std::move(record));
    }
}

}  // namespace qv
