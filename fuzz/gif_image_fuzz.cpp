// libFuzzer target: TGIFImage::LoadFromStream on arbitrary bytes. Loading
// may fail only with GIFException (or the stream errors it passes on);
// anything else, a crash or a sanitizer report is a finding.
#include <cstddef>
#include <cstdint>

#include "gif/GIFException.h"
#include "gif/GIFImage.h"
#include "platform/Stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qv::TGIFImage image;
    image.OnWarn = [](qv::TPersistent*, qv::TGIFSeverity, const std::string&) {};
    qv::TBytesStream stream(data, int64_t(size));
    try {
        image.LoadFromStream(stream);
    } catch (const qv::GIFException&) {
    } catch (const qv::EStreamError&) {
    }
    // Whatever was read must be consistent and writable.
    for (int i = 0; i < image.SubImages().Count(); ++i) {
        qv::TGIFSubImage* f = image.SubImages().SubImage(i);
        if (f->PixelDataSize() != uint32_t(f->Width()) * f->Height()) __builtin_trap();
    }
    return 0;
}
