/*
 * Runs the batch command line from arguments to exit status. BatchMain parses the arguments into
 * TBatchOptions and answers --help or --version at once. It loads any soundtrack and checks for
 * the web player before any movie is written, then hands the files to RunBatch and prints a line
 * for each result. RunBatch makes one converter per job up front, and worker threads draw file
 * indices from a shared atomic counter; each result goes into its own slot, so results keep the
 * order of the files. A stop signal seen by any worker ends the other workers' loops after their
 * current file, the converters are destroyed, and EInterrupted is raised again for BatchMain to
 * turn into an exit status.
 */
#include "app/BatchCli.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <ostream>
#include <thread>

#include "app/HtmlPage.h"
#include "app/OutputPaths.h"
#include "app/ResourceLimits.h"
#include "platform/Exceptions.h"
#include "platform/StopSignals.h"

namespace qv {

// The exit statuses listed here are the ones BatchMain returns: 2 for parse errors, an unusable
// sound or --html without the player, 1 when a result failed or the run could not start.
std::string BatchUsage() {
    return "Usage: quorvane-cli [options] FILE...\n"
           "Converts animated GIF files into SWF movies.\n"
           "\n"
           "  -o, --output-dir DIR  write the movies into DIR (default: beside each file)\n"
           "      --skip-existing   leave a file alone when its movie already exists\n"
           "  -j, --jobs N          convert N files at a time (default: one per core)\n"
           "      --threads N       compress each movie's pictures on N threads (default:\n"
           "                        the cores left to each file, -j N for a single file);\n"
           "                        the movies are the same whatever N is\n"
           "      --compress        write zlib-compressed movies (CWS, version 6)\n"
           "      --sound FILE      add FILE (MP3, or 8/16-bit PCM WAV at 5512, 11025, 22050\n"
           "                        or 44100 Hz) to every movie as a streamed soundtrack\n"
           "      --timing MODE     classic: 12 frames per second, a frame per 1/10 s of\n"
           "                        delay (default); browser: every frame shown for its\n"
           "                        delay as browsers show it (0 or 1/100 s as 1/10 s)\n"
           "      --loop            play as many times as the GIF's loop count says, then\n"
           "                        stop on the last frame (default: the movie loops)\n"
           "      --html            also write NAME.html beside each NAME.swf, a page that\n"
           "                        plays it with the Ruffle web player from ruffle/\n"
           "      --max-pixels N    refuse a file whose screen or a frame has more than\n"
           "                        N pixels (1 to 268435456, the default: 16384 x 16384)\n"
           "      --max-total-pixels N  refuse a file whose frames have more than N pixels\n"
           "                        in all, as loaded and as the movie's pictures (a\n"
           "                        stage-sized one per frame unless frames are placed\n"
           "                        apart); 1 to 68719476736, the default: 1073741824\n"
           "      --compact         write for each frame only what changed on the stage, in\n"
           "                        the GIF's own colours (the same pictures and timing)\n"
           "  -q, --quiet           print only failures\n"
           "      --help            show this help\n"
           "      --version         show the version\n"
           "\n"
           "Exit status: 0 when every file was converted or skipped, 1 when some\n"
           "failed, 2 on a usage error, a sound that cannot be used or --html\n"
           "without the web player, 130 or 143 when stopped by Ctrl-C or SIGTERM.\n";
}

// Arguments are read left to right. A later option overrides an earlier one, files keep their
// order, and each value is checked as soon as it is read, so the first bad option is the one
// reported.
TBatchOptions ParseBatchArguments(const std::vector<std::string>& args) {
    TBatchOptions o;
    bool onlyFiles = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the next argument as this option's value and moves i past it, so the loop does not
        // read it again as a file or option; raises when the option comes last. The value is taken
        // as given, so `-o -q` sets OutputDir to -q.
        auto value = [&](const std::string& name) -> std::string {
            if (i + 1 >= args.size()) throw EUsageError("option " + name + " needs a value");
            return args[++i];
        };
        // After `--`, and for an empty argument, one not starting with '-', or a lone '-', the
        // argument is a file name; `-- -q` therefore converts a file named -q.
        if (onlyFiles || a.empty() || a[0] != '-' || a == "-") {
            o.Files.push_back(a);
        } else if (a == "--") {
            onlyFiles = true;
        } else if (a == "-o" || a == "--output-dir") {
            o.OutputDir = value(a);
        } else if (a.rfind("--output-dir=", 0) == 0) {
            o.OutputDir = a.substr(13);
        } else if (a == "--skip-existing") {
            o.SkipExisting = true;
        } else if (a == "-j" || a == "--jobs" || a.rfind("--jobs=", 0) == 0) {
            std::string v = a.rfind("--jobs=", 0) == 0 ? a.substr(7) : value(a);
            // The digit check runs before std::stoi, so stoi never sees a sign, a blank or more
            // than four digits and cannot overflow; an empty `--jobs=` fails here, and 0 or 0000
            // fails the < 1 test.
            const bool digits =
                !v.empty() && v.size() <= 4 &&
                std::all_of(v.begin(), v.end(), [](unsigned char c) { return c >= '0' && c <= '9'; });
            if (!digits || std::stoi(v) < 1)
                throw EUsageError("--jobs needs a number from 1 to 9999");
            o.Jobs = std::stoi(v);
        } else if (a == "--threads" || a.rfind("--threads=", 0) == 0) {
            std::string v = a == "--threads" ? value(a) : a.substr(10);
            // Three digits at most, then the range: 999 passes the digit test but fails the upper
            // bound of 256.
            const bool digits =
                !v.empty() && v.size() <= 3 &&
                std::all_of(v.begin(), v.end(), [](unsigned char c) { return c >= '0' && c <= '9'; });
            if (!digits || std::stoi(v) < 1 || std::stoi(v) > 256)
                throw EUsageError("--threads needs a number from 1 to 256");
            o.Threads = std::stoi(v);
        } else if (a == "--sound") {
            o.Sound = value(a);
            if (o.Sound.empty()) throw EUsageError("--sound needs a file name");
        } else if (a.rfind("--sound=", 0) == 0) {
            o.Sound = a.substr(8);
            if (o.Sound.empty()) throw EUsageError("--sound needs a file name");
        } else if (a == "--compress") {
            o.Compress = true;
        } else if (a == "--timing" || a.rfind("--timing=", 0) == 0) {
            const std::string v = a == "--timing" ? value(a) : a.substr(9);
            // Only the two modes are accepted; classic clears BrowserTiming, so the last --timing
            // given wins.
            if (v != "browser" && v != "classic")
                throw EUsageError("--timing needs browser or classic");
            o.BrowserTiming = v == "browser";
        } else if (a == "--max-pixels" || a.rfind("--max-pixels=", 0) == 0) {
            const std::string v = a == "--max-pixels" ? value(a) : a.substr(13);
            // At most nine digits keep std::stoll well inside long long before the range test
            // against MaxMaxPixels.
            const bool digits =
                !v.empty() && v.size() <= 9 &&
                std::all_of(v.begin(), v.end(), [](unsigned char c) { return c >= '0' && c <= '9'; });
            if (!digits || std::stoll(v) < 1 || std::stoll(v) > MaxMaxPixels)
                throw EUsageError("--max-pixels needs a number from 1 to " + std::to_string(MaxMaxPixels));
            o.MaxPixels = std::stoll(v);
        } else if (a == "--max-total-pixels" || a.rfind("--max-total-pixels=", 0) == 0) {
            const std::string v = a == "--max-total-pixels" ? value(a) : a.substr(19);
            // Eleven digits at most, checked before std::stoll, keep the number within long long
            // before the range test.
            const bool digits =
                !v.empty() && v.size() <= 11 &&
                std::all_of(v.begin(), v.end(), [](unsigned char c) { return c >= '0' && c <= '9'; });
            if (!digits || std::stoll(v) < 1 || std::stoll(v) > MaxMaxTotalPixels)
                throw EUsageError("--max-total-pixels needs a number from 1 to " +
                                  std::to_string(MaxMaxTotalPixels));
            o.MaxTotalPixels = std::stoll(v);
        } else if (a == "--compact") {
            o.Compact = true;
        } else if (a == "--loop") {
            o.Loop = true;
        } else if (a == "--html") {
            o.Html = true;
        } else if (a == "-q" || a == "--quiet") {
            o.Quiet = true;
        } else if (a == "--help" || a == "-h") {
            o.Help = true;
        } else if (a == "--version") {
            o.Version = true;
        } else {
            throw EUsageError("unknown option " + a);
        }
    }
    // --help or --version may come without files; any other run needs at least one.
    if (!o.Help && !o.Version && o.Files.empty()) throw EUsageError("no input files");
    // The folder is checked once here, so a missing folder is a usage error with status 2 instead
    // of a failure for every file.
    if (!o.OutputDir.empty() && !DirectoryExists(o.OutputDir))
        throw EUsageError("output folder does not exist: " + o.OutputDir);
    return o;
}

