// The image as a platform graphic: copying, adding frames, the image-sized
// bitmap, the clipboard and the registration of the format.
#include <gtest/gtest.h>

#include "gif/GIFException.h"
#include "gif/GIFExtensions.h"
#include "gif/GIFImage.h"
#include "platform/PictureFormats.h"
#include "tests/gif/GIFTestSupport.h"

using namespace qv;
using namespace qv::test;

namespace {

// Two frames on a 4 x 3 screen with a comment and a graphic control block.
Bytes TwoFrames(uint16_t FirstWidth = 4, uint16_t FirstHeight = 3) {
    // The screen stays 4 x 3 whatever size frame 0 is given, so the picture tests can shrink frame
    // 0 and still expect a 4 x 3 picture while frame 1 stays a 2 x 2 frame at (1, 1).
    Bytes b = Header(4, 3);
    // A comment extension block, 0x21 0xFE, with one two-byte sub-block "hi" and a zero
    // terminator; with the control block that follows, frame 0 carries two extensions.
    Append(b, {0x21, 0xFE, 2, 'h', 'i', 0});
    // The packed byte sets the transparency flag (bit 0) and disposal 1 (bits 2 to 4), with delay
    // 25 and transparent index 3; it applies to the next frame only, so frame 1 has no control
    // block.
    Append(b, GraphicControl(1 | (1 << 2), 25, 3));
    Append(b, SimpleFrame(0, 0, FirstWidth, FirstHeight));
    Append(b, SimpleFrame(1, 1, 2, 2));
    // 0x3B is the GIF trailer that ends the stream.
    b.push_back(0x3B);
    return b;
}

// Serialises the image to memory so that two images can be compared byte for byte; copy, paste and
// WriteData are all checked this way.
Bytes Saved(TGIFImage& Image) {
    TMemoryStream s;
    Image.SaveToStream(s);
    return s.Bytes();
}

// Runs Action and returns the message of an E it throws. An exception of another type propagates.
// A normal return yields a marker text, so the comparison with the expected message fails visibly
// instead of passing.
template <class E>
std::string MessageOf(const std::function<void()>& Action) {
    try {
        Action();
    } catch (const E& e) {
        return e.Message();
    }
    return "(no exception)";
}

// While Assign runs, progress goes to the source's handler, starting with psStarting and the
// expected copying message and ending with psEnding. The copy's own handler receives nothing until
// Assign has finished.
TEST(GIFImageAssign, CopiesFramesAndReportsWithTheSourceEvents) {
    TLoaded source;
    source.Load(TwoFrames());
    std::vector<std::pair<TProgressStage, std::string>> sourceEvents;
    source.Image.OnProgress = [&](TPersistent*, TProgressStage stage, uint8_t, bool, const TRect&,
                                  const std::string& m) { sourceEvents.push_back({stage, m}); };
    TGIFImage copy;
    int ownEvents = 0;
    copy.OnProgress = [&](TPersistent*, TProgressStage, uint8_t, bool, const TRect&, const std::string&) {
        ++ownEvents;
    };
    copy.Assign(&source.Image);
    ASSERT_EQ(2, copy.SubImages().Count());
    EXPECT_TRUE(copy.SubImages().SubImage(0)->HasTransparency());
    EXPECT_TRUE(copy.SubImages().SubImage(0)->HadGraphicControl());
    // Two extensions: the comment and the control block both come across with frame 0.
    EXPECT_EQ(2, copy.SubImages().SubImage(0)->ExtensionList().Count());
    EXPECT_EQ(25, copy.SubImages().SubImage(0)->GraphicControl()->DelayTime());
    EXPECT_EQ(0, ownEvents);
    ASSERT_FALSE(sourceEvents.empty());
    EXPECT_EQ(TProgressStage::psStarting, sourceEvents.front().first);
    EXPECT_EQ(TProgressStage::psEnding, sourceEvents.back().first);
    EXPECT_EQ(std::string("正在复制..."), sourceEvents.front().second);
    sourceEvents.clear();
    // Equal saved bytes show that the copy saves exactly as the source does.
    EXPECT_EQ(Saved(source.Image), Saved(copy));
    // The copy's own handler is back.
    copy.Optimize(optAll, 0, 0, 8);
    // Events reaching ownEvents show that Assign restored the copy's own handler after borrowing
    // the source's.
    EXPECT_GT(ownEvents, 0);
}

// Assigning the image to itself keeps both frames, assigning nullptr empties it, and assigning a
// frame, which is a different class, raises EConvertError.
TEST(GIFImageAssign, NilClearsSelfDoesNothingOtherRaises) {
    TLoaded l;
    l.Load(TwoFrames());
    l.Image.Assign(&l.Image);
    EXPECT_EQ(2, l.Image.SubImages().Count());
    l.Image.Assign(nullptr);
    EXPECT_EQ(0, l.Image.SubImages().Count());
    // The frame is created with the image as parent but never added, so it serves only as an
    // object of the wrong class.
    TGIFSubImage frame(&l.Image);
    EXPECT_THROW(l.Image.Assign(&frame), EConvertError);
}

TEST(GIFImageAddFrame, FramesOfThisImageOnly) {
    TLoaded l;
    l.Load(TwoFrames());
    TGIFImage other;
    TGIFSubImage foreign(&other);
    // AddFrame accepts only a frame created for this image that is not yet among its frames. A
    // frame of another image, a whole image and an existing frame all raise GIFException with this
    // same message.
    const std::string unsupported = "Object type not supported for operation";
    EXPECT_EQ(unsupported, MessageOf<GIFException>([&] { l.Image.AddFrame(&foreign); }));
    EXPECT_EQ(unsupported, MessageOf<GIFException>([&] { l.Image.AddFrame(&other); }));
    EXPECT_EQ(unsupported, MessageOf<GIFException>([&] { l.Image.AddFrame(l.Image.SubImages().SubImage(0)); }));
    int changes = 0;
    l.Image.OnChange = [&](TPersistent*) { ++changes; };
    // AddFrame returns the new frame's index, 2 after the two loaded frames, and fires OnChange
    // exactly once.
    EXPECT_EQ(2, l.Image.AddFrame(new TGIFSubImage(&l.Image)));
    EXPECT_EQ(1, changes);
}

TEST(GIFImageAddFrame, BitmapBecomesAFrameOfItsColours) {
    TBitmap bitmap;
    bitmap.SetSize(3, 2);
    const TColor colours[6] = {clBlack, clWhite, 0x0000FF, 0x0000FF, clBlack, 0x00FF00};
    // Pixel i goes to (i % 3, i / 3), so row 0 reads black, white, 0x0000FF and row 1 reads
    // 0x0000FF, black, 0x00FF00: four distinct colours.
    for (int i = 0; i < 6; ++i) bitmap.Canvas().SetPixels(i % 3, i / 3, colours[i]);
    TGIFImage image;
    image.Assign(bitmap);
    ASSERT_EQ(1, image.SubImages().Count());
    TGIFSubImage* f = image.SubImages().SubImage(0);
    EXPECT_EQ(3, image.GetWidth());
    EXPECT_EQ(2, image.GetHeight());
    ASSERT_EQ(4, f->LocalColorMap().Count());
    // Looking up each pixel index in the local map gives back the bitmap's colour, whatever order
    // the four entries were given.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(colours[i], f->LocalColorMap().Entry(f->PixelData()[i]));

    TBitmap many;
    many.SetSize(20, 20);
    // 400 distinct colours exceed the 256 entries a GIF colour map can hold, so the conversion
    // raises.
    for (int i = 0; i < 400; ++i) many.Canvas().SetPixels(i % 20, i / 20, TColor(i));
    EXPECT_THROW(image.Assign(many), EConvertError);
}

TEST(GIFImagePicture, FirstFramePictureAndEmptyPaintBitmap) {
    TGIFImage empty;
    // An image without frames has no picture to build.
    EXPECT_EQ(nullptr, empty.FirstFramePicture());

    struct TCase {
        const char* Name;
        uint16_t W, H;  // frame 0 at (0, 0)
    };
    const TCase cases[] = {{"frame covers the screen", 4, 3}, {"smaller frame drawn at its place", 2, 2}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TLoaded l;
        l.Load(TwoFrames(c.W, c.H));
        TBitmap* picture = l.Image.FirstFramePicture();
        ASSERT_NE(nullptr, picture);
        // A second call returns the same pointer, so the picture is built once and kept.
        EXPECT_EQ(picture, l.Image.FirstFramePicture());
        EXPECT_EQ(4, picture->Width());
        EXPECT_EQ(3, picture->Height());
        // Pixel values i % 4 on grey entries (i, i, i); 3 is transparent.
        TGIFSubImage* f = l.Image.SubImages().SubImage(0);
        // Only pixels inside frame 0 are checked. A pixel with index 3 is skipped because it
        // leaves the picture's background showing.
        for (int y = 0; y < c.H; ++y)
            for (int x = 0; x < c.W; ++x) {
                uint8_t v = f->PixelAt(x, y);
                if (v != 3) {
                    EXPECT_EQ(RGBColor(v, v, v), picture->Canvas().Pixels(x, y)) << x << "," << y;
                }
            }
        TBitmap copy;
        // AssignTo copies the first-frame picture: the same width and the same colour at (1, 0).
        l.Image.AssignTo(copy);
        EXPECT_EQ(picture->Width(), copy.Width());
        EXPECT_EQ(picture->Canvas().Pixels(1, 0), copy.Canvas().Pixels(1, 0));
    }

    TLoaded l;
    l.Load(TwoFrames());
    TBitmap* blank = l.Image.EmptyPaintBitmap();
    ASSERT_NE(nullptr, blank);
    EXPECT_EQ(4, blank->Width());
    EXPECT_EQ(3, blank->Height());
    // EmptyPaintBitmap has the screen's size, and the first-frame picture is then that same bitmap
    // object.
    EXPECT_EQ(blank, l.Image.FirstFramePicture());
}

// A clipboard that refuses everything.
class TRefusingClipboard : public TMemoryClipboard {
public:
    // Both setters report failure, so saving to this clipboard must raise.
    bool SetBitmap(const TBitmap&) override { return false; }
    bool SetData(TClipboardFormat, const std::vector<uint8_t>&) override { return false; }
};

TEST(GIFImageClipboard, RoundTripAndErrors) {
    TLoaded l;
    l.Load(TwoFrames());
    TMemoryClipboard clipboard;
    // One save puts both a plain bitmap and the GIF data on the clipboard.
    l.Image.SaveToClipboardFormat(clipboard);
    EXPECT_TRUE(clipboard.HasFormat(CF_BITMAP));
    ASSERT_TRUE(clipboard.HasFormat(GIFClipboardFormat()));

    TGIFImage pasted;
    pasted.LoadFromClipboardFormat(clipboard, GIFClipboardFormat());
    EXPECT_EQ(Saved(l.Image), Saved(pasted));
    // Pasting from CF_BITMAP goes through the bitmap path instead: one frame the width of the 4 x
    // 3 picture.
    pasted.LoadFromClipboardFormat(clipboard, CF_BITMAP);
    ASSERT_EQ(1, pasted.SubImages().Count());
    EXPECT_EQ(4, pasted.GetWidth());

    EXPECT_EQ("Unsupported clipboard format",
              MessageOf<GIFException>([&] { pasted.LoadFromClipboardFormat(clipboard, 1); }));
    TRefusingClipboard refusing;
    EXPECT_EQ("Failed to store GIF on clipboard",
              MessageOf<GIFException>([&] { l.Image.SaveToClipboardFormat(refusing); }));
}

TEST(GIFImageRegistration, FileAndClipboardFormats) {
    // The lookup uses lowercase "gif" and finds the entry whose Extension is "GIF".
    const TPictureFileFormat* file = FindFileFormat("gif");
    ASSERT_NE(nullptr, file);
    EXPECT_EQ("GIF", file->Extension);
    EXPECT_EQ("GIF Image", file->Description);
    EXPECT_EQ("TGIFImage", file->Create()->ClassName());
    EXPECT_EQ("GIF Image", ClipboardFormatName(GIFClipboardFormat()));
    // Registering the name again returns the already registered format number.
    EXPECT_EQ(GIFClipboardFormat(), RegisterClipboardFormat("GIF Image"));
    const TPictureClipboardFormat* clip = FindClipboardFormat(GIFClipboardFormat());
    ASSERT_NE(nullptr, clip);
    EXPECT_EQ("TGIFImage", clip->ClassName);
}

TEST(GIFImageWriteData, WritesTheFile) {
    TLoaded l;
    l.Load(TwoFrames());
    TMemoryStream data;
    // WriteData writes exactly the bytes SaveToStream does and leaves both frames in place.
    l.Image.WriteData(data);
    EXPECT_EQ(Saved(l.Image), data.Bytes());
    EXPECT_EQ(2, l.Image.SubImages().Count());
}

}  // namespace
