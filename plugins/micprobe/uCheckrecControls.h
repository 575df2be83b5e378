#pragma once
// The device-test form's own controls: picture buttons and the per-cent bar.
#include <QAbstractButton>
#include <QColor>
#include <QPixmap>
#include <QProgressBar>
#include <QWidget>

class QStackedWidget;
class QTabBar;

// A button drawn from the pictures "<base>_up.png", "<base>_hot.png" and "<base>_down.png";
// greyed when disabled. Shows the hand cursor.
class TPictureButton : public QAbstractButton {
public:
    TPictureButton(const QString& base, QWidget* parent);

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QPixmap up_, hot_, down_;
};

// A progress bar in per cent (0 to 100; a value outside is held at the nearer end) with a
// frame of two pixels and its value in bold in the middle.
class TPercentBar : public QProgressBar {
public:
    explicit TPercentBar(QWidget* parent);
    void SetPercent(int percent);
    int Percent() const { return value(); }
    void SetBarColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor barColor_;
};

// Pages with tabs above them: the tabs take the top TabsHeight pixels, each page the rest.
class TPageControl : public QWidget {
public:
    TPageControl(int tabsHeight, QWidget* parent);
    // A new page with that caption; the first one added is the active page.
    QWidget* AddPage(const QString& caption, const QString& name);
    void SetActivePage(int index);
    int ActivePage() const;
    QTabBar* Tabs() const { return tabs_; }

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    int tabsHeight_;
    QTabBar* tabs_;
    QStackedWidget* pages_;
};
