#pragma once
// Holds the screen saver off through the desktop's freedesktop screen-saver service on the
// given bus. Without a bus or without the service nothing happens and nothing is reported.
#include <QDBusConnection>
#include <QObject>
#include <optional>

class TScreenSaverInhibitor : public QObject {
public:
    explicit TScreenSaverInhibitor(const QDBusConnection& bus, QObject* parent = nullptr);
    ~TScreenSaverInhibitor() override;
    // True: ask the service to hold the screen saver off; false: let it go again. Destroying
    // the object lets it go too, also when the service answers only afterwards.
    void Hold(bool on);

private:
    void Ask();
    void Release();
    static void Release(QDBusConnection bus, uint cookie);

    QDBusConnection bus_;
    bool wanted_ = false;
    bool asking_ = false;
    std::optional<uint> cookie_;
};
