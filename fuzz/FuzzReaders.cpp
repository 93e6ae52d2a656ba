#include "fuzz/FuzzReaders.h"

#include <zlib.h>

#include <memory>
#include <string>
#include <vector>

#include "app/FrameCompositor.h"
#include "app/ResourceLimits.h"
#include "gif/GIFException.h"
#include "gif/GIFImage.h"
#include "gif/GIFSubImage.h"
#include "media/ID3v1.h"
#include "media/ID3v2.h"
#include "media/ImageReader.h"
#include "media/MPEGaudio.h"
#include "media/SoundReader.h"
#include "platform/Bitmap.h"
#include "platform/ByteReader.h"
#include "platform/Exceptions.h"
#include "platform/Stream.h"
#include "swf/SWFBitmaps.h"
#include "swf/SWFDisplayList.h"
#include "swf/SWFObject.h"
#include "swf/SWFShapes.h"
#include "swf/SWFSound.h"
#include "swf/SWFTools.h"
#include "swf/actions/SWFDoAction.h"

namespace qv::fuzz {

namespace {

// GIF screens and frames above this many pixels are refused by the loader,
// as the converter refuses what is over --max-pixels; a smaller limit than
// the converter's keeps runs fast.
constexpr int64_t kGifMaxPixels = int64_t(1) << 20;

// BMP files declaring pictures above this many pixels are only parsed, not
// loaded: the reader would accept them (up to BMPMaxPixels), but
// zero-filling hundreds of megabytes per input makes fuzzing crawl.
constexpr int64_t kBmpMaxPixels = int64_t(1) << 22;

// A compressed movie body inflates to at most this many bytes.
constexpr size_t kMaxInflated = size_t(1) << 20;

// DefineShape2 (code 22): read as DefineShape's class reads it.
class TDefineShape2 : public TSWFDefineShape {
public:
    TDefineShape2() : TSWFDefineShape(tagDefineShape2, false) {}
};

// A tag object of the class that reads code (a plain tag for the others).
std::unique_ptr<TSWFObject> TagOf(uint16_t code, uint8_t version) {
    switch (code) {
    case tagDefineShape: return std::make_unique<TSWFDefineShape>();
    case tagDefineShape2: return std::make_unique<TDefineShape2>();
    case tagDefineShape3: return std::make_unique<TSWFDefineShape3>();
    case tagRemoveObject: return std::make_unique<TSWFRemoveObject>();
    case tagRemoveObject2: return std::make_unique<TSWFRemoveObject2>();
    case tagDefineBits: return std::make_unique<TSWFDefineBits>();
    case tagDefineBitsJPEG2: return std::make_unique<TSWFDefineBitsJPEG2>();
    case tagDefineBitsJPEG3: return std::make_unique<TSWFDefineBitsJPEG3>();
    case tagDefineBitsLossless: return std::make_unique<TSWFDefineBitsLossless>();
    case tagDefineBitsLossless2: return std::make_unique<TSWFDefineBitsLossless2>();
    case tagSetBackgroundColor: return std::make_unique<TSWFSetBackgroundColor>();
    case tagFrameLabel: return std::make_unique<TSWFFrameLabel>();
    case tagProtect: return std::make_unique<TSWFProtect>();
    case tagDefineSound: return std::make_unique<TSWFDefineSound>();
    case tagSoundStreamHead: return std::make_unique<TSWFSoundStreamHead>();
    case tagSoundStreamHead2: return std::make_unique<TSWFSoundStreamHead2>();
    case tagSoundStreamBlock: return std::make_unique<TSWFSoundStreamBlock>();
    case tagStartSound: return std::make_unique<TSWFStartSound>();
    case tagVideoFrame: return std::make_unique<TSWFVideoFrame>();
    case tagDoAction: {
        auto t = std::make_unique<TSWFDoAction>();
        t->SetParseActions(true);
        return t;
    }
    case tagDoInitAction: {
        auto t = std::make_unique<TSWFDoInitAction>();
        t->SetParseActions(true);
        return t;
    }
    case tagPlaceObject2: {
        auto t = std::make_unique<TSWFPlaceObject2>();
        t->SetParseActions(true);
        t->SetSWFVersion(version);
        return t;
    }
    default: return std::make_unique<TSWFObject>(code);
    }
}

// The bytes after the 8-byte file header: as they are ("FWS"), inflated
// ("CWS"), or nothing for another signature.
bool MovieBody(const uint8_t* data, size_t size, std::vector<uint8_t>& body) {
    if (size < 8 || data[1] != 'W' || data[2] != 'S') return false;
    if (data[0] == 'F') {
        body.assign(data + 8, data + size);
        return true;
    }
    if (data[0] != 'C') return false;
    body.assign(kMaxInflated, 0);
    uLongf length = body.size();
    const int status = uncompress(body.data(), &length, data + 8, uLong(size - 8));
    if (status != Z_OK && status != Z_BUF_ERROR) return false;
    body.resize(status == Z_OK ? length : 0);
    return status == Z_OK;
}

// The tag that an action input's first byte picks.
std::unique_ptr<TSWFObject> ActionTag(uint8_t mode) {
    const bool parse = (mode & 1) != 0;
    switch ((mode >> 1) % 4) {
    case 0: {
        auto t = std::make_unique<TSWFDoAction>();
        t->SetParseActions(parse);
        return t;
    }
    case 1: {
        auto t = std::make_unique<TSWFDoInitAction>();
        t->SetParseActions(parse);
        return t;
    }
    default: {
        auto t = std::make_unique<TSWFPlaceObject2>();
        t->SetParseActions(parse);
        t->SetSWFVersion((mode >> 1) % 4 == 2 ? 5 : 6);
        return t;
    }
    }
}

std::vector<uint8_t> BodyBytes(TSWFObject& tag) {
    TMemoryStream s;
    TBitsEngine e(s);
    tag.WriteBody(e);
    e.FlushBits(true);
    return s.Bytes();
}

}  // namespace

// A GIF file taken through the converter's first steps.
// TGIFImage::LoadFromStream on arbitrary bytes, then every frame's bitmap,
// the optimiser (as the converter runs it on two frames or more) and the
// picture of every frame as TFrameCompositor paints it. Loading may fail
// only with GIFException (or the stream errors it passes on), a later step
// only with qv::Exception; anything else, a crash or a sanitizer report is
// a finding.
void GifImage(const uint8_t* data, size_t size) {
    TGIFImage image;
    image.OnWarn = [](TPersistent*, TGIFSeverity, const std::string&) {};
    image.SetMaxPixels(kGifMaxPixels);
    TBytesStream stream(data, int64_t(size));
    try {
        image.LoadFromStream(stream);
    } catch (const GIFException&) {
        return;
    } catch (const EStreamError&) {
        return;
    }
    TGIFImageList& frames = image.SubImages();
    for (int i = 0; i < frames.Count(); ++i) {
        TGIFSubImage* f = frames.SubImage(i);
        if (f->PixelDataSize() != uint32_t(f->Width()) * f->Height()) __builtin_trap();
    }
    try {
        for (int i = 0; i < frames.Count(); ++i)
            if (!frames.SubImage(i)->IsEmpty()) frames.SubImage(i)->FrameBitmap();
        const bool composite = UseCompositeMode(image);
        if (frames.Count() >= 2) image.Optimize(optAll, 0, 0, 8);
        if (!StageOverLimit(image, kGifMaxPixels).empty()) return;
        TFrameCompositor compositor(image, composite);
        TBitmap picture;
        for (int i = 0; i < frames.Count(); ++i)
            if (!frames.SubImage(i)->IsEmpty()) compositor.Paint(i, picture);
    } catch (const Exception&) {
    }
}

// TBMPReader: any input must load (and save and load again) or raise a
// qv::Exception, never crash, hang or read out of bounds.
void BmpReader(const uint8_t* data, size_t size) {
    try {
        TByteReader head(data, size, "BMP headers");
        const TBMPFileHeaders h = ReadBMPHeaders(head, size);
        const int64_t rows = h.Info.Header.biHeight < 0 ? -int64_t(h.Info.Header.biHeight) : h.Info.Header.biHeight;
        if (int64_t(h.Info.Header.biWidth) * rows <= kBmpMaxPixels) {
            TBMPReader reader;
            TBytesStream stream(data, int64_t(size));
            reader.LoadFromStream(stream);
            for (int32_t r = 0; r < reader.Height(); ++r) (void)reader.DisplayRow(r)[0];
            reader.CountUsedColors();
            TMemoryStream saved;
            reader.SaveToStream(saved);
            TBMPReader again;
            again.LoadFromStream(saved);
            if (again.Header().biSizeImage != reader.Header().biSizeImage) __builtin_trap();
        }
    } catch (const Exception&) {
    }
}

// The JPEG size probe on arbitrary bytes. It answers
// false for anything it cannot measure; a crash, a hang or a sanitizer
// report is a finding, and so is a size reported for fewer than 4 bytes.
void JpegSize(const uint8_t* data, size_t size) {
    uint16_t width = 0, height = 0;
    TBytesStream jpeg(data, int64_t(size));
    if (ReadJPEGSize(jpeg, width, height) && size < 4) __builtin_trap();
}

// A movie file read back tag by tag, as a checker of our
// output reads it. The header (signature "FWS" or "CWS", version, file
// length, frame rectangle, rate, count), then tags until End or the end of
// the bytes; every tag code with a class that reads is parsed by that
// class and written again. Reading may fail only with EReadError (or the
// EStreamError it derives from), writing what was read only with
// EWriteError; anything else, a crash or a sanitizer report is a finding.
void SwfTags(const uint8_t* data, size_t size) {
    std::vector<uint8_t> body;
    if (!MovieBody(data, size, body)) return;
    const uint8_t version = data[3];
    TBytesStream stream(body.data(), int64_t(body.size()));
    TBitsEngine engine(stream, "movie");
    try {
        engine.ReadRect();
        engine.ReadWord();  // frame rate, 8.8
        engine.ReadWord();  // frame count
        while (engine.Remaining() > 0) {
            const int64_t start = stream.Position();
            const TSWFTagHeader h = ReadTagHeader(engine);
            stream.SetPosition(start);
            std::unique_ptr<TSWFObject> tag = TagOf(h.TagID, version);
            tag->ReadFromStream(engine);
            if (h.TagID == tagEnd) break;
            TMemoryStream out;
            TBitsEngine writer(out);
            try {
                tag->WriteToStream(writer);
                writer.FlushBits(true);
            } catch (const EWriteError&) {
            }
        }
    } catch (const EStreamError&) {
    }
}

// Action lists and the tags that carry them. The first
// byte picks the reader (DoAction, DoInitAction, PlaceObject2 of SWF 5 or
// 6, each parsed into actions or kept raw), the rest is the tag body.
// Reading may fail only with EStreamError, writing what was read only with
// EWriteError (a value the reader takes but no field of the writer holds,
// as a colour transform term of -16384 in 15 bits); what was written must
// read back and write the same bytes again.
void SwfActions(const uint8_t* data, size_t size) {
    if (size < 1) return;
    const uint8_t mode = data[0];
    std::unique_ptr<TSWFObject> tag = ActionTag(mode);
    try {
        tag->ReadBodyFromBytes(data + 1, size - 1);
    } catch (const EStreamError&) {
        return;
    }
    std::vector<uint8_t> first;
    try {
        first = BodyBytes(*tag);
    } catch (const EWriteError&) {
        return;
    }
    std::unique_ptr<TSWFObject> again = ActionTag(mode);
    // Writing raises a placement's version to what its actions need, and
    // the event flags widen with it: read them back at that version.
    if (auto* place = dynamic_cast<TSWFPlaceObject2*>(tag.get()))
        static_cast<TSWFPlaceObject2&>(*again).SetSWFVersion(place->SWFVersion());
    again->ReadBodyFromBytes(first.data(), first.size());
    if (BodyBytes(*again) != first) __builtin_trap();
}

// The sound readers (TMPEGaudio with its ID3v1 and ID3v2
// tags, TWaveReader as a WAVE and as an MP3 file) on arbitrary bytes. The
// readers report bad input through their fields and results only: any
// exception, a crash, a sanitizer report or a description that points
// outside the bytes is a finding.
void SoundReader(const uint8_t* data, size_t size) {
    TMPEGaudio mpeg;
    mpeg.ReadFromBytes(data, size);
    if (mpeg.Frame().Found) {
        if (uint64_t(mpeg.ID3v2().Size()) > size) __builtin_trap();
        if (mpeg.Frame().FrameLength == 0) __builtin_trap();
        (void)mpeg.Duration();
        (void)mpeg.BitRate();
        (void)mpeg.FrameTotal();
    }
    TID3v2 tag;
    tag.ReadFromBytes(data, size);
    if (tag.Size() > size) __builtin_trap();
    TID3v1 v1;
    v1.ReadFromBytes(data, size);

    const TWaveReader wave("fuzz.wav", data, size);
    if (uint64_t(wave.DataOffset()) + wave.DataSize() > size) __builtin_trap();
    if (uint64_t(wave.FmtOffset()) + wave.FmtSize() > size) __builtin_trap();
    const TWaveReader mp3("fuzz.mp3", data, size);
    if (mp3.FormatTag() != 0 && mp3.DataSize() != size) __builtin_trap();
}

const std::vector<TReader>& Readers() {
    static const std::vector<TReader> readers = {
        {"gif_image", GifImage},   {"bmp_reader", BmpReader},   {"jpeg_size", JpegSize},
        {"swf_tags", SwfTags},     {"swf_actions", SwfActions}, {"sound_reader", SoundReader},
    };
    return readers;
}

}  // namespace qv::fuzz
