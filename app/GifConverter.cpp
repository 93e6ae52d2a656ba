#include "app/GifConverter.h"

#include <algorithm>
#include <optional>
#include <random>

#include "app/CompactMovie.h"
#include "app/FrameCompositor.h"
#include "app/HtmlPage.h"
#include "app/MovieLoop.h"
#include "gif/GIFExtensions.h"
#include "gif/GIFImage.h"
#include "gif/GIFSubImage.h"
#include "movie/FlashImage.h"
#include "movie/FlashMovie.h"
#include "movie/FlashPlaceObject.h"
#include "movie/FlashShape.h"
#include "platform/Bitmap.h"
#include "platform/Exceptions.h"
#include "platform/StopSignals.h"
#include "platform/Stream.h"
#include "platform/WorkerPool.h"
#include "swf/SWFShapes.h"

namespace qv {

namespace {

constexpr float kFrameRate = 12.0f;
constexpr uint8_t kMovieVersion = 6;

// Delay, in 1/100 s, that a frame without a graphic control extension is
// shown for (10 movie frames).
constexpr uint16_t kDelayWithoutControl = 100;

// A frame whose descriptor gave it no area was widened to the screen when
// loaded, with no data to fill it; browsers draw nothing of it. It becomes a
// frame of transparent pixels only, so that it still takes its time while
// neither the optimiser nor the compositor finds anything in it to show.
// Without a graphic control extension it gets one with the delay that the
// missing block stood for. Disposing of it undoes nothing, since it drew
// nothing: its (widened) rectangle must not be cleared or restored.
void MakeFrameInvisible(TGIFSubImage& frame) {
    TGIFGraphicControlExtension* gce = frame.GraphicControl();
    if (!gce) {
        gce = new TGIFGraphicControlExtension(&frame);
        frame.ExtensionList().Add(gce);
        gce->SetDelayTime(kDelayWithoutControl);
    }
    if (!gce->TransparentColorFlag()) {
        gce->SetTransparentColorIndex(0);
        gce->SetTransparentColorFlag(true);
    }
    if (gce->Disposal() == TGIFDisposalMethod::RestoreBackground ||
        gce->Disposal() == TGIFDisposalMethod::RestorePrevious)
        gce->SetDisposal(TGIFDisposalMethod::Keep);
    if (uint8_t* pixels = frame.PixelData())
        std::fill_n(pixels, frame.PixelDataSize(), gce->TransparentColorIndex());
}

uint32_t DrawRunNumber() {
    std::random_device device;
    return std::uniform_int_distribution<uint32_t>(0, 999999)(device);
}

}  // namespace

TGifConverter::TGifConverter(TGifConverterOptions options)
    : FOptions(options), FRunNumber(DrawRunNumber()), FGif(std::make_unique<TGIFImage>()),
      FPool(std::make_unique<TWorkerPool>(options.Threads)) {}

TGifConverter::~TGifConverter() = default;

std::string TGifConverter::FrameFileName(int i) const {
    return std::to_string(FRunNumber) + "-" + std::to_string(i) + ".bmp";
}

void TGifConverter::DeleteFrameFiles(int frameCount) const {
    for (int i = 0; i < frameCount; ++i) FTemp.Delete(FrameFileName(i));
}

bool TGifConverter::Convert(const std::string& source, const std::string& output) {
    FLastLoadError.clear();
    try {
        LimitGifPixels(*FGif, FOptions.MaxPixels, FOptions.MaxTotalPixels);
        FGif->LoadFromFile(source);
    } catch (const std::exception& e) {
        FLastLoadError = e.what();
        return false;
    }
    FLastLoadError = StageOverLimit(*FGif, FOptions.MaxPixels);
    if (FLastLoadError.empty())
        FLastLoadError = PicturesOverLimit(*FGif, UseCompositeMode(*FGif) || FOptions.Compact,
                                           FOptions.MaxTotalPixels);
    if (!FLastLoadError.empty()) return false;
    const int loadedFrames = FGif->SubImages().Count();
    std::unique_ptr<TFlashMovie> movie;
    try {
        movie = BuildMovie(*FGif);
    } catch (...) {
        DeleteFrameFiles(loadedFrames);
        throw;
    }
    DeleteFrameFiles(loadedFrames);
    if (FOptions.Soundtrack) AddSoundtrack(*movie, *FOptions.Soundtrack, movie->GetFrameRate());
    CheckStopSignal();
    // Written straight from the movie's payloads, which are not copied into
    // a body in memory first.
    movie->StreamToFile(output);
    if (FOptions.HtmlPage) {
        const TRect& stage = movie->FrameRect();  // twips
        WriteHtmlPage(output, (stage.Right - stage.Left) / 20, (stage.Bottom - stage.Top) / 20,
                      RufflePlayerSource());
    }
    return true;
}

std::unique_ptr<TFlashMovie> TGifConverter::BuildMovie(TGIFImage& gif) {
    const bool composite = UseCompositeMode(gif);  // decided on the frames as loaded
    // Start times of the frames as loaded, before a frame without area gets
    // the delay of a missing control block (a browser shows it for 10).
    std::optional<TBrowserTiming> timing;
    if (FOptions.Timing == TMovieTiming::Browser) timing.emplace(gif);
    for (int i = 0; i < gif.SubImages().Count(); ++i) {
        TGIFSubImage& frame = *gif.SubImages().SubImage(i);
        if (frame.DeclaredWithoutArea()) MakeFrameInvisible(frame);
    }
    const int passes = FOptions.Loop ? GifPlayPasses(gif) : 0;
    if (gif.SubImages().Count() >= 2) gif.Optimize(optAll, 0, 0, 8);

    // A compact movie is built from the stage pictures whatever the mode.
    TFrameCompositor compositor(gif, composite || FOptions.Compact);
    const int32_t w = compositor.StageWidth();
    const int32_t h = compositor.StageHeight();
    auto movie = std::make_unique<TFlashMovie>(0, 0, w * 20, h * 20,
                                               timing ? timing->FrameRate() : kFrameRate, false);
    const std::vector<int> browserCounts = timing ? timing->FrameCounts(gif) : std::vector<int>();
    movie->SetPixelUnits(true);
    movie->SetVersion(kMovieVersion);
    movie->SetCompressed(FOptions.Compressed);
    movie->SetProtect(false);

    TGIFImageList& frames = gif.SubImages();
    TFlashShape* previousShape = nullptr;  // what frame i-1 placed, if anything
    std::optional<TCompactMovieBuilder> compact;
    if (FOptions.Compact) compact.emplace(*movie, w, h, TCompactSettings{}, FPool.get());
    for (int i = 0; i < frames.Count(); ++i) {
        CheckStopSignal();
        TGIFSubImage& frame = *frames.SubImage(i);
        if (frame.IsEmpty()) {
            previousShape = nullptr;
            continue;
        }
        if (composite && i > 0 && OnFrame) OnFrame();
        const TBitmap& picture = compositor.Paint(i);
        if (compact) {
            compact->AddStage(picture);
            movie->ShowFrame(timing ? browserCounts[size_t(i)] : ShowFrameCount(frame));
            continue;
        }

        // The picture goes through a temporary BMP file of our own.
        const std::string file = FTemp.File(FrameFileName(i));
        {
            TFileStream out(file, TFileMode::fmCreateExclusive);
            picture.SaveToStream(out);
        }
        TFlashImage* image = movie->AddImage(file);
        // A frame of transparent pixels only gives a picture whose alpha is
        // 0 throughout; it must stay transparent.
        if (picture.PixelFormat() == TPixelFormat::pf32bit) image->SetAlphaAlwaysUsed(true);

        const TGIFGraphicControlExtension* gce = frame.GraphicControl();
        TRect rectangle = composite ? Rect(0, 0, w, h) : Rect(0, 0, frame.Width(), frame.Height());
        if (!composite && i > 0 && gce)
            image->SetAlphaIndex(gce->TransparentColorIndex(), gce->TransparentColorFlag() ? 0 : 255);
        // The picture is final: it is compressed while the next is made.
        image->CompressPayload(FPool.get());
        TFlashShape* shape = movie->AddRectangle(rectangle);
        shape->SetImageFill(*image, ikFit, 1.0f, 1.0f);

        if (composite) {
            movie->PlaceObject(shape, i)->SetTranslate(0, 0);
        } else {
            // The previous frame's disposal, applied before this frame shows:
            // restore to previous takes that frame away; restore to background
            // puts a white rectangle of its size in its place, over the frames
            // beneath it, as a browser shows a cleared area over white.
            const TGIFSubImage* before = i > 0 ? frames.SubImage(i - 1) : nullptr;
            const TGIFDisposalMethod beforeDisposal =
                previousShape && before ? before->Disposal() : TGIFDisposalMethod::None;
            if (beforeDisposal == TGIFDisposalMethod::RestorePrevious) {
                movie->RemoveObject(i - 1, previousShape);
            } else if (beforeDisposal == TGIFDisposalMethod::RestoreBackground) {
                movie->RemoveObject(i - 1, previousShape);
                TFlashShape* cleared = movie->AddRectangle(Rect(0, 0, before->Width(), before->Height()));
                auto white = std::make_unique<TSWFColorFill>();
                white->Color().SetRGB(MakeRGB(0xFF, 0xFF, 0xFF));
                cleared->AddFillStyle(std::move(white));
                movie->PlaceObject(cleared, i - 1)->SetTranslate(before->Left(), before->Top());
            }
            movie->PlaceObject(shape, i)->SetTranslate(frame.Left(), frame.Top());
        }
        movie->ShowFrame(timing ? browserCounts[size_t(i)] : ShowFrameCount(frame));
        previousShape = shape;
    }
    if (FOptions.Loop) AddPlayCountActions(*movie, passes);
    return movie;
}

TConverterFactory GifConverterFactory(TGifConverterOptions options) {
    return [options] { return std::make_unique<TGifConverter>(options); };
}

}  // namespace qv
