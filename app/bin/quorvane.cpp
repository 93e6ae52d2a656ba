// Program entry. With an existing file as first argument the file is
// converted without a window; otherwise the main window opens.
#include <cstdio>
#include <iostream>
#include <memory>

#include "app/CommandLine.h"
#include "app/ConversionRun.h"
#include "app/GifConverter.h"
#include "platform/Exceptions.h"

#ifdef QV_WITH_GUI
#include <QApplication>
#include <QSettings>

#include "app/gui/MainForm.h"
#include "app/gui/QtEventLoop.h"
#endif

namespace {

// Converts the file named by the first argument into its own folder, with
// overwriting and without a message; touches no settings and needs no display.
int RunCommandLine(int argc, char** argv) {
    (void)argc;
    std::string savedOutputFolder;
#ifdef QV_WITH_GUI
    // Read, never written: a command-line run leaves the settings alone.
    QSettings settings("Olvenda", "Quorvane");
    settings.beginGroup("1.0");
    savedOutputFolder = settings.value("OutputFolder").toString().toStdString();
#endif
    return qv::RunCommandLineConversion(argv[1], savedOutputFolder, std::cout, std::cerr);
}

// The converter of the window's runs.
qv::TConverterFactory ConverterFactory() { return qv::GifConverterFactory(); }

int RunWindow(int argc, char** argv) {
#ifdef QV_WITH_GUI
    QApplication app(argc, argv);
    // The previews animate on the window's event loop.
    qv::TQtEventLoop eventLoop;
    qv::SetEventLoop(&eventLoop);
    qv::TfrmMain frmMain(ConverterFactory());
    frmMain.show();
    return app.exec();
#else
    (void)argc;
    (void)argv;
    (void)ConverterFactory;
    std::printf("Usage: quorvane FILE.gif\n"
                "Converts an animated GIF file into an SWF movie beside it.\n");
    return 0;
#endif
}

}  // namespace

int main(int argc, char** argv) {
    // Further arguments are ignored; a first one that is no existing file too.
    if (argc >= 2 && qv::FileExists(argv[1])) return RunCommandLine(argc, argv);
    return RunWindow(argc, argv);
}
