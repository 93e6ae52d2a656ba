/*
 * Holds one picture for an SWF bitmap tag and produces its payload. A JPEG is kept as the file's
 * bytes, or as a baseline re-encoding when progressive conversion is on. A BMP is kept in a
 * TBMPReader and compressed into a lossless payload, either on demand in BuildLosslessData or
 * ahead of time in CompressPayload, possibly on a worker pool. FDataState records what FData
 * holds, and the methods that read FData call SettlePayload first to collect a pending job.
 * WriteToStream picks the tag from the JPEG flag and the alpha, and writes the bytes through
 * callbacks.
 */
#include "movie/FlashImage.h"

#include <algorithm>
#include <cstring>

#include "movie/FlashMovie.h"
#include "movie/JpegCodec.h"
#include "platform/Types.h"
#include "swf/SWFBitmaps.h"
#include "swf/PayloadDeflate.h"
#include "swf/ZLibStreams.h"

namespace qv {

namespace {

// Returns the extension without its dot and upper-cases only ASCII letters: "photo.jpeg" gives
// "JPEG", and a dot in a folder name gives empty.
std::string UpperExtension(const std::string& fileName) {
    const size_t slash = fileName.find_last_of("/\\");
    const size_t dot = fileName.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string();
    std::string ext = fileName.substr(dot + 1);
    for (char& c : ext)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return ext;
}

void WriteFrom(TStream& source, TStream& dest, int64_t start, int64_t count) {
    // A zero or negative count writes nothing and leaves the source position alone.
    if (count <= 0) return;
    source.SetPosition(start);
    dest.CopyFrom(source, count);
}

}  // namespace

std::string UnsupportedImageFormatMessage(const std::string& ext) {
    // Builds the text that is thrown for an extension LoadFromFile does not handle.
    return "图像格式 \"    " + ext + "\" 不支持！      ";
}

TFlashImage::TFlashImage(TFlashMovie* owner, const std::string& fileName) : TFlashIDObject(owner) {
    if (!fileName.empty()) LoadFromFile(fileName);
}

TStream& TFlashImage::Data() {
    // The stream is made on first use; an image with nothing loaded moves to dsEmpty.
    if (!FData) {
        FData = std::make_unique<TMemoryStream>();
        if (FDataState == dsNone) FDataState = dsEmpty;
    }
    return *FData;
}

TBMPReader& TFlashImage::Reader() {
    if (!FReader) FReader = std::make_unique<TBMPReader>();
    return *FReader;
}

TMemoryStream& TFlashImage::AlphaData() {
    if (!FAlphaData) FAlphaData = std::make_unique<TMemoryStream>();
    return *FAlphaData;
}

void TFlashImage::Reset() {
    FData.reset();
    FPending = {};
    FIsJPEG = false;
    FHasAlpha = false;
    FColorCount = 0;
    FBitmapFormat = 0;
    FPaddedWidth = 0;
    FDataState = dsNone;
}

void TFlashImage::LoadFromFile(const std::string& fileName) {
    const std::string ext = UpperExtension(fileName);
    if (ext == "JPG" || ext == "JPEG") {
        LoadJPEG(fileName);
    } else if (ext == "BMP") {
        auto reader = std::make_unique<TBMPReader>();
        reader->LoadFromFile(fileName);
        LoadFromBMP(std::move(reader));
    } else {
        throw EFlashError(UnsupportedImageFormatMessage(ext));
    }
    // Set after the load because LoadFromBMP clears it; SetConvertProgressive later reloads a JPEG
    // from this name.
    FFileName = fileName;
}

void TFlashImage::LoadFromBMP(const TBMPReader& reader) {
    LoadFromBMP(std::make_unique<TBMPReader>(reader));
}

void TFlashImage::LoadFromBMP(std::unique_ptr<TBMPReader> reader) {
    if (!reader) throw EFlashError("No BMP picture given");
    // Everything is checked before the image changes.
    const int32_t w = reader->Width(), h = reader->Height();
    if (w <= 0 || h <= 0 || reader->RowTable().size() != size_t(h))
        throw EFlashError("BMP picture is empty");
    // Width and height must fit the 16-bit fields they are stored in.
    if (uint32_t(w) > 65535 || uint32_t(h) > 65535)
        throw EFlashError("BMP picture of " + std::to_string(w) + "x" + std::to_string(h) +
                          " pixels is larger than an SWF bitmap (65535x65535)");
    switch (reader->BitCount()) {
        case 1: case 4: case 8: case 16: case 24: case 32: break;
        default:
            throw EFlashError("BMP pictures of " + std::to_string(reader->BitCount()) +
                              " bits per pixel are not supported");
    }
    // Reset comes only after every check, so a rejected picture leaves the image as it was;
    // LoadFromFile sets the cleared name again afterwards.
    Reset();
    FReader = std::move(reader);
    FFileName.clear();
    ReadPictureDescription();
}

// Width and Height are the picture's real size (its row count whatever
// the row order of the file).
void TFlashImage::ReadPictureDescription() {
    TBMPReader& r = *FReader;
    FWidth = uint16_t(r.Width());
    FHeight = uint16_t(r.Height());
    FColorCount = 0;
    switch (r.BitCount()) {
        case 1:
        case 4:
        case 8:
            FBitmapFormat = kFlashBitmapIndexed;
            // At least one colour, so the tag's table size of FColorCount - 1 cannot wrap below 0.
            FColorCount = std::max<uint32_t>(1, r.CountUsedColors());
            // Indexed rows round up to 4 pixels: width 10 gives 12.
            FPaddedWidth = (uint32_t(FWidth) + 3) & ~3u;
            break;
        case 16:
            FBitmapFormat = kFlashBitmap16;
            // 16-bit rows round up to 2 pixels: width 5 gives 6.
            FPaddedWidth = (uint32_t(FWidth) + 1) & ~1u;
            break;
        case 24:
            FBitmapFormat = kFlashBitmap24;
            FPaddedWidth = FWidth;
            break;
        case 32:
            FBitmapFormat = kFlashBitmap32;
            FPaddedWidth = FWidth;
            // 32-bit pixels carry alpha, which later selects the Lossless2 tag.
            FHasAlpha = true;
            break;
    }
    // BuildLosslessData, CompressPayload and SetAlphaIndex all require this state.
    FDataState = dsLossless;
}

// Data is the file itself unless a progressive file is to be converted;
// then it is decoded and encoded again as a baseline JPEG.
void TFlashImage::LoadJPEG(const std::string& fileName) {
    uint16_t w = 0, h = 0;
    bool progressive = false;
    // All reading and converting happen before Reset, so a throw along the way leaves the image
    // unchanged.
    if (!ReadJPEGSize(fileName, w, h, &progressive))
        throw EFlashError("\"" + fileName + "\" is not a JPEG file");
    auto file = std::make_unique<TFileStream>(fileName, TFileMode::fmOpenRead);
    if (file->Size() > kMaxFlashJPEGFileSize)
        throw EFlashError("JPEG file \"" + fileName + "\" is too large");
    std::unique_ptr<TStream> data;
    uint8_t state = dsJPEGFile;
    if (FConvertProgressive && progressive) {
        std::vector<uint8_t> bytes(size_t(file->Size()));
        file->ReadBuffer(bytes.data(), int64_t(bytes.size()));
        const TJPEGPicture picture = DecodeJPEG(bytes.data(), bytes.size());
        const std::vector<uint8_t> encoded = EncodeJPEGBaseline(picture);
        auto memory = std::make_unique<TMemoryStream>();
        memory->WriteBuffer(encoded.data(), int64_t(encoded.size()));
        data = std::move(memory);
        state = dsJPEGEncoded;
    } else {
        // Otherwise the open file stream itself becomes the data, and it is read when the tag is
        // written.
        data = std::move(file);
    }
    Reset();
    // Reset does not drop the reader, so any BMP picture is released here.
    FReader.reset();
    FIsJPEG = true;
    FWidth = w;
    FHeight = h;
    FData = std::move(data);
    FDataState = state;
}

void TFlashImage::SetConvertProgressive(bool value) {
    // Only a change from off to on acts, and only for an unconverted JPEG with a known file name.
    const bool switchedOn = value && !FConvertProgressive;
    FConvertProgressive = value;
    if (switchedOn && FDataState == dsJPEGFile && !FFileName.empty()) {
        try {
            LoadJPEG(FFileName);
        } catch (...) {
            FConvertProgressive = false;  // the file stays in use as it is
            throw;
        }
    }
}

void TFlashImage::SetAlphaIndex(uint8_t index, uint8_t alpha) {
    // Alpha applies only to an indexed BMP still held as a reader, and only to colours in use.
    if (!FReader || FDataState != dsLossless || FBitmapFormat != kFlashBitmapIndexed ||
        index >= FColorCount)
        return;
    FHasAlpha = true;
    TRGBQuad& entry = FReader->Palette()[index];
    entry.rgbReserved = alpha;
    // A fully transparent entry also gets black colour channels.
    if (alpha == 0) entry.rgbBlue = entry.rgbGreen = entry.rgbRed = 0;
    // A payload built before no longer matches.
    if (FData) FData.reset();
}

TLosslessLayout TFlashImage::Layout() const {
    return {FWidth, FHeight, FPaddedWidth, FColorCount, FBitmapFormat, FHasAlpha, FAlphaAlwaysUsed};
}

void TFlashImage::BuildLosslessData() {
    // Needs the BMP reader; once CompressPayload has released it, only a payload already present
    // can be written.
    if (!FReader || FDataState != dsLossless) throw EFlashError("Image has no BMP picture to encode");
    const std::vector<uint8_t> packed = CompressLosslessPayload(*FReader, Layout());
    auto data = std::make_unique<TMemoryStream>();
    data->WriteBuffer(packed.data(), int64_t(packed.size()));
    FData = std::move(data);
    FDataState = dsLossless;
}

void TFlashImage::CompressPayload(TWorkerPool* pool) {
    // Does nothing for JPEGs, without a reader, outside lossless state, or while a job is pending.
    if (FIsJPEG || !FReader || FDataState != dsLossless || FPending.valid()) return;
    if (!FData || FData->Size() == 0) {
        // The job owns the reader and a copy of the layout, so a worker shares no state with this
        // image.
        auto job = [reader = std::move(FReader), layout = Layout()]() mutable {
            return CompressLosslessPayload(std::move(reader), layout);
        };
        if (pool) {
            FPending = pool->Submit(std::move(job));
        } else {
            // Without a pool the job runs here and its bytes become the payload at once.
            const std::vector<uint8_t> packed = job();
            auto data = std::make_unique<TMemoryStream>();
            data->WriteBuffer(packed.data(), int64_t(packed.size()));
            FData = std::move(data);
        }
    }
    // The reader is dropped in every case, so afterwards SetAlphaIndex has no effect and the
    // payload is the only copy of the picture.
    FReader.reset();
}

void TFlashImage::SettlePayload() {
    if (!FPending.valid()) return;
    // The future is moved out and cleared before get(), so a job that threw leaves no pending
    // future behind.
    std::shared_future<std::vector<uint8_t>> pending = std::move(FPending);
    FPending = {};
    // No other image holds this job's future (Assign copies the bytes), so
    // the payload is taken over rather than copied.
    auto& packed = const_cast<std::vector<uint8_t>&>(pending.get());  // rethrows what the job raised
    FData = std::make_unique<TMemoryStream>(std::move(packed));
}

int64_t TFlashImage::DataSize() {
    SettlePayload();
    return FData ? FData->Size() : 0;
}

std::vector<uint8_t> TFlashImage::PayloadBytes() {
    SettlePayload();
    // A lossless image without a payload has one built now from the reader.
    if ((!FData || FData->Size() == 0) && !FIsJPEG) BuildLosslessData();
    TStream& data = Data();
    std::vector<uint8_t> bytes(size_t(data.Size()));
    data.SetPosition(0);
    data.ReadBuffer(bytes.data(), int64_t(bytes.size()));
    return bytes;
}

void TFlashImage::WriteData(TBitsEngine& engine) {
    SettlePayload();
    if ((!FData || FData->Size() == 0) && !FIsJPEG) BuildLosslessData();
    TStream& data = Data();
    const int64_t size = data.Size();
    int64_t start = 0, end = size;
    if (FIsJPEG) {
        // The tag frames the bytes with its own SOI and EOI markers; the
        // file's own pair is dropped so that the data is one JPEG stream.
        uint8_t head[2] = {0, 0}, tail[2] = {0, 0};
        // At least 4 bytes, so the head and tail pairs cannot overlap; a 1000-byte file with both
        // markers writes bytes 2 to 997, 996 in all.
        if (size >= 4) {
            data.SetPosition(0);
            data.ReadBuffer(head, 2);
            data.SetPosition(size - 2);
            data.ReadBuffer(tail, 2);
            if (head[0] == 0xFF && head[1] == 0xD8) start = 2;
            if (tail[0] == 0xFF && tail[1] == 0xD9) end = size - 2;
        }
    }
    WriteFrom(data, engine.Stream(), start, end - start);
}

void TFlashImage::WriteAlphaData(TBitsEngine& engine) {
    TMemoryStream& alpha = AlphaData();
    // The alpha bytes are zlib-compressed straight into the tag's stream; Finish ends that stream,
    // which is written even when there are no alpha bytes.
    TZCompressionStream z(engine.Stream(), -1);
    if (alpha.Size() > 0) z.WriteBuffer(alpha.Memory(), alpha.Size());
    z.Finish();
}

void TFlashImage::WriteToStream(TBitsEngine& engine) {
    auto onData = [this](TSWFObject&, TBitsEngine& e) { WriteData(e); };
    // Lossless tags need a BMP description; Lossless2 is chosen whenever the picture has alpha.
    if (!FIsJPEG) {
        if (FDataState != dsLossless) throw EFlashError("Image has no picture to write");
        std::unique_ptr<TSWFDefineBitsLossless> tag;
        if (FHasAlpha) tag = std::make_unique<TSWFDefineBitsLossless2>();
        else tag = std::make_unique<TSWFDefineBitsLossless>();
        tag->SetCharacterID(GetCharacterID());
        // 32-bit pictures are written with the SWF 24-bit format code.
        tag->SetBitmapFormat(FBitmapFormat == kFlashBitmap32 ? kSWFBitmap24 : FBitmapFormat);
        tag->SetWidth(FWidth);
        tag->SetHeight(FHeight);
        // The tag stores the colour count less one: 256 colours give 255.
        if (FBitmapFormat == kFlashBitmapIndexed) tag->SetColorTableSize(uint8_t(FColorCount - 1));
        tag->SetOnDataWrite(onData);
        tag->WriteToStream(engine);
    } else if (FAlphaData && FAlphaData->Size() > 0) {
        TSWFDefineBitsJPEG3 tag;
        tag.SetCharacterID(GetCharacterID());
        tag.SetOnDataWrite(onData);
        tag.SetOnAlphaDataWrite([this](TSWFObject&, TBitsEngine& e) { WriteAlphaData(e); });
        tag.WriteToStream(engine);
    } else {
        TSWFDefineBitsJPEG2 tag;
        tag.SetCharacterID(GetCharacterID());
        tag.SetOnDataWrite(onData);
        tag.WriteToStream(engine);
    }
}

void TFlashImage::Assign(const TBasedSWFObject& source) {
    const auto& src = SourceAs<TFlashImage>(source);
    if (&src == this) return;
    TFlashIDObject::Assign(src);
    // A payload still being compressed is waited for and copied, so that
    // each image holds the only future of its own job.
    FPending = {};
    std::unique_ptr<TMemoryStream> data;
    if (src.FPending.valid()) {
        // get() waits for the source's job to finish, and its bytes are copied into a new stream.
        data = std::make_unique<TMemoryStream>(src.FPending.get());
    } else if (src.FData) {
        data = std::make_unique<TMemoryStream>();
        const int64_t pos = src.FData->Position();
        src.FData->SetPosition(0);
        data->CopyFrom(*src.FData, src.FData->Size());
        src.FData->SetPosition(pos);
    }
    FReader = src.FReader ? std::make_unique<TBMPReader>(*src.FReader) : nullptr;
    FAlphaData.reset();
    if (src.FAlphaData) {
        FAlphaData = std::make_unique<TMemoryStream>();
        FAlphaData->WriteBuffer(src.FAlphaData->Memory(), src.FAlphaData->Size());
    }
    FData = std::move(data);
    FFileName = src.FFileName;
    FColorCount = src.FColorCount;
    FWidth = src.FWidth;
    FHeight = src.FHeight;
    FPaddedWidth = src.FPaddedWidth;
    FBitmapFormat = src.FBitmapFormat;
    FDataState = src.FDataState;
    FIsJPEG = src.FIsJPEG;
    FHasAlpha = src.FHasAlpha;
    FConvertProgressive = src.FConvertProgressive;
    FAlphaAlwaysUsed = src.FAlphaAlwaysUsed;
}

}  // namespace qv
