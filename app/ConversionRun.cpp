/*
 * Converts a list of files one at a time, showing progress and status through the host and
 * collecting one outcome per file reached in the summary. Each file is planned first, and only
 * files planned for conversion reach the converter. The converter's per-frame callback and the
 * checks before each file keep the host responsive and let a stop signal or a stop request end the
 * run early. The status bar is reset when the inner block ends, before any closing message is
 * shown.
 */
#include "app/ConversionRun.h"

#include "app/OutputPaths.h"
#include "platform/StopSignals.h"
#include "platform/Types.h"

namespace qv {

std::string ConversionStatusText(int k, int count) {
    return "正在转换：文件   " + std::to_string(k + 1) + " /  " + std::to_string(count);
}

std::string ClosingMessageText(int converted, int count) {
    return std::to_string(converted) + " /  " + std::to_string(count) +
           " 个文件已经被成功转换。" + std::string(18, ' ');
}

namespace {

// Resets the status bar however the run ends.
struct TStatusReset {
    TConversionHost& Host;
    ~TStatusReset() {
        Host.SetProgressVisible(false);
        Host.SetStatusText("");
    }
};

}  // namespace

TConversionSummary RunConversion(const std::vector<std::string>& files,
                                 TConversionSettings& settings, TConversionHost& host,
                                 const TConverterFactory& makeConverter) {
    // settings is updated in place, so the caller sees the fallback folder.
    if (!DirectoryExists(settings.OutputFolder)) settings.OutputFolder = DefaultOutputFolder();
    const std::string dir = OutputDir(settings.OutputFolder);

    TConversionSummary summary;
    summary.Total = int(files.size());
    {
        std::unique_ptr<TFileConverter> converter = makeConverter();
        converter->OnFrame = [&host] {
            host.ProcessMessages();
            CheckStopSignal();
        };
        host.SetProgress(0);
        host.SetProgressVisible(true);
        // Declared after the progress bar is shown, so the bar is hidden however the block is
        // left, including by an exception.
        TStatusReset reset{host};

        for (int k = 0; k < summary.Total; ++k) {
            CheckStopSignal();
            if (host.StopRequested()) {
                host.ClearStopRequest();
                summary.Stopped = true;
                break;
            }
            const std::string& source = files[size_t(k)];
            host.SetStatusText(ConversionStatusText(k, summary.Total));
            // Progress counts the file now starting, so the last file shows 100; e.g. the first of
            // 3 files gives 100/3, about 33.
            host.SetProgress(int(DivRoundHalfEven(int64_t(k + 1) * 100, summary.Total)));
            host.ProcessMessages();
            CheckStopSignal();

            const TFilePlan plan = PlanFile(source, dir, settings.SkipExisting);
            // An outcome is kept even for files that are not converted; files after a stop get
            // none.
            TFileOutcome& outcome = summary.Files.emplace_back();
            outcome.Source = source;
            outcome.Output = plan.Output;
            // Skipped, missing and unloadable files are not counted and not reported.
            if (plan.Action != TFileAction::Convert) {
                outcome.Reason = PlanReason(plan.Action);
                continue;
            }
            outcome.Converted = converter->Convert(source, plan.Output);
            if (outcome.Converted)
                ++summary.Converted;
            else
                outcome.Reason = converter->LastLoadError();
        }
    }
    if (!settings.CommandLineMode)
        host.ShowClosingMessage(ClosingMessageText(summary.Converted, summary.Total));
    return summary;
}

}  // namespace qv
