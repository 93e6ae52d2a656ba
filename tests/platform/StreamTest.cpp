/*
 * Exercises the stream classes and the bounds-checked byte reader. Read and Write report how many
 * bytes moved, while ReadBuffer throws EReadError on a short transfer. CopyFrom, seeking and
 * resizing all follow the stream's position. File errors name the file and the system's reason.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/ByteReader.h"
#include "platform/Exceptions.h"
#include "platform/Stream.h"
#include "tests/support/ScratchDir.h"

using namespace qv;
using qv::test::TScratchDir;

TEST(MemoryStream, WriteReadSeekAndGrow) {
    TMemoryStream s;
    const uint8_t bytes[] = {1, 2, 3, 4, 5};
    EXPECT_EQ(s.Write(bytes, 5), 5);
    EXPECT_EQ(s.Size(), 5);
    EXPECT_EQ(s.Position(), 5);
    // Seeking -2 from the end of 5 bytes puts the position at 3, leaving bytes 4 and 5 to read.
    s.Seek(-2, TSeekOrigin::soEnd);
    uint8_t out[4] = {};
    EXPECT_EQ(s.Read(out, 4), 2);  // short read returns the count
    EXPECT_EQ(out[0], 4);
    EXPECT_EQ(out[1], 5);
    // Position 7 on a 5-byte stream: the write fills bytes 5 and 6 with zeros and makes the size
    // 8.
    s.SetPosition(7);  // writing past the end grows with zeros
    s.Write(bytes, 1);
    EXPECT_EQ(s.Size(), 8);
    EXPECT_EQ(s.Memory()[5], 0);
    EXPECT_EQ(s.Memory()[7], 1);
    EXPECT_THROW(s.Seek(-1, TSeekOrigin::soBeginning), EStreamError);
    // Shrinking below the position pulls the position back to the new end, here from 8 to 3.
    s.SetSize(3);
    EXPECT_EQ(s.Position(), 3);
    s.Clear();
    EXPECT_EQ(s.Size(), 0);
}

TEST(MemoryStream, ReadBufferRaisesOnShortTransfer) {
    TMemoryStream s;
    uint8_t b[3] = {9, 9, 9};
    s.WriteBuffer(b, 2);
    s.SetPosition(0);
    EXPECT_THROW(s.ReadBuffer(b, 3), EReadError);
}

TEST(Stream, CopyFromZeroCopiesWholeSourceFromStart) {
    TMemoryStream src, dst;
    const uint8_t bytes[] = {10, 20, 30};
    src.WriteBuffer(bytes, 3);  // position is at the end
    // A count of 0 rewinds the source and copies all of it, whatever its current position.
    EXPECT_EQ(dst.CopyFrom(src, 0), 3);
    EXPECT_EQ(dst.Bytes(), std::vector<uint8_t>({10, 20, 30}));

    src.SetPosition(1);
    TMemoryStream part;
    EXPECT_EQ(part.CopyFrom(src, 2), 2);
    EXPECT_EQ(part.Bytes(), std::vector<uint8_t>({20, 30}));
    src.SetPosition(2);
    // With the source at 2 only one byte remains, so asking for 5 throws instead of copying a
    // part.
    EXPECT_THROW(part.CopyFrom(src, 5), EReadError);
}

TEST(FileStream, CreateWriteReopenRead) {
    TScratchDir dir("stream");
    const std::string name = dir.Path("rw");
    {
        TFileStream f(name, TFileMode::fmCreate);
        f.WriteBuffer("hello", 5);
        EXPECT_EQ(f.Size(), 5);
    }
    {
        TFileStream f(name, TFileMode::fmOpenRead);
        char buf[6] = {};
        f.ReadBuffer(buf, 5);
        EXPECT_STREQ(buf, "hello");
        EXPECT_THROW(f.ReadBuffer(buf, 1), EReadError);
    }
    // An exclusive create refuses a file that already exists.
    EXPECT_THROW(TFileStream(name, TFileMode::fmCreateExclusive), EFCreateError);
    TMemoryStream m;
    m.LoadFromFile(name);
    EXPECT_EQ(m.Size(), 5);
    std::filesystem::remove(name);
}

TEST(FileStream, ErrorsNameTheFileAndReason) {
    TScratchDir dir("stream");
    const std::string name = dir.Path("missing/nope.bin");
    try {
        TFileStream f(name, TFileMode::fmOpenRead);
        FAIL() << "expected EFOpenError";
    } catch (const EFOpenError& e) {
        EXPECT_NE(e.Message().find(name), std::string::npos);
        EXPECT_NE(e.Message().find("No such file"), std::string::npos);
    }
    EXPECT_THROW(TFileStream(dir.Dir().string(), TFileMode::fmOpenRead),
                 EFOpenError);
}

TEST(ByteReader, ChecksEveryReadAndSubReaderBounds) {
    const std::vector<uint8_t> data = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
    TByteReader r(data, "block");
    EXPECT_EQ(r.U16LE(), 0x0201);
    // Sub takes the next 2 bytes (3 and 4) and moves r past them, so r next reads 5 and 6. Errors
    // in the sub-reader use its own name.
    TByteReader sub = r.Sub(2, "inner");
    EXPECT_EQ(sub.U8(), 0x03);
    EXPECT_EQ(sub.U8(), 0x04);
    try {
        sub.U8();
        FAIL();
    } catch (const EReadError& e) {
        EXPECT_EQ(e.Message(), "Unexpected end of inner");
    }
    EXPECT_EQ(r.U16BE(), 0x0506);
    EXPECT_THROW(r.U8(), EReadError);
    // With all six bytes read, even a one-byte sub-reader is refused.
    EXPECT_THROW(r.Sub(1, "x"), EReadError);
}
