// Program entry. With an existing file as first argument the file is
// converted without a window; otherwise the main window opens.
#include <cstdio>
#include <memory>

#include "app/ConversionRun.h"
#include "platform/Exceptions.h"

#ifdef QV_WITH_GUI
#include <QApplication>

#include "app/gui/MainForm.h"
#endif

namespace {

// Converts the file named by the first argument into its own folder, with
// overwriting and without a message; touches no settings and needs no display.
int RunCommandLine(int argc, char** argv) {
    (void)argc;
    (void)argv;
    std::fprintf(stderr, "quorvane: conversion is not available in this build yet\n");
    return 1;
}

// The converter of the window's runs.
qv::TConverterFactory ConverterFactory() {
    struct TUnavailable : qv::TFileConverter {
        bool Convert(const std::string&, const std::string&) override {
            throw qv::Exception("conversion is not available in this build yet");
        }
    };
    return [] { return std::make_unique<TUnavailable>(); };
}

int RunWindow(int argc, char** argv) {
#ifdef QV_WITH_GUI
    QApplication app(argc, argv);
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
