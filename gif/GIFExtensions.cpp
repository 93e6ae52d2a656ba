#include "gif/GIFExtensions.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "gif/GIFException.h"
#include "gif/GIFImage.h"
#include "gif/GIFSubImage.h"
#include "platform/ByteReader.h"

namespace qv {

namespace {

// Text sub-blocks: each data sub-block is one line, cut at its first zero
// byte; a zero-length block or the end of the stream ends the list.
std::vector<std::string> ReadTextSubBlocks(TStream& Stream) {
    std::vector<std::string> lines;
    uint8_t size = 0;
    uint8_t buffer[255];
    while (GIFReadByte(Stream, size) && size != 0) {
        GIFReadExact(Stream, buffer, size);
        const void* zero = std::memchr(buffer, 0, size);
        size_t length = zero ? size_t(static_cast<const uint8_t*>(zero) - buffer) : size;
        lines.emplace_back(reinterpret_cast<const char*>(buffer), length);
    }
    return lines;
}

// Each line as sub-blocks of at most 255 bytes (an empty line writes
// nothing), then the zero-length block.
void WriteTextSubBlocks(TStream& Stream, const std::vector<std::string>& Lines) {
    for (const std::string& line : Lines) {
        size_t done = 0;
        while (done < line.size()) {
            size_t n = std::min<size_t>(255, line.size() - done);
            GIFWriteByte(Stream, uint8_t(n));
            Stream.WriteBuffer(line.data() + done, int64_t(n));
            done += n;
        }
    }
    GIFWriteByte(Stream, 0);
}

template <class T>
TGIFExtension* CreateOf(TGIFSubImage* Frame) {
    return new T(Frame);
}

TGIFExtensionClass ResolveApplication(TStream& Stream);

const TGIFExtensionClassRec GraphicControlClass{
    "TGIFGraphicControlExtension", &CreateOf<TGIFGraphicControlExtension>, nullptr};
const TGIFExtensionClassRec TextClass{"TGIFTextExtension", &CreateOf<TGIFTextExtension>, nullptr};
const TGIFExtensionClassRec CommentClass{"TGIFCommentExtension", &CreateOf<TGIFCommentExtension>,
                                         nullptr};
const TGIFExtensionClassRec ApplicationClass{
    "TGIFApplicationExtension", &CreateOf<TGIFApplicationExtension>, &ResolveApplication};
const TGIFExtensionClassRec UnknownAppClass{"TGIFUnknownAppExtension",
                                            &CreateOf<TGIFUnknownAppExtension>, nullptr};
const TGIFExtensionClassRec NSLoopClass{"TGIFAppExtNSLoop", &CreateOf<TGIFAppExtNSLoop>, nullptr};

// Application extension block after the label:
//   block size u8: 11 for identifier (8) + authentication code (3);
//   10 is taken as well (see TGIFApplicationExtension::LoadFromStream).
TGIFExtensionClass ResolveApplication(TStream& Stream) {
    int64_t start = Stream.Position();
    uint8_t size = 0;
    if (GIFReadByte(Stream, size)) {
        uint8_t ident[11];
        if (size == 10) {
            if (Stream.Read(ident, 10) != 10) return nullptr;
            return &UnknownAppClass;
        }
        if (size == 11 && Stream.Read(ident, 11) == 11) {
            TGIFExtensionClass cls = FindAppExtension(ident);
            return cls ? cls : &UnknownAppClass;
        }
    }
    Stream.SetPosition(start);
    return &ApplicationClass;
}

struct TLabelEntry {
    uint8_t Label;
    TGIFExtensionClass Class;
};
struct TIdentEntry {
    std::string Ident;
    TGIFExtensionClass Class;
};

std::vector<TLabelEntry>& ExtensionRegistry() {
    static std::vector<TLabelEntry> registry{
        {bsPlainTextExtension, &TextClass},
        {bsGraphicControlExtension, &GraphicControlClass},
        {bsCommentExtension, &CommentClass},
        {bsApplicationExtension, &ApplicationClass},
    };
    return registry;
}

std::vector<TIdentEntry>& AppExtensionRegistry() {
    static std::vector<TIdentEntry> registry{
        {"NETSCAPE2.0", &NSLoopClass},
        {"ANIMEXTS1.0", &NSLoopClass},
    };
    return registry;
}

// Registered classes may hand a block on to one another; a chain this long
// can only be a loop between them.
constexpr int MaxResolveSteps = 16;

}  // namespace

// --- registries --------------------------------------------------------------

void RegisterExtension(uint8_t Label, TGIFExtensionClass Class) {
    ExtensionRegistry().push_back({Label, Class});
}

void RegisterAppExtension(const std::string& Ident11, TGIFExtensionClass Class) {
    std::string ident = Ident11.substr(0, 11);
    ident.resize(11, '\0');
    AppExtensionRegistry().push_back({ident, Class});
}

TGIFExtensionClass FindExtension(uint8_t Label) {
    const auto& registry = ExtensionRegistry();
    for (auto it = registry.rbegin(); it != registry.rend(); ++it)
        if (it->Label == Label) return it->Class;
    return nullptr;
}

TGIFExtensionClass FindAppExtension(const uint8_t* Ident11) {
    const auto& registry = AppExtensionRegistry();
    for (auto it = registry.rbegin(); it != registry.rend(); ++it)
        if (std::memcmp(it->Ident.data(), Ident11, 11) == 0) return it->Class;
    return nullptr;
}

// --- TGIFExtension -----------------------------------------------------------

TGIFExtension::TGIFExtension(TGIFSubImage* Frame)
    : TGIFItem(Frame ? Frame->OwnerImage() : nullptr), FOwnerFrame(Frame) {}

TGIFExtension::~TGIFExtension() {
    if (FOwnerFrame) FOwnerFrame->ExtensionList().Remove(this);
}

TGIFExtensionClass TGIFExtension::ClassForBlock(TStream& Stream) {
    int64_t start = Stream.Position();
    TGIFExtensionClass cls = nullptr;
    uint8_t label = 0;
    if (GIFReadByte(Stream, label)) {
        cls = FindExtension(label);
        for (int step = 0; cls && cls->ResolveClass; ++step) {
            if (step == MaxResolveSteps) {
                cls = nullptr;
                break;
            }
            TGIFExtensionClass next = cls->ResolveClass(Stream);
            if (next == cls) break;
            cls = next;
        }
    }
    Stream.SetPosition(start);
    return cls;
}

// Lead-in of every extension: introducer 0x21, label u8.
void TGIFExtension::SaveToStream(TStream& Stream) {
    GIFWriteByte(Stream, ExtensionIntroducer);
    GIFWriteByte(Stream, ExtensionLabel());
}

void TGIFExtension::LoadFromStream(TStream& Stream) {
    uint8_t leadIn[2];
    GIFReadExact(Stream, leadIn, 2);
    if (leadIn[0] != ExtensionIntroducer) GIFError(gifmsg::sBadExtensionLabel);
    if (leadIn[1] != ExtensionLabel()) GIFError(gifmsg::sBadExtensionInstance);
}

// --- TGIFGraphicControlExtension ---------------------------------------------

TGIFExtensionClass TGIFGraphicControlExtension::Class() { return &GraphicControlClass; }

TGIFGraphicControlExtension::TGIFGraphicControlExtension(TGIFSubImage* Frame) : TGIFExtension(Frame) {
    if (Frame && !Frame->GraphicControl()) Frame->SetGraphicControl(this);
}

TGIFGraphicControlExtension::~TGIFGraphicControlExtension() {
    if (!FOwnerFrame) return;
    if (TransparentColorFlag()) FOwnerFrame->SetHasTransparency(false);
    if (FOwnerFrame->GraphicControl() == this) FOwnerFrame->SetGraphicControl(nullptr);
}

void TGIFGraphicControlExtension::SetDisposalMethod(uint8_t Value) {
    PackedFields = uint8_t((PackedFields & ~gcDisposalMethod) | ((Value << 2) & gcDisposalMethod));
}

void TGIFGraphicControlExtension::SetTransparentColorFlag(bool Value) {
    PackedFields = Value ? uint8_t(PackedFields | gcTransparentColor) : uint8_t(PackedFields & ~gcTransparentColor);
    if (FOwnerFrame) FOwnerFrame->SetHasTransparency(Value);
}

void TGIFGraphicControlExtension::SetTransparentColorIndex(uint8_t Value) {
    if (FOwnerFrame) {
        TGIFColorMap& map = FOwnerFrame->ActiveColorMap();
        if (map.Count() > 0 && Value >= map.Count()) {
            Warn(1, gifmsg::sInvalidColor);
            Value = 0;
        }
    }
    FTransparentColorIndex = Value;
}

TColor TGIFGraphicControlExtension::TransparentColorValue() {
    if (!FOwnerFrame) GIFError(gifmsg::sEmptyColorMap);
    return FOwnerFrame->ActiveColorMap().Entry(FTransparentColorIndex);
}

// Graphic control extension after the lead-in (6 bytes):
//   block size u8 (4), packed u8 (bits 2..4 disposal, bit 1 user input,
//   bit 0 transparent colour), delay u16, transparent index u8, terminator u8.
// Block size and terminator are not checked; a short block warns and keeps
// what was read.
void TGIFGraphicControlExtension::SaveToStream(TStream& Stream) {
    TGIFExtension::SaveToStream(Stream);
    GIFWriteByte(Stream, BlockSize);
    GIFWriteByte(Stream, uint8_t((PackedFields & ~gcDisposalMethod) | ((DisposalMethod() & 7) << 2)));
    GIFWriteWord(Stream, FDelayTime);
    GIFWriteByte(Stream, FTransparentColorIndex);
    GIFWriteByte(Stream, Terminator);
}

void TGIFGraphicControlExtension::LoadFromStream(TStream& Stream) {
    TGIFExtension::LoadFromStream(Stream);
    uint8_t block[6] = {BlockSize, PackedFields, uint8_t(FDelayTime & 0xFF), uint8_t(FDelayTime >> 8),
                        FTransparentColorIndex, Terminator};
    int64_t got = Stream.Read(block, 6);
    if (got < 6) Warn(1, gifmsg::sPrematureEOF);
    TByteReader r(block, sizeof block, "graphic control extension");
    BlockSize = r.U8();
    PackedFields = r.U8();
    FDelayTime = r.U16LE();
    FTransparentColorIndex = r.U8();
    Terminator = r.U8();
    if ((PackedFields & 1) && FOwnerFrame) FOwnerFrame->SetHasTransparency(true);
}

// --- TGIFTextExtension -------------------------------------------------------

TGIFExtensionClass TGIFTextExtension::Class() { return &TextClass; }

// Plain text extension after the lead-in: block size u8 (12), grid left,
// top, width, height u16, cell width, cell height u8, foreground and
// background index u8; then text sub-blocks.
void TGIFTextExtension::SaveToStream(TStream& Stream) {
    TGIFExtension::SaveToStream(Stream);
    GIFWriteByte(Stream, BlockSize);
    GIFWriteWord(Stream, Left);
    GIFWriteWord(Stream, Top);
    GIFWriteWord(Stream, GridWidth);
    GIFWriteWord(Stream, GridHeight);
    GIFWriteByte(Stream, CharWidth);
    GIFWriteByte(Stream, CharHeight);
    GIFWriteByte(Stream, ForegroundColorIndex);
    GIFWriteByte(Stream, BackgroundColorIndex);
    WriteTextSubBlocks(Stream, Lines);
}

void TGIFTextExtension::LoadFromStream(TStream& Stream) {
    TGIFExtension::LoadFromStream(Stream);
    uint8_t header[13];
    GIFReadExact(Stream, header, 13);
    TByteReader r(header, sizeof header, "plain text extension");
    BlockSize = r.U8();
    Left = r.U16LE();
    Top = r.U16LE();
    GridWidth = r.U16LE();
    GridHeight = r.U16LE();
    CharWidth = r.U8();
    CharHeight = r.U8();
    ForegroundColorIndex = r.U8();
    BackgroundColorIndex = r.U8();
    Lines = ReadTextSubBlocks(Stream);
}

// --- TGIFCommentExtension ----------------------------------------------------

TGIFExtensionClass TGIFCommentExtension::Class() { return &CommentClass; }

void TGIFCommentExtension::SaveToStream(TStream& Stream) {
    TGIFExtension::SaveToStream(Stream);
    WriteTextSubBlocks(Stream, Lines);
}

void TGIFCommentExtension::LoadFromStream(TStream& Stream) {
    TGIFExtension::LoadFromStream(Stream);
    Lines = ReadTextSubBlocks(Stream);
}

// --- TGIFApplicationExtension ------------------------------------------------

TGIFExtensionClass TGIFApplicationExtension::Class() { return &ApplicationClass; }

std::string TGIFApplicationExtension::IdentString() const {
    std::string s(reinterpret_cast<const char*>(Identifier.data()), 8);
    s.append(reinterpret_cast<const char*>(AuthenticationCode.data()), 3);
    return s;
}

void TGIFApplicationExtension::SetIdent(const std::string& Ident11) {
    std::string ident = Ident11.substr(0, 11);
    ident.resize(11, '\0');
    std::memcpy(Identifier.data(), ident.data(), 8);
    std::memcpy(AuthenticationCode.data(), ident.data() + 8, 3);
}

// After the lead-in: block size u8, identifier (8), authentication code (3),
// then the payload's sub-blocks. Quirk: a block size of 10 is taken as 11
// bytes of identifier, so the first payload byte is also kept there and is
// read again as the payload's start.
void TGIFApplicationExtension::SaveToStream(TStream& Stream) {
    TGIFExtension::SaveToStream(Stream);
    GIFWriteByte(Stream, 11);
    Stream.WriteBuffer(Identifier.data(), 8);
    Stream.WriteBuffer(AuthenticationCode.data(), 3);
    SavePayload(Stream);
}

void TGIFApplicationExtension::LoadFromStream(TStream& Stream) {
    TGIFExtension::LoadFromStream(Stream);
    uint8_t size = 0;
    GIFReadExact(Stream, &size, 1);
    // Above 11 no class can read the payload.
    if (size < 10 || size > 11) GIFError(gifmsg::sInvalidAppBlockSize);
    uint8_t ident[11] = {};
    GIFReadExact(Stream, ident, 11);
    std::memcpy(Identifier.data(), ident, 8);
    std::memcpy(AuthenticationCode.data(), ident + 8, 3);
    if (size == 10) GIFStepBack(Stream);
    LoadPayload(Stream);
}

// The plain application extension has no payload format of its own.
void TGIFApplicationExtension::SavePayload(TStream& Stream) { GIFWriteByte(Stream, 0); }

void TGIFApplicationExtension::LoadPayload(TStream&) { GIFError(gifmsg::sInvalidAppBlockSize); }

// --- TGIFBlock ---------------------------------------------------------------

void TGIFBlock::LoadFromStream(TStream& Stream) {
    Bytes.assign(ByteCount, 0);
    GIFReadExact(Stream, Bytes.data(), ByteCount);
}

void TGIFBlock::SaveToStream(TStream& Stream) const {
    GIFWriteByte(Stream, ByteCount);
    if (ByteCount) Stream.WriteBuffer(Bytes.data(), ByteCount);
}

// --- TGIFUnknownAppExtension -------------------------------------------------

TGIFExtensionClass TGIFUnknownAppExtension::Class() { return &UnknownAppClass; }

// Data sub-blocks kept as read, until a zero size or the end of the stream.
void TGIFUnknownAppExtension::LoadPayload(TStream& Stream) {
    RawBlocks.clear();
    uint8_t size = 0;
    while (GIFReadByte(Stream, size) && size != 0) {
        TGIFBlock block(size);
        block.LoadFromStream(Stream);
        RawBlocks.push_back(std::move(block));
    }
}

void TGIFUnknownAppExtension::SavePayload(TStream& Stream) {
    for (const TGIFBlock& block : RawBlocks) block.SaveToStream(Stream);
    GIFWriteByte(Stream, 0);
}

// --- TGIFAppExtNSLoop --------------------------------------------------------

TGIFExtensionClass TGIFAppExtNSLoop::Class() { return &NSLoopClass; }

TGIFAppExtNSLoop::TGIFAppExtNSLoop(TGIFSubImage* Frame) : TGIFApplicationExtension(Frame) {
    SetIdent("NETSCAPE2.0");
}

// Looping sub-blocks, until a zero size or the end of the stream:
//   kind u8 (low 3 bits) 1: loop count u16 (size >= 3)
//                         2: stream buffer size u32 (size >= 5)
//   other kinds and bytes beyond the value are skipped. A sub-block cut
//   short by the end of the stream ends the list; values read stay.
void TGIFAppExtNSLoop::LoadPayload(TStream& Stream) {
    uint8_t size = 0;
    uint8_t buffer[255];
    while (GIFReadByte(Stream, size) && size != 0) {
        if (Stream.Read(buffer, size) != size) break;
        TByteReader r(buffer, size, "looping extension");
        uint8_t kind = r.U8() & 7;
        if (kind == 1) {
            if (size < 3) GIFError(gifmsg::sInvalidData);
            LoopCount = r.U16LE();
        } else if (kind == 2) {
            if (size < 5) GIFError(gifmsg::sInvalidData);
            StreamBufferSize = r.U32LE();
        }
    }
}

void TGIFAppExtNSLoop::SavePayload(TStream& Stream) {
    GIFWriteByte(Stream, 3);
    GIFWriteByte(Stream, 1);
    GIFWriteWord(Stream, LoopCount);
    if (StreamBufferSize != 0) {
        GIFWriteByte(Stream, 5);
        GIFWriteByte(Stream, 2);
        uint8_t b[4] = {uint8_t(StreamBufferSize), uint8_t(StreamBufferSize >> 8),
                        uint8_t(StreamBufferSize >> 16), uint8_t(StreamBufferSize >> 24)};
        Stream.WriteBuffer(b, 4);
    }
    GIFWriteByte(Stream, 0);
}

}  // namespace qv
