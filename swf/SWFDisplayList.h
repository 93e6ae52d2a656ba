// Display-list and control tags: placing and removing characters, the
// background colour, frame labels and the protect tag.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "swf/SWFObject.h"
#include "swf/SWFRecords.h"
#include "swf/SWFTools.h"
#include "swf/actions/SWFClipActions.h"

namespace qv {

// Root of the placement tags: a character and the depth it goes to.
class TSWFBasedPlaceObject : public TSWFObject {
public:
    void Assign(const TBasedSWFObject& source) override;

    uint16_t CharacterID() const { return FCharacterID; }
    uint16_t Depth() const { return FDepth; }
    virtual void SetCharacterID(uint16_t value) { FCharacterID = value; }
    void SetDepth(uint16_t value) { FDepth = value; }

protected:
    using TSWFObject::TSWFObject;

private:
    uint16_t FCharacterID = 0;
    uint16_t FDepth = 0;
};

// PlaceObject2 (code 26):
//   flags         UI8, most significant bit first: HasClipActions,
//                 HasClipDepth, HasName, HasRatio, HasColorTransform,
//                 HasMatrix, HasCharacter, Move
//   Depth         UI16
//   CharacterID   UI16             when HasCharacter
//   Matrix        MATRIX           when HasMatrix
//   ColorTransform CXFORMWITHALPHA when HasColorTransform
//   Ratio         UI16             when HasRatio
//   Name          STRING           when HasName
//   ClipDepth     UI16             when HasClipDepth
//   ClipActions    CLIPACTIONS      when HasClipActions (see SWFClipActions.h)
// The clip-action flag is written only when there is at least one record.
// Reading clip actions takes the width of their event flags from
// SWFVersion, which the reader sets to the file's version first.
class TSWFPlaceObject2 : public TSWFBasedPlaceObject {
public:
    TSWFPlaceObject2() : TSWFBasedPlaceObject(tagPlaceObject2) {}

    // Each optional part is copied when the source has it, else its flag
    // is cleared; MoveFlag and SWFVersion are copied as they are.
    void Assign(const TBasedSWFObject& source) override;
    // 3; with clip actions the largest of 5, SWFVersion and the versions
    // their actions need.
    uint8_t MinVersion() const override;
    void ReadBody(TBitsEngine& engine) override;
    void WriteBody(TBitsEngine& engine) override;

    // Stores the ID and sets HasCharacter.
    void SetCharacterID(uint16_t value) override;
    // Stores the depth and sets HasClipDepth.
    void SetClipDepth(uint16_t value);
    // Stores the name; HasName is set exactly when it is not empty.
    void SetName(const std::string& value);
    // Stores the ratio and sets HasRatio.
    void SetRatio(uint16_t value);
    // Created on first use; every call sets HasMatrix, so a caller that
    // asks for the matrix always writes one.
    TSWFMatrix& GetMatrix();
    // Created on first use with HasAlpha set; every call sets
    // HasColorTransform.
    TSWFColorTransform& GetColorTransform();
    // Created on first use; sets HasClipActions.
    TSWFClipActions& GetClipActions();
    // Null until first asked for (or read).
    const TSWFClipActions* ClipActions() const { return FClipActions.get(); }
    // Reading only: decode clip actions into action objects rather than
    // keep each record's bytes as one raw block.
    bool ParseActions() const { return FParseActions; }
    void SetParseActions(bool value) { FParseActions = value; }

    // Null until first asked for (or read).
    const TSWFMatrix* Matrix() const { return FMatrix.get(); }
    const TSWFColorTransform* ColorTransform() const { return FColorTransform.get(); }
    uint16_t ClipDepth() const { return FClipDepth; }
    const std::string& Name() const { return FName; }
    uint16_t Ratio() const { return FRatio; }
    // Version of the file being written (3 at first); the movie sets it
    // before writing. It decides the width of clip event flags.
    uint8_t SWFVersion() const { return FSWFVersion; }
    void SetSWFVersion(uint8_t value) { FSWFVersion = value; }

    bool HasCharacter() const { return FHasCharacter; }
    bool HasClipActions() const { return FHasClipActions; }
    bool HasClipDepth() const { return FHasClipDepth; }
    bool HasColorTransform() const { return FHasColorTransform; }
    bool HasMatrix() const { return FHasMatrix; }
    bool HasName() const { return FHasName; }
    bool HasRatio() const { return FHasRatio; }
    // The SWF "move" flag: modify the character already at this depth.
    bool MoveFlag() const { return FMoveFlag; }
    void SetHasCharacter(bool value) { FHasCharacter = value; }
    void SetHasClipActions(bool value) { FHasClipActions = value; }
    void SetHasClipDepth(bool value) { FHasClipDepth = value; }
    void SetHasColorTransform(bool value) { FHasColorTransform = value; }
    void SetHasMatrix(bool value) { FHasMatrix = value; }
    void SetHasName(bool value) { FHasName = value; }
    void SetHasRatio(bool value) { FHasRatio = value; }
    void SetMoveFlag(bool value) { FMoveFlag = value; }

private:
    // True when clip-action records are to be written.
    bool WritesClipActions() const { return FClipActions && FClipActions->Count() > 0; }

