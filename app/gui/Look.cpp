#include "app/gui/Look.h"

#include <QApplication>
#include <QFontDatabase>
#include <QKeyEvent>

namespace qv {

QFont InterfaceFont() {
    QFont font;
    const QStringList installed = QFontDatabase::families();
    QString family = QStringLiteral("WenQuanYi Micro Hei");
    for (const QString& preferred : {QStringLiteral("宋体"), QStringLiteral("SimSun")}) {
        if (installed.contains(preferred, Qt::CaseInsensitive)) {
            family = preferred;
            break;
        }
    }
    font.setFamilies({family});
    font.setPixelSize(12);
    return font;
}

TKeyPreview::TKeyPreview(QWidget* form, THandler handler)
    : QObject(form), FForm(form), FHandler(std::move(handler)) {
    qApp->installEventFilter(this);
}

bool TKeyPreview::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType() || !FForm) return false;
    // A key a control ignores travels on to its parents and comes by here
    // again; handlers swallow the keys they act on so that each acts once.
    if (static_cast<QWidget*>(watched)->window() != FForm) return false;
    return FHandler(static_cast<QKeyEvent*>(event));
}

}  // namespace qv
