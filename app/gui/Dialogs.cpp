/*
 * The default TDialogs: each virtual forwards straight to the matching Qt message box, folder
 * dialog, modal exec or desktop-services call, with no handling of its own.
 */
#include "app/gui/Dialogs.h"

#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QUrl>

namespace qv {

void TDialogs::Information(QWidget* parent, const QString& caption, const QString& text) {
    QMessageBox::information(parent, caption, text);
}

void TDialogs::Error(QWidget* parent, const QString& caption, const QString& text) {
    QMessageBox::critical(parent, caption, text);
}

QString TDialogs::ExistingDirectory(QWidget* parent, const QString& start) {
    // The dialog gets no title of its own. A cancelled chooser returns an empty string, which
    // btnSelectFolderClick treats as no choice.
    return QFileDialog::getExistingDirectory(parent, QString(), start);
}

void TDialogs::ShowModal(QDialog* dialog) { dialog->exec(); }

void TDialogs::OpenDocument(const QString& path) {
    // A local path is turned into a file URL so the desktop opens it with its default program.
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void TDialogs::OpenUrl(const QUrl& url) { QDesktopServices::openUrl(url); }

}  // namespace qv
