// The checked parse of a whole BMP file's headers (the records themselves are
// in platform/BMPRecords.h).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/BMPRecords.h"
#include "platform/ByteReader.h"
#include "platform/Exceptions.h"

namespace qv {

// A BMP file that this reader does not accept (unsupported or implausible).
class EBMPError : public Exception {
public:
    using Exception::Exception;
};

// File header, the largest information header and a full colour table.
constexpr uint32_t BMPMaxHeadBytes = BMPFileHeaderSize + BMPV5HeaderSize + BMPMaxColors * BMPColorEntrySize;
// Largest picture accepted, in pixels; bounds every buffer built from a file.
constexpr int64_t BMPMaxPixels = int64_t(1) << 28;

// A 40-byte information header and 256 colour entries. For bit-field
// pictures the first three entries hold the red, green and blue masks.
struct TBMPInfo {
    TBitmapInfoHeader Header;
    std::array<TRGBQuad, BMPMaxColors> Colors{};
};

// A colour slot read as (or set to) a little-endian 32-bit mask.
uint32_t SlotMask(const TRGBQuad& slot);
void SetSlotMask(TRGBQuad& slot, uint32_t mask);

// Number of bits in a contiguous mask; 0 for 0; raises EBMPError when the
// set bits have a gap.
uint8_t MaskWidth(uint32_t mask);
// Index of the lowest set bit (mask must not be 0).
uint8_t MaskShift(uint32_t mask);


struct TBMPChannelMasks {
    uint32_t Red = 0;
    uint32_t Green = 0;
    uint32_t Blue = 0;
    uint32_t Alpha = 0;  // V4/V5 headers only; 0 when absent or unusable
};

// Everything the headers of one file say, checked.
struct TBMPFileHeaders {
    TBitmapFileHeader File;
    uint32_t HeaderSize = 0;  // 12, 40, 108 or 124
    // The information block: a core header converted to the 40-byte form;
    // biHeight keeps the file's sign. Colour entries past ColorCount are 0.
    TBMPInfo Info;
    uint32_t ColorCount = 0;   // colour entries taken from the file
    TBMPChannelMasks Masks;    // the file's masks, for BI_BITFIELDS only
};

// Parses the file header, information header, bit-field masks and colour
// table from the first bytes of a file of fileSize bytes (head holds at least
// min(fileSize, BMPMaxHeadBytes) of them). Every field is checked:
// unsupported header sizes, depths and compressions, a width that is not
// positive, a zero height, a top-down run-length picture, a picture above
// BMPMaxPixels, a pixel-data offset past the end of the file and invalid
// masks raise EBMPError; a file that ends inside its headers raises EReadError.
TBMPFileHeaders ReadBMPHeaders(TByteReader& head, uint64_t fileSize);

}  // namespace qv
