/*
 * Keeps the desktop screen saver held off through asynchronous Inhibit and UnInhibit calls on the
 * freedesktop screen-saver D-Bus service. Hold records the wish in wanted_, and Ask sends at most
 * one Inhibit while asking_ is set. The reply handler stores the returned cookie or hands it
 * straight back, and Release sends UnInhibit for a stored cookie.
 */
#include "app/shell/uScreenSaverInhibitor.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>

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
    // While an Inhibit is pending no second one is sent; the reply handler checks wanted_ when the
    // answer comes.
    if (on && !cookie_ && !asking_) Ask();
    if (!on) Release();
}

void TScreenSaverInhibitor::Ask() {
    // With no connection asking_ stays false, so a later Hold(true) tries again.
    if (!bus_.isConnected()) return;
    QDBusMessage call = ServiceCall(QStringLiteral("Inhibit"));
    call << QStringLiteral("Pelorin") << QString::fromUtf8("正在学习");
    asking_ = true;
    // The watcher is no child of this object: an answer that comes after the window has gone
    // is still let go.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call));
    connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
            [self = QPointer<TScreenSaverInhibitor>(this), bus = bus_](QDBusPendingCallWatcher* w) {
                QDBusPendingReply<uint> reply = *w;
                w->deleteLater();
                if (self) self->asking_ = false;
                if (reply.isError()) return;  // no such service here
                // The object is gone, so the granted cookie is handed back through the copied bus,
                // as no member is left to hold it.
                if (!self) {
                    Release(bus, reply.value());
                    return;
                }
                self->cookie_ = reply.value();
                if (!self->wanted_) self->Release();  // the focus went while we asked
            });
}

void TScreenSaverInhibitor::Release() {
    // No cookie means nothing was granted yet; a pending grant is handed back by Ask's reply
    // handler.
    if (!cookie_) return;
    Release(bus_, *cookie_);
    cookie_.reset();
}

void TScreenSaverInhibitor::Release(QDBusConnection bus, uint cookie) {
    QDBusMessage call = ServiceCall(QStringLiteral("UnInhibit"));
    call << cookie;
    // Sent without waiting for any reply.
    bus.send(call);
}
