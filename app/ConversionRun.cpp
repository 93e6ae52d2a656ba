#include "app/ConversionRun.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <unistd.h>

#include "platform/Types.h"

namespace fs = std::filesystem;

namespace qv {

std::string ConversionStatusText(int k, int count) {
    return "正在转换：文件   " + std::to_string(k + 1) + " /  " + std::to_string(count);
}

std::string ClosingMessageText(int converted, int count) {
    return std::to_string(converted) + " /  " + std::to_string(count) +
           " 个文件已经被成功转换。" + std::string(18, ' ');
}

std::string OutputDir(const std::string& folder) {
    std::string dir = folder;
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    if (dir != "/") dir += '/';
    return dir;
}

std::string OutputFileName(const std::string& dir, const std::string& source) {
    std::string name = source.substr(source.find_last_of('/') + 1);
    std::string::size_type dot = name.find_last_of('.');
    if (dot != std::string::npos) name.erase(dot);
    return dir + name + ".swf";
}

std::string ProgramFolder() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return OutputDir(fs::current_path(ec).string());
    return OutputDir(exe.parent_path().string());
}

std::string DefaultOutputFolder() {
    std::string folder = ProgramFolder();
    if (::access(folder.c_str(), W_OK) == 0) return folder;
    const char* home = std::getenv("HOME");
    if (home && *home && DirectoryExists(home)) return OutputDir(home);
    return folder;
}

bool DirectoryExists(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::is_directory(path, ec);
}

bool FileExists(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::exists(path, ec) && !fs::is_directory(path, ec);
}

namespace {

bool SameFile(const std::string& a, const std::string& b) {
    std::error_code ec;
    return fs::exists(b, ec) && fs::equivalent(a, b, ec);
}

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
    if (!DirectoryExists(settings.OutputFolder)) settings.OutputFolder = DefaultOutputFolder();
    const std::string dir = OutputDir(settings.OutputFolder);

    TConversionSummary summary;
    summary.Total = int(files.size());
    {
        std::unique_ptr<TFileConverter> converter = makeConverter();
        host.SetProgress(0);
        host.SetProgressVisible(true);
        TStatusReset reset{host};

        for (int k = 0; k < summary.Total; ++k) {
            if (host.StopRequested()) {
                host.ClearStopRequest();
                summary.Stopped = true;
                break;
            }
            const std::string& source = files[size_t(k)];
            const std::string output = OutputFileName(dir, source);
            host.SetStatusText(ConversionStatusText(k, summary.Total));
            host.SetProgress(int(DivRoundHalfEven(int64_t(k + 1) * 100, summary.Total)));
            host.ProcessMessages();

            if (settings.SkipExisting && FileExists(output)) continue;
            // Never write a movie over its own source.
            if (SameFile(source, output)) continue;
            if (converter->Convert(source, output)) ++summary.Converted;
        }
    }
    if (!settings.CommandLineMode)
        host.ShowClosingMessage(ClosingMessageText(summary.Converted, summary.Total));
    return summary;
}

}  // namespace qv
