// TFlashImage: a bitmap character. It keeps a BMP picture (written as
// DefineBitsLossless / DefineBitsLossless2) or JPEG bytes (written as
// DefineBitsJPEG2 / DefineBitsJPEG3).
//
// The lossless payload's layout: movie/LosslessPayload.h.
#pragma once

#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "media/ImageReader.h"
#include "movie/FlashObject.h"
#include "movie/LosslessPayload.h"
#include "platform/Stream.h"
#include "platform/WorkerPool.h"

namespace qv {

// DataState values.
enum TFlashImageDataState : uint8_t {
    dsNone = 0,          // nothing loaded
    dsEmpty = 1,         // Data exists but is empty
    dsLossless = 2,      // picture in Reader; Data is its payload once built
    dsJPEGEncoded = 3,   // a JPEG encoded here into Data
    dsJPEGFile = 4,      // Data is the JPEG file itself
};

// Largest JPEG file taken.
constexpr int64_t kMaxFlashJPEGFileSize = 256 * 1024 * 1024;

class TFlashImage : public TFlashIDObject {
public:
    // Loads the file when the name is not empty.
    explicit TFlashImage(TFlashMovie* owner, const std::string& fileName = std::string());

    // Copies the other image's settings, picture and data.
    void Assign(const TBasedSWFObject& source) override;
    // 3 with alpha, else 2.
    uint8_t MinVersion() const override { return FHasAlpha ? 3 : 2; }
    void WriteToStream(TBitsEngine& engine) override;

    // A .bmp or .jpg/.jpeg file; any other extension raises EFlashError.
    void LoadFromFile(const std::string& fileName);
    // A picture in memory (a copy of reader).
    void LoadFromBMP(const TBMPReader& reader);
    void LoadFromBMP(std::unique_ptr<TBMPReader> reader);

    // Colour-table entry index of an indexed picture gets this alpha (and
    // black for alpha 0); the image then carries alpha. Does nothing for
    // other pictures or an index past ColorCount.
    void SetAlphaIndex(uint8_t index, uint8_t alpha);

    // A 32-bit picture whose fourth bytes are all 0 is written opaque, as
    // many files leave that byte unused. With this set the fourth byte is
    // alpha even then, so a wholly transparent picture stays transparent.
    bool AlphaAlwaysUsed() const { return FAlphaAlwaysUsed; }
    void SetAlphaAlwaysUsed(bool value) { FAlphaAlwaysUsed = value; }

    bool ConvertProgressive() const { return FConvertProgressive; }
    // Switched on for a JPEG used as it is, re-reads it and re-encodes it
    // as baseline when it is progressive.
    void SetConvertProgressive(bool value);

    // Compresses the picture into Data (lossless images).
    void BuildLosslessData();
    // Declares the picture final: its payload is compressed now, on the
    // pool's threads when a pool is given (the pool must outlive the job,
    // which it does by running every job before it ends), and the picture
    // itself is let go, so the image keeps only the compressed payload.
    // Changes to the picture after this (SetAlphaIndex) no longer apply.
    // Does nothing for JPEG images or when there is no picture.
    void CompressPayload(TWorkerPool* pool = nullptr);
    // The payload bytes the tag carries (built first when needed).
    std::vector<uint8_t> PayloadBytes();

    TStream& Data();
    // Bytes of the payload built so far (0 when none), after waiting for a
    // compression still running.
    int64_t DataSize();
    bool HasData() const { return FData != nullptr; }
    uint8_t DataState() const { return FDataState; }
    bool IsJPEG() const { return FIsJPEG; }
    TBMPReader& Reader();
    bool HasReader() const { return FReader != nullptr; }
    // Raw alpha plane of a JPEG image (one byte per pixel); written
    // compressed in a DefineBitsJPEG3 when not empty.
    TMemoryStream& AlphaData();
    uint32_t ColorCount() const { return FColorCount; }
    bool HasAlpha() const { return FHasAlpha; }
    uint16_t Width() const { return FWidth; }
    uint16_t Height() const { return FHeight; }
    uint32_t PaddedWidth() const { return FPaddedWidth; }
    uint8_t BitmapFormat() const { return FBitmapFormat; }

    // What the payload's layout depends on besides the pixels.
    TLosslessLayout Layout() const;

private:
    void Reset();
    // Takes the payload of CompressPayload into Data once it is ready.
    void SettlePayload();
    void LoadJPEG(const std::string& fileName);
    void ReadPictureDescription();
    // Copies Data to the engine's stream; a whole JPEG file loses its own
    // start and end markers, as the tag writes one pair of its own.
    void WriteData(TBitsEngine& engine);
    void WriteAlphaData(TBitsEngine& engine);

    std::unique_ptr<TStream> FData;
    // The payload being compressed by a pool's thread.
    std::shared_future<std::vector<uint8_t>> FPending;
    std::unique_ptr<TBMPReader> FReader;
    std::unique_ptr<TMemoryStream> FAlphaData;
    std::string FFileName;
    uint32_t FColorCount = 0;
    uint16_t FWidth = 0;
    uint16_t FHeight = 0;
    uint32_t FPaddedWidth = 0;  // up to 65536: rows of 65535 pixels are padded
    uint8_t FBitmapFormat = 0;
    uint8_t FDataState = dsNone;
    bool FIsJPEG = false;
    bool FHasAlpha = false;
    bool FConvertProgressive = false;
    bool FAlphaAlwaysUsed = false;
};

// The message for a file extension the images do not take.
std::string UnsupportedImageFormatMessage(const std::string& ext);

}  // namespace qv
