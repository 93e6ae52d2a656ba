/*
 * Holds the display depth and the 16-bit green width as atomics, so a reader on any thread sees a
 * whole value. Each setter accepts only its listed values and raises EInvalidGraphic for anything
 * else, leaving the current setting as it was.
 */
#include "platform/Display.h"

#include <atomic>
#include <string>

#include "platform/Exceptions.h"

namespace qv {

namespace {
std::atomic<int> GDisplayBits{24};
std::atomic<int> GDisplayGreenBits{6};
}  // namespace

int DisplayBitsPerPixel() { return GDisplayBits.load(); }

void SetDisplayBitsPerPixel(int bits) {
    switch (bits) {
        case 1: case 4: case 8: case 16: case 24: case 32:
            GDisplayBits.store(bits);
            return;
        default:
            throw EInvalidGraphic("Invalid display depth " + std::to_string(bits));
    }
}

int DisplayGreenBits() { return GDisplayGreenBits.load(); }

void SetDisplayGreenBits(int bits) {
    if (bits != 5 && bits != 6)
        throw EInvalidGraphic("Invalid display green width " + std::to_string(bits));
    GDisplayGreenBits.store(bits);
}

}  // namespace qv
