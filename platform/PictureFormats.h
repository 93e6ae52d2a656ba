// The picture formats the program knows: graphic classes registered for a
// file extension and for clipboard formats, so that a picture can be made
// from a file name or from what the clipboard holds.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Clipboard.h"
#include "platform/Graphics.h"

namespace qv {

using TGraphicFactory = std::function<std::unique_ptr<TGraphic>()>;

struct TPictureFileFormat {
    std::string Extension;  // without the dot, as registered
    std::string Description;
    std::string ClassName;
    TGraphicFactory Create;
};

struct TPictureClipboardFormat {
    TClipboardFormat Format;
    std::string ClassName;
    TGraphicFactory Create;
};

// A later registration of the same extension or format wins.
void RegisterFileFormat(const std::string& Extension, const std::string& Description,
                        const std::string& ClassName, TGraphicFactory Create);
void RegisterClipboardFormat(TClipboardFormat Format, const std::string& ClassName,
                             TGraphicFactory Create);
// Forgets every file and clipboard format of the class.
void UnregisterGraphicClass(const std::string& ClassName);

// The format of an extension (with or without the dot, any letter case), or
// nullptr. The pointer stays valid until the next registration change.
const TPictureFileFormat* FindFileFormat(const std::string& Extension);
const TPictureClipboardFormat* FindClipboardFormat(TClipboardFormat Format);
// Every registered file format, earliest first.
std::vector<TPictureFileFormat> FileFormats();

}  // namespace qv
