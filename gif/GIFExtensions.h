// GIF89a extension blocks: graphic control, plain text, comment and
// application extensions, the raw sub-block, and the two registries that
// choose a block's class from its label and, for application extensions,
// from its identifier.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "gif/GIFModel.h"
#include "platform/Types.h"

namespace qv {

class TGIFExtension;

// A class of extension: how to make one and how to refine the choice by
// looking at the block itself.
struct TGIFExtensionClassRec {
    const char* Name;
    TGIFExtension* (*Create)(TGIFSubImage* Frame);
    // Looks at the block after its label (the stream is at the byte after
    // the label) and answers a more exact class, this class, or nullptr for
    // none; the stream position may be left anywhere.
    const TGIFExtensionClassRec* (*ResolveClass)(TStream& Stream);
};
using TGIFExtensionClass = const TGIFExtensionClassRec*;

// Extension labels.
inline constexpr uint8_t ExtensionIntroducer = 0x21;
inline constexpr uint8_t bsPlainTextExtension = 0x01;
inline constexpr uint8_t bsGraphicControlExtension = 0xF9;
inline constexpr uint8_t bsCommentExtension = 0xFE;
inline constexpr uint8_t bsApplicationExtension = 0xFF;

class TGIFExtension : public TGIFItem {
public:
    explicit TGIFExtension(TGIFSubImage* Frame);
    // Unlinks the extension from its frame's extension list.
    ~TGIFExtension() override;
    std::string ClassName() const override { return "TGIFExtension"; }

    TGIFSubImage* OwnerFrame() const { return FOwnerFrame; }
    int RequiredVersion() const override { return 2; }
    virtual uint8_t ExtensionLabel() const = 0;
    virtual TGIFExtensionClass ClassType() const = 0;

    // The class for the extension whose label is at the stream's position,
    // or nullptr; the position is unchanged afterwards.
    static TGIFExtensionClass ClassForBlock(TStream& Stream);

    // 0x21 and the label.
    void SaveToStream(TStream& Stream) override;
    // Reads and checks the two-byte lead-in.
    void LoadFromStream(TStream& Stream) override;

protected:
    TGIFSubImage* FOwnerFrame;
};

// Label 0xF9: transparency, delay and disposal of the frame.
class TGIFGraphicControlExtension : public TGIFExtension {
public:
    static TGIFExtensionClass Class();
    // Becomes the frame's GraphicControl when the frame has none yet.
    explicit TGIFGraphicControlExtension(TGIFSubImage* Frame);
    ~TGIFGraphicControlExtension() override;
    std::string ClassName() const override { return "TGIFGraphicControlExtension"; }
    uint8_t ExtensionLabel() const override { return bsGraphicControlExtension; }
    TGIFExtensionClass ClassType() const override { return Class(); }

    // The standard's 6-byte block after the lead-in.
    uint8_t BlockSize = 4;
    uint8_t PackedFields = 0;
    uint8_t Terminator = 0;

    // Bits of PackedFields.
    static constexpr uint8_t gcDisposalMethod = 0x1C;
    static constexpr uint8_t gcUserInput = 0x02;
    static constexpr uint8_t gcTransparentColor = 0x01;

    uint8_t DisposalMethod() const { return (PackedFields & gcDisposalMethod) >> 2; }
    void SetDisposalMethod(uint8_t Value);
    TGIFDisposalMethod Disposal() const { return TGIFDisposalMethod(DisposalMethod()); }
    void SetDisposal(TGIFDisposalMethod Value) { SetDisposalMethod(uint8_t(Value)); }
    bool UserInputFlag() const { return (PackedFields & gcUserInput) != 0; }
    bool TransparentColorFlag() const { return (PackedFields & gcTransparentColor) != 0; }
    // Also sets or clears the frame's HasTransparency.
    void SetTransparentColorFlag(bool Value);
    uint8_t TransparentColorIndex() const { return FTransparentColorIndex; }
    // An index beyond a non-empty effective colour map warns and stores 0.
    void SetTransparentColorIndex(uint8_t Value);
    uint16_t DelayTime() const { return FDelayTime; }
    void SetDelayTime(uint16_t Value) { FDelayTime = Value; }
    TColor TransparentColorValue();

