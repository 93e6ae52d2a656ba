/*
 * Draws a private copy of a GIF into an off-screen bitmap the size of the control, then blits that
 * bitmap as a 24-bit BGR image on every paint. The copy's OnChange asks for a repaint, except for
 * changes raised while the copy is drawing itself, which would otherwise keep queueing repaints.
 * Drawing errors go to stderr once per picture. Mouse events are forwarded in control coordinates
 * to optional callbacks.
 */
#include "app/gui/ImageControl.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include <exception>
#include <iostream>

namespace qv {

namespace {

TColor ToColor(const QColor& c) { return RGBColor(uint8_t(c.red()), uint8_t(c.green()), uint8_t(c.blue())); }

}  // namespace

TImage::TImage(QWidget* parent) : QWidget(parent) {}

// The picture goes first: its painters stop before the surface and the
// widget they notify.
TImage::~TImage() { FPicture.reset(); }

// The old copy is dropped first, so its callback cannot fire for a picture being replaced.
// Clearing FReported lets a new picture report its own drawing error.
void TImage::SetPicture(const TGIFImage* Graphic) {
    FPicture.reset();
    FReported = false;
    if (Graphic) {
        auto copy = std::make_unique<TGIFImage>();
        copy->Assign(Graphic);
        // The callback captures this. The copy is owned here and reset first in the destructor, so
        // it never calls back into a control that is gone.
        copy->OnChange = [this](TPersistent*) {
            if (!FPainting) update();
        };
        FPicture = std::move(copy);
    }
    update();
}

void TImage::paintEvent(QPaintEvent*) {
    if (Empty()) return;
    const int w = width(), h = height();
    if (w <= 0 || h <= 0) return;
    try {
        // The bitmap is resized only when the control's size has changed, so steady repaints reuse
        // it.
        if (FSurface.Width() != w || FSurface.Height() != h) FSurface.SetSize(w, h);
        // What lies behind the picture: the window's colour.
        FSurface.Canvas().Brush().Color = ToColor(palette().color(backgroundRole()));
        FSurface.Canvas().FillRect(TRect{0, 0, w, h});
        FPainting = true;
        // FPainting is set around Draw so that changes Draw raises while animating do not queue
        // yet another repaint.
        FPicture->Draw(FSurface.Canvas(), TRect{0, 0, w, h});
        FPainting = false;
    } catch (const std::exception& e) {
        FPainting = false;
        // Reported once; the pane keeps what it showed.
        if (!FReported) std::cerr << "Preview: " << e.what() << '\n';
        FReported = true;
    }
    // If the bitmap does not match the control's size, for instance because SetSize threw, nothing
    // is blitted rather than reading the bitmap with the wrong dimensions.
    if (FSurface.Width() != w || FSurface.Height() != h) return;
    // The QImage wraps the bitmap's rows without copying them and uses the bitmap's own row
    // stride. The image must therefore not outlive this paint.
    const QImage image(FSurface.ScanLine(0), w, h, FSurface.RowBytes(), QImage::Format_BGR888);
    QPainter painter(this);
    painter.drawImage(0, 0, image);
}

void TImage::mousePressEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    if (OnMouseDown) OnMouseDown(this, event->button(), event->modifiers(), p.x(), p.y());
}

void TImage::mouseMoveEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    if (OnMouseMove) OnMouseMove(this, event->modifiers(), p.x(), p.y());
}

void TImage::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    if (OnMouseUp) OnMouseUp(this, event->button(), event->modifiers(), p.x(), p.y());
}

}  // namespace qv
