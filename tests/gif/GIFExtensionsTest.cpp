// Extension blocks: the class choice through both registries, reading and
// writing each kind, and their effect on the frame.
#include <gtest/gtest.h>

#include <functional>

#include "gif/GIFException.h"
#include "gif/GIFImage.h"
#include "tests/gif/GIFTestSupport.h"

using namespace qv;
using namespace qv::test;

namespace {

// Writes the block-size byte as given, whatever the identifier's length, so tests can build blocks
// whose size and identifier disagree. The payload is appended raw, so it must carry its own
// sub-block lengths and the 0 terminator.
Bytes AppExtension(uint8_t blockSize, const std::string& ident, const Bytes& payload) {
    Bytes b{0x21, 0xFF, blockSize};
    b.insert(b.end(), ident.begin(), ident.end());
    Append(b, payload);
    return b;
}

// Header, the given blocks, one 2 x 2 frame, trailer.
Bytes FileWith(const Bytes& blocks, bool frame = true) {
    Bytes b = Header(2, 2);
    Append(b, blocks);
    if (frame) Append(b, SimpleFrame(0, 0, 2, 2));
    // 0x3B is the trailer byte that ends the file.
    b.push_back(0x3B);
    return b;
}

// Header and the given blocks; the file ends there.
Bytes CutAfter(const Bytes& blocks) {
    // With no frame and no trailer after the blocks, the reader runs out of data right after the
    // last given byte.
    Bytes b = Header(2, 2);
    Append(b, blocks);
    return b;
}

// Returns the message of a thrown GIFException, or an empty string when Load succeeds. Warnings
// raised without throwing do not show up here, and other exception types are not caught.
std::string LoadError(const Bytes& bytes) {
    try {
        TLoaded l;
        l.Load(bytes);
    } catch (const GIFException& e) {
        return e.Message();
    }
    return "";
}

template <class T>
T* ExtensionAt(TGIFImage& image, int frame, int index) {
    // dynamic_cast yields nullptr when the extension at that index is of another class, so callers
    // check the type with ASSERT_NE before use.
    return dynamic_cast<T*>(image.SubImages().SubImage(frame)->ExtensionList().Extension(index));
}

Bytes Saved(TGIFExtension& e) {
    // Serialises the one extension on its own, so the result can be compared with the bytes a
    // builder helper produced.
    TMemoryStream out;
    e.SaveToStream(out);
    return out.Bytes();
}

}  // namespace

