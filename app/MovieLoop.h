// Movies that play as often as their GIF says: a GIF's loop extension
// turned into actions on the movie's last frame.
#pragma once

#include <cstdint>
#include <string>

namespace qv {

class TFlashMovie;
class TGIFImage;
class TSWFActionList;

// Passes a browser plays the GIF: its loop count (0: forever), or 1 when
// it has no loop extension.
int GifPlayPasses(const TGIFImage& gif);

// The name of the movie variable that counts finished passes.
inline constexpr const char* kPassCounterName = "quorvanePasses";

// The actions that end a pass of a movie meant to play `passes` times:
// Stop for one pass; for more, a counter of finished passes and a jump
// over the Stop while passes remain. None for 0 (a movie loops by itself).
void BuildPassActions(TSWFActionList& list, int passes);

// Puts those actions into the last frame of a movie whose frames are all
// added (before its last ShowFrame). Nothing for 0 passes or a movie
// without frames.
void AddPlayCountActions(TFlashMovie& movie, int passes);

}  // namespace qv
