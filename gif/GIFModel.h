// The GIF object model's bases: the item every block object derives from and
// the owning lists of frames and of a frame's extension blocks. Also the
// checked stream reads every GIF block reader goes through.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Graphics.h"
#include "platform/Stream.h"

namespace qv {

class TGIFImage;
class TGIFSubImage;
class TGIFExtension;

// Severity of a reading problem given to Warn; 1 is the only one used.
using TGIFSeverity = int;

// What becomes of a frame's rectangle before the next frame is drawn (bits
// 2..4 of the graphic control packed byte). 4..7 are undefined: they are kept
// as read and act as None.
enum class TGIFDisposalMethod : uint8_t { None = 0, Keep = 1, RestoreBackground = 2, RestorePrevious = 3 };

// --- checked stream reads --------------------------------------------------

// One byte; false (and nothing consumed) at the end of the stream.
bool GIFReadByte(TStream& Stream, uint8_t& Value);
// Exactly Count bytes, or GIFException "Premature end of data".
void GIFReadExact(TStream& Stream, void* Buffer, size_t Count);
// Bytes left between the position and the end (0 when past the end).
int64_t GIFRemaining(TStream& Stream);
// Moves back over the byte just read.
void GIFStepBack(TStream& Stream);
// Moves forward by Count bytes, but never past the end of the stream.
void GIFSkip(TStream& Stream, int64_t Count);
void GIFWriteByte(TStream& Stream, uint8_t Value);
void GIFWriteWord(TStream& Stream, uint16_t Value);

// --- items -----------------------------------------------------------------

// A block object of a GIF image; OwnerImage is not owned.
class TGIFItem : public TPersistent {
public:
    explicit TGIFItem(TGIFImage* Image) : FOwnerImage(Image) {}
    std::string ClassName() const override { return "TGIFItem"; }

    TGIFImage* OwnerImage() const { return FOwnerImage; }

    // Lowest format version that can store the item: 1 = 87a, 2 = 89a.
    virtual int RequiredVersion() const { return 1; }
    // Forwards to the owning image's Warn with this item as sender.
    virtual void Warn(TGIFSeverity Severity, const std::string& Message);
    virtual void SaveToStream(TStream& Stream) = 0;
    virtual void LoadFromStream(TStream& Stream) = 0;
    virtual void SaveToFile(const std::string& FileName);
    virtual void LoadFromFile(const std::string& FileName);

protected:
    TGIFImage* FOwnerImage;
};

// An ordered list that owns its items: Delete and Clear free them, Remove
// only unlinks (used by items that unlink themselves when freed).
class TGIFList : public TPersistent {
public:
    explicit TGIFList(TGIFImage* Image) : FOwnerImage(Image) {}
    ~TGIFList() override;
    std::string ClassName() const override { return "TGIFList"; }

    TGIFImage* OwnerImage() const { return FOwnerImage; }
    int Count() const { return int(FItems.size()); }
    TGIFItem* Item(int Index) const;
    // Takes ownership; returns the new index.
    int Add(TGIFItem* Item);
    void Delete(int Index);
    void Remove(TGIFItem* Item);
    void Clear();
    int IndexOf(const TGIFItem* Item) const;

    virtual void Warn(TGIFSeverity Severity, const std::string& Message);
    virtual void SaveToStream(TStream& Stream);
    virtual void LoadFromStream(TStream& Stream, TPersistent* Parent) = 0;

protected:
    std::vector<TGIFItem*> FItems;
    TGIFImage* FOwnerImage;
};

// The frames of an image, in file order.
class TGIFImageList : public TGIFList {
public:
    using TGIFList::TGIFList;
    std::string ClassName() const override { return "TGIFImageList"; }

    TGIFSubImage* SubImage(int Index) const;
    void LoadFromStream(TStream& Stream, TPersistent* Parent) override;
    void SaveToStream(TStream& Stream) override;
};

// The extension blocks that came before one frame's image descriptor.
class TGIFExtensionList : public TGIFList {
public:
    using TGIFList::TGIFList;
    std::string ClassName() const override { return "TGIFExtensionList"; }

    TGIFExtension* Extension(int Index) const;
    // Parent is the frame the extensions belong to.
    void LoadFromStream(TStream& Stream, TPersistent* Parent) override;
};

}  // namespace qv
