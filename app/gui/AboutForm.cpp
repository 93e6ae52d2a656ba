/*
 * Builds the about box at a fixed 394 x 218 size with an information icon, the program name, a
 * sunken rule and a default button. The button accepts the dialog, and Esc, caught for the whole
 * box by a TKeyPreview, rejects it. Each time the box is shown it moves itself to the centre of
 * the primary screen's free area, and only then does QDialog's own show handling run.
 */
#include "app/gui/AboutForm.h"

#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

#include "app/gui/Look.h"

namespace qv {

namespace {
// The client size is fixed, so the box cannot be resized and the hard-coded geometry of its
// children always fits.
constexpr int ClientWidth = 394;
constexpr int ClientHeight = 218;
}  // namespace

TfrmAbout::TfrmAbout(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("关于"));
    setFont(InterfaceFont());
    setFixedSize(ClientWidth, ClientHeight);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(12, 48, 33, 33);
    Image1->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));

    L13 = new QLabel(QStringLiteral("Quorvane 2.0"), this);
    L13->setObjectName(QStringLiteral("L13"));
    L13->move(128, 8);
    L13->adjustSize();

    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameShape(QFrame::HLine);
    Bevel1->setFrameShadow(QFrame::Sunken);
    Bevel1->setGeometry(8, 163, 379, 2);

    B1 = new QPushButton(QStringLiteral("确定(&O)"), this);
    B1->setObjectName(QStringLiteral("B1"));
    B1->setGeometry(162, 180, 75, 25);
    B1->setDefault(true);
    connect(B1, &QPushButton::clicked, this, &TfrmAbout::B1Click);

    // The preview filter sees Esc before the focused control does, so Esc closes the box even when
    // the button has focus. Every other key is returned unhandled and travels on as usual.
    new TKeyPreview(this, [this](QKeyEvent* event) {
        if (event->key() != Qt::Key_Escape) return false;
        FormKeyDown(event->key());
        return true;
    });
}

void TfrmAbout::B1Click() { accept(); }

void TfrmAbout::FormKeyDown(int key) {
    if (key == Qt::Key_Escape) reject();
}

void TfrmAbout::showEvent(QShowEvent* event) {
    // Centred on the desktop, not on the main window.
    if (QScreen* screen = QApplication::primaryScreen()) {
        QRect area = screen->availableGeometry();
        // For example, a free area of 1920 x 1040 has its centre at (960, 520), so the 394 x 218
        // box gets its top-left corner at (763, 411).
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
    QDialog::showEvent(event);
}

}  // namespace qv
