/*
 * Draws the window's picture buttons, turns the link label's release into a click signal, and
 * paints the volume bar. TBitmapButton picks one of four pictures from its state on each paint and
 * repaints when the mouse enters or leaves. TVolumeBar keeps a clamped percent and an opaque bar
 * colour, and paints a gradient over the panel colour.
 */
#include "app/shell/uControls.h"

#include <algorithm>

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

#include "app/shell/core/uMainRules.h"

TBitmapButton::TBitmapButton(const QString& pictures, QWidget* parent) : QAbstractButton(parent) {
    const QString base = QStringLiteral(":/shell/pictures/") + pictures;
    up_.load(base + QStringLiteral("_up.png"));
    hot_.load(base + QStringLiteral("_hot.png"));
    down_.load(base + QStringLiteral("_down.png"));
    // Without a disabled picture, the up picture is drawn for a disabled button.
    if (!disabled_.load(base + QStringLiteral("_disabled.png"))) disabled_ = up_;
    setCursor(Qt::PointingHandCursor);
    // With hover tracking and the enter and leave repaints, the button can switch between the up
    // and hot pictures.
    setAttribute(Qt::WA_Hover);
}

void TBitmapButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Disabled wins over pressed, pressed over hovered, and hovered over up.
    const QPixmap& picture = !isEnabled() ? disabled_ : isDown() ? down_ : underMouse() ? hot_ : up_;
    p.drawPixmap(0, 0, picture);
}

void TBitmapButton::enterEvent(QEnterEvent* event) {
    update();
    QAbstractButton::enterEvent(event);
}

void TBitmapButton::leaveEvent(QEvent* event) {
    update();
    QAbstractButton::leaveEvent(event);
}

void TLinkLabel::mouseReleaseEvent(QMouseEvent* event) {
    // A release outside the label, such as after dragging off it, gives no click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
    QLabel::mouseReleaseEvent(event);
}

// The alpha byte is forced to opaque, so a colour given as 0xRRGGBB is drawn solid and not
// invisible.
TVolumeBar::TVolumeBar(QWidget* parent) : QWidget(parent), barColor_(VolumeQuietColor | 0xFF000000u) {}

void TVolumeBar::SetPercent(int percent) {
    percent_ = std::clamp(percent, 0, 100);
    update();
}

void TVolumeBar::SetBarColor(QRgb color) {
    barColor_ = color | 0xFF000000u;
    update();
}

void TVolumeBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgb(VolumePanelColor));
    // For example, width 200 at 37 percent fills 74 pixels; integer division rounds down, so 0
    // percent draws only the panel.
    const int filled = width() * percent_ / 100;
    if (filled > 0) {
        QLinearGradient bar(0, 0, 0, height());
        bar.setColorAt(0, QColor::fromRgb(barColor_).lighter(120));
        bar.setColorAt(1, QColor::fromRgb(barColor_).darker(130));
        p.fillRect(QRect(0, 0, filled, height()), bar);
    }
}
