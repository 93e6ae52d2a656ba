#pragma once

namespace qv {

// Has blocks of 128 KiB and more (pictures, payloads, strips) taken straight
// from the system and given back when freed. glibc otherwise raises its
// threshold to the largest block freed so far and serves pictures from the
// heap, where the payloads kept between them leave holes the heap cannot
// give back: a long conversion's peak then grows with its frames. Call once,
// at the start of a program, before other threads run.
void ReturnLargeBlocksToSystem();

}  // namespace qv
