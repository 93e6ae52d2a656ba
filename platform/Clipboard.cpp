/*
 * Keeps the process-wide table of named clipboard formats and the in-memory clipboard, and decides
 * which clipboard Clipboard() hands out. A name's number is its position in a mutex-guarded list
 * plus 0xC000, so a name keeps its number for the life of the process. TMemoryClipboard holds one
 * bitmap copy apart from a map of raw byte payloads keyed by format, and CF_BITMAP goes through
 * the bitmap slot only.
 */
#include "platform/Clipboard.h"

#include <mutex>

namespace qv {

namespace {

struct TFormatNames {
    std::mutex Lock;
    std::vector<std::string> Names;  // format 0xC000 + i
};

// A function-local static is built on first use, so registering a format works even during other
// objects' static initialisation.
TFormatNames& FormatNames() {
    static TFormatNames names;
    return names;
}

constexpr TClipboardFormat FirstRegisteredFormat = 0xC000;

TClipboard*& InstalledClipboard() {
    static TClipboard* installed = nullptr;
    return installed;
}

}  // namespace

TClipboardFormat RegisterClipboardFormat(const std::string& Name) {
    TFormatNames& names = FormatNames();
    std::lock_guard<std::mutex> guard(names.Lock);
    for (size_t i = 0; i < names.Names.size(); ++i)
        if (names.Names[i] == Name) return FirstRegisteredFormat + TClipboardFormat(i);
    names.Names.push_back(Name);
    return FirstRegisteredFormat + TClipboardFormat(names.Names.size() - 1);
}

std::string ClipboardFormatName(TClipboardFormat Format) {
    TFormatNames& names = FormatNames();
    std::lock_guard<std::mutex> guard(names.Lock);
    // Numbers below 0xC000 are turned away first so the subtraction cannot wrap; with one name
    // registered, 0xC001 gives offset 1, out of range, so the result is empty.
    if (Format < FirstRegisteredFormat || Format - FirstRegisteredFormat >= names.Names.size()) return {};
    return names.Names[Format - FirstRegisteredFormat];
}

void TMemoryClipboard::Clear() {
    FBitmap.reset();
    FData.clear();
}

bool TMemoryClipboard::HasFormat(TClipboardFormat Format) const {
    if (Format == CF_BITMAP) return FBitmap != nullptr;
    return FData.count(Format) > 0;
}

bool TMemoryClipboard::SetBitmap(const TBitmap& Bitmap) {
    // The copy is finished before FBitmap is replaced, so if Assign throws, the previous bitmap
    // stays.
    auto copy = std::make_unique<TBitmap>();
    copy->Assign(Bitmap);
    FBitmap = std::move(copy);
    return true;
}

bool TMemoryClipboard::SetData(TClipboardFormat Format, const std::vector<uint8_t>& Data) {
    // HasFormat and GetBitmap answer for CF_BITMAP from the bitmap slot only, so raw bytes stored
    // under that number could never be read back.
    if (Format == CF_BITMAP) return false;
    FData[Format] = Data;
    return true;
}

bool TMemoryClipboard::GetBitmap(TBitmap& Bitmap) const {
    if (!FBitmap) return false;
    Bitmap.Assign(*FBitmap);
    return true;
}

bool TMemoryClipboard::GetData(TClipboardFormat Format, std::vector<uint8_t>& Data) const {
    auto it = FData.find(Format);
    if (it == FData.end()) return false;
    Data = it->second;
    return true;
}

TClipboard& Clipboard() {
    static TMemoryClipboard memory;
    TClipboard* installed = InstalledClipboard();
    return installed ? *installed : memory;
}

void SetClipboard(TClipboard* Value) { InstalledClipboard() = Value; }

}  // namespace qv
