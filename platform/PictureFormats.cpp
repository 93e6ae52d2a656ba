/*
 * Keeps the process-wide lists of graphic factories, one keyed by file extension and one by
 * clipboard format, both guarded by one recursive mutex. Registration appends to a list. Lookups
 * scan from the newest entry, so a later registration shadows an earlier one. The Find functions
 * return pointers into the vectors, so any later append or erase can move or drop what they point
 * at.
 */
#include "platform/PictureFormats.h"

#include <algorithm>
#include <cctype>
#include <mutex>

namespace qv {

namespace {

struct TRegistry {
    std::recursive_mutex Lock;
    std::vector<TPictureFileFormat> Files;
    std::vector<TPictureClipboardFormat> Clipboard;
};

// A function-local static is built on its first call, so it is ready even when that call comes
// during another file's static initialisation.
TRegistry& Registry() {
    static TRegistry registry;
    return registry;
}

// Drops one leading dot and upper-cases ASCII letters, so ".jpg", "jpg" and "JPG" all compare as
// "JPG"; the stored Extension keeps its registered form.
std::string Normalized(const std::string& Extension) {
    std::string e = !Extension.empty() && Extension[0] == '.' ? Extension.substr(1) : Extension;
    for (char& c : e) c = char(std::toupper(static_cast<unsigned char>(c)));
    return e;
}

}  // namespace

void RegisterFileFormat(const std::string& Extension, const std::string& Description,
                        const std::string& ClassName, TGraphicFactory Create) {
    TRegistry& r = Registry();
    std::lock_guard<std::recursive_mutex> guard(r.Lock);
    r.Files.push_back({Extension, Description, ClassName, std::move(Create)});
}

void RegisterClipboardFormat(TClipboardFormat Format, const std::string& ClassName,
                             TGraphicFactory Create) {
    TRegistry& r = Registry();
    std::lock_guard<std::recursive_mutex> guard(r.Lock);
    r.Clipboard.push_back({Format, ClassName, std::move(Create)});
}

void UnregisterGraphicClass(const std::string& ClassName) {
    TRegistry& r = Registry();
    std::lock_guard<std::recursive_mutex> guard(r.Lock);
    std::erase_if(r.Files, [&](const TPictureFileFormat& f) { return f.ClassName == ClassName; });
    std::erase_if(r.Clipboard, [&](const TPictureClipboardFormat& f) { return f.ClassName == ClassName; });
}

const TPictureFileFormat* FindFileFormat(const std::string& Extension) {
    TRegistry& r = Registry();
    std::lock_guard<std::recursive_mutex> guard(r.Lock);
    std::string wanted = Normalized(Extension);
    for (auto it = r.Files.rbegin(); it != r.Files.rend(); ++it)
        if (Normalized(it->Extension) == wanted) return &*it;
    return nullptr;
}

const TPictureClipboardFormat* FindClipboardFormat(TClipboardFormat Format) {
    TRegistry& r = Registry();
    std::lock_guard<std::recursive_mutex> guard(r.Lock);
    for (auto it = r.Clipboard.rbegin(); it != r.Clipboard.rend(); ++it)
        if (it->Format == Format) return &*it;
    return nullptr;
}

std::vector<TPictureFileFormat> FileFormats() {
    TRegistry& r = Registry();
    std::lock_guard<std::recursive_mutex> guard(r.Lock);
    return r.Files;
}

}  // namespace qv
