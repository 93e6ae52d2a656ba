// The road of one GIF through the system: load it (gif/), optimise it, turn
// each frame into a picture (FrameCompositor), store the pictures as bitmaps
// drawn by rectangles on the movie's display list (movie/), and save the SWF
// file (swf/).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/ConversionRun.h"
#include "app/Soundtrack.h"
#include "app/MovieTiming.h"
#include "app/ResourceLimits.h"
#include "app/TempFolder.h"

namespace qv {

class TFlashMovie;
class TGIFImage;
class TBitmap;
class TWorkerPool;

struct TGifConverterOptions {
    // zlib-compressed "CWS" output instead of the plain file.
    bool Compressed = false;
    // Streamed with every movie when set (loaded and checked beforehand).
    std::shared_ptr<const TSoundtrack> Soundtrack;
    // Play as many passes as the GIF's loop extension says, then stop on
    // the last frame (actions on that frame); off: the movie loops.
    bool Loop = false;
    // Classic: 12 fps and DelayTime ÷ 10 frames; Browser: each frame shown
    // for its delay as browsers apply it.
    TMovieTiming Timing = TMovieTiming::Classic;
    // Also write NAME.html beside NAME.swf, a page playing the movie with
    // the Ruffle web player (see HtmlPage.h).
    bool HtmlPage = false;
    // The most pixels the stage or one frame may have; a file that needs
    // more is refused before its pictures are allocated.
    int64_t MaxPixels = DefaultMaxPixels;
    // The most pixels all frames of a file may have together, as loaded and
    // as the movie's pictures; a file that needs more is refused before the
    // work starts.
    int64_t MaxTotalPixels = DefaultMaxTotalPixels;
    // Threads that compress the pictures while the next ones are made; 0:
    // one per core, 1: none besides the converting thread. The movie's
    // bytes are the same whatever the count.
    int Threads = 0;
    // Each frame writes only the stage rectangle that changed, in the GIF's
    // own colours where they fit a colour table (see CompactMovie.h).
    bool Compact = false;
};

class TGifConverter : public TFileConverter {
public:
    explicit TGifConverter(TGifConverterOptions options = {});
    ~TGifConverter() override;

    bool Convert(const std::string& source, const std::string& output) override;
    std::string LastLoadError() const override { return FLastLoadError; }

    // The movie of the GIF loaded last (exposed for tests).
    std::unique_ptr<TFlashMovie> BuildMovie(TGIFImage& gif);
    TGIFImage& Gif() { return *FGif; }
    const TTempFolder& TempFolder() const { return FTemp; }

private:
    std::string FrameFileName(int i) const;
    void DeleteFrameFiles(int frameCount) const;

    TGifConverterOptions FOptions;
    TTempFolder FTemp;
    // Names the temporary pictures of this run: R-i.bmp.
    uint32_t FRunNumber;
    std::unique_ptr<TGIFImage> FGif;
    // Compresses the pictures of the movie being built.
    std::unique_ptr<TWorkerPool> FPool;
    std::string FLastLoadError;
};

// A factory for conversion runs.
TConverterFactory GifConverterFactory(TGifConverterOptions options = {});

}  // namespace qv
