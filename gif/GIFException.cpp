/*
 * Raises GIF errors as GIFException and builds the texts of pixel-limit errors from a part's name,
 * its size or pixel total, and the limit.
 */
#include "gif/GIFException.h"

namespace qv {

void GIFError(const std::string& Message) { throw GIFException(Message); }

std::string PixelLimitMessage(const std::string& what, int64_t width, int64_t height, int64_t limit) {
    return what + " (" + std::to_string(width) + " x " + std::to_string(height) +
           " pixels) is over the limit of " + std::to_string(limit) + " pixels";
}

std::string TotalPixelLimitMessage(const std::string& what, int64_t pixels, int64_t limit) {
    return what + ": " + std::to_string(pixels) + " pixels in all, over the limit of " +
           std::to_string(limit);
}

}  // namespace qv
