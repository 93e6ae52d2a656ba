// The clipboard as the graphics code sees it: numbered formats, named ones
// registered by the program, and a clipboard that takes and gives bitmaps
// and raw data. The desktop window installs the system clipboard; without
// it a clipboard in memory serves.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/Bitmap.h"

namespace qv {

using TClipboardFormat = uint32_t;

// The platform's bitmap format.
inline constexpr TClipboardFormat CF_BITMAP = 2;

// The number of a named format: the same name (compared exactly) always
// gives the same number, 0xC000 and above.
TClipboardFormat RegisterClipboardFormat(const std::string& Name);
// The name of a registered format; empty for any other number.
std::string ClipboardFormatName(TClipboardFormat Format);

class TClipboard {
public:
    virtual ~TClipboard() = default;

    // Removes everything the clipboard holds.
    virtual void Clear() = 0;
    virtual bool HasFormat(TClipboardFormat Format) const = 0;
    // Each setter answers false when the clipboard refuses the data.
    virtual bool SetBitmap(const TBitmap& Bitmap) = 0;
    virtual bool SetData(TClipboardFormat Format, const std::vector<uint8_t>& Data) = 0;
    // False when the clipboard holds nothing in that format.
    virtual bool GetBitmap(TBitmap& Bitmap) const = 0;
    virtual bool GetData(TClipboardFormat Format, std::vector<uint8_t>& Data) const = 0;
};

// A clipboard kept in the process.
class TMemoryClipboard : public TClipboard {
public:
    void Clear() override;
    bool HasFormat(TClipboardFormat Format) const override;
    bool SetBitmap(const TBitmap& Bitmap) override;
    bool SetData(TClipboardFormat Format, const std::vector<uint8_t>& Data) override;
    bool GetBitmap(TBitmap& Bitmap) const override;
    bool GetData(TClipboardFormat Format, std::vector<uint8_t>& Data) const override;

private:
    std::unique_ptr<TBitmap> FBitmap;
    std::map<TClipboardFormat, std::vector<uint8_t>> FData;
};

// The clipboard of the program: the installed one, else a process-wide
// TMemoryClipboard.
TClipboard& Clipboard();
// Installs a clipboard (not owned); nullptr goes back to the memory one.
void SetClipboard(TClipboard* Value);

}  // namespace qv
