#pragma once
// The user-interface loop of the Qt application: calls posted from any thread run on the
// thread that made the loop object (the application's thread) as events of its loop.
#include <QObject>

#include "platform/uiloop/UiLoop.h"

class TQtUiLoop : public TUiLoop {
public:
    TQtUiLoop();
    // Calls not yet run are dropped.
    ~TQtUiLoop() override;
    void Post(std::function<void()> call) override;
    bool InLoopThread() const override;

private:
    QObject context_;
};
