/*
 * Runs each posted call as a queued event aimed at a plain QObject, whose thread is the loop's
 * thread.
 */
#include "platform/uiloop/QtUiLoop.h"

#include <QThread>

TQtUiLoop::TQtUiLoop() = default;

TQtUiLoop::~TQtUiLoop() = default;

void TQtUiLoop::Post(std::function<void()> call) {
    QMetaObject::invokeMethod(&context_, std::move(call), Qt::QueuedConnection);
}

bool TQtUiLoop::InLoopThread() const { return QThread::currentThread() == context_.thread(); }
