/*
 * Converts one file named on the command line through RunConversion, with a host that shows
 * nothing and never asks to stop. The movie goes to the argument's folder, or to the saved folder
 * when the argument has none, overwriting what is there. The single outcome decides whether the
 * output path or a one-line reason is printed.
 */
#include "app/CommandLine.h"

#include <ostream>

#include "app/OutputPaths.h"
#include "platform/StopSignals.h"

namespace qv {

namespace {

// Nothing to show and nothing to stop: the run has no window.
struct TSilentHost : TConversionHost {
    void SetStatusText(const std::string&) override {}
    void SetProgressVisible(bool) override {}
    void SetProgress(int) override {}
    void ProcessMessages() override {}
    // Stop signals still end the run, through the EInterrupted caught below.
    bool StopRequested() override { return false; }
    void ClearStopRequest() override {}
    void ShowClosingMessage(const std::string&) override {}
};

}  // namespace

int RunCommandLineConversion(const std::string& argument, const std::string& savedOutputFolder,
                             std::ostream& out, std::ostream& err, TGifConverterOptions options) {
    TConversionSettings settings;
    settings.CommandLineMode = true;
    // Off here, so an existing movie is overwritten.
    settings.SkipExisting = false;
    const std::string folder = FolderPart(argument);
    settings.OutputFolder = folder.empty() ? savedOutputFolder : folder;

    TSilentHost host;
    try {
        const TConversionSummary summary =
            RunConversion({argument}, settings, host, GifConverterFactory(options));
        // at(0) raises when the summary holds no file, and the catch below reports that as a
        // failure with status 1.
        const TFileOutcome& outcome = summary.Files.at(0);
        if (outcome.Converted) {
            out << outcome.Output << "\n";
            return 0;
        }
        err << "quorvane: " << argument << ": "
            << (outcome.Reason.empty() ? "not a readable GIF file" : outcome.Reason) << "\n";
    } catch (const EInterrupted& e) {
        err << "quorvane: " << e.what() << "\n";
        return e.ExitStatus();
    } catch (const std::exception& e) {
        err << "quorvane: " << argument << ": " << e.what() << "\n";
    }
    return 1;
}

}  // namespace qv