TEST(GIFExtensions, GraphicControlFields) {
    TLoaded l;
    // Packed 0x0D is binary 00001101: bits 2 to 4 hold 011, which is disposal 3, and bit 0 is the
    // transparency flag.
    l.Load(FileWith(GraphicControl(0x0D, 0x1234, 2)));  // disposal 3, transparent
    TGIFSubImage* f = l.Image.SubImages().SubImage(0);
    auto* gce = ExtensionAt<TGIFGraphicControlExtension>(l.Image, 0, 0);
    ASSERT_NE(gce, nullptr);
    EXPECT_EQ(f->GraphicControl(), gce);
    EXPECT_TRUE(f->HasTransparency());
    EXPECT_TRUE(f->HadGraphicControl());
    EXPECT_EQ(gce->DisposalMethod(), 3);
    EXPECT_EQ(gce->Disposal(), TGIFDisposalMethod::RestorePrevious);
    EXPECT_EQ(f->Disposal(), TGIFDisposalMethod::RestorePrevious);
    EXPECT_FALSE(gce->UserInputFlag());
    EXPECT_TRUE(gce->TransparentColorFlag());
    EXPECT_EQ(gce->DelayTime(), 0x1234);
    EXPECT_EQ(gce->TransparentColorIndex(), 2);
    EXPECT_EQ(gce->TransparentColorValue(), RGBColor(2, 2, 2));
    // A frame with a graphic control reports version 2; a frame without one reports 1, as the next
    // test checks.
    EXPECT_EQ(f->RequiredVersion(), 2);
    EXPECT_EQ(Saved(*gce), GraphicControl(0x0D, 0x1234, 2));

    std::vector<std::string> warnings;
    l.Image.OnWarn = [&](TPersistent*, TGIFSeverity, const std::string& m) { warnings.push_back(m); };
    // Index 9 is out of range, so the setter stores 0 and reports exactly one message through
    // OnWarn.
    gce->SetTransparentColorIndex(9);  // the global map has 4 entries
    EXPECT_EQ(gce->TransparentColorIndex(), 0);
    EXPECT_EQ(warnings, std::vector<std::string>{"颜色索引无效"});
    // Only the low three bits of 10 (binary 1010) are kept, giving 2, and the frame's Disposal
    // follows at once.
    gce->SetDisposalMethod(10);
    EXPECT_EQ(gce->DisposalMethod(), 2);
    EXPECT_EQ(f->Disposal(), TGIFDisposalMethod::RestoreBackground);
    gce->SetDisposal(TGIFDisposalMethod::Keep);
    EXPECT_EQ(gce->DisposalMethod(), 1);
    // Trace of PackedFields: 0x0D becomes 0x09 after disposal 2, then 0x05 after Keep (disposal 1
    // in bits 2 to 4 gives 0x04, plus the untouched transparency bit 0x01).
    EXPECT_EQ(gce->PackedFields, 0x05);  // the other bits are kept
    gce->SetTransparentColorFlag(false);
    EXPECT_FALSE(f->HasTransparency());
    // The flag is set again so that the clearing done by delete can be seen in the checks below.
    gce->SetTransparentColorFlag(true);

    // Freeing the extension unlinks it and clears what it set on the frame,
    // but not the record that the file gave the frame one.
    delete gce;
    EXPECT_EQ(f->ExtensionList().Count(), 0);
    EXPECT_EQ(f->GraphicControl(), nullptr);
    EXPECT_EQ(f->Disposal(), TGIFDisposalMethod::None);
    EXPECT_FALSE(f->HasTransparency());
    // Reset keeps HadGraphicControl, so that flag is a record of what the file held, not of the
    // current list.
    f->Reset();
    EXPECT_TRUE(f->HadGraphicControl());
}

TEST(GIFExtensions, TwoGraphicControlsAndNone) {
    TLoaded l;
    Bytes two = GraphicControl(0, 10, 0);
    Append(two, GraphicControl(0, 20, 0));
    l.Load(FileWith(two));
    TGIFSubImage* f = l.Image.SubImages().SubImage(0);
    // Both extensions stay in the list, but the frame's GraphicControl is the first one read
    // (delay 10), not the later one.
    ASSERT_EQ(f->ExtensionList().Count(), 2);
    EXPECT_EQ(f->GraphicControl(), f->ExtensionList().Extension(0));
    EXPECT_EQ(f->GraphicControl()->DelayTime(), 10);

    TLoaded none;
    none.Load(FileWith({}));
    EXPECT_EQ(none.Image.SubImages().SubImage(0)->GraphicControl(), nullptr);
    EXPECT_FALSE(none.Image.SubImages().SubImage(0)->HadGraphicControl());
    EXPECT_EQ(none.Image.SubImages().SubImage(0)->RequiredVersion(), 1);
}

TEST(GIFExtensions, GraphicControlWithBlockSize5) {
    // Read as 6 bytes anyway; the real terminator ends the list with a
    // warning, that frame has no image, and the image is the next frame.
    Bytes gce{0x21, 0xF9, 5, 0x04, 7, 0, 3, 0xAA, 0};
    TLoaded l;
    l.Load(FileWith(gce));
    ASSERT_EQ(l.Image.SubImages().Count(), 2);
    TGIFSubImage* first = l.Image.SubImages().SubImage(0);
    EXPECT_TRUE(first->IsEmpty());
    ASSERT_EQ(first->ExtensionList().Count(), 1);
    auto* g = ExtensionAt<TGIFGraphicControlExtension>(l.Image, 0, 0);
    // BlockSize keeps the 5 from the file, and Terminator keeps 0xAA instead of requiring a 0.
    EXPECT_EQ(g->BlockSize, 5);
    EXPECT_EQ(g->DelayTime(), 7);
    EXPECT_EQ(g->TransparentColorIndex(), 3);
    EXPECT_EQ(g->Terminator, 0xAA);
    TGIFSubImage* second = l.Image.SubImages().SubImage(1);
    EXPECT_FALSE(second->IsEmpty());
    EXPECT_EQ(second->ExtensionList().Count(), 0);
    EXPECT_FALSE(second->HadGraphicControl());
    EXPECT_EQ(l.Messages(), std::vector<std::string>{"Invalid extension introducer"});
}

