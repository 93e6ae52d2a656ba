// The conversion run: converts every file of the conversion list into an SWF
// movie in the output folder, with progress, skipping, stopping and the
// closing message. The window (or the command line) takes part only through
// TConversionHost; the work on one file is a TFileConverter's.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qv {

// What the caller provides to a run: the status pane, the progress bar,
// processing pending window messages, the stop request and the closing message.
class TConversionHost {
public:
    virtual ~TConversionHost() = default;
    virtual void SetStatusText(const std::string& text) = 0;
    virtual void SetProgressVisible(bool visible) = 0;
    virtual void SetProgress(int percent) = 0;
    virtual void ProcessMessages() = 0;
    // Looked at before each file; a pending request is cleared when honoured.
    virtual bool StopRequested() = 0;
    virtual void ClearStopRequest() = 0;
    virtual void ShowClosingMessage(const std::string& text) = 0;
};

// Converts one file. Created at the start of a run and freed at its end, so
// it may hold resources for the whole run (temporary folder, canvas, GIF).
class TFileConverter {
public:
    virtual ~TFileConverter() = default;
    // Returns false when the source cannot be loaded (the run skips it
    // silently; LastLoadError says why); raises qv::Exception for any failure
    // after loading, which ends the run, and EInterrupted on a stop signal.
    virtual bool Convert(const std::string& source, const std::string& output) = 0;
    virtual std::string LastLoadError() const { return {}; }

    // Called between the steps of one file (once per composite frame), so a
    // window can repaint and see Esc meanwhile. Set by the run.
    std::function<void()> OnFrame;
};

using TConverterFactory = std::function<std::unique_ptr<TFileConverter>()>;

struct TConversionSettings {
    // The remembered output folder; replaced by the default folder when it is
    // empty or no existing folder.
    std::string OutputFolder;
    // "跳过": a file whose output exists is not converted.
    bool SkipExisting = false;
    // One file from the command line: no closing message.
    bool CommandLineMode = false;
};

// What became of one file of a run.
struct TFileOutcome {
    std::string Source;
    std::string Output;
    bool Converted = false;
    // Why it was not converted: a skip, or why it did not load.
    std::string Reason;
};

struct TConversionSummary {
    int Converted = 0;
    int Total = 0;
    bool Stopped = false;
    // One entry per file looked at, in order (files after a stop have none).
    std::vector<TFileOutcome> Files;
};

// The run itself. Errors after a file was loaded end the run: the status
// pane and progress bar are reset and the exception reaches the caller. A
// stop signal ends it the same way, with EInterrupted, after the current step.
TConversionSummary RunConversion(const std::vector<std::string>& files,
                                 TConversionSettings& settings, TConversionHost& host,
                                 const TConverterFactory& makeConverter);

// "正在转换：文件   2 /  5" for the file at position k of count.
std::string ConversionStatusText(int k, int count);
// "2 /  5 个文件已经被成功转换。" followed by eighteen blanks.
std::string ClosingMessageText(int converted, int count);

}  // namespace qv
