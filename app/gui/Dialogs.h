// The modal dialogs and desktop services the windows use. A window is given
// one of these, so another implementation can answer without user input.
#pragma once

#include <QString>
#include <QUrl>

class QDialog;
class QWidget;

namespace qv {

class TDialogs {
public:
    virtual ~TDialogs() = default;
    // Message box with an OK button and the information icon.
    virtual void Information(QWidget* parent, const QString& caption, const QString& text);
    // Message box with an OK button and the error icon.
    virtual void Error(QWidget* parent, const QString& caption, const QString& text);
    // Folder chooser opened at start; empty when the user cancels.
    virtual QString ExistingDirectory(QWidget* parent, const QString& start);
    virtual void ShowModal(QDialog* dialog);
    // Opens a document with the desktop's default program.
    virtual void OpenDocument(const QString& path);
    // Opens an address with the desktop's default browser.
    virtual void OpenUrl(const QUrl& url);
};

}  // namespace qv
