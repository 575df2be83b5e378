#pragma once
// The Flash control's URL scheme and what it serves, nothing else: the player page, the player,
// the device font, the files the playing movies may read (by their control's read rule) and the
// page's waits for the host. Inside the control's library only.
#include <QByteArray>
#include <QJsonArray>
#include <QLoggingCategory>
#include <QString>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlSchemeHandler>

#include <functional>
#include <map>
#include <optional>

#include "platform/modulefiles/ModuleFileServer.h"
#include "platform/modulefiles/ModuleReadRule.h"

Q_DECLARE_LOGGING_CATEGORY(lcFlash)

namespace flash_content {

inline const QByteArray kScheme = "talvicflash";
// The host of the page and the player; a movie's address has its token as its host.
inline const QString kHost = QStringLiteral("local");
inline const QString kPagePath = QStringLiteral("/player.html");
inline const QString kDeviceFontPath = QStringLiteral("/fonts/device");

QString PageUrl();
// The installation root: the parent of the program's folder.
QString InstallationRoot();
// The canonical path of the file `relative` below `base`, or empty when it is missing, not a
// plain file, or lies outside `base` once ".." and links are resolved.
QString FileBelow(const QString& base, const QString& relative);

// The font device text is drawn with: the installation's private font, else the system's copy
// of the same. Empty when neither is there.
struct TDeviceFont {
    QString Path;
    QJsonArray Families;
};
const TDeviceFont& DeviceFont();

// The address of the player's compiled code once a page has found it (empty before); the
// control keeps it.
QString PlayerCodeAddress();

// One control's page as the server reaches it, by the token its bridge sends.
class TPageEnd {
public:
    virtual ~TPageEnd() = default;
    // Keeps `reply` until the host has handled the movie's call `serial`.
    virtual void WaitForCall(int serial, std::function<void(const QByteArray&)> reply) = 0;
    // Replies with the file at `path` (or a part) when the page's movie `movie` (its token)
    // is the one shown and may read it.
    virtual TModuleRead ServeMovieFile(QWebEngineUrlRequestJob* job, const QString& movie, const QString& path,
                                       const std::optional<TFilePart>& part) = 0;
    // The pages of the process by token.
    static std::map<QString, TPageEnd*>& ByToken();
};

class TFlashContentServer : public QWebEngineUrlSchemeHandler {
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob* job) override;
};

// Every request that is not for the control's scheme is dropped: movies reach no network. Each
// control's page has one that tells the control (`refused`); the profile's own drops silently.
class TFlashRequestGuard : public QWebEngineUrlRequestInterceptor {
public:
    explicit TFlashRequestGuard(QObject* parent,
                                std::function<void(const QString& kind, const QString& address)> refused = {})
        : QWebEngineUrlRequestInterceptor(parent), refused_(std::move(refused)) {}
    void interceptRequest(QWebEngineUrlRequestInfo& info) override;

private:
    std::function<void(const QString& kind, const QString& address)> refused_;
};

}  // namespace flash_content
