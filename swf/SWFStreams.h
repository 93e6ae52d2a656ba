// The SWF file: header values, the body stream of tags, plain or
// zlib-compressed saving.
//
// SWF file layout (multi-byte integers little-endian):
//   0  3  "FWS" (plain) or "CWS" (compressed)
//   3  1  version
//   4  4  file length: the whole file as if uncompressed
//   8  n  frame size: RECT in twips, n = ceil((5 + 4 * Nbits) / 8)
//   .  2  frame rate, 8.8 fixed point
//   .  2  frame count
//   .  .  tags, the last being End
// In a compressed file everything from offset 8 on is one zlib stream.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/Stream.h"
#include "platform/Types.h"

namespace qv {

class TBasedSWFStream;
class TZCompressionStream;

// Progress: stage 1 while the movie builds its tags, stage 2 while the
// file body is compressed.
using TSWFProgressEvent = std::function<void(TBasedSWFStream& sender, int percent, int stage)>;

class TBasedSWFStream {
public:
    // Version 5, twips, an empty frame rectangle.
    TBasedSWFStream();
    // Frame rectangle given in pixels (pixelUnits) or twips; rate in frames
    // per second.
    TBasedSWFStream(int32_t xMin, int32_t yMin, int32_t xMax, int32_t yMax, float rate,
                    bool pixelUnits);
    TBasedSWFStream(const TBasedSWFStream&) = delete;
    TBasedSWFStream& operator=(const TBasedSWFStream&) = delete;
    virtual ~TBasedSWFStream();

    // Fills BodyStream with the movie's tags and sets FrameCount.
    virtual void MakeStream() = 0;

    TMemoryStream& BodyStream() { return *FBodyStream; }
    bool Compressed() const { return FCompressed; }
    uint8_t UnitScale() const { return FUnitScale; }
    bool PixelUnits() const { return FPixelUnits; }
    std::string Signature() const { return std::string(FSignature, 3); }
    uint8_t Version() const { return FVersion; }
    uint32_t FileLength() const { return FFileLength; }
    const TRect& FrameRect() const { return FFrameRect; }
    uint16_t FrameRate() const { return FFrameRate; }
    uint16_t FrameCount() const { return FFrameCount; }

    // Coordinates given afterwards are pixels (scale 20) or twips (1).
    void SetPixelUnits(bool value);
    // A compressed file is at least version 6.
    void SetVersion(uint8_t value);
    void SetCompressed(bool value);
    void SetFrameRate(float value);
    float GetFrameRate() const;
    void SetFrameCount(uint16_t value) { FFrameCount = value; }
    // In twips, as stored (no unit scaling).
    void SetFrameRect(const TRect& value) { FFrameRect = value; }

    void SetOnProgress(TSWFProgressEvent value) { FOnProgress = std::move(value); }
    const TSWFProgressEvent& OnProgress() const { return FOnProgress; }

    // Bytes of the header: 12 plus the frame RECT.
    int HeaderSize() const;
    // part 0: the whole header; 1: its first 8 bytes; 2: the rest.
    void WriteHeader(TStream& dest, int part);
    void SaveToStream(TStream& dest);
    // Writes a new file beside the target and renames it over the target,
    // so a failed save leaves an existing file untouched; a target that is
    // a symbolic link or a folder is refused (see FileReplacement.h).
    void SaveToFile(const std::string& fileName);

    // Writes header and body to dest in one pass, the body straight from
    // WriteBody, without a copy in BodyStream; the file length is written
    // last, so dest must be able to seek back. Raises EWriteError when the
    // movie passes 4 GiB.
    void StreamTo(TStream& dest);
    // StreamTo into a file that replaces fileName once complete, as
    // SaveToFile.
    void StreamToFile(const std::string& fileName);

protected:
    void DoProgress(int percent, int stage);
    // Settles FrameCount and Version for the body WriteBody will write; by
    // default MakeStream, whose BodyStream WriteBody then copies.
    virtual void SettleBody() { MakeStream(); }
    virtual void WriteBody(TStream& dest);
    // Called by WriteBody around bytes that are compressed already (bitmap
    // payloads): a compressed movie written by StreamTo stores them in its
    // zlib stream instead of deflating them again.
    void SetBodyPacked(bool packed);

private:
    std::unique_ptr<TMemoryStream> FBodyStream;
    TZCompressionStream* FBodyCompressor = nullptr;  // while StreamTo writes a compressed body
    bool FCompressed = false;
    uint8_t FUnitScale = 1;
    TSWFProgressEvent FOnProgress;
    bool FPixelUnits = false;
    char FSignature[3] = {'F', 'W', 'S'};
    uint8_t FVersion = 5;
    uint32_t FFileLength = 0;
    TRect FFrameRect;
    uint16_t FFrameRate = 0;
    uint16_t FFrameCount = 0;
};

// Percent of the body compressed so far: bytesIn of (bodySize - 22), kept
// to 0..100; a body of 22 bytes or less gives 100.
int CompressionPercent(int64_t bytesIn, int64_t bodySize);

}  // namespace qv
