/*
 * Keeps the whole path and re-elides it whenever the path is set or the label is resized.
 */
#include "app/gui/PathLabel.h"

#include <QFontMetrics>
#include <QResizeEvent>

namespace qv {

TPathLabel::TPathLabel(QWidget* parent) : QLabel(parent) {
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setTextFormat(Qt::PlainText);
}

void TPathLabel::SetPath(const QString& path) {
    FPath = path;
    setToolTip(path);
    Elide();
}

void TPathLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    Elide();
}

void TPathLabel::Elide() {
    // The width excludes margins; FPath itself stays whole for Path() and the tool tip.
    setText(fontMetrics().elidedText(FPath, Qt::ElideMiddle, contentsRect().width()));
}

}  // namespace qv
