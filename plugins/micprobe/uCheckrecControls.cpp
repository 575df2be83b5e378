/*
 * Custom widgets for the device-test form. One is a button painted from three pixmaps, picked by
 * its enabled, pressed and hover state. Another is a per-cent bar painted by hand with a frame and
 * its value centred. The third is a page control whose tab bar drives a stacked widget. The page
 * control has no layout; resizeEvent places the tabs and pages by hand, using the fixed tab height
 * it was given.
 */
#include "plugins/micprobe/uCheckrecControls.h"

#include <algorithm>

#include <QPainter>
#include <QStackedWidget>
#include <QTabBar>

TPictureButton::TPictureButton(const QString& base, QWidget* parent) : QAbstractButton(parent) {
    up_.load(base + QStringLiteral("_up.png"));
    hot_.load(base + QStringLiteral("_hot.png"));
    down_.load(base + QStringLiteral("_down.png"));
    setCursor(Qt::PointingHandCursor);
    // Hover tracking keeps underMouse current and delivers enter and leave events, and paintEvent
    // uses underMouse to choose the hot picture.
    setAttribute(Qt::WA_Hover);
}

void TPictureButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (!isEnabled()) p.setOpacity(0.4);
    // Disabled wins over every other state and draws the up picture at 40% opacity. Pressed wins
    // over hover.
    const QPixmap& picture = !isEnabled() ? up_ : isDown() ? down_ : underMouse() ? hot_ : up_;
    p.drawPixmap(rect(), picture);
}

void TPictureButton::enterEvent(QEnterEvent* event) {
    // Repaints on enter and on leave, so the hot picture appears and disappears at once.
    update();
    QAbstractButton::enterEvent(event);
}

void TPictureButton::leaveEvent(QEvent* event) {
    update();
    QAbstractButton::leaveEvent(event);
}

TPercentBar::TPercentBar(QWidget* parent) : QProgressBar(parent), barColor_(Qt::darkBlue) {
    setRange(0, 100);
    setValue(0);
    QFont bold = font();
    bold.setBold(true);
    setFont(bold);
}

// Out-of-range values are clamped, so 150 shows 100 and -5 shows 0. The constructor's 0..100 range
// depends on this.
void TPercentBar::SetPercent(int percent) { setValue(std::clamp(percent, 0, 100)); }

void TPercentBar::SetBarColor(const QColor& color) {
    barColor_ = color;
    update();
}

void TPercentBar::paintEvent(QPaintEvent*) {
    constexpr int kBorder = 2;
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Dark));
    const QRect inner = rect().adjusted(kBorder, kBorder, -kBorder, -kBorder);
    p.fillRect(inner, palette().color(QPalette::Base));
    // The fill width is proportional and rounds down. An inner width of 228 at value 50 fills 114
    // pixels.
    p.fillRect(QRect(inner.topLeft(), QSize(inner.width() * value() / 100, inner.height())), barColor_);
    p.setPen(palette().color(QPalette::Text));
    p.drawText(inner, Qt::AlignCenter, QStringLiteral("%1%").arg(value()));
}

TPageControl::TPageControl(int tabsHeight, QWidget* parent)
    : QWidget(parent), tabsHeight_(tabsHeight), tabs_(new QTabBar(this)), pages_(new QStackedWidget(this)) {
    tabs_->setShape(QTabBar::RoundedNorth);
    tabs_->setDrawBase(false);
    tabs_->setFocusPolicy(Qt::NoFocus);
    // Selecting a tab, by a click or through SetActivePage, switches to the page with the same
    // index.
    connect(tabs_, &QTabBar::currentChanged, pages_, &QStackedWidget::setCurrentIndex);
}

QWidget* TPageControl::AddPage(const QString& caption, const QString& name) {
    auto* page = new QWidget(pages_);
    page->setObjectName(name);
    pages_->addWidget(page);
    // Pages and tabs are added together, so their indices always match. The connection in the
    // constructor depends on that.
    tabs_->addTab(caption);
    return page;
}

void TPageControl::SetActivePage(int index) { tabs_->setCurrentIndex(index); }

int TPageControl::ActivePage() const { return pages_->currentIndex(); }

void TPageControl::resizeEvent(QResizeEvent*) {
    // The geometry is set by hand: the tabs get the top tabsHeight_ pixels and the page stack gets
    // everything below.
    tabs_->setGeometry(0, 0, width(), tabsHeight_);
    pages_->setGeometry(0, tabsHeight_, width(), height() - tabsHeight_);
}
