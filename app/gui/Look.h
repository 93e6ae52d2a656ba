// Shared look and keyboard plumbing of the program's windows.
#pragma once

#include <QFont>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

class QKeyEvent;

namespace qv {

// 12-pixel "宋体" (SimSun) when installed, else WenQuanYi Micro Hei, so that
// the Chinese captions always have glyphs.
QFont InterfaceFont();

// Lets a window see every key press meant for any of its controls before the
// control does. The handler returns true to swallow the key.
class TKeyPreview : public QObject {
    Q_OBJECT
public:
    using THandler = std::function<bool(QKeyEvent*)>;
    TKeyPreview(QWidget* form, THandler handler);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> FForm;
    THandler FHandler;
};

}  // namespace qv
