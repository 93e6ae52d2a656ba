/*
 * Parses SWF output for tests. ReadMovieBytes reads the 8-byte header and either inflates a CWS
 * body with zlib or takes an FWS body as stored. It then reads the frame rectangle, rate and frame
 * count through TBitsEngine and splits the tags up to End, while SplitTags splits header-less tag
 * bytes to the end of the data. TMovieFile's methods turn the tag codes into short summaries for
 * assertions on frame structure.
 */
#include "tests/support/SwfDump.h"

#include <zlib.h>

#include <sstream>

#include "platform/ByteReader.h"
#include "platform/Exceptions.h"
#include "platform/Stream.h"
#include "swf/SWFObject.h"
#include "swf/SWFTools.h"

namespace qv::test {

namespace {

constexpr size_t kFileHeaderSize = 8;  // signature, version, file length

// Tags from the engine's position to the end of the stream, or to the End
// tag when stopAtEnd.
std::vector<TTag> ReadTags(TStream& stream, TBitsEngine& engine, bool stopAtEnd) {
    std::vector<TTag> tags;
    // The loop runs on stream position, so each tag's body must be read in full; a length that
    // runs past the end raises EReadError from ReadBytes.
    while (stream.Position() < stream.Size()) {
        const TSWFTagHeader h = ReadTagHeader(engine);
        tags.push_back({h.TagID, engine.ReadBytes(h.Length)});
        if (stopAtEnd && h.TagID == tagEnd) break;
    }
    return tags;
}

}  // namespace

std::vector<TTag> SplitTags(const std::vector<uint8_t>& data, size_t skipHeader) {
    // Without this check, the size_t subtraction below would wrap.
    if (skipHeader > data.size()) throw EReadError("Unexpected end of SWF header");
    TBytesStream stream(data.data() + skipHeader, int64_t(data.size() - skipHeader));
    TBitsEngine engine(stream, "SWF tags");
    return ReadTags(stream, engine, false);
}

std::vector<uint16_t> TagCodes(const std::vector<TTag>& tags) {
    std::vector<uint16_t> codes;
    for (const TTag& t : tags) codes.push_back(t.Code);
    return codes;
}

std::string TMovieFile::Codes() const {
    std::ostringstream s;
    for (size_t i = 0; i < Tags.size(); ++i) {
        if (Tags[i].Code == tagShowFrame) {
            // With codes 12, 1, 1, 1, 0 this prints "12 1x3 0 ": n counts the run, and i moves to
            // the run's last tag so that the loop's ++i steps past it.
            size_t n = 0;
            while (i + n < Tags.size() && Tags[i + n].Code == tagShowFrame) ++n;
            s << "1x" << n << " ";
            i += n - 1;
        } else {
            s << Tags[i].Code << " ";
        }
    }
    return s.str();
}

std::vector<int> TMovieFile::PlacedFrames() const {
    std::vector<int> placedAt;
    int frame = 1;
    bool placed = false;
    for (const TTag& t : Tags) {
        // Any PlaceObject2 marks its frame, so codes Place, Show, Show, Place, Place, Show give
        // frames 1 and 3.
        if (t.Code == tagPlaceObject2) placed = true;
        if (t.Code == tagShowFrame) {
            if (placed) placedAt.push_back(frame);
            placed = false;
            ++frame;
        }
    }
    return placedAt;
}

std::vector<int> TMovieFile::ShowFrameRuns() const {
    std::vector<int> runs;
    bool inRun = false;
    for (const TTag& tag : Tags) {
        if (tag.Code == tagShowFrame) {
            if (!inRun) runs.push_back(0);
            ++runs.back();
        }
        // Any other tag ends a run, so Show, Show, X, Show gives runs of 2 and 1.
        inRun = tag.Code == tagShowFrame;
    }
    return runs;
}

// File: "FWS" or "CWS", version u8, file length u32 (of the uncompressed
// file), then the body (zlib-compressed after the 8 bytes for "CWS"):
// frame RECT, rate u16 (8.8), frame count u16, tags.
TMovieFile ReadMovieBytes(const std::vector<uint8_t>& file) {
    TByteReader header(file, "SWF header");
    TMovieFile m;
    for (int i = 0; i < 3; ++i) m.Signature += char(header.U8());
    m.Version = header.U8();
    m.FileLength = header.U32LE();
    std::vector<uint8_t> body;
    if (m.Signature == "CWS") {
        // Guards the unsigned subtraction, since a stated length below 8 would otherwise ask for
        // an enormous buffer.
        if (m.FileLength < kFileHeaderSize) throw EReadError("SWF file length below its header");
        uLongf size = m.FileLength - kFileHeaderSize;
        body.resize(size);
        // The inflated size must be exactly the stated length minus the 8 header bytes, or the
        // body raises.
        if (uncompress(body.data(), &size, file.data() + kFileHeaderSize, uLong(file.size() - kFileHeaderSize)) !=
                Z_OK ||
            size != body.size())
            throw EReadError("SWF body does not inflate to the stated length");
    } else if (m.Signature == "FWS") {
        body.assign(file.begin() + kFileHeaderSize, file.end());
    } else {
        throw EReadError("not an SWF file");
    }
    TBytesStream stream(body.data(), int64_t(body.size()));
    TBitsEngine engine(stream, "SWF body");
    m.Frame = engine.ReadRect();
    m.Rate = engine.ReadWord();
    m.FrameCount = engine.ReadWord();
    // Reading stops at the End tag, so any bytes after it are not returned.
    m.Tags = ReadTags(stream, engine, true);
    return m;
}

TMovieFile ReadMovie(const std::string& fileName) {
    TMemoryStream file;
    file.LoadFromFile(fileName);
    return ReadMovieBytes(file.Bytes());
}

}  // namespace qv::test
