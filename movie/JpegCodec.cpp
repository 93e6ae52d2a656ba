/*
 * Turns JPEG bytes into a TJPEGPicture of packed RGB rows, and such a picture back into baseline
 * JPEG bytes, through libjpeg. DecodeJPEG and EncodeJPEGBaseline first check their input, then
 * hand the work to RunDecode or RunEncode. Each of those installs a TErrorManager whose error_exit
 * jumps back to its setjmp point, where it releases the library state and returns false. The
 * public function then raises EJPEGError with the text left in Message. Rejections found outside
 * the library write their own text into the same buffer, so every failure is reported the same
 * way.
 */
#include "movie/JpegCodec.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <jpeglib.h>

namespace qv {

namespace {

// libjpeg reports fatal errors through error_exit, which must not return:
// it jumps back to the call that set the jump buffer, which then raises.
struct TErrorManager {
    // Must stay the first member: libjpeg keeps a pointer to Base, and ErrorExit casts that
    // pointer back to the whole TErrorManager.
    jpeg_error_mgr Base;
    std::jmp_buf Jump;
    // Zeroed by the callers' err{}; filled by ErrorExit or by RunDecode's own rejections, then
    // appended to the exception text.
    char Message[JMSG_LENGTH_MAX];
};

void ErrorExit(j_common_ptr info) {
    auto* err = reinterpret_cast<TErrorManager*>(info->err);
    (*info->err->format_message)(info, err->Message);
    // Returns to the setjmp in RunDecode or RunEncode with value 1, so that branch runs instead of
    // the library call that failed.
    std::longjmp(err->Jump, 1);
}

// Warnings (corrupt but decodable data) are not errors here.
void OutputMessage(j_common_ptr) {}

// Runs the decoder; plain C state only, so longjmp leaves nothing undone
// but the library's own cleanup.
bool RunDecode(const uint8_t* data, size_t size, TJPEGPicture& out, TErrorManager& err) {
    jpeg_decompress_struct info{};
    info.err = jpeg_std_error(&err.Base);
    err.Base.error_exit = ErrorExit;
    err.Base.output_message = OutputMessage;
    // setjmp gives 0 on the first pass; a nonzero return means ErrorExit jumped here, and the
    // struct is destroyed before failing.
    if (setjmp(err.Jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    // TRUE demands an image in the data; a missing or broken header ends in ErrorExit rather than
    // a return value.
    jpeg_read_header(&info, TRUE);
    // Checked before out_color_space is forced to RGB below.
    if (info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK) {
        std::snprintf(err.Message, sizeof err.Message, "CMYK JPEG pictures are not supported");
        jpeg_destroy_decompress(&info);
        return false;
    }
    // 64-bit product, so large dimensions cannot wrap; 8192x8192 equals the limit and passes,
    // while 8193x8192 is refused.
    const uint64_t pixels = uint64_t(info.image_width) * info.image_height;
    if (pixels == 0 || pixels > kMaxJPEGPixels) {
        std::snprintf(err.Message, sizeof err.Message, "JPEG picture of %ux%u pixels is not taken",
                      unsigned(info.image_width), unsigned(info.image_height));
        jpeg_destroy_decompress(&info);
        return false;
    }
    // Read between the header and jpeg_start_decompress, while the scan layout is known.
    out.Progressive = jpeg_has_multiple_scans(&info);
    // Greyscale and YCbCr sources are converted to three bytes per pixel, matching the stride
    // below.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    // The output size is only fixed once jpeg_start_decompress has run.
    out.Width = info.output_width;
    out.Height = info.output_height;
    const size_t stride = size_t(out.Width) * 3;
    out.RGB.assign(stride * out.Height, 0);
    // One scanline per call, decoded straight into its row of out.RGB, top row first.
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = out.RGB.data() + stride * info.output_scanline;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

bool RunEncode(const TJPEGPicture& picture, int quality, std::vector<uint8_t>& out,
               TErrorManager& err) {
    jpeg_compress_struct info{};
    // Allocated by the memory destination; freed here on both the success and the error paths.
    unsigned char* buffer = nullptr;
    unsigned long length = 0;
    info.err = jpeg_std_error(&err.Base);
    err.Base.error_exit = ErrorExit;
    err.Base.output_message = OutputMessage;
    if (setjmp(err.Jump)) {
        jpeg_destroy_compress(&info);
        std::free(buffer);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &buffer, &length);
    info.image_width = picture.Width;
    info.image_height = picture.Height;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // Defaults depend on in_color_space, so it is set first; quality then overrides them, and TRUE
    // keeps the tables baseline-compatible.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    const size_t stride = size_t(picture.Width) * 3;
    while (info.next_scanline < info.image_height) {
        // JSAMPROW is non-const; the compressor only reads the row.
        JSAMPROW row = const_cast<uint8_t*>(picture.RGB.data()) + stride * info.next_scanline;
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    // Copied out before jpeg_destroy_compress and free release the buffer.
    out.assign(buffer, buffer + length);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return true;
}

}  // namespace

TJPEGPicture DecodeJPEG(const uint8_t* data, size_t size) {
    // Null or empty input is refused before libjpeg sees it.
    if (!data || size == 0) throw EJPEGError("JPEG data is empty");
    TJPEGPicture out;
    TErrorManager err{};
    if (!RunDecode(data, size, out, err))
        throw EJPEGError(std::string("JPEG picture cannot be decoded: ") + err.Message);
    return out;
}

std::vector<uint8_t> EncodeJPEGBaseline(const TJPEGPicture& picture, int quality) {
    const uint64_t pixels = uint64_t(picture.Width) * picture.Height;
    // Every check runs before libjpeg: 65500 is libjpeg's largest dimension, and RGB must be
    // exactly Width*Height*3 bytes, for example 15000 for 100x50.
    if (pixels == 0 || pixels > kMaxJPEGPixels || picture.Width > 65500 || picture.Height > 65500 ||
        picture.RGB.size() != pixels * 3)
        throw EJPEGError("JPEG picture of " + std::to_string(picture.Width) + "x" +
                         std::to_string(picture.Height) + " pixels cannot be encoded");
    std::vector<uint8_t> out;
    TErrorManager err{};
    if (!RunEncode(picture, quality, out, err))
        throw EJPEGError(std::string("JPEG picture cannot be encoded: ") + err.Message);
    return out;
}

}  // namespace qv
