// The display this program draws for. There is no screen device to measure,
// so its depth is a setting: 24 bits per pixel unless set otherwise (tests set
// 8 to take the paths of a 256-colour display).
#pragma once

namespace qv {

// Bits per pixel of the display (bits per pixel times planes).
int DisplayBitsPerPixel();
// One of 1, 4, 8, 16, 24, 32; anything else raises EInvalidGraphic.
void SetDisplayBitsPerPixel(int bits);

// Width of the green channel of a 16-bit display: 6 (5-6-5) unless set to 5
// (5-5-5); anything else raises EInvalidGraphic.
int DisplayGreenBits();
void SetDisplayGreenBits(int bits);

}  // namespace qv
