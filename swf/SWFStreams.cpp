/*
 * Builds SWF output from a body collected in a memory stream. SaveToStream or StreamTo puts the
 * header in front of that body, either plain with "FWS" or zlib-compressed with "CWS". The header
 * is written in two parts: the first 8 bytes always stay uncompressed, while the frame rect, rate
 * and count go through the compressor when compression is on. StreamTo first writes a file length
 * of 0, then seeks back to patch it once the length is known, so its destination must be seekable.
 * SaveToFile and StreamToFile run either path through a replacement file and turn stream errors
 * into write errors that name the target.
 */
#include "swf/SWFStreams.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/Exceptions.h"
#include "platform/FileReplacement.h"
#include "swf/SWFTools.h"
#include "swf/ZLibStreams.h"

namespace qv {

namespace {

// The product is computed in 64 bits and clamped. For example, 200000000 * 20 gives 2147483647
// rather than wrapping.
int32_t ScaleCoord(int32_t v, uint8_t scale) {
    return int32_t(std::clamp<int64_t>(int64_t(v) * scale, std::numeric_limits<int32_t>::min(),
                                       std::numeric_limits<int32_t>::max()));
}

// "<what> "<fileName>". <reason>", the reason being the system's text for
// the error behind e, or e's own message when no system error caused it.
std::string FileErrorText(const char* what, const std::string& fileName, const EStreamError& e) {
    // A nonzero system error code is turned into text with strerror.
    const std::string reason = e.SystemError() ? std::strerror(e.SystemError()) : e.Message();
    return std::string(what) + " \"" + fileName + "\". " + reason;
}

}  // namespace

// Bodies of 22 bytes or fewer report 100. For example, bytesIn 489 with bodySize 1000 gives base
// 978 and 50 percent; results are clamped to 0..100.
int CompressionPercent(int64_t bytesIn, int64_t bodySize) {
    const int64_t base = bodySize - 22;
    if (base <= 0) return 100;
    const int64_t pct = RoundHalfEven(double(bytesIn) / double(base) * 100.0);
    return int(std::clamp<int64_t>(pct, 0, 100));
}

// The default constructor uses scale 1, so coordinates are taken as given.
TBasedSWFStream::TBasedSWFStream() : FBodyStream(std::make_unique<TMemoryStream>()) {
    SetPixelUnits(false);
}

// With pixelUnits each coordinate is multiplied by 20, so 550 becomes 11000. The version starts at
// 5 until compression raises it.
TBasedSWFStream::TBasedSWFStream(int32_t xMin, int32_t yMin, int32_t xMax, int32_t yMax,
                                 float rate, bool pixelUnits) {
    SetPixelUnits(pixelUnits);
    FBodyStream = std::make_unique<TMemoryStream>();
    FVersion = 5;
    FFrameRect = Rect(ScaleCoord(xMin, FUnitScale), ScaleCoord(yMin, FUnitScale),
                      ScaleCoord(xMax, FUnitScale), ScaleCoord(yMax, FUnitScale));
    SetFrameRate(rate);
}

TBasedSWFStream::~TBasedSWFStream() = default;

void TBasedSWFStream::SetPixelUnits(bool value) {
    FUnitScale = value ? 20 : 1;
    FPixelUnits = value;
}

void TBasedSWFStream::SetVersion(uint8_t value) {
    // Compressed output needs at least version 6, so SetVersion(5) while compressed stores 6.
    FVersion = (FCompressed && value < 6) ? 6 : value;
}

void TBasedSWFStream::SetCompressed(bool value) {
    FCompressed = value;
    // Turning compression off later leaves the raised version in place.
    if (FCompressed && FVersion < 6) FVersion = 6;
}

void TBasedSWFStream::SetFrameRate(float value) { FFrameRate = SingleToWord(value); }

float TBasedSWFStream::GetFrameRate() const { return WordToSingle(FFrameRate); }

// 12 fixed bytes are the 8 of signature, version and length plus 2 for rate and 2 for count. The
// RECT adds a 5-bit size field and four n-bit fields, rounded up to whole bytes: n = 15 gives (5 +
// 60 + 7) / 8 = 9, so 21 in total. The min keeps the value within int32 before the cast.
int TBasedSWFStream::HeaderSize() const {
    const TSWFRectRec r = NormalizeRect(FFrameRect, false);
    const uint32_t n = GetSignedBitsCount(int32_t(std::min<uint32_t>(
                                              MaxAbs4(r.XMin, r.XMax, r.YMin, r.YMax),
                                              uint32_t(std::numeric_limits<int32_t>::max()))),
                                          1);
    return 12 + int((5 + 4 * n + 7) / 8);
}

void TBasedSWFStream::DoProgress(int percent, int stage) {
    if (FOnProgress) FOnProgress(*this, percent, stage);
}

// part 0 or 1: signature, version, file length (8 bytes).
// part 0 or 2: frame RECT, frame rate, frame count.
void TBasedSWFStream::WriteHeader(TStream& dest, int part) {
    if (part == 0 || part == 1) {
        // The file length is stored little-endian after the signature and version.
        uint8_t b[8] = {uint8_t(FSignature[0]), uint8_t(FSignature[1]), uint8_t(FSignature[2]),
                        FVersion,
                        uint8_t(FFileLength),       uint8_t(FFileLength >> 8),
                        uint8_t(FFileLength >> 16), uint8_t(FFileLength >> 24)};
        dest.WriteBuffer(b, 8);
    }
    if (part == 0 || part == 2) {
        TBitsEngine engine(dest);
        engine.WriteTRect(FFrameRect);
        engine.WriteWord(FFrameRate);
        engine.WriteWord(FFrameCount);
    }
}

void TBasedSWFStream::SaveToStream(TStream& dest) {
    const int64_t bodySize = FBodyStream->Size();
    const int64_t length = int64_t(HeaderSize()) + bodySize;
    // The length must fit the 32-bit header field.
    if (length > int64_t(UINT32_MAX))
        throw EWriteError("SWF file too large: " + std::to_string(length) + " bytes");
    FFileLength = uint32_t(length);
    // The body stream is rewound so the copy starts at its first byte.
    FBodyStream->SetPosition(0);
    if (!FCompressed) {
        std::memcpy(FSignature, "FWS", 3);
        WriteHeader(dest, 0);
        if (bodySize > 0) dest.CopyFrom(*FBodyStream, bodySize);
        return;
    }
    std::memcpy(FSignature, "CWS", 3);
    // A CWS file carries at least version 6, whatever the version was set to.
    if (FVersion < 6) FVersion = 6;
    WriteHeader(dest, 1);
    TZCompressionStream compressor(dest);
    // Progress is reported as stage 2, from the bytes fed into the compressor so far.
    compressor.OnProgress = [this, bodySize](int64_t bytesIn) {
        DoProgress(CompressionPercent(bytesIn, bodySize), 2);
    };
    // The second header part goes through the compressor, because only the first 8 bytes stay
    // uncompressed.
    WriteHeader(compressor, 2);
    if (bodySize > 0) compressor.CopyFrom(*FBodyStream, bodySize);
    compressor.Finish();
}

void TBasedSWFStream::WriteBody(TStream& dest) {
    const int64_t bodySize = FBodyStream->Size();
    FBodyStream->SetPosition(0);
    if (bodySize > 0) dest.CopyFrom(*FBodyStream, bodySize);
}

// This only has an effect while StreamTo is writing a compressed body. true selects kStoredLevel
// and false selects kDefaultLevel.
void TBasedSWFStream::SetBodyPacked(bool packed) {
    if (FBodyCompressor)
        FBodyCompressor->SetLevel(packed ? TZCompressionStream::kStoredLevel : TZCompressionStream::kDefaultLevel);
}

void TBasedSWFStream::StreamTo(TStream& dest) {
    SettleBody();
    // The start position is kept so the length can be patched in place later.
    const int64_t start = dest.Position();
    // A length of 0 is written first, because the real length is only known after the body.
    FFileLength = 0;
    int64_t length = 0;
    if (!FCompressed) {
        std::memcpy(FSignature, "FWS", 3);
        WriteHeader(dest, 0);
        WriteBody(dest);
        length = dest.Position() - start;
    } else {
        std::memcpy(FSignature, "CWS", 3);
        if (FVersion < 6) FVersion = 6;
        WriteHeader(dest, 1);
        TZCompressionStream compressor(dest);
        WriteHeader(compressor, 2);
        // The pointer refers to a local compressor. It is cleared on both the normal and the
        // exception path, so SetBodyPacked never reaches a destroyed stream.
        FBodyCompressor = &compressor;
        try {
            WriteBody(compressor);
        } catch (...) {
            FBodyCompressor = nullptr;
            throw;
        }
        FBodyCompressor = nullptr;
        compressor.Finish();
        // The length is the 8 uncompressed bytes plus the uncompressed bytes fed to the
        // compressor, header part 2 included.
        length = 8 + compressor.BytesIn();
    }
    if (length > int64_t(UINT32_MAX))
        throw EWriteError("SWF file too large: " + std::to_string(length) + " bytes");
    FFileLength = uint32_t(length);
    const int64_t end = dest.Position();
    // Seeks back, rewrites part 1 with the real length, then returns to the end of the written
    // data.
    dest.SetPosition(start);
    WriteHeader(dest, 1);
    dest.SetPosition(end);
}

// The file is written beside the target and renamed over it once complete
// (see FileReplacement.h). Errors name the target the caller asked for, not
// that temporary file.
namespace {

template <typename Write>
void ReplaceFile(const std::string& fileName, Write write) {
    // Only EStreamError is rewrapped, and other exceptions pass through unchanged. In both cases
    // Commit is skipped, so the target is only replaced after a successful write.
    TFileReplacement file(fileName);
    try {
        write(file.Stream());
    } catch (const EStreamError& e) {
        throw EWriteError(FileErrorText("Cannot write file", fileName, e), e.SystemError());
    }
    file.Commit();
}

}  // namespace

void TBasedSWFStream::SaveToFile(const std::string& fileName) {
    ReplaceFile(fileName, [this](TStream& dest) { SaveToStream(dest); });
}

void TBasedSWFStream::StreamToFile(const std::string& fileName) {
    ReplaceFile(fileName, [this](TStream& dest) { StreamTo(dest); });
}

}  // namespace qv
