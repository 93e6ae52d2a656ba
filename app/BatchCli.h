// quorvane-cli: converts many files from a script, in parallel.
#pragma once

#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "app/ConversionRun.h"
#include "app/Soundtrack.h"

namespace qv {

struct TBatchOptions {
    std::string OutputDir;  // empty: each file's own folder
    bool SkipExisting = false;
    int Jobs = 0;           // 0: one per core
    int Threads = 0;        // --threads N; 0: see PictureThreads
    bool Compress = false;
    bool Loop = false;      // play as often as the GIF says, then stop
    bool BrowserTiming = false;  // --timing browser
    bool Html = false;  // --html: a page playing each movie beside it
    bool Compact = false;        // --compact
    bool Quiet = false;
    bool Help = false;
    bool Version = false;
    int64_t MaxPixels = 0;  // --max-pixels N; 0: the converter's default
    int64_t MaxTotalPixels = 0;  // --max-total-pixels N; 0: the converter's default
    std::string Sound;  // --sound FILE; empty: no soundtrack
    // The soundtrack loaded from Sound by BatchMain before any conversion.
    std::shared_ptr<const TSoundtrack> Soundtrack;
    std::vector<std::string> Files;
};

// Parses the arguments (without the program name). Raises EUsageError.
TBatchOptions ParseBatchArguments(const std::vector<std::string>& args);

class EUsageError : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::string BatchUsage();

// Threads that compress one movie's pictures: Threads when given; else, for
// a single file, Jobs when given; else the cores shared out among the files
// converted at once (at least 1).
int PictureThreads(const TBatchOptions& options);

enum class TBatchOutcome { Converted, Skipped, Failed };

struct TBatchResult {
    std::string Source;
    std::string Output;
    TBatchOutcome Outcome = TBatchOutcome::Failed;
    std::string Reason;  // why it failed or was skipped
};

// Makes a converter for one worker, set up by the options (Compress selects
// "CWS" output, Soundtrack is added to every movie, Loop and BrowserTiming
// choose how the movie plays).
using TBatchConverterFactory =
    std::function<std::unique_ptr<TFileConverter>(const TBatchOptions& options)>;

// Converts every file, Jobs at a time; results in the order of the files.
// progress (may be empty) is called after each file with the number done.
// Raises what making a converter raises, before any file is touched, and
// EInterrupted after the current steps when a stop signal arrives.
std::vector<TBatchResult> RunBatch(const TBatchOptions& options,
                                   const TBatchConverterFactory& makeConverter,
                                   const std::function<void(int done, int total)>& progress);

// The whole program: parse, run, report. Returns the exit status: 0 when no
// file failed, 1 when some failed or the run could not start, 2 on a usage
// error or a soundtrack that cannot be used (then no movie is written),
// 128 + the signal's number when a stop signal ended the run.
int BatchMain(const std::vector<std::string>& args, const TBatchConverterFactory& makeConverter,
              std::ostream& out, std::ostream& err, bool terminal);

}  // namespace qv