// For example, with 8 cores, 3 files and no -j, jobs = min(8, 3) = 3 and each movie gets 8 / 3 = 2
// threads; with -j 16 and 20 files, 8 / 16 is 0, raised to 1.
int PictureThreads(const TBatchOptions& options) {
    if (options.Threads > 0) return options.Threads;
    // std::thread::hardware_concurrency may report 0 when it cannot tell; the max with 1 counts
    // that as one core.
    const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
    const int files = std::max(int(options.Files.size()), 1);
    // One file: all of -j for its pictures; several: the cores the files
    // converted at once leave to each.
    if (files == 1 && options.Jobs > 0) return options.Jobs;
    const int jobs = std::min(options.Jobs > 0 ? options.Jobs : cores, files);
    return std::max(1, cores / jobs);
}

namespace {

// Turns one source into a TBatchResult without letting failures escape. The plan may skip the file
// or refuse it, a converter returning false gives its load error, and any other exception becomes
// the reason text. Only EInterrupted passes through, so that RunBatch can stop the whole run.
TBatchResult ConvertOne(const TBatchOptions& options, TFileConverter& converter,
                        const std::string& source) {
    TBatchResult r;
    r.Source = source;
    // Beside the source unless an output folder was given.
    const std::string dir = options.OutputDir.empty() ? FolderPart(source) : OutputDir(options.OutputDir);
    const TFilePlan plan = PlanFile(source, dir, options.SkipExisting);
    // The planned output is recorded even when the file is then skipped or refused.
    r.Output = plan.Output;
    if (plan.Action == TFileAction::SkipExisting) {
        r.Outcome = TBatchOutcome::Skipped;
        r.Reason = PlanReason(plan.Action);
        return r;
    }
    // Any plan other than Convert or SkipExisting keeps the default Failed outcome, with the
    // plan's reason.
    if (plan.Action != TFileAction::Convert) {
        r.Reason = PlanReason(plan.Action);
        return r;
    }
    try {
        if (converter.Convert(source, r.Output)) {
            r.Outcome = TBatchOutcome::Converted;
        } else {
            r.Reason = converter.LastLoadError();
            // An empty load error still gets a reason, so every failure line BatchMain prints has
            // text after the colon.
            if (r.Reason.empty()) r.Reason = "not a readable GIF file";
        }
    } catch (const EInterrupted&) {
        throw;
    } catch (const std::exception& e) {
        r.Reason = e.what();
    }
    return r;
}

}  // namespace

