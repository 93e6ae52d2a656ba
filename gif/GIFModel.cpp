/*
 * Provides checked byte reads and writes for GIF streams, the warning and file plumbing shared by
 * block items, and lists that own their items as raw pointers. The frame list and the extension
 * list read blocks until they reach a byte that belongs to their caller. Each reader peeks at the
 * next introducer and steps back over it, so the block reader, or the caller after the loop, reads
 * that byte again. A frame or extension is held in a unique_ptr while it loads and only joins the
 * list once loading returns.
 */
#include "gif/GIFModel.h"

#include <algorithm>

#include "gif/GIFException.h"
#include "gif/GIFExtensions.h"
#include "gif/GIFImage.h"
#include "gif/GIFSubImage.h"
#include "platform/Types.h"

namespace qv {

// --- checked stream reads --------------------------------------------------

bool GIFReadByte(TStream& Stream, uint8_t& Value) { return Stream.Read(&Value, 1) == 1; }

void GIFReadExact(TStream& Stream, void* Buffer, size_t Count) {
    // A zero count returns before touching the stream, so an empty read never fails, even at the
    // end of the stream.
    if (Count == 0) return;
    if (Stream.Read(Buffer, int64_t(Count)) != int64_t(Count)) GIFError(gifmsg::sPrematureEOF);
}

int64_t GIFRemaining(TStream& Stream) {
    // A position past the end gives 0 rather than a negative count, so GIFSkip cannot seek
    // backwards because of it.
    int64_t position = Stream.Position();
    int64_t size = Stream.Size();
    return position < size ? size - position : 0;
}

void GIFStepBack(TStream& Stream) { Stream.Seek(-1, TSeekOrigin::soCurrent); }

void GIFSkip(TStream& Stream, int64_t Count) {
    Stream.Seek(std::min(Count, GIFRemaining(Stream)), TSeekOrigin::soCurrent);
}

void GIFWriteByte(TStream& Stream, uint8_t Value) { Stream.WriteBuffer(&Value, 1); }

void GIFWriteWord(TStream& Stream, uint16_t Value) {
    // GIF words are little-endian, so 0x1234 is written as 0x34 then 0x12.
    uint8_t b[2] = {uint8_t(Value & 0xFF), uint8_t(Value >> 8)};
    Stream.WriteBuffer(b, 2);
}

// --- TGIFItem --------------------------------------------------------------

void TGIFItem::Warn(TGIFSeverity Severity, const std::string& Message) {
    if (FOwnerImage) FOwnerImage->Warn(this, Severity, Message);
}

void TGIFItem::SaveToFile(const std::string& FileName) {
    TFileStream stream(FileName, TFileMode::fmCreate);
    SaveToStream(stream);
}

void TGIFItem::LoadFromFile(const std::string& FileName) {
    TFileStream stream(FileName, TFileMode::fmOpenRead);
    LoadFromStream(stream);
}

// --- TGIFList --------------------------------------------------------------

TGIFList::~TGIFList() { Clear(); }

TGIFItem* TGIFList::Item(int Index) const {
    if (Index < 0 || Index >= Count()) throw Exception("List index out of bounds (" + std::to_string(Index) + ")");
    return FItems[size_t(Index)];
}

int TGIFList::Add(TGIFItem* Item) {
    FItems.push_back(Item);
    // The index is taken after the push, so the first item added to an empty list returns 0.
    return Count() - 1;
}

void TGIFList::Delete(int Index) {
    TGIFItem* item = Item(Index);
    FItems.erase(FItems.begin() + Index);
    delete item;  // its own unlinking finds nothing left to remove
}

void TGIFList::Remove(TGIFItem* Item) {
    auto it = std::find(FItems.begin(), FItems.end(), Item);
    if (it != FItems.end()) FItems.erase(it);
}

void TGIFList::Clear() {
    while (!FItems.empty()) Delete(0);
}

int TGIFList::IndexOf(const TGIFItem* Item) const {
    auto it = std::find(FItems.begin(), FItems.end(), Item);
    return it == FItems.end() ? -1 : int(it - FItems.begin());
}

void TGIFList::Warn(TGIFSeverity Severity, const std::string& Message) {
    if (FOwnerImage) FOwnerImage->Warn(this, Severity, Message);
}

void TGIFList::SaveToStream(TStream& Stream) {
    for (TGIFItem* item : FItems) item->SaveToStream(Stream);
}

// --- TGIFImageList -----------------------------------------------------------

TGIFSubImage* TGIFImageList::SubImage(int Index) const {
    return static_cast<TGIFSubImage*>(Item(Index));
}

// Frames follow one another until the trailer 0x3B. Zero bytes between
// blocks are skipped; an introducer other than 0x21 or 0x2C ends the list
// with a warning and leaves that byte to the trailer reader.
void TGIFImageList::LoadFromStream(TStream& Stream, TPersistent*) {
    uint8_t b = 0;
    // Leaves the first nonzero byte in b; returns false at the end of the stream, which ends the
    // list quietly even without a trailer.
    auto nextNonZero = [&]() {
        while (GIFReadByte(Stream, b))
            if (b != 0) return true;
        return false;
    };
    if (!nextNonZero()) return;
    while (b != 0x3B) {
        // Puts the introducer back so the frame's own reader sees it.
        GIFStepBack(Stream);
        if (b != ExtensionIntroducer && b != TGIFSubImage::ImageSeparator) {
            Warn(1, gifmsg::sUnknownBlock);
            return;
        }
        // The unique_ptr frees the frame if its loading throws, before the list takes ownership.
        auto frame = std::make_unique<TGIFSubImage>(FOwnerImage);
        frame->LoadFromStream(Stream);
        Add(frame.release());
        if (FOwnerImage) {
            // Position·100/size, rounded to the nearest.
            int64_t size = Stream.Size();
            // Adding size before dividing by 2·size rounds to the nearest: position 2 of size 3
            // gives (400+3)/6 = 67.
            int64_t percent = size > 0 ? std::clamp<int64_t>((Stream.Position() * 200 + size) / (2 * size), 0, 100) : 0;
            FOwnerImage->Progress(FOwnerImage, TProgressStage::psRunning, uint8_t(percent), false,
                                  TRect{}, gifmsg::sProgressLoading);
        }
        if (!nextNonZero()) return;
    }
    GIFStepBack(Stream);
}

void TGIFImageList::SaveToStream(TStream& Stream) {
    for (int i = 0; i < Count(); ++i) SubImage(i)->SaveToStream(Stream);
}

// --- TGIFExtensionList -------------------------------------------------------

TGIFExtension* TGIFExtensionList::Extension(int Index) const {
    return static_cast<TGIFExtension*>(Item(Index));
}

// Extension blocks (0x21, label, ...) until an image separator 0x2C or the
// trailer 0x3B; any other byte warns "Invalid extension introducer" and ends
// the list. The byte that ended the list is left to be read again.
void TGIFExtensionList::LoadFromStream(TStream& Stream, TPersistent* Parent) {
    // A Parent that is not a frame gives nullptr, which is then passed to Create as the
    // extension's frame.
    auto* frame = dynamic_cast<TGIFSubImage*>(Parent);
    uint8_t b = 0;
    if (!GIFReadByte(Stream, b)) return;
    while (b != TGIFSubImage::ImageSeparator && b != 0x3B) {
        if (b != ExtensionIntroducer) {
            Warn(1, gifmsg::sBadExtensionLabel);
            break;
        }
        TGIFExtensionClass cls = TGIFExtension::ClassForBlock(Stream);
        // An unrecognised label is an error that stops loading, while a bad introducer only warns.
        if (!cls) GIFError(gifmsg::sUnknownExtension);
        GIFStepBack(Stream);
        std::unique_ptr<TGIFExtension> extension(cls->Create(frame));
        extension->LoadFromStream(Stream);
        Add(extension.release());
        // At the end of the stream it returns without stepping back, because no byte was read.
        if (!GIFReadByte(Stream, b)) return;
    }
    // Steps back over the separator, the trailer or the bad byte so that the caller reads it next.
    GIFStepBack(Stream);
}

}  // namespace qv
