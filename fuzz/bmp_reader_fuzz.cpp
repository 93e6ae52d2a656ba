// libFuzzer target for TBMPReader and ReadJPEGSize: any input must load or
// raise a qv::Exception, never crash, hang or read out of bounds.
#include <cstddef>
#include <cstdint>

#include "media/ImageReader.h"
#include "platform/Stream.h"

namespace {

// Inputs declaring pictures above this many pixels are only parsed, not
// loaded: the reader would accept them (up to BMPMaxPixels), but zero-filling
// hundreds of megabytes per input makes fuzzing crawl.
constexpr int64_t FuzzMaxPixels = int64_t(1) << 22;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        qv::TByteReader head(data, size, "BMP headers");
        const qv::TBMPFileHeaders h = qv::ReadBMPHeaders(head, size);
        const int64_t rows = h.Info.Header.biHeight < 0 ? -int64_t(h.Info.Header.biHeight) : h.Info.Header.biHeight;
        if (int64_t(h.Info.Header.biWidth) * rows <= FuzzMaxPixels) {
            qv::TBMPReader reader;
            qv::TBytesStream stream(data, int64_t(size));
            reader.LoadFromStream(stream);
            for (int32_t r = 0; r < reader.Height(); ++r) (void)reader.DisplayRow(r)[0];
            reader.CountUsedColors();
            qv::TMemoryStream saved;
            reader.SaveToStream(saved);
            qv::TBMPReader again;
            again.LoadFromStream(saved);
            if (again.Header().biSizeImage != reader.Header().biSizeImage) __builtin_trap();
        }
    } catch (const qv::Exception&) {
    }
    uint16_t width = 0, height = 0;
    qv::TBytesStream jpeg(data, int64_t(size));
    qv::ReadJPEGSize(jpeg, width, height);
    return 0;
}
