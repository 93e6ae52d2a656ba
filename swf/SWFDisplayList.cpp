/*
 * Reads, writes and copies display-list tags: PlaceObject2, RemoveObject and RemoveObject2,
 * SetBackgroundColor, FrameLabel and Protect. Each ReadBody works inside ReadBodyInBounds and
 * checks with RequireBodyBytes that its fixed fields are present before reading them. Each Assign
 * copies from another object of the same type through SourceAs. PlaceObject2 keeps a "has" flag
 * beside each optional field; setters and part getters turn the flag on, and WriteBody turns the
 * flags into its flags byte and writes only the flagged fields.
 */
#include "swf/SWFDisplayList.h"

#include <algorithm>

#include "platform/Exceptions.h"
#include "swf/SWFTagBody.h"
#include "swf/SWFmd5.h"

namespace qv {

// --- TSWFBasedPlaceObject ----------------------------------------------------

void TSWFBasedPlaceObject::Assign(const TBasedSWFObject& source) {
    const auto& src = SourceAs<TSWFBasedPlaceObject>(source);
    TSWFObject::Assign(src);
    FCharacterID = src.FCharacterID;
    FDepth = src.FDepth;
}

// --- TSWFPlaceObject2 --------------------------------------------------------

namespace {

// Bits of the PlaceObject2 flags byte.
constexpr uint8_t kPlaceHasClipActions = 0x80;
constexpr uint8_t kPlaceHasClipDepth = 0x40;
constexpr uint8_t kPlaceHasName = 0x20;
constexpr uint8_t kPlaceHasRatio = 0x10;
constexpr uint8_t kPlaceHasColorTransform = 0x08;
constexpr uint8_t kPlaceHasMatrix = 0x04;
constexpr uint8_t kPlaceHasCharacter = 0x02;
constexpr uint8_t kPlaceMove = 0x01;

// 1.0 in the 8.8 multipliers of a colour transform.
constexpr int16_t kColorMultOne = 256;

}  // namespace

// Setting the ID also marks the character present, so WriteBody sets bit 0x02 and writes the ID.
void TSWFPlaceObject2::SetCharacterID(uint16_t value) {
    TSWFBasedPlaceObject::SetCharacterID(value);
    FHasCharacter = true;
}

void TSWFPlaceObject2::SetClipDepth(uint16_t value) {
    FClipDepth = value;
    FHasClipDepth = true;
}

void TSWFPlaceObject2::SetName(const std::string& value) {
    FName = value;
    // An empty name counts as no name, so no lone 0 byte is written for it.
    FHasName = !value.empty();
}

void TSWFPlaceObject2::SetRatio(uint16_t value) {
    FRatio = value;
    FHasRatio = true;
}

// Asking for the matrix, even only to read it, turns on its flag, so it is then written.
TSWFMatrix& TSWFPlaceObject2::GetMatrix() {
    if (!FMatrix) FMatrix = std::make_unique<TSWFMatrix>();
    FHasMatrix = true;
    return *FMatrix;
}

TSWFColorTransform& TSWFPlaceObject2::GetColorTransform() {
    if (!FColorTransform) {
        FColorTransform = std::make_unique<TSWFColorTransform>();
        // A new transform starts with alpha terms, the only form this tag writes.
        FColorTransform->SetHasAlpha(true);
    }
    FHasColorTransform = true;
    return *FColorTransform;
}

TSWFClipActions& TSWFPlaceObject2::GetClipActions() {
    if (!FClipActions) FClipActions = std::make_unique<TSWFClipActions>();
    FHasClipActions = true;
    return *FClipActions;
}

// Without clip actions the tag needs version 3. With them it needs the highest of 5, FSWFVersion
// and the actions' own need; for example, FSWFVersion 6 with actions needing 5 gives 6.
uint8_t TSWFPlaceObject2::MinVersion() const {
    if (!FHasClipActions) return 3;
    uint8_t v = std::max<uint8_t>(5, FSWFVersion);
    if (FClipActions) v = std::max(v, FClipActions->MinVersion());
    return v;
}

void TSWFPlaceObject2::Assign(const TBasedSWFObject& source) {
    const auto& src = SourceAs<TSWFPlaceObject2>(source);
    TSWFBasedPlaceObject::Assign(src);
    // Fields are copied through the setters and getters so that each "has" flag follows the
    // source. A field the source does not flag keeps its old value here, but it is not written.
    if (src.FHasCharacter)
        SetCharacterID(src.CharacterID());
    else
        FHasCharacter = false;
    if (src.FHasClipDepth)
        SetClipDepth(src.FClipDepth);
    else
        FHasClipDepth = false;
    if (src.FHasRatio)
        SetRatio(src.FRatio);
    else
        FHasRatio = false;
    if (src.FHasName)
        SetName(src.FName);
    else
        FHasName = false;
    if (src.FHasMatrix && src.FMatrix)
        GetMatrix().Assign(*src.FMatrix);
    else
        FHasMatrix = false;
    if (src.FHasColorTransform && src.FColorTransform) {
        // The colour transform is copied through its record, alpha terms included.
        TSWFColorTransformRec rec;
        src.FColorTransform->GetRec(rec);
        GetColorTransform().SetRec(rec);
    } else {
        FHasColorTransform = false;
    }
    FMoveFlag = src.FMoveFlag;
    FSWFVersion = src.FSWFVersion;
    if (src.FClipActions) {
        GetClipActions().Assign(*src.FClipActions);
    } else {
        FClipActions.reset();
    }
    FHasClipActions = src.FHasClipActions;
    FParseActions = src.FParseActions;
}

// A flag set without its part (a flag set directly) writes the part as a
// fresh one would be: the identity matrix, an empty colour transform.
void TSWFPlaceObject2::WriteBody(TBitsEngine& engine) {
    // When WritesClipActions declines, the 0x80 bit is left clear as well, so the flags byte
    // matches what follows.
    const bool hasActions = FHasClipActions && WritesClipActions();
    uint8_t flags = 0;
    if (hasActions) flags |= kPlaceHasClipActions;
    if (FHasClipDepth) flags |= kPlaceHasClipDepth;
    if (FHasName) flags |= kPlaceHasName;
    if (FHasRatio) flags |= kPlaceHasRatio;
    if (FHasColorTransform) flags |= kPlaceHasColorTransform;
    if (FHasMatrix) flags |= kPlaceHasMatrix;
    if (FHasCharacter) flags |= kPlaceHasCharacter;
    if (FMoveFlag) flags |= kPlaceMove;
    engine.WriteByte(flags);
    // The depth is always present; every later field is present only when its bit is set.
    engine.WriteWord(Depth());
    if (FHasCharacter) engine.WriteWord(CharacterID());
    // A matrix flagged without a matrix object is written as the identity.
    if (FHasMatrix) engine.WriteMatrix(FMatrix ? FMatrix->GetRec() : TSWFMatrix().GetRec());
    if (FHasColorTransform) {
        TSWFColorTransformRec rec;
        rec.HasAlpha = true;
        if (FColorTransform) FColorTransform->GetRec(rec);
        // The SWF format allows only CXFORMWITHALPHA here; a transform
        // without alpha terms gets neutral ones.
        if (!rec.HasAlpha) {
            rec.HasAlpha = true;
            rec.MultA = kColorMultOne;
            rec.AddA = 0;
        }
        engine.WriteColorTransform(rec);
    }
    if (FHasRatio) engine.WriteWord(FRatio);
    if (FHasName) WriteNullTerminated(engine, FName);
    if (FHasClipDepth) engine.WriteWord(FClipDepth);
    if (hasActions) {
        // Clip actions need SWF 5; the event flags widen from SWF 6 on.
        FSWFVersion = std::max(FSWFVersion, MinVersion());
        FClipActions->Write(engine, FSWFVersion);
    }
}

// Reads the fields the flags announce, then the clip actions; whatever is
// left of the body after them is passed over.
void TSWFPlaceObject2::ReadBody(TBitsEngine& engine) {
    ReadBodyInBounds(*this, engine, [this](TBitsEngine& body) {
        // The flags byte and the depth word are the only fields every PlaceObject2 has.
        RequireBodyBytes(*this, body, 3, "flags and depth");
        const uint8_t flags = body.ReadByte();
        SetDepth(body.ReadWord());
        FHasClipActions = (flags & kPlaceHasClipActions) != 0;
        FHasClipDepth = (flags & kPlaceHasClipDepth) != 0;
        FHasName = (flags & kPlaceHasName) != 0;
        FHasRatio = (flags & kPlaceHasRatio) != 0;
        FHasColorTransform = (flags & kPlaceHasColorTransform) != 0;
        FHasMatrix = (flags & kPlaceHasMatrix) != 0;
        FHasCharacter = (flags & kPlaceHasCharacter) != 0;
        FMoveFlag = (flags & kPlaceMove) != 0;
        // The base setter is used so that FHasCharacter keeps the value read from the flags byte.
        if (FHasCharacter) TSWFBasedPlaceObject::SetCharacterID(body.ReadWord());
        if (FHasMatrix) GetMatrix().SetRec(body.ReadMatrix());
        // Read with alpha terms, matching the form WriteBody writes.
        if (FHasColorTransform) GetColorTransform().SetRec(body.ReadColorTransform(true));
        if (FHasRatio) FRatio = body.ReadWord();
        if (FHasName) FName = body.ReadString();
        if (FHasClipDepth) FClipDepth = body.ReadWord();
        // FSWFVersion and FParseActions are passed as they stood before the read; nothing in this
        // body sets them.
        if (FHasClipActions) GetClipActions().Read(body, FSWFVersion, FParseActions);
    });
}

// --- TSWFRemoveObject, TSWFRemoveObject2 -------------------------------------

void TSWFRemoveObject::Assign(const TBasedSWFObject& source) {
    const auto& src = SourceAs<TSWFRemoveObject>(source);
    TSWFObject::Assign(src);
    FCharacterID = src.FCharacterID;
    FDepth = src.FDepth;
}

// Four bytes: character ID, then depth.
void TSWFRemoveObject::WriteBody(TBitsEngine& engine) {
    engine.WriteWord(FCharacterID);
    engine.WriteWord(FDepth);
}

void TSWFRemoveObject::ReadBody(TBitsEngine& engine) {
    ReadBodyInBounds(*this, engine, [this](TBitsEngine& body) {
        RequireBodyBytes(*this, body, 4, "character ID and depth");
        FCharacterID = body.ReadWord();
        FDepth = body.ReadWord();
    });
}

void TSWFRemoveObject2::Assign(const TBasedSWFObject& source) {
    const auto& src = SourceAs<TSWFRemoveObject2>(source);
    TSWFObject::Assign(src);
    FDepth = src.FDepth;
}

// RemoveObject2 carries the depth alone, without a character ID.
void TSWFRemoveObject2::WriteBody(TBitsEngine& engine) { engine.WriteWord(FDepth); }

void TSWFRemoveObject2::ReadBody(TBitsEngine& engine) {
    ReadBodyInBounds(*this, engine, [this](TBitsEngine& body) {
        RequireBodyBytes(*this, body, 2, "depth");
        FDepth = body.ReadWord();
    });
}

// --- TSWFSetBackgroundColor --------------------------------------------------

void TSWFSetBackgroundColor::Assign(const TBasedSWFObject& source) {
    const auto& src = SourceAs<TSWFSetBackgroundColor>(source);
    TSWFObject::Assign(src);
    FColor.Assign(src.FColor);
}

// Three bytes of RGB, with no alpha.
void TSWFSetBackgroundColor::WriteBody(TBitsEngine& engine) { engine.WriteRGB(FColor.GetRGB()); }

void TSWFSetBackgroundColor::ReadBody(TBitsEngine& engine) {
    ReadBodyInBounds(*this, engine, [this](TBitsEngine& body) {
        RequireBodyBytes(*this, body, 3, "colour");
        FColor.SetRGB(body.ReadRGB());
    });
}

// --- TSWFFrameLabel ----------------------------------------------------------

void TSWFFrameLabel::Assign(const TBasedSWFObject& source) {
    const auto& src = SourceAs<TSWFFrameLabel>(source);
    TSWFObject::Assign(src);
    FNamedAnchor = src.FNamedAnchor;
    FName = src.FName;
}

void TSWFFrameLabel::WriteBody(TBitsEngine& engine) {
    // The anchor marker is a single byte of 1 after the name's terminating 0.
    WriteNullTerminated(engine, FName);
    if (FNamedAnchor) engine.WriteByte(1);
}

// A named anchor is told by exactly one byte after the name.
void TSWFFrameLabel::ReadBody(TBitsEngine& engine) {
    ReadBodyInBounds(*this, engine, [this](TBitsEngine& body) {
        FName = body.ReadString();
        // The byte is read only when exactly one byte remains. "abc\0" followed by 0x01 is an
        // anchor; a 0 byte, or two bytes left, is not.
        FNamedAnchor = body.Remaining() == 1 && body.ReadByte() != 0;
    });
}

// --- TSWFProtect -------------------------------------------------------------

namespace {

// Longest hash a Protect body gives back.
constexpr int64_t kMaxProtectHash = 255;

}  // namespace

void TSWFProtect::Assign(const TBasedSWFObject& source) {
    const auto& src = SourceAs<TSWFProtect>(source);
    TSWFObject::Assign(src);
    FHash = src.FHash;
    FPassword = src.FPassword;
}

// A Protect with neither a hash nor a password is the empty form, which needs version 2; any hash
// or password needs 5.
uint8_t TSWFProtect::MinVersion() const { return FHash.empty() && FPassword.empty() ? 2 : 5; }

// A hash already made from this password is kept, so writing the same tag
// twice gives the same bytes; otherwise the password is hashed afresh.
void TSWFProtect::WriteBody(TBitsEngine& engine) {
    // The stored hash is kept only when MD5Crypt of the password with that hash as its second
    // argument gives the hash back; otherwise a fresh hash is made with an empty second argument.
    if (!FPassword.empty() && (FHash.empty() || MD5Crypt(FPassword, FHash) != FHash))
        FHash = MD5Crypt(FPassword, "");
    // Neither a hash nor a password leaves the body empty.
    if (FHash.empty()) return;
    // The reserved word is written as 0, ahead of the hash.
    engine.WriteWord(0);
    WriteNullTerminated(engine, FHash);
}

// Reserved UI16, then up to 255 bytes of hash text ending at its 0 byte.
// The file holds no password.
void TSWFProtect::ReadBody(TBitsEngine& engine) {
    ReadBodyInBounds(*this, engine, [this](TBitsEngine& body) {
        FPassword.clear();
        FHash.clear();
        // An empty body leaves both fields empty, so MinVersion then gives 2.
        if (body.Remaining() == 0) return;
        RequireBodyBytes(*this, body, 2, "reserved word");
        body.ReadWord();
        // The length is clamped to what remains: 300 bytes left reads 255, and 40 left reads 40,
        // so the cast to uint8_t always fits.
        FHash = body.ReadFixedString(uint8_t(std::min(body.Remaining(), kMaxProtectHash)));
    });
}

}  // namespace qv
