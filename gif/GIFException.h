// The GIF unit's error class and the fixed texts of its errors, warnings and
// progress reports.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Exceptions.h"

namespace qv {

class GIFException : public EInvalidGraphic { using EInvalidGraphic::EInvalidGraphic; };

// Errors (raised as GIFException) and warnings (given to Warn).
namespace gifmsg {
inline constexpr const char* sBadSignature = "GIF 签名无效";
inline constexpr const char* sPrematureEOF = "Premature end of data";
inline constexpr const char* sUnknownExtension = "Unknown extension type";
inline constexpr const char* sBadExtensionLabel = "Invalid extension introducer";
inline constexpr const char* sBadExtensionInstance =
    "Internal error: Extension Instance does not match Extension Label";
inline constexpr const char* sInvalidAppBlockSize = "Unsupported Application Extension block size";
inline constexpr const char* sInvalidData = "GIF 数据无效";
inline constexpr const char* sDecodeCircular = "Circular decoder table entry";
inline constexpr const char* sEmptyColorMap = "颜色位表是空的";
inline constexpr const char* sInvalidColor = "颜色索引无效";
inline constexpr const char* sTooManyColors = "Color table overflow";
inline constexpr const char* sBadWidth = "Image width too small for contained frames";
inline constexpr const char* sBadHeight = "Image height too small for contained frames";
inline constexpr const char* sUnsupportedVersion = "GIF 版本不支持";
inline constexpr const char* sInvalidPixelCoord = "Invalid pixel coordinates";
inline constexpr const char* sEmptyImage = "图像是空的";
inline constexpr const char* sNoColorTable = "No global or local color table defined";
inline constexpr const char* sOutOfMemDIB = "Failed to allocate memory for GIF DIB";
inline constexpr const char* sInvalidReduction = "Invalid reduction method";
inline constexpr const char* sUnsupportedClass = "Object type not supported for operation";
inline constexpr const char* sFailedPaste = "Failed to store GIF on clipboard";
inline constexpr const char* sUnknownClipboardFormat = "Unsupported clipboard format";
// Warnings only.
inline constexpr const char* sUnknownBlock = "未知 GIF 块类型";
inline constexpr const char* sScreenSizeExceeded = "Image exceeds Logical Screen size";
inline constexpr const char* sBadTrailer = "Invalid Image trailer";
inline constexpr const char* sDecodeTooFewBits = "Decoder bit buffer under-run";
// Standard error, before the message of an error that stopped an animation.
inline constexpr const char* sPainterStopped = "GIF animation stopped: ";
// Progress texts.
inline constexpr const char* sProgressLoading = "正在载入...";
inline constexpr const char* sProgressSaving = "正在保存...";
inline constexpr const char* sProgressRendering = "正在绘制...";
inline constexpr const char* sProgressOptimizing = "正在优化...";
inline constexpr const char* sProgressCopying = "正在复制...";
}  // namespace gifmsg

[[noreturn]] void GIFError(const std::string& Message);

// "logical screen (11390 x 12595 pixels) is over the limit of 1000000
// pixels": what names the part ("logical screen", "frame 3", ...).
std::string PixelLimitMessage(const std::string& what, int64_t width, int64_t height, int64_t limit);

// "frames 1 to 5: 1342177280 pixels in all, over the limit of 1073741824":
// what names the frames counted.
std::string TotalPixelLimitMessage(const std::string& what, int64_t pixels, int64_t limit);

}  // namespace qv
