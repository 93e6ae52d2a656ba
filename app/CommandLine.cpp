#include "app/CommandLine.h"

#include <ostream>

namespace qv {

namespace {

// Nothing to show and nothing to stop: the run has no window.
struct TSilentHost : TConversionHost {
    void SetStatusText(const std::string&) override {}
    void SetProgressVisible(bool) override {}
    void SetProgress(int) override {}
    void ProcessMessages() override {}
    bool StopRequested() override { return false; }
    void ClearStopRequest() override {}
    void ShowClosingMessage(const std::string&) override {}
};

// Keeps the reason of a failed load beyond the run, which frees the converter.
struct TReasonKeeper : TGifConverter {
    std::string& Reason;
    TReasonKeeper(TGifConverterOptions options, std::string& reason) : TGifConverter(options), Reason(reason) {}
    bool Convert(const std::string& source, const std::string& output) override {
        bool converted = TGifConverter::Convert(source, output);
        Reason = LastLoadError();
        return converted;
    }
};

}  // namespace

int RunCommandLineConversion(const std::string& argument, const std::string& savedOutputFolder,
                             std::ostream& out, std::ostream& err, TGifConverterOptions options) {
    TConversionSettings settings;
    settings.CommandLineMode = true;
    settings.SkipExisting = false;
    const std::string::size_type slash = argument.find_last_of('/');
    settings.OutputFolder = slash == std::string::npos ? savedOutputFolder : argument.substr(0, slash + 1);

    std::string reason;
    TSilentHost host;
    try {
        TConversionSummary summary = RunConversion({argument}, settings, host, [&] {
            return std::make_unique<TReasonKeeper>(options, reason);
        });
        const std::string output = OutputFileName(OutputDir(settings.OutputFolder), argument);
        if (summary.Converted == 1) {
            out << output << "\n";
            return 0;
        }
        if (reason.empty()) reason = "the movie would overwrite the file itself";
        err << "quorvane: " << argument << ": " << reason << "\n";
    } catch (const std::exception& e) {
        err << "quorvane: " << argument << ": " << e.what() << "\n";
    }
    return 1;
}

}  // namespace qv
