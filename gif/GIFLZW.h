// The variable-length-code LZW of GIF89a: the decoder that fills a frame's
// pixels from its table-based image data, and a plain encoder for writing.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/Stream.h"

namespace qv {

// How decoding of one frame ended.
enum class TLZWResult {
    lzwNoCodeSize,  // the stream ended before the minimum code size byte
    lzwComplete,    // every pixel got a value
    lzwEndCode,     // the end code came before the last pixel
    lzwDataEnded,   // the data ran out before the last pixel
};

using TLZWWarnEvent = std::function<void(const std::string& Message)>;

// Decodes table-based image data at the stream's position (the minimum code
// size byte) into Pixels, Width·Height bytes in natural row order, which the
// caller has filled with the value that pixels without data keep. Interlaced
// data arrives in the standard's four passes. Raises GIFException
// "GIF 数据无效" for a minimum code size of 12 or more and "Circular decoder
// table entry" for a corrupt string table.
TLZWResult DecodeLZW(TStream& Stream, uint8_t* Pixels, uint32_t Width, uint32_t Height,
                     bool Interlaced, const TLZWWarnEvent& Warn);

// Writes Pixels as table-based image data: the minimum code size byte (2..8;
// every pixel must be below 2^MinCodeSize), data sub-blocks of up to 255
// bytes and the zero-length block. Interlaced writes the rows in the four
// passes.
void EncodeLZW(TStream& Stream, const uint8_t* Pixels, uint32_t Width, uint32_t Height,
               bool Interlaced, int MinCodeSize);

}  // namespace qv
