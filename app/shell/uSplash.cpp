/*
 * Builds a fixed 510×284 frameless splash window whose only label stretches the resource picture
 * over the whole window, then centres it on the primary screen.
 */
#include "app/shell/uSplash.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

TFrmSpalsh::TFrmSpalsh() : QWidget(nullptr, Qt::FramelessWindowHint | Qt::SplashScreen) {
    setObjectName(QStringLiteral("FrmSpalsh"));
    setFixedSize(510, 284);
    img1 = new QLabel(this);
    img1->setObjectName(QStringLiteral("img1"));
    img1->setGeometry(rect());
    img1->setScaledContents(true);
    img1->setPixmap(QPixmap(QStringLiteral(":/shell/pictures/splash.png")));
    // Without a primary screen the window keeps its default position.
    if (QScreen* screen = QGuiApplication::primaryScreen()) move(screen->geometry().center() - rect().center());
}
