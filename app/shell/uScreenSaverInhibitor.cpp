#include "app/shell/uScreenSaverInhibitor.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace {

QDBusMessage ServiceCall(const QString& method) {
    return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.ScreenSaver"),
                                          QStringLiteral("/org/freedesktop/ScreenSaver"),
                                          QStringLiteral("org.freedesktop.ScreenSaver"), method);
}

}  // namespace

TScreenSaverInhibitor::TScreenSaverInhibitor(const QDBusConnection& bus, QObject* parent)
    : QObject(parent), bus_(bus) {}

TScreenSaverInhibitor::~TScreenSaverInhibitor() { Release(); }

void TScreenSaverInhibitor::Hold(bool on) {
    wanted_ = on;
    if (on && !cookie_ && !asking_) Ask();
    if (!on) Release();
}

void TScreenSaverInhibitor::Ask() {
    if (!bus_.isConnected()) return;
    QDBusMessage call = ServiceCall(QStringLiteral("Inhibit"));
    call << QStringLiteral("Pelorin") << QString::fromUtf8("正在学习");
    asking_ = true;
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        QDBusPendingReply<uint> reply = *w;
        w->deleteLater();
        asking_ = false;
        if (reply.isError()) return;  // no such service here
        cookie_ = reply.value();
        if (!wanted_) Release();      // the focus went while we asked
    });
}

void TScreenSaverInhibitor::Release() {
    if (!cookie_) return;
    QDBusMessage call = ServiceCall(QStringLiteral("UnInhibit"));
    call << *cookie_;
    cookie_.reset();
    bus_.send(call);
}
