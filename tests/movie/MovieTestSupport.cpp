/*
 * Gives the movie tests byte-level helpers: a zlib inflater that requires the stream to run to the
 * end of the buffer, blank pictures of a given size and depth, file save and load through the
 * platform streams, a libjpeg encoder that writes to memory, and a small PNG writer. The PNG
 * writer frames each chunk as length, type, data and a CRC-32 over type plus data, and stores the
 * pixels as one zlib stream of unfiltered rows. No helper keeps state between calls, and the
 * zlib-based ones report failure with std::runtime_error.
 */
#include "MovieTestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include <jpeglib.h>
#include <zlib.h>

namespace qv::test {

// offset must not exceed data.size(), or data.size() - offset wraps around; inflation runs until
// Z_STREAM_END and any other code but Z_OK throws.
Bytes Inflate(const Bytes& data, size_t offset) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) throw std::runtime_error("inflateInit");
    z.next_in = const_cast<Bytef*>(data.data() + offset);
    z.avail_in = uInt(data.size() - offset);
    Bytes out;
    uint8_t buffer[65536];
    int rc;
    do {
        z.next_out = buffer;
        z.avail_out = sizeof buffer;
        rc = inflate(&z, Z_NO_FLUSH);
        // Z_BUF_ERROR also lands here, so a truncated stream throws instead of looping without
        // progress.
        if (rc != Z_OK && rc != Z_STREAM_END) {
            inflateEnd(&z);
            throw std::runtime_error("bad zlib stream");
        }
        out.insert(out.end(), buffer, buffer + (sizeof buffer - z.avail_out));
    } while (rc != Z_STREAM_END);
    // Read before inflateEnd releases the stream state; input left over after the end marker is an
    // error.
    const bool rest = z.avail_in != 0;
    inflateEnd(&z);
    if (rest) throw std::runtime_error("bytes after the zlib stream");
    return out;
}

TBMPReader MakePicture(int32_t w, int32_t h, uint8_t bitCount) {
    TBMPReader r;
    r.SetSize(w, h, bitCount);
    return r;
}

void SaveBMP(const TBMPReader& reader, const std::string& fileName) {
    TFileStream f(fileName, TFileMode::fmCreate);
    reader.SaveToStream(f);
}

void SaveBytes(const Bytes& bytes, const std::string& fileName) {
    TFileStream f(fileName, TFileMode::fmCreate);
    f.WriteBuffer(bytes.data(), int64_t(bytes.size()));
}

Bytes LoadBytes(const std::string& fileName) {
    TMemoryStream m;
    m.LoadFromFile(fileName);
    return m.Bytes();
}

Bytes EncodeTestJPEG(int w, int h, const Bytes& rgb, bool progressive, int quality) {
    jpeg_compress_struct info{};
    jpeg_error_mgr err{};
    info.err = jpeg_std_error(&err);  // test data only: errors end the program
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long length = 0;
    // The memory destination allocates the output buffer and sets length, and the caller frees it
    // after the copy below.
    jpeg_mem_dest(&info, &buffer, &length);
    info.image_width = JDIMENSION(w);
    info.image_height = JDIMENSION(h);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    if (progressive) jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        // Rows are taken top first at w * 3 bytes each; for w = 48, scanline 2 starts at byte 288.
        JSAMPROW row = const_cast<uint8_t*>(rgb.data()) + size_t(info.next_scanline) * size_t(w) * 3;
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    Bytes out(buffer, buffer + length);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return out;
}

namespace {

void PutU32BE(Bytes& out, uint32_t v) {
    // Big-endian: 0x12345678 is pushed as 12 34 56 78.
    for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(v >> s));
}

void PutChunk(Bytes& out, const char* type, const Bytes& data) {
    PutU32BE(out, uint32_t(data.size()));
    Bytes typed(type, type + 4);
    typed.insert(typed.end(), data.begin(), data.end());
    out.insert(out.end(), typed.begin(), typed.end());
    // The CRC covers the type and the data but not the length, as PNG requires.
    PutU32BE(out, uint32_t(crc32(0, typed.data(), uInt(typed.size()))));
}

}  // namespace

void SavePNG(const std::string& fileName, int w, int h, const Bytes& rgb) {
    Bytes out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    Bytes ihdr;
    PutU32BE(ihdr, uint32_t(w));
    PutU32BE(ihdr, uint32_t(h));
    // Bit depth 8, colour type 2 (RGB), then compression, filter and interlace methods all 0.
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
    PutChunk(out, "IHDR", ihdr);
    Bytes raw;
    for (int y = 0; y < h; ++y) {
        // Each row starts with filter type 0, so raw holds h * (w * 3 + 1) bytes; a 2 x 2 picture
        // gives 14.
        raw.push_back(0);
        raw.insert(raw.end(), rgb.begin() + long(y) * w * 3, rgb.begin() + long(y + 1) * w * 3);
    }
    // compressBound is the worst case; compress writes the real length back into size, hence the
    // resize.
    uLongf size = compressBound(uLong(raw.size()));
    Bytes packed(size);
    if (compress(packed.data(), &size, raw.data(), uLong(raw.size())) != Z_OK)
        throw std::runtime_error("compress");
    packed.resize(size);
    PutChunk(out, "IDAT", packed);
    // IEND carries no data, so it is 12 bytes: length, type and CRC.
    PutChunk(out, "IEND", {});
    SaveBytes(out, fileName);
}

}  // namespace qv::test
