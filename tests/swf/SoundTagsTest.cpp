/*
 * Checks the sound and video-frame tag classes of the SWF layer against hand-built bytes. Cases()
 * lists, for each tag, a factory for a configured tag, a factory for an empty reader and the exact
 * bytes expected. ExpectTagBytes and ExpectTagRoundTrips both consume that list, so each case
 * serves the write test and the round-trip test. The other tests read hand-made bodies to check
 * decoded values and data ownership. They also cover the short MP3 stream head, the data-write
 * event replacing stored data, the errors raised for cut bodies or too many envelope points, and
 * the mapping from sample rates to rate codes.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/Exceptions.h"
#include "swf/SWFSound.h"
#include "SWFTestUtil.h"

using namespace qv;
using qv::test::Bytes;
using qv::test::ExpectRaises;
using qv::test::ReadTag;
using qv::test::TagBytes;
using qv::test::ExpectTagBytes;
using qv::test::ExpectTagRoundTrips;
using qv::test::TTagCase;

namespace {

// Builds a default T, lets the caller's lambda configure it and returns it as a TSWFObject
// pointer, so one helper can set up every tag type in the cases.
template <class T>
std::unique_ptr<TSWFObject> Made(const std::function<void(T&)>& setup) {
    auto t = std::make_unique<T>();
    setup(*t);
    return t;
}

// The two payload bytes of the MP3 case; they reappear as the last two expected bytes of that
// case.
const Bytes kSoundBytes = {0xAA, 0xBB};

// The cases are built afresh on each call, so the tests that call Cases() never share tag objects.
std::vector<TTagCase> Cases() {
    // Reader factories: each returns an empty tag of the matching class for the read side of a
    // case.
    auto sound = [] { return std::make_unique<TSWFDefineSound>(); };
    auto head = [] { return std::make_unique<TSWFSoundStreamHead>(); };
    auto head2 = [] { return std::make_unique<TSWFSoundStreamHead2>(); };
    auto start = [] { return std::make_unique<TSWFStartSound>(); };
    return {
        // Flags: format 2 (4 bits), rate 3 (2), 16-bit, stereo = 0b0010'11'1'1.
        {"MP3 event sound with seek samples",
         [] {
             // The header 0x8B,0x03 is the little-endian word 0x038B. Its upper 10 bits give code
             // 14 and its low 6 bits give length 11, which is 2 ID + 1 flags + 4 sample count + 2
             // seek + 2 data bytes. SeekSamples -1 is written as 0xFF,0xFF.
             return Made<TSWFDefineSound>([](auto& s) {
                 s.SetSoundID(1);
                 s.SetSoundFormat(kSWFSoundMP3);
                 s.SetSoundRate(kSWFRate44k);
                 s.SetIs16Bit(true);
                 s.SetIsStereo(true);
                 s.SetSampleCount(0x00010203);
                 s.SetSeekSamples(-1);
                 s.SetData(kSoundBytes.data(), 2);
             });
         },
         sound, 4, {0x8B, 0x03, 0x01, 0x00, 0b0010'11'1'1, 0x03, 0x02, 0x01, 0x00, 0xFF, 0xFF, 0xAA, 0xBB}},
        {"little-endian PCM without seek samples",
         [] {
             // Length 0x388 & 63 = 8, made of 2 + 1 + 4 + 1 data byte, so no seek field is counted
             // for this format. Format 3 and rate 1 land in the flags byte, and 100 is written as
             // 0x64.
             return Made<TSWFDefineSound>([](auto& s) {
                 s.SetSoundID(2);
                 s.SetSoundFormat(kSWFSoundUncompressedLE);
                 s.SetSoundRate(kSWFRate11k);
                 s.SetSampleCount(100);
                 s.SetSeekSamples(77);  // not written for this format
                 s.SetData(std::vector<uint8_t>{0x01});
             });
         },
         sound, 4, {0x88, 0x03, 0x02, 0x00, 0b0011'01'0'0, 0x64, 0x00, 0x00, 0x00, 0x01}},
        {"Nellymoser event sound, no bytes",
         [] {
             // Length 7 covers only ID, flags and a zero sample count, because no data is set.
             return Made<TSWFDefineSound>([](auto& s) {
                 s.SetSoundID(3);
                 s.SetSoundFormat(kSWFSoundNellymoser);
                 s.SetIs16Bit(true);
             });
         },
         sound, 6, {0x87, 0x03, 0x03, 0x00, 0b0110'00'1'0, 0x00, 0x00, 0x00, 0x00}},
        {"ADPCM event sound",
         [] { return Made<TSWFDefineSound>([](auto& s) { s.SetSoundFormat(kSWFSoundADPCM); }); },
         sound, 1, {0x87, 0x03, 0x00, 0x00, 0b0001'00'0'0, 0x00, 0x00, 0x00, 0x00}},
        // Playback: 4 zero bits, rate, 16-bit, stereo; stream: format, rate, 16-bit, stereo.
        {"MP3 stream head",
         [] {
             // Code 0x486 >> 6 = 18 and length 6: two flag bytes, the sample count 3675 = 0x0E5B,
             // then the 2-byte LatencySeek, present because the stream format is MP3.
             return Made<TSWFSoundStreamHead>([](auto& h) {
                 h.SetPlaybackRate(kSWFRate44k);
                 h.SetPlayback16Bit(true);
                 h.SetPlaybackStereo(true);
                 h.SetStreamFormat(kSWFSoundMP3);
                 h.SetStreamRate(kSWFRate44k);
                 h.SetStream16Bit(true);
                 h.SetStreamStereo(true);
                 h.SetStreamSampleCount(3675);
                 h.SetLatencySeek(0x0102);
             });
         },
         head, 4, {0x86, 0x04, 0b0000'11'1'1, 0b0010'11'1'1, 0x5B, 0x0E, 0x02, 0x01}},
        {"PCM stream head",
         [] {
             // Length is 4 here: the LatencySeek set below is dropped, leaving 2 flag bytes and
             // 1837 = 0x072D.
             return Made<TSWFSoundStreamHead>([](auto& h) {
                 h.SetPlaybackRate(kSWFRate22k);
                 h.SetStreamFormat(kSWFSoundUncompressedLE);
                 h.SetStreamRate(kSWFRate22k);
                 h.SetStreamSampleCount(1837);
                 h.SetLatencySeek(5);  // not written for this format
             });
         },
         head, 1, {0x84, 0x04, 0b0000'10'0'0, 0b0011'10'0'0, 0x2D, 0x07}},
        {"MP3 stream head 2",
         [] {
             // Same body as the first MP3 stream head; only the header word differs, where 0x0B46
             // gives code 45 with length 6.
             return Made<TSWFSoundStreamHead2>([](auto& h) {
                 h.SetPlaybackRate(kSWFRate44k);
                 h.SetPlayback16Bit(true);
                 h.SetPlaybackStereo(true);
                 h.SetStreamFormat(kSWFSoundMP3);
                 h.SetStreamRate(kSWFRate44k);
                 h.SetStream16Bit(true);
                 h.SetStreamStereo(true);
                 h.SetStreamSampleCount(3675);
                 h.SetLatencySeek(0x0102);
             });
         },
         head2, 4, {0x46, 0x0B, 0b0000'11'1'1, 0b0010'11'1'1, 0x5B, 0x0E, 0x02, 0x01}},
        {"PCM stream head 2",
         [] {
             // Playback fields stay at zero, which gives the 0x00 first flag byte.
             return Made<TSWFSoundStreamHead2>([](auto& h) {
                 h.SetStreamFormat(kSWFSoundUncompressedLE);
                 h.SetStreamRate(kSWFRate22k);
                 h.SetStreamSampleCount(1837);
             });
         },
         head2, 3, {0x44, 0x0B, 0x00, 0b0011'10'0'0, 0x2D, 0x07}},
        {"Nellymoser stream head 2",
         [] { return Made<TSWFSoundStreamHead2>([](auto& h) { h.SetStreamFormat(kSWFSoundNellymoser); }); },
         head2, 6, {0x44, 0x0B, 0x00, 0b0110'00'0'0, 0x00, 0x00}},
        {"MP3 stream block",
         [] {
             // The expected bytes show the prefix as 1152 = 0x0480 and 10 = 0x000A, each a
             // little-endian 16-bit word, followed by the two pushed bytes; this is length 6 under
             // code 19.
             return Made<TSWFSoundStreamBlock>([](auto& b) {
                 std::vector<uint8_t> data = MP3StreamBlockPrefix(1152, 10);
                 data.push_back(0xFF);
                 data.push_back(0xFB);
                 b.SetData(std::move(data));
             });
         },
         [] { return std::make_unique<TSWFSoundStreamBlock>(); }, 1, {0xC6, 0x04, 0x80, 0x04, 0x0A, 0x00, 0xFF, 0xFB}},
        {"empty stream block",
         [] { return std::make_unique<TSWFSoundStreamBlock>(); },
         [] { return std::make_unique<TSWFSoundStreamBlock>(); }, 1, {0xC0, 0x04}},
        {"start sound", [] { return Made<TSWFStartSound>([](auto& s) { s.SetSoundID(1); }); }, start, 1,
         {0xC3, 0x03, 0x01, 0x00, 0x00}},
        // Flags: 2 reserved, SyncStop, SyncNoMultiple, HasEnvelope, HasLoops, HasOutPoint, HasInPoint.
        {"start sound with every part",
         [] {
             // Length 22 = 2 ID + 1 flags + 4 in point + 4 out point + 2 loop count + 1 envelope
             // count + 8 for the single point. In that point the first value takes 4 bytes and the
             // other two take 2 bytes each.
             return Made<TSWFStartSound>([](auto& s) {
                 s.SetSoundID(2);
                 s.SetSyncStop(true);
                 s.SetSyncNoMultiple(true);
                 s.SetInPoint(0x10);
                 s.SetOutPoint(0x20);
                 s.SetLoopCount(3);
                 s.SetEnvelope({{1, 2, 3}});
             });
         },
         start, 1,
         {0xD6, 0x03, 0x02, 0x00, 0b00'1'1'1'1'1'1, 0x10, 0x00, 0x00, 0x00, 0x20, 0x00, 0x00, 0x00,
          0x03, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x03, 0x00}},
        {"start sound looping, stop flag only",
         [] {
             // Only SyncStop and HasLoops are set, so the body is 5 bytes: ID 0, the flags, and
             // 0xFFFF as the loop count.
             return Made<TSWFStartSound>([](auto& s) {
                 s.SetSyncStop(true);
                 s.SetLoopCount(0xFFFF);
             });
         },
         start, 1, {0xC5, 0x03, 0x00, 0x00, 0b00'1'0'0'1'0'0, 0xFF, 0xFF}},
        {"video frame",
         [] {
             // Code 61 and length 7: stream ID 5 and frame 7 as 16-bit words, then the 3 data
             // bytes.
             return Made<TSWFVideoFrame>([](auto& v) {
                 v.SetStreamID(5);
                 v.SetFrameNum(7);
                 v.SetData(std::vector<uint8_t>{1, 2, 3});
             });
         },
         [] { return std::make_unique<TSWFVideoFrame>(); }, 6, {0x47, 0x0F, 0x05, 0x00, 0x07, 0x00, 0x01, 0x02, 0x03}},
    };
}

}  // namespace

TEST(SoundTags, Bytes) {
    ExpectTagBytes(Cases());
}

// Assign across tag classes raises even when both classes carry the same fields, as the two stream
// heads do.
TEST(SoundTags, RoundTripAndAssign) {
    ExpectTagRoundTrips(Cases());
    TSWFSoundStreamHead head;
    TSWFSoundStreamHead2 head2;
    EXPECT_THROW(head2.Assign(head), Exception);
    TSWFDefineSound sound;
    TSWFVideoFrame video;
    EXPECT_THROW(sound.Assign(video), Exception);
}

// Values read, from bytes made by hand; the tags own what they read.
TEST(SoundTags, ReadValuesAndOwnBytes) {
    TSWFDefineSound s;
    {
        // Flags 0b0010'10'0'1 decode as format 2 (MP3), rate 2, 8-bit and stereo. The sample count
        // 0x10 reads as 16, and 0xFE,0xFF read as a signed 16-bit value is -2.
        Bytes tag = {0x8B, 0x03, 0x09, 0x00, 0b0010'10'0'1, 0x10, 0x00, 0x00, 0x00, 0xFE, 0xFF, 0xAA, 0xBB};
        ReadTag(s, tag);
        // Zeroing the source after the read checks ownership: a tag that pointed into this buffer
        // would see zeros in the Data checks below.
        tag.assign(tag.size(), 0);  // the tag keeps its own copy
    }
    EXPECT_EQ(s.SoundID(), 9);
    EXPECT_EQ(s.SoundFormat(), kSWFSoundMP3);
    EXPECT_EQ(s.SoundRate(), kSWFRate22k);
    EXPECT_FALSE(s.Is16Bit());
    EXPECT_TRUE(s.IsStereo());
    EXPECT_EQ(s.SampleCount(), 16u);
    EXPECT_EQ(s.SeekSamples(), -2);
    EXPECT_TRUE(s.OwnsData());
    ASSERT_EQ(s.DataSize(), 2);
    EXPECT_EQ(s.Data()[0], 0xAA);
    EXPECT_EQ(s.Data()[1], 0xBB);

    TSWFVideoFrame v;
    // Header 0x0F45 gives code 61 and length 5. The two words read little-endian as 0x0102 and
    // 0x0304, which leaves 1 data byte.
    ReadTag(v, {0x45, 0x0F, 0x02, 0x01, 0x04, 0x03, 0x77});
    EXPECT_EQ(v.StreamID(), 0x0102);
    EXPECT_EQ(v.FrameNum(), 0x0304);
    EXPECT_TRUE(v.OwnsData());
    EXPECT_EQ(v.DataSize(), 1);

    TSWFStartSound st;
    // Flags 0b00'0'1'0'0'1'1 set only SyncNoMultiple, HasOutPoint and HasInPoint. The 11-byte body
    // therefore ends after the two 32-bit points, and no loop count or envelope is read.
    ReadTag(st, {0xCB, 0x03, 0x04, 0x00, 0b00'0'1'0'0'1'1, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00});
    EXPECT_EQ(st.SoundID(), 4);
    EXPECT_TRUE(st.SyncNoMultiple());
    EXPECT_FALSE(st.SyncStop());
    EXPECT_EQ(st.InPoint(), 1u);
    EXPECT_EQ(st.OutPoint(), 2u);
    EXPECT_FALSE(st.HasLoops());
    EXPECT_TRUE(st.Envelope().empty());
}

// A 4-byte MP3 head read from a file leaves LatencySeek as it was; written
// again it gains the 2 bytes. Reserved playback bits stay in PlaybackRate.
TEST(SoundTags, StreamHeadQuirks) {
    TSWFSoundStreamHead h;
    // A preset value that the short read below must leave untouched.
    h.SetLatencySeek(-3);
    // Length 4 under an MP3 stream format: the head ends after the sample count 0x0100 = 256, with
    // no LatencySeek bytes. All four reserved bits of the playback byte are set.
    ReadTag(h, {0x84, 0x04, 0b1111'11'1'1, 0b0010'11'1'1, 0x00, 0x01});
    EXPECT_EQ(h.LatencySeek(), -3);
    EXPECT_EQ(h.PlaybackRate(), 0b1111'11);
    EXPECT_TRUE(h.Playback16Bit());
    EXPECT_EQ(h.StreamSampleCount(), 256);
    EXPECT_EQ(h.BodySize(), 4u);
    // On write the playback byte comes out as 0b0000'11'1'1, so only the low 2 bits of the stored
    // rate reach the file. -3 is appended as 0xFD,0xFF, which grows the length to 6.
    EXPECT_EQ(TagBytes(h), Bytes({0x86, 0x04, 0b0000'11'1'1, 0b0010'11'1'1, 0x00, 0x01, 0xFD, 0xFF}));
    EXPECT_EQ(h.BodySize(), 6u);
}

TEST(SoundTags, WriteEventSuppliesTheBytes) {
    TSWFVideoFrame v;
    v.SetStreamID(1);
    v.SetFrameNum(2);
    v.SetData(std::vector<uint8_t>{9, 9, 9});  // ignored while the event is set
    // The event writes straight to the bits engine in place of the data bytes. The header 0x0F46
    // gives length 6, which is 2 + 2 + the 2 event bytes.
    v.SetOnDataWrite([](TSWFObject&, TBitsEngine& e) {
        e.WriteByte(0x11);
        e.WriteByte(0x22);
    });
    EXPECT_EQ(TagBytes(v), Bytes({0x46, 0x0F, 0x01, 0x00, 0x02, 0x00, 0x11, 0x22}));
    TSWFDefineSound s;
    // MP3 format puts the seek samples word into the body ahead of the event's byte, giving length
    // 10 = 2 + 1 + 4 + 2 + 1.
    s.SetSoundFormat(kSWFSoundMP3);
    s.SetSeekSamples(1);
    s.SetOnDataWrite([](TSWFObject&, TBitsEngine& e) { e.WriteByte(0x33); });
    EXPECT_EQ(TagBytes(s), Bytes({0x8A, 0x03, 0x00, 0x00, 0x20, 0, 0, 0, 0, 0x01, 0x00, 0x33}));
}

TEST(SoundTags, MalformedBodiesRaise) {
    struct Case {
        const char* name;
        std::function<std::unique_ptr<TSWFObject>()> fresh;
        Bytes tag;
        const char* message;
    };
    // Each case pairs a truncated or inconsistent body with text expected in the raised
    // EReadError. In the envelope case, flags 0x08 set HasEnvelope and the count 0xFF asks for 255
    // points, but the 12-byte body has only 8 bytes left after the count. In the in-point case,
    // flags 0x01 announce an in point but only 2 of its 4 bytes follow, and the message expected
    // is the generic end-of-body one.
    const Case cases[] = {
        {"event sound cut in its sample count", [] { return std::make_unique<TSWFDefineSound>(); },
         {0x86, 0x03, 0x01, 0x00, 0x00, 0x01, 0x02, 0x03}, "ends before its sound ID, format and sample count"},
        {"MP3 event sound without seek samples", [] { return std::make_unique<TSWFDefineSound>(); },
         {0x88, 0x03, 0x01, 0x00, 0x20, 0x00, 0x00, 0x00, 0x00, 0x01}, "ends before its seek samples"},
        {"stream head of 3 bytes", [] { return std::make_unique<TSWFSoundStreamHead2>(); },
         {0x43, 0x0B, 0x00, 0x20, 0x00}, "ends before its formats and sample count"},
        {"video frame of 3 bytes", [] { return std::make_unique<TSWFVideoFrame>(); },
         {0x43, 0x0F, 0x01, 0x00, 0x02}, "ends before its stream ID and frame number"},
        {"start sound without flags", [] { return std::make_unique<TSWFStartSound>(); },
         {0xC2, 0x03, 0x01, 0x00}, "ends before its sound ID and flags"},
        {"envelope count past the body", [] { return std::make_unique<TSWFStartSound>(); },
         {0xCC, 0x03, 0x01, 0x00, 0x08, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
         "ends before its envelope points"},
        {"in point cut", [] { return std::make_unique<TSWFStartSound>(); },
         {0xC5, 0x03, 0x01, 0x00, 0x01, 0x00, 0x00}, "Unexpected end of body of SWF tag 15"},
    };
    // A fresh tag for each case, so a partly read earlier case cannot affect the next one.
    for (const Case& c : cases) {
        auto tag = c.fresh();
        ExpectRaises<EReadError>(c.name, [&] { ReadTag(*tag, c.tag); }, c.message);
    }
    TSWFStartSound tooMany;
    // The envelope count is a single byte in the written body, and 256 points exceed the 255 the
    // error message names.
    tooMany.SetEnvelope(std::vector<TSWFSoundEnvelopePoint>(256));
    ExpectRaises<EWriteError>("256 envelope points", [&] { TagBytes(tooMany); }, "at most 255 points");
}

TEST(SoundTags, RateCodes) {
    // Both 5512 and 5513 map to the lowest code, while other rates must match exactly: 44101, 0,
    // 8000 and 48000 all return -1.
    EXPECT_EQ(SWFSoundRateCode(5512), kSWFRate5k);
    EXPECT_EQ(SWFSoundRateCode(5513), kSWFRate5k);
    EXPECT_EQ(SWFSoundRateCode(11025), kSWFRate11k);
    EXPECT_EQ(SWFSoundRateCode(22050), kSWFRate22k);
    EXPECT_EQ(SWFSoundRateCode(44100), kSWFRate44k);
    for (uint32_t rate : {0u, 8000u, 16000u, 32000u, 48000u, 44101u}) EXPECT_EQ(SWFSoundRateCode(rate), -1) << rate;
}