TEST(GIFExtensions, ShortGraphicControlWarns) {
    Bytes b = Header(2, 2);
    // The file ends inside the fields, after the packed byte and only the low byte of the delay.
    // Load still succeeds, keeps what was read and warns.
    Append(b, {0x21, 0xF9, 4, 1, 5});
    TLoaded l;
    l.Load(b);
    ASSERT_EQ(l.Image.SubImages().Count(), 1);
    auto* g = ExtensionAt<TGIFGraphicControlExtension>(l.Image, 0, 0);
    EXPECT_EQ(g->PackedFields, 1);
    EXPECT_EQ(g->DelayTime(), 5);
    EXPECT_EQ(l.Messages(), std::vector<std::string>{"Premature end of data"});
}

TEST(GIFExtensions, CommentAndPlainText) {
    // The first sub-block has 5 bytes, "ab", 0, "cd"; the line stops at the embedded 0, which is
    // why "ab" is expected and "cd" is not.
    Bytes comment{0x21, 0xFE, 5, 'a', 'b', 0, 'c', 'd', 3, 'x', 'y', 'z', 0};
    // Twelve header bytes: left 1, top 2 and grid 30 x 8 as 16-bit little-endian values, then
    // character cell 6 x 8 and colour indices 1 and 0. After them come one sub-block "hi" and the
    // terminator.
    Bytes text{0x21, 0x01, 12, 1, 0, 2, 0, 30, 0, 8, 0, 6, 8, 1, 0, 2, 'h', 'i', 0};
    Bytes blocks = comment;
    Append(blocks, text);
    TLoaded l;
    l.Load(FileWith(blocks));
    auto* c = ExtensionAt<TGIFCommentExtension>(l.Image, 0, 0);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->Lines, (std::vector<std::string>{"ab", "xyz"}));
    auto* t = ExtensionAt<TGIFTextExtension>(l.Image, 0, 1);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->Left, 1);
    EXPECT_EQ(t->GridWidth, 30);
    EXPECT_EQ(t->CharHeight, 8);
    EXPECT_EQ(t->Lines, std::vector<std::string>{"hi"});
    EXPECT_EQ(Saved(*t), text);

    // Writing: sub-blocks of at most 255 bytes; an empty line writes nothing.
    c->Lines = {std::string(600, 'q'), "", "r"};
    Bytes out = Saved(*c);
    // 600 = 255 + 255 + 90 gives three sub-blocks. The empty line adds nothing, "r" takes 2 bytes,
    // and the total is 2 lead-in bytes plus 1 terminator.
    ASSERT_EQ(out.size(), 2 + (1 + 255) * 2 + (1 + 90) + 2 + 1u);
    EXPECT_EQ(out[2], 255);
    EXPECT_EQ(out[2 + 256], 255);
    EXPECT_EQ(out[2 + 512], 90);
    // Offset 2 + 512 + 91 is just past the 90-byte sub-block, where the length byte of "r" sits.
    EXPECT_EQ(out[2 + 512 + 91], 1);
    EXPECT_EQ(out.back(), 0);
}

