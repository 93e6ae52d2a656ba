// Program entry. With an existing file as first argument the file is
// converted without a window; otherwise the main window opens.
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

#include "app/CommandLine.h"
#include "app/GifConverter.h"
#include "app/OutputPaths.h"
#include "platform/HeapPolicy.h"
#include "platform/StopSignals.h"

#ifdef QV_WITH_GUI
#include <QApplication>
#include <QSettings>

#include "app/gui/MainForm.h"
#include "app/gui/QtEventLoop.h"
#endif

namespace {

const char* const Usage =
    "Usage: quorvane [FILE.gif]\n"
    "Without an argument, opens the window for browsing, previewing and batch\n"
    "converting. With the path of an existing file, converts it into an SWF\n"
    "movie at once, without a window: into the file's own folder, or into the\n"
    "window's output folder when the path has no folder part; prints where the\n"
    "movie went.\n"
    "\n"
    "Exit status: 0 converted (or the window closed), 1 the file was not\n"
    "converted, 2 no window could be opened, 130 or 143 when stopped by Ctrl-C\n"
    "or SIGTERM. quorvane-cli converts many files from scripts.\n";

// Converts the file named by the first argument into its own folder, with
// overwriting and without a message; touches no settings and needs no display.
int RunCommandLine(const std::string& argument) {
    std::string savedOutputFolder;
#ifdef QV_WITH_GUI
    // Read, never written: a command-line run leaves the settings alone.
    QSettings settings("Olvenda", "Quorvane");
    settings.beginGroup("1.0");
    savedOutputFolder = settings.value("OutputFolder").toString().toStdString();
#endif
    return qv::RunCommandLineConversion(argument, savedOutputFolder, std::cout, std::cerr);
}

#ifdef QV_WITH_GUI
// True when Qt can open a window: a display server is named, or a platform
// plug-in (offscreen, say) is chosen explicitly.
bool DisplayAvailable() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value && *value) return true;
    }
    return false;
}
#endif

// Why no window opens, in one line, with the argument that did not convert.
int NoWindow(int argc, char** argv, const char* why) {
    std::cerr << "quorvane: ";
    if (argc >= 2) std::cerr << argv[1] << ": " << (qv::DirectoryExists(argv[1]) ? "is a folder" : "no such file") << "; ";
    std::cerr << why << " (quorvane-cli converts without a window)\n";
    return 2;
}

int RunWindow(int argc, char** argv) {
#ifdef QV_WITH_GUI
    if (!DisplayAvailable()) return NoWindow(argc, argv, "no display to open the window on");
    QApplication app(argc, argv);
    // The previews animate on the window's event loop.
    qv::TQtEventLoop eventLoop;
    qv::SetEventLoop(&eventLoop);
    // No page is written beside the movies: "在浏览器中预览" serves the
    // last movie with its page from a private folder.
    qv::TfrmMain frmMain(qv::ChoiceConverterFactory(qv::TGifConverterOptions()));
    frmMain.show();
    const int status = app.exec();
    // A window closed by a stop signal ends with 128 + its number.
    return status != 0 ? status : frmMain.ExitStatus();
#else
    return NoWindow(argc, argv, "this build has no window");
#endif
}

}  // namespace

int main(int argc, char** argv) {
    const std::string first = argc >= 2 ? argv[1] : "";
    if (first == "--help" || first == "-h") {
        std::cout << Usage;
        return 0;
    }
    if (first == "--version") {
        std::cout << "quorvane " QV_VERSION_STRING "\n";
        return 0;
    }
    qv::ReturnLargeBlocksToSystem();
    qv::InstallStopSignals();
    // Further arguments are ignored; a first one that is no existing file too.
    if (qv::FileExists(first)) return RunCommandLine(first);
    return RunWindow(argc, argv);
}
