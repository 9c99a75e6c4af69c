/*
 * Draws a sheet of paper flying between two folders. The timer calls NextFrame, which moves the
 * frame number and asks for a repaint; paintEvent works out the whole picture from that number and
 * the widget's size, so no drawing state is kept between frames.
 */
#include "platform/ui/Animate.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace platform::ui {
namespace {

constexpr int kFrameMilliseconds = 60;

void DrawFolder(QPainter& p, const QRectF& r) {
    QPainterPath tab;
    tab.addRoundedRect(QRectF(r.left(), r.top(), r.width() * 0.45, r.height() * 0.3), 2, 2);
    p.setPen(QPen(QColor(120, 90, 10), 1));
    p.setBrush(QColor(230, 190, 70));
    p.drawPath(tab);
    p.setBrush(QColor(250, 210, 90));
    // Drawn after the tab and overlapping it: the body starts at 18% of the height, the tab ends
    // at 30%.
    p.drawRoundedRect(QRectF(r.left(), r.top() + r.height() * 0.18, r.width(), r.height() * 0.82), 2, 2);
}

void DrawSheet(QPainter& p, QPointF centre, double angle) {
    p.save();
    // Moving before rotating makes the sheet turn about its own centre.
    p.translate(centre);
    p.rotate(angle);
    const QRectF sheet(-8, -10, 16, 20);
    p.setPen(QPen(QColor(60, 60, 60), 1));
    p.setBrush(Qt::white);
    p.drawRect(sheet);
    p.setPen(QPen(QColor(90, 110, 200), 1));
    for (int line = 0; line < 4; ++line) {
        const double y = sheet.top() + 5 + line * 3.5;
        p.drawLine(QPointF(sheet.left() + 3, y), QPointF(sheet.right() - 3, y));
    }
    p.restore();
}

}  // namespace

TAnimate::TAnimate(QWidget* parent) : QWidget(parent) {
    timer_.setInterval(kFrameMilliseconds);
    connect(&timer_, &QTimer::timeout, this, &TAnimate::NextFrame);
    setAccessibleDescription("File copy in progress");
}

// Out-of-range frames are pulled into 0 to 34.
void TAnimate::SetStopFrame(int frame) { stopFrame_ = std::clamp(frame, 0, kFrameCount - 1); }

void TAnimate::Start() {
    frame_ = 0;
    timer_.start();
    update();
}

void TAnimate::Stop() {
    timer_.stop();
    frame_ = 0;
    update();
}

void TAnimate::NextFrame() {
    // The >= also restarts the run when the stop frame was lowered below the current one.
    frame_ = frame_ >= stopFrame_ ? 0 : frame_ + 1;
    update();
}

void TAnimate::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = width();
    const double h = height();
    const double folderW = std::min(56.0, w * 0.22);
    const double folderH = std::min(40.0, h * 0.7);
    const double baseY = h - folderH - 4;
    const QRectF from(8, baseY, folderW, folderH);
    const QRectF to(w - 8 - folderW, baseY, folderW, folderH);
    DrawFolder(p, from);
    DrawFolder(p, to);

    // The sheet travels on an arc from the left folder to the right one.
    const double t = double(frame_) / double(kFrameCount - 1);
    const double x = from.center().x() + t * (to.center().x() - from.center().x());
    // At frame 17, t is 0.5 and the sine 1: in a widget 60 high, baseY is 16, lift 12 and the
    // centre's y 8.4.
    const double lift = std::sin(t * M_PI) * (baseY - 4);
    const QPointF centre(x, baseY + 2 - lift * 0.8);
    // Stop resets the frame to 0, so a stopped animation shows the folders alone. The sheet tilts
    // from -20 to 20 degrees on its way.
    if (timer_.isActive() || frame_ > 0) DrawSheet(p, centre, -20 + 40 * t);
}

}  // namespace platform::ui
