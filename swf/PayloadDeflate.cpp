#include "swf/PayloadDeflate.h"

#include <memory>

#include <libdeflate.h>

#include "platform/Exceptions.h"

namespace qv {

namespace {

struct TCompressorFree {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

}  // namespace

std::vector<uint8_t> DeflatePayload(const uint8_t* data, size_t size, int level) {
    // One compressor per call: it is not shared between threads, and making
    // one costs little next to a picture.
    std::unique_ptr<libdeflate_compressor, TCompressorFree> c(libdeflate_alloc_compressor(level));
    if (!c) throw EStreamError("Cannot start zlib compression");
    std::vector<uint8_t> out(libdeflate_zlib_compress_bound(c.get(), size));
    const size_t n = libdeflate_zlib_compress(c.get(), size ? data : nullptr, size, out.data(), out.size());
    // The bound always leaves room; 0 would mean it did not.
    if (n == 0) throw EStreamError("zlib compression failed");
    out.resize(n);
    out.shrink_to_fit();
    return out;
}

}  // namespace qv