    std::unique_ptr<TSWFClipActions> FClipActions;
    bool FParseActions = false;
    uint16_t FClipDepth = 0;
    std::unique_ptr<TSWFColorTransform> FColorTransform;
    std::unique_ptr<TSWFMatrix> FMatrix;
    std::string FName;
    bool FHasCharacter = false;
    bool FHasClipActions = false;
    bool FHasClipDepth = false;
    bool FHasColorTransform = false;
    bool FHasMatrix = false;
    bool FHasName = false;
    bool FHasRatio = false;
    bool FMoveFlag = false;
    uint16_t FRatio = 0;
    uint8_t FSWFVersion = 3;
};

// RemoveObject (code 5): CharacterID UI16, Depth UI16.
class TSWFRemoveObject : public TSWFObject {
public:
    TSWFRemoveObject() : TSWFObject(tagRemoveObject) {}
    void Assign(const TBasedSWFObject& source) override;
    void ReadBody(TBitsEngine& engine) override;
    void WriteBody(TBitsEngine& engine) override;

    uint16_t CharacterID() const { return FCharacterID; }
    uint16_t Depth() const { return FDepth; }
    void SetCharacterID(uint16_t value) { FCharacterID = value; }
    void SetDepth(uint16_t value) { FDepth = value; }

private:
    uint16_t FCharacterID = 0;
    uint16_t FDepth = 0;
};

// RemoveObject2 (code 28): Depth UI16.
class TSWFRemoveObject2 : public TSWFObject {
public:
    TSWFRemoveObject2() : TSWFObject(tagRemoveObject2) {}
    void Assign(const TBasedSWFObject& source) override;
    uint8_t MinVersion() const override { return 3; }
    void ReadBody(TBitsEngine& engine) override;
    void WriteBody(TBitsEngine& engine) override;

    uint16_t Depth() const { return FDepth; }
    void SetDepth(uint16_t value) { FDepth = value; }

private:
    uint16_t FDepth = 0;
};

// SetBackgroundColor (code 9): RGB, 3 bytes.
class TSWFSetBackgroundColor : public TSWFObject {
public:
    TSWFSetBackgroundColor() : TSWFObject(tagSetBackgroundColor) {}
    void Assign(const TBasedSWFObject& source) override;
    void ReadBody(TBitsEngine& engine) override;
    void WriteBody(TBitsEngine& engine) override;

    TSWFRGB& Color() { return FColor; }
    const TSWFRGB& Color() const { return FColor; }

private:
    TSWFRGB FColor;
};

// FrameLabel (code 43): Name STRING, then the byte 1 for a named anchor.
// Texts are UTF-8 already and are written as they are.
class TSWFFrameLabel : public TSWFObject {
public:
    TSWFFrameLabel() : TSWFObject(tagFrameLabel) {}
    explicit TSWFFrameLabel(std::string name) : TSWFObject(tagFrameLabel), FName(std::move(name)) {}
    void Assign(const TBasedSWFObject& source) override;
    // 3, or 6 for a named anchor.
    uint8_t MinVersion() const override { return FNamedAnchor ? 6 : 3; }
    void ReadBody(TBitsEngine& engine) override;
    void WriteBody(TBitsEngine& engine) override;

    bool NamedAnchor() const { return FNamedAnchor; }
    const std::string& Name() const { return FName; }
    void SetNamedAnchor(bool value) { FNamedAnchor = value; }
    void SetName(const std::string& value) { FName = value; }

private:
    bool FNamedAnchor = false;
    std::string FName;
};

// Protect (code 24): empty without a password; otherwise a reserved UI16 0
// and the "$1$" MD5 hash of the password as a STRING (31 bytes in all).
class TSWFProtect : public TSWFObject {
public:
    TSWFProtect() : TSWFObject(tagProtect) {}
    void Assign(const TBasedSWFObject& source) override;
    // 2, or 5 when a hash or password is set.
    uint8_t MinVersion() const override;
    void ReadBody(TBitsEngine& engine) override;
    // A password is hashed (with a fresh random salt) into Hash first; the
    // plain password itself is never written.
    void WriteBody(TBitsEngine& engine) override;

    const std::string& Hash() const { return FHash; }
    const std::string& Password() const { return FPassword; }
    void SetHash(const std::string& value) { FHash = value; }
    void SetPassword(const std::string& value) { FPassword = value; }

private:
    std::string FHash;
    std::string FPassword;
};

}  // namespace qv