std::vector<TBatchResult> RunBatch(const TBatchOptions& options,
                                   const TBatchConverterFactory& makeConverter,
                                   const std::function<void(int done, int total)>& progress) {
    const int total = int(options.Files.size());
    std::vector<TBatchResult> results(static_cast<size_t>(total));
    int jobs = options.Jobs > 0 ? options.Jobs : int(std::max(1u, std::thread::hardware_concurrency()));
    // No more jobs than files: 3 files with -j 8 make only 3 converters and threads. With no
    // files, jobs becomes 1 and the worker finds nothing to do.
    jobs = std::min(jobs, std::max(total, 1));

    // Made here, before any work starts: a converter that cannot be made
    // (no temporary folder, say) ends the run with its reason.
    std::vector<std::unique_ptr<TFileConverter>> converters;
    for (int j = 0; j < jobs; ++j) {
        converters.push_back(makeConverter(options));
        // OnFrame lets a conversion notice a stop signal between frames, not only between files.
        converters.back()->OnFrame = CheckStopSignal;
    }

    // Each fetch-and-increment of next gives its worker an index no other worker gets.
    std::atomic<int> next{0};
    // Holds the signal's number once any worker is interrupted; 0 means carry on.
    std::atomic<int> stopSignal{0};
    std::mutex progressLock;
    // done is changed and reported only under progressLock, so the callback sees 1, 2, 3 and so on
    // in order even with several workers.
    int done = 0;
    auto worker = [&](TFileConverter& converter) {
        // The loop ends when the indices run out or another worker has recorded a stop; indices
        // drawn past total are never used.
        for (int k = next++; k < total && !stopSignal; k = next++) {
            // A file listed twice is converted twice, possibly at once; each
            // movie is written privately and renamed over the output, so the
            // output is always one whole movie.
            try {
                CheckStopSignal();
                // Each worker writes only the slots of the indices it drew, so results needs no
                // lock.
                results[size_t(k)] = ConvertOne(options, converter, options.Files[size_t(k)]);
            } catch (const EInterrupted& e) {
                // The interrupted file is not counted as done; its slot keeps the default Failed
                // value, which is never reported because RunBatch then throws.
                stopSignal = e.Signal();
                return;
            }
            std::lock_guard<std::mutex> lock(progressLock);
            ++done;
            if (progress) progress(done, total);
        }
    };
    // With one job the work runs on the calling thread and no thread is created.
    if (jobs == 1) {
        worker(*converters[0]);
    } else {
        std::vector<std::thread> threads;
        // Each thread gets its own converter by reference; the converters outlive the threads
        // because every thread is joined below.
        for (int j = 0; j < jobs; ++j) threads.emplace_back(worker, std::ref(*converters[size_t(j)]));
        for (auto& t : threads) t.join();
    }
    // Every converter is gone (and its temporary folder with it) before the
    // interruption reaches the caller.
    converters.clear();
    // When stopped, the results are dropped and the caller sees only EInterrupted with the signal.
    if (stopSignal) throw EInterrupted(stopSignal);
    return results;
}

