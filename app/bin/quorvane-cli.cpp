// quorvane-cli: converts GIF files into SWF movies from scripts.
#include <iostream>
#include <unistd.h>

#include "app/BatchCli.h"
#include "app/GifConverter.h"
#include "platform/HeapPolicy.h"
#include "platform/StopSignals.h"

// The heap policy and the stop-signal handlers are set up before the arguments are parsed or any
// file is converted.
int main(int argc, char** argv) {
    qv::ReturnLargeBlocksToSystem();
    qv::InstallStopSignals();
    std::vector<std::string> args(argv + 1, argv + argc);
    auto factory = [](const qv::TBatchOptions& batch) {
        qv::TGifConverterOptions options;
        options.Compressed = batch.Compress;
        options.Soundtrack = batch.Soundtrack;
        options.Loop = batch.Loop;
        options.HtmlPage = batch.Html;
        // A pixel limit of zero or less keeps the converter's own default. Every other batch
        // option maps directly onto one converter option.
        if (batch.MaxPixels > 0) options.MaxPixels = batch.MaxPixels;
        if (batch.MaxTotalPixels > 0) options.MaxTotalPixels = batch.MaxTotalPixels;
        options.Timing = batch.BrowserTiming ? qv::TMovieTiming::Browser : qv::TMovieTiming::Classic;
        options.Threads = qv::PictureThreads(batch);
        options.Compact = batch.Compact;
        return std::make_unique<qv::TGifConverter>(options);
    };
    return qv::BatchMain(args, factory, std::cout, std::cerr, ::isatty(STDERR_FILENO) != 0);
}
