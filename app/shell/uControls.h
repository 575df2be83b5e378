#pragma once
// The window's own controls: picture buttons, the help link and the volume bar.
#include <QAbstractButton>
#include <QLabel>
#include <QPixmap>

// A button drawn from pictures ":/shell/pictures/<name>_up|hot|down|disabled.png".
class TBitmapButton : public QAbstractButton {
public:
    TBitmapButton(const QString& pictures, QWidget* parent);

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    QPixmap up_, hot_, down_, disabled_;
};

// A text that acts as a link: clicked() when pressed and released on it.
class TLinkLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

// The recording-volume bar: a coloured part of Percent over the back colour.
class TVolumeBar : public QWidget {
public:
    explicit TVolumeBar(QWidget* parent);
    void SetPercent(int percent);
    int Percent() const { return percent_; }
    void SetBarColor(QRgb color);
    QRgb BarColor() const { return barColor_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int percent_ = 0;
    QRgb barColor_;
};