    void SaveToStream(TStream& Stream) override;
    void LoadFromStream(TStream& Stream) override;

private:
    uint16_t FDelayTime = 0;
    uint8_t FTransparentColorIndex = 0;
};

// Label 0x01: the plain text header and its lines.
class TGIFTextExtension : public TGIFExtension {
public:
    static TGIFExtensionClass Class();
    using TGIFExtension::TGIFExtension;
    std::string ClassName() const override { return "TGIFTextExtension"; }
    uint8_t ExtensionLabel() const override { return bsPlainTextExtension; }
    TGIFExtensionClass ClassType() const override { return Class(); }

    // The standard's 13-byte plain text header.
    uint8_t BlockSize = 12;
    uint16_t Left = 0;
    uint16_t Top = 0;
    uint16_t GridWidth = 0;
    uint16_t GridHeight = 0;
    uint8_t CharWidth = 0;
    uint8_t CharHeight = 0;
    uint8_t ForegroundColorIndex = 0;
    uint8_t BackgroundColorIndex = 0;
    std::vector<std::string> Lines;

    void SaveToStream(TStream& Stream) override;
    void LoadFromStream(TStream& Stream) override;
};

// Label 0xFE.
class TGIFCommentExtension : public TGIFExtension {
public:
    static TGIFExtensionClass Class();
    using TGIFExtension::TGIFExtension;
    std::string ClassName() const override { return "TGIFCommentExtension"; }
    uint8_t ExtensionLabel() const override { return bsCommentExtension; }
    TGIFExtensionClass ClassType() const override { return Class(); }

    std::vector<std::string> Lines;

    void SaveToStream(TStream& Stream) override;
    void LoadFromStream(TStream& Stream) override;
};

// Label 0xFF. The class registered for the label; it hands the block to the
// class registered for the identifier, or to TGIFUnknownAppExtension. It has
// no payload of its own, so loading it raises.
class TGIFApplicationExtension : public TGIFExtension {
public:
    static TGIFExtensionClass Class();
    using TGIFExtension::TGIFExtension;
    std::string ClassName() const override { return "TGIFApplicationExtension"; }
    uint8_t ExtensionLabel() const override { return bsApplicationExtension; }
    TGIFExtensionClass ClassType() const override { return Class(); }

    std::array<uint8_t, 8> Identifier{};
    std::array<uint8_t, 3> AuthenticationCode{};
    // The 11 bytes of identifier and authentication code as a string.
    std::string IdentString() const;
    void SetIdent(const std::string& Ident11);

    void SaveToStream(TStream& Stream) override;
    void LoadFromStream(TStream& Stream) override;
    virtual void SavePayload(TStream& Stream);
    virtual void LoadPayload(TStream& Stream);
};

// A data sub-block: a size byte and that many bytes.
class TGIFBlock {
public:
    explicit TGIFBlock(uint8_t Count) : ByteCount(Count), Bytes(Count, 0) {}
    uint8_t ByteCount;
    std::vector<uint8_t> Bytes;
    // Fills exactly ByteCount bytes ("Premature end of data" when short).
    void LoadFromStream(TStream& Stream);
    void SaveToStream(TStream& Stream) const;
};

// An application extension kept as its raw sub-blocks.
class TGIFUnknownAppExtension : public TGIFApplicationExtension {
public:
    static TGIFExtensionClass Class();
    using TGIFApplicationExtension::TGIFApplicationExtension;
    std::string ClassName() const override { return "TGIFUnknownAppExtension"; }
    TGIFExtensionClass ClassType() const override { return Class(); }

    std::vector<TGIFBlock> RawBlocks;

    void SavePayload(TStream& Stream) override;
    void LoadPayload(TStream& Stream) override;
};

// "NETSCAPE2.0" / "ANIMEXTS1.0": loop count and stream buffer size.
class TGIFAppExtNSLoop : public TGIFApplicationExtension {
public:
    static TGIFExtensionClass Class();
    explicit TGIFAppExtNSLoop(TGIFSubImage* Frame);
    std::string ClassName() const override { return "TGIFAppExtNSLoop"; }
    TGIFExtensionClass ClassType() const override { return Class(); }

    uint16_t LoopCount = 0;
    uint32_t StreamBufferSize = 0;

    void SavePayload(TStream& Stream) override;
    void LoadPayload(TStream& Stream) override;
};

// The registries. A later registration for the same key wins.
void RegisterExtension(uint8_t Label, TGIFExtensionClass Class);
void RegisterAppExtension(const std::string& Ident11, TGIFExtensionClass Class);
TGIFExtensionClass FindExtension(uint8_t Label);
TGIFExtensionClass FindAppExtension(const uint8_t* Ident11);

}  // namespace qv