TEST(GIFExtensions, ApplicationExtensionClasses) {
    struct Case {
        const char* name;
        Bytes block;
        const char* className;
        std::function<void(TGIFExtension*)> check;
    } cases[] = {
        {"NETSCAPE loop 5", AppExtension(11, "NETSCAPE2.0", {3, 1, 5, 0, 0}), "TGIFAppExtNSLoop",
         [](TGIFExtension* e) { EXPECT_EQ(static_cast<TGIFAppExtNSLoop*>(e)->LoopCount, 5); }},
        {"ANIMEXTS with buffer size", AppExtension(11, "ANIMEXTS1.0", {5, 2, 1, 2, 0, 0, 3, 1, 9, 0, 0}),
         "TGIFAppExtNSLoop",
         [](TGIFExtension* e) {
             auto* loop = static_cast<TGIFAppExtNSLoop*>(e);
             EXPECT_EQ(loop->StreamBufferSize, 0x201u);
             EXPECT_EQ(loop->LoopCount, 9);
         }},
        {"unknown kind skipped", AppExtension(11, "NETSCAPE2.0", {4, 7, 1, 2, 3, 3, 1, 2, 0, 0}),
         "TGIFAppExtNSLoop",
         [](TGIFExtension* e) { EXPECT_EQ(static_cast<TGIFAppExtNSLoop*>(e)->LoopCount, 2); }},
        {"unregistered identifier", AppExtension(11, "XMP DataXMP", {2, 'a', 'b', 1, 'c', 0}),
         "TGIFUnknownAppExtension",
         [](TGIFExtension* e) {
             auto* u = static_cast<TGIFUnknownAppExtension*>(e);
             EXPECT_EQ(u->IdentString(), "XMP DataXMP");
             ASSERT_EQ(u->RawBlocks.size(), 2u);
             EXPECT_EQ(u->RawBlocks[0].Bytes, (Bytes{'a', 'b'}));
             EXPECT_EQ(u->RawBlocks[1].Bytes, (Bytes{'c'}));
             // Written back byte for byte.
             EXPECT_EQ(Saved(*u), AppExtension(11, "XMP DataXMP", {2, 'a', 'b', 1, 'c', 0}));
         }},
        {"block size 10", AppExtension(10, "ABCDEFGHIJ", {3, 1, 2, 3, 0}), "TGIFUnknownAppExtension",
         [](TGIFExtension* e) {
             auto* u = static_cast<TGIFUnknownAppExtension*>(e);
             // The identifier takes the first payload byte as its eleventh.
             EXPECT_EQ(u->IdentString(), std::string("ABCDEFGHIJ\x03"));
             ASSERT_EQ(u->RawBlocks.size(), 1u);
             EXPECT_EQ(u->RawBlocks[0].Bytes, (Bytes{1, 2, 3}));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TLoaded l;
        // Each case must load without throwing, give one frame whose first extension has the
        // expected class, and raise no warnings.
        ASSERT_NO_THROW(l.Load(FileWith(c.block)));
        ASSERT_EQ(l.Image.SubImages().Count(), 1);
        TGIFExtension* e = l.Image.SubImages().SubImage(0)->ExtensionList().Extension(0);
        EXPECT_EQ(e->ClassName(), c.className);
        c.check(e);
        EXPECT_TRUE(l.Warnings.empty());
    }
}

TEST(GIFExtensions, LoadErrors) {
    struct Case {
        const char* name;
        Bytes bytes;
        std::string error;
    } cases[] = {
        {"label 0xFA", FileWith({0x21, 0xFA, 1, 0, 0}), "Unknown extension type"},
        {"label missing", CutAfter({0x21}), "Unknown extension type"},
        {"NETSCAPE kind 1 too short", FileWith(AppExtension(11, "NETSCAPE2.0", {2, 1, 5, 0})), "GIF 数据无效"},
        {"NETSCAPE kind 2 too short", FileWith(AppExtension(11, "NETSCAPE2.0", {4, 2, 1, 2, 3, 0})),
         "GIF 数据无效"},
        {"application block size 9", FileWith(AppExtension(9, "ABCDEFGHI", {0})),
         "Unsupported Application Extension block size"},
        {"application block size 12", FileWith(AppExtension(12, "ABCDEFGHIJKL", {0})),
         "Unsupported Application Extension block size"},
        {"application block size 10 cut short", CutAfter(AppExtension(10, "ABC", {})),
         "Unknown extension type"},
        {"application identifier cut short", CutAfter(AppExtension(11, "NETSCA", {})),
         "Premature end of data"},
        {"comment sub-block cut short", CutAfter({0x21, 0xFE, 9, 'a'}), "Premature end of data"},
        {"plain text header cut short", CutAfter({0x21, 0x01, 12, 0, 0}), "Premature end of data"},
        {"raw block cut short", CutAfter(AppExtension(11, "XMP DataXMP", {9, 1})), "Premature end of data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LoadError(c.bytes), c.error);
    }
}

TEST(GIFExtensions, LoopingExtensionRunningPastTheEndKeepsWhatWasRead) {
    Bytes b = Header(2, 2);
    // The loop sub-block is whole. The buffer-size sub-block announces 5 bytes but only 2 remain,
    // so its field stays 0 and nothing is thrown.
    Append(b, AppExtension(11, "NETSCAPE2.0", {3, 1, 7, 0, 5, 2, 1}));
    TLoaded l;
    ASSERT_NO_THROW(l.Load(b));
    ASSERT_EQ(l.Image.SubImages().Count(), 1);
    auto* loop = ExtensionAt<TGIFAppExtNSLoop>(l.Image, 0, 0);
    ASSERT_NE(loop, nullptr);
    EXPECT_EQ(loop->LoopCount, 7);
    EXPECT_EQ(loop->StreamBufferSize, 0u);
}

TEST(GIFExtensions, StrayZeroAfterAnExtension) {
    Bytes blocks = GraphicControl(0, 4, 0);
    // A 0 where an extension introducer is expected ends the first frame's extension list with a
    // warning, leaving that frame without an image.
    Append(blocks, {0, 0});
    TLoaded l;
    l.Load(FileWith(blocks));
    ASSERT_EQ(l.Image.SubImages().Count(), 2);
    EXPECT_TRUE(l.Image.SubImages().SubImage(0)->IsEmpty());
    EXPECT_FALSE(l.Image.SubImages().SubImage(1)->IsEmpty());
    EXPECT_EQ(l.Messages(), std::vector<std::string>{"Invalid extension introducer"});
}

// --- class choice ----------------------------------------------------------------

namespace {

class TTestAppExtension : public TGIFUnknownAppExtension {
public:
    using TGIFUnknownAppExtension::TGIFUnknownAppExtension;
    static TGIFExtensionClass Class() {
        // The record is a function-local static, so every call returns the same pointer; the
        // registry and the tests below compare classes by that pointer.
        static const TGIFExtensionClassRec rec{
            "TTestAppExtension", [](TGIFSubImage* f) -> TGIFExtension* { return new TTestAppExtension(f); },
            nullptr};
        return &rec;
    }
    std::string ClassName() const override { return "TTestAppExtension"; }
    TGIFExtensionClass ClassType() const override { return Class(); }
};

class TTestLabelExtension : public TGIFCommentExtension {
public:
    using TGIFCommentExtension::TGIFCommentExtension;
    static TGIFExtensionClass Class() {
        static const TGIFExtensionClassRec rec{
            "TTestLabelExtension",
            [](TGIFSubImage* f) -> TGIFExtension* { return new TTestLabelExtension(f); }, nullptr};
        return &rec;
    }
    std::string ClassName() const override { return "TTestLabelExtension"; }
    // The label 0x02 is what ClassForBlock matches after RegisterExtension; the block itself is
    // read in the comment format.
    uint8_t ExtensionLabel() const override { return 0x02; }
    TGIFExtensionClass ClassType() const override { return Class(); }
};

TGIFExtensionClass ClassAt(const Bytes& afterIntroducer) {
    TBytesStream s(afterIntroducer.data(), int64_t(afterIntroducer.size()));
    TGIFExtensionClass cls = TGIFExtension::ClassForBlock(s);
    // ClassForBlock only peeks: the stream must be back at its start so that the chosen class can
    // read the block from its label.
    EXPECT_EQ(s.Position(), 0);
    return cls;
}

// Drops the 0x21 introducer, because ClassAt's input starts at the label.
Bytes Tail(const Bytes& block) { return Bytes(block.begin() + 1, block.end()); }

}  // namespace

TEST(GIFExtensionRegistry, ClassForBlockAndRegistration) {
    EXPECT_EQ(ClassAt({0xF9, 4}), TGIFGraphicControlExtension::Class());
    EXPECT_EQ(ClassAt({0x01}), TGIFTextExtension::Class());
    EXPECT_EQ(ClassAt({0xFE}), TGIFCommentExtension::Class());
    EXPECT_EQ(ClassAt({0xFA}), nullptr);
    EXPECT_EQ(ClassAt({}), nullptr);
    EXPECT_EQ(ClassAt(Tail(AppExtension(11, "NETSCAPE2.0", {}))), TGIFAppExtNSLoop::Class());
    EXPECT_EQ(ClassAt(Tail(AppExtension(11, "ANIMEXTS1.0", {}))), TGIFAppExtNSLoop::Class());
    EXPECT_EQ(ClassAt(Tail(AppExtension(11, "QUORTEST1.0", {}))), TGIFUnknownAppExtension::Class());
    // With block size 10, ten identifier bytes are enough for the unknown class, while nine bytes
    // yield no class.
    EXPECT_EQ(ClassAt(Tail(AppExtension(10, "0123456789", {}))), TGIFUnknownAppExtension::Class());
    EXPECT_EQ(ClassAt(Tail(AppExtension(10, "012345678", {}))), nullptr);
    EXPECT_EQ(ClassAt(Tail(AppExtension(12, "0123456789AB", {}))), TGIFApplicationExtension::Class());
    EXPECT_EQ(ClassAt(Tail(AppExtension(11, "NETS", {}))), TGIFApplicationExtension::Class());

    RegisterAppExtension("QUORTEST1.0", TTestAppExtension::Class());
    EXPECT_EQ(ClassAt(Tail(AppExtension(11, "QUORTEST1.0", {}))), TTestAppExtension::Class());
    // These registrations and the one for label 0x02 are not undone when the test ends.
    RegisterAppExtension("QUORTEST1.0", TGIFAppExtNSLoop::Class());  // the later one wins
    EXPECT_EQ(ClassAt(Tail(AppExtension(11, "QUORTEST1.0", {}))), TGIFAppExtNSLoop::Class());

    RegisterExtension(0x02, TTestLabelExtension::Class());
    EXPECT_EQ(ClassAt({0x02}), TTestLabelExtension::Class());
    TLoaded l;
    l.Load(FileWith({0x21, 0x02, 1, 'z', 0}));
    EXPECT_EQ(l.Image.SubImages().SubImage(0)->ExtensionList().Extension(0)->ClassName(),
              "TTestLabelExtension");
}

// These cases call LoadFromStream directly, without the class choice, so only the extension's own
// checks of introducer and label run.
TEST(GIFExtensions, LeadInChecks) {
    TGIFImage image;
    TGIFSubImage frame(&image);
    struct Case {
        Bytes bytes;
        std::string error;
    } cases[] = {
        {{0x22, 0xFE, 0}, "Invalid extension introducer"},
        {{0x21, 0xF9, 0}, "Internal error: Extension Instance does not match Extension Label"},
        {{0x21}, "Premature end of data"},
    };
    for (const Case& c : cases) {
        TGIFCommentExtension e(&frame);
        TBytesStream s(c.bytes.data(), int64_t(c.bytes.size()));
        try {
            e.LoadFromStream(s);
            ADD_FAILURE() << "no error";
        } catch (const GIFException& ex) {
            EXPECT_EQ(ex.Message(), c.error);
        }
    }
}

TEST(GIFExtensions, LoopingExtensionWriting) {
    TGIFImage image;
    TGIFSubImage frame(&image);
    TGIFAppExtNSLoop loop(&frame);
    EXPECT_EQ(loop.IdentString(), "NETSCAPE2.0");
    loop.LoopCount = 0x0102;
    // LoopCount 0x0102 is written little-endian as 2, 1 in a kind-1 sub-block of length 3, and no
    // buffer-size sub-block is written while it is 0.
    EXPECT_EQ(Saved(loop), AppExtension(11, "NETSCAPE2.0", {3, 1, 2, 1, 0}));
    loop.StreamBufferSize = 0x01020304;
    // A non-zero buffer size adds a kind-2 sub-block after the loop sub-block, with 0x01020304
    // written as 4, 3, 2, 1.
    EXPECT_EQ(Saved(loop), AppExtension(11, "NETSCAPE2.0", {3, 1, 2, 1, 5, 2, 4, 3, 2, 1, 0}));
}
