// The image control of the preview panes: shows its own copy of a GIF,
// drawn through the image's Draw (which animates it), and repaints whenever
// the image reports a change.
#pragma once

#include <QWidget>

#include <functional>
#include <memory>

#include "gif/GIFImage.h"
#include "platform/Bitmap.h"

namespace qv {

class TImage : public QWidget {
    Q_OBJECT
public:
    explicit TImage(QWidget* parent = nullptr);
    ~TImage() override;

    // The control takes a copy of Graphic; nil empties the picture.
    void SetPicture(const TGIFImage* Graphic);
    // The control's copy; nil when the picture is empty.
    TGIFImage* Picture() const { return FPicture.get(); }
    bool Empty() const { return !FPicture || FPicture->Empty(); }

    // Mouse events in control coordinates.
    std::function<void(TImage* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y)>
        OnMouseDown;
    std::function<void(TImage* Sender, Qt::KeyboardModifiers Shift, int X, int Y)> OnMouseMove;
    std::function<void(TImage* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y)>
        OnMouseUp;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::unique_ptr<TGIFImage> FPicture;
    // What the picture is drawn on, the control's size.
    TBitmap FSurface;
    // Changes raised by the picture's own Draw need no further repaint.
    bool FPainting = false;
    // A drawing error of the current picture has been reported.
    bool FReported = false;
};

}  // namespace qv
