/*
 * Turns a GIF's loop count into SWF actions that end each pass of the movie. GifPlayPasses reads
 * the count. BuildPassActions emits either a plain Stop or a counter-and-branch sequence, and
 * AddPlayCountActions wraps those actions in a DoAction tag placed before the movie's last
 * ShowFrame. The movie must already hold all its frames when AddPlayCountActions runs, since it
 * searches backwards for the last ShowFrame.
 */
#include "app/MovieLoop.h"

#include "gif/GIFImage.h"
#include "movie/FlashMovie.h"
#include "swf/actions/SWFActionBranches.h"
#include "swf/actions/SWFActionPush.h"
#include "swf/actions/SWFDoAction.h"

namespace qv {

// Only the first loop extension met, scanning frame by frame, counts; any later ones are ignored.
int GifPlayPasses(const TGIFImage& gif) {
    const TGIFImageList& frames = gif.SubImages();
    for (int i = 0; i < frames.Count(); ++i) {
        const TGIFExtensionList& list = frames.SubImage(i)->ExtensionList();
        for (int k = 0; k < list.Count(); ++k)
            if (const auto* loop = dynamic_cast<const TGIFAppExtNSLoop*>(list.Extension(k)))
                return loop->LoopCount;
    }
    return 1;
}

// passes > 1:
//   Push "n", "n"; GetVariable; Push 1; Add; SetVariable   n := n + 1
//   Push "n"; GetVariable; Push passes; Less; If label       n < passes: go on
//   Stop
//   label:
// An unset variable adds as 0 in the movies we write (SWF 6).
void BuildPassActions(TSWFActionList& list, int passes) {
    // Zero or fewer passes add nothing, because a movie with no actions loops by itself.
    if (passes <= 0) return;
    if (passes == 1) {
        list.Add<TSWFActionStop>();
        return;
    }
    // Two copies of the name go on the stack: GetVariable consumes the upper one to read the
    // value, and the lower one stays as SetVariable's target under the incremented value.
    auto& names = list.Add<TSWFActionPush>();
    names.AddValue(std::string(kPassCounterName));
    names.AddValue(std::string(kPassCounterName));
    list.Add<TSWFActionGetVariable>();
    list.Add<TSWFActionPush>().AddValue(int32_t(1));
    list.Add<TSWFActionAdd>();
    list.Add<TSWFActionSetVariable>();
    list.Add<TSWFActionPush>().AddValue(std::string(kPassCounterName));
    list.Add<TSWFActionGetVariable>();
    list.Add<TSWFActionPush>().AddValue(int32_t(passes));
    list.Add<TSWFActionLess>();
    // The label added after the Stop becomes the If's target, so a true comparison jumps past the
    // Stop. With passes 3, the first pass sets the counter to 1 and 1 < 3 jumps; the third sets it
    // to 3, the test fails and the Stop runs.
    auto& more = list.Add<TSWFActionIf>();
    list.Add<TSWFActionStop>();
    list.AddLabel(more.MarkerSlot());
}

void AddPlayCountActions(TFlashMovie& movie, int passes) {
    if (passes <= 0) return;
    const auto& objects = movie.ObjectList();
    int64_t lastFrame = -1;
    // Scans from the end, so the last ShowFrame is found; objects that are not TSWFObject are
    // passed over.
    for (size_t i = objects.size(); i-- > 0;) {
        const auto* tag = dynamic_cast<const TSWFObject*>(objects[i].get());
        if (tag && tag->TagID() == tagShowFrame) {
            lastFrame = int64_t(i);
            break;
        }
    }
    if (lastFrame < 0) return;
    auto tag = std::make_unique<TSWFDoAction>();
    BuildPassActions(tag->Actions(), passes);
    movie.Add(std::move(tag));
    // The new tag was appended last, and moving it to lastFrame's index puts it just before that
    // ShowFrame, so its actions run on the last frame.
    movie.MoveObject(objects.size() - 1, size_t(lastFrame));
}

}  // namespace qv