int BatchMain(const std::vector<std::string>& args, const TBatchConverterFactory& makeConverter,
              std::ostream& out, std::ostream& err, bool terminal) {
    TBatchOptions options;
    try {
        options = ParseBatchArguments(args);
    } catch (const EUsageError& e) {
        // A usage error ends the program before anything else is checked or written, with a hint
        // to --help.
        err << "quorvane-cli: " << e.what() << "\n" << "Try 'quorvane-cli --help'.\n";
        return 2;
    }
    // Help wins when both --help and --version are given.
    if (options.Help) {
        out << BatchUsage();
        return 0;
    }
    if (options.Version) {
        out << "quorvane-cli " QV_VERSION_STRING "\n";
        return 0;
    }

    // The soundtrack is checked once, before any movie is written.
    if (!options.Sound.empty()) {
        try {
            // Loaded once and carried in options, so every converter made from the options
            // receives the same soundtrack.
            options.Soundtrack = LoadSoundtrack(options.Sound);
        } catch (const ESoundtrackError& e) {
            err << "quorvane-cli: " << e.what() << "\n";
            return 2;
        }
    }

    // Checked before the run, so --html without the player writes no movie at all.
    if (options.Html && RufflePlayerSource().empty()) {
        err << "quorvane-cli: --html: the Ruffle player is not installed (set QV_RUFFLE_DIR)\n";
        return 2;
    }

    // Progress goes to err and only on a terminal, so piped output holds just the result lines.
    const bool showProgress = terminal && !options.Quiet;
    auto progress = [&](int done, int total) {
        // The carriage return rewrites the same line each time, for example [3/10].
        if (showProgress) err << "\r[" << done << "/" << total << "]" << std::flush;
    };
    std::vector<TBatchResult> results;
    try {
        results = RunBatch(options, makeConverter, progress);
    } catch (const EInterrupted& e) {
        // The escape sequence clears the progress line before the message is written on it.
        if (showProgress) err << "\r\033[K";
        err << "quorvane-cli: " << e.what() << "\n";
        // ExitStatus gives 128 plus the signal's number, 130 for Ctrl-C.
        return e.ExitStatus();
    } catch (const std::exception& e) {
        if (showProgress) err << "\r\033[K";
        err << "quorvane-cli: " << e.what() << "\n";
        // Any other exception from RunBatch, such as a converter that could not be made, gives
        // status 1 with no file reported.
        return 1;
    }
    if (showProgress) err << "\r\033[K";

    int converted = 0, failed = 0;
    for (const TBatchResult& r : results) {
        switch (r.Outcome) {
            case TBatchOutcome::Converted:
                ++converted;
                if (!options.Quiet) out << r.Source << " -> " << r.Output << "\n";
                break;
            case TBatchOutcome::Skipped:
                if (!options.Quiet) out << r.Source << ": skipped (" << r.Reason << ")\n";
                break;
            case TBatchOutcome::Failed:
                ++failed;
                // Failures are printed even with --quiet, and on err.
                err << r.Source << ": " << r.Reason << "\n";
                break;
        }
    }
    // The total counts skipped and failed files as well, for example converted 3 of 5.
    if (!options.Quiet) out << "converted " << converted << " of " << results.size() << "\n";
    return failed ? 1 : 0;
}

}  // namespace qv
