#include "outside/flashplayer/FlashContentServer.h"

#include "outside/flashplayer/DeviceFont.h"
#include "platform/webfiles/WebFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QUrlQuery>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestJob>

Q_LOGGING_CATEGORY(lcFlash, "talvic.flashplayer", QtWarningMsg)

namespace flash_content {

namespace {

QString RuffleFolder() { return InstallationRoot() + "/bin/ruffle"; }

// The page, naming the player's code that a page before it found (none before the first):
// the page fetches that code at its first script, ahead of its channel to the host.
void ServePage(QWebEngineUrlRequestJob* job) {
    QFile source(":/talvic/flashplayer" + kPagePath);
    source.open(QIODevice::ReadOnly);
    QByteArray page = source.readAll();
    const QByteArray marker = "data-player-code=\"\"";
    if (!page.contains(marker))
        qCWarning(lcFlash) << "the player page has no" << marker << "for the player code's address";
    page.replace(marker, "data-player-code=\"" + PlayerCodeAddress().toHtmlEscaped().toUtf8() + "\"");
    ReplyWithBytes(job, WebFileType(kPagePath), page);
}

// A part of a file asked for ("from=<byte>&size=<bytes>"): none when not asked; one that is no
// part (refused) when its numbers are none.
std::optional<TFilePart> PartAskedFor(const QUrlQuery& query) {
    if (!query.hasQueryItem("from")) return std::nullopt;
    bool fromOk = false, sizeOk = false;
    TFilePart part{query.queryItemValue("from").toLongLong(&fromOk), query.queryItemValue("size").toLongLong(&sizeOk)};
    if (!fromOk || !sizeOk) part.size = -1;
    return part;
}

TPageEnd* PageOf(const QUrlQuery& query) {
    const auto page = TPageEnd::ByToken().find(query.queryItemValue("token"));
    return page == TPageEnd::ByToken().end() ? nullptr : page->second;
}

// The file a movie asks for ("/file?token=..&movie=..&path=<absolute path>") when the page with
// that token shows that movie and the movie may read it.
void ServeMovieFile(const QUrlQuery& query, QWebEngineUrlRequestJob* job) {
    TPageEnd* page = PageOf(query);
    const TModuleRead served = page ? page->ServeMovieFile(job, query.queryItemValue("movie"),
                                                           query.queryItemValue("path", QUrl::FullyDecoded),
                                                           PartAskedFor(query))
                                    : TModuleRead::Refused;
    if (served == TModuleRead::Missing) job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    if (served == TModuleRead::Refused) job->fail(QWebEngineUrlRequestJob::RequestDenied);
}

// Keeps `job` until the host has handled the movie's call it waits for; false when the page's
// token is not one of ours.
bool AnswerWhenHandled(const QUrlQuery& query, QWebEngineUrlRequestJob* job) {
    TPageEnd* page = PageOf(query);
    bool isNumber = false;
    const int serial = query.queryItemValue("serial").toInt(&isNumber);
    if (!page || !isNumber || serial <= 0) return false;
    QPointer<QWebEngineUrlRequestJob> waiting(job);
    page->WaitForCall(serial, [waiting](const QByteArray& body) {
        if (!waiting) return;  // the page went away meanwhile
        ReplyWithBytes(waiting, "application/json", body);
    });
    return true;
}

}  // namespace

QString PageUrl() { return QString::fromLatin1(kScheme) + "://" + kHost + kPagePath; }

QString InstallationRoot() { return QDir(QCoreApplication::applicationDirPath() + "/..").canonicalPath(); }

const TDeviceFont& DeviceFont() {
    static const TDeviceFont font = [] {
        for (const QString& path : {InstallationRoot() + "/theme/wqy.ttc",
                                    QStringLiteral("/usr/share/fonts/truetype/wqy/wqy-microhei.ttc")}) {
            // Mapped, not read: the names take a few pages of a file of megabytes.
            QFile file(path);
            const uchar* data = file.open(QIODevice::ReadOnly) ? file.map(0, file.size()) : nullptr;
            if (!data) continue;
            TDeviceFont found{path, {}};
            for (const std::string& name :
                 FontFamilyNames(std::string_view(reinterpret_cast<const char*>(data), size_t(file.size()))))
                found.Families.append(QString::fromStdString(name));
            if (!found.Families.isEmpty()) return found;
        }
        qCWarning(lcFlash) << "no Chinese font for the movies' device text";
        return TDeviceFont{};
    }();
    return font;
}

QString FileBelow(const QString& base, const QString& relative) {
    const QString canonicalBase = QDir(base).canonicalPath();
    if (canonicalBase.isEmpty()) return {};
    const QFileInfo info(canonicalBase + "/" + relative);
    const QString real = info.canonicalFilePath();
    if (real.isEmpty() || !info.isFile() || !real.startsWith(canonicalBase + "/")) return {};
    return real;
}

std::map<QString, TPageEnd*>& TPageEnd::ByToken() {
    static std::map<QString, TPageEnd*> pages;
    return pages;
}

void TFlashContentServer::requestStarted(QWebEngineUrlRequestJob* job) {
    const QUrl url = job->requestUrl();
    const QString path = url.path(QUrl::FullyDecoded);
    QString file;
    if (job->requestMethod() == "GET" && url.host() == kHost) {
        if (path == kPagePath) {
            ServePage(job);
            return;
        }
        if (path == "/file") {
            ServeMovieFile(QUrlQuery(url), job);
            return;
        }
        if (path == "/call" && AnswerWhenHandled(QUrlQuery(url), job)) return;
        if (path == "/bridge.js")
            file = ":/talvic/flashplayer" + path;
        else if (path == "/qwebchannel.js")
            file = ":/qtwebchannel/qwebchannel.js";
        else if (path.startsWith("/ruffle/"))
            file = FileBelow(RuffleFolder(), path.mid(8));
        else if (path == kDeviceFontPath)
            file = DeviceFont().Path;
    }
    const std::optional<TFilePart> part = file.isEmpty() ? std::nullopt : PartAskedFor(QUrlQuery(url));
    if (part) {
        if (!ReplyWithFilePart(job, file, part->from, part->size)) job->fail(QWebEngineUrlRequestJob::RequestFailed);
        return;
    }
    if (file.isEmpty() || !ReplyWithFile(job, file)) {
        qCDebug(lcFlash) << "refused" << url;
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    }
}

void TFlashRequestGuard::interceptRequest(QWebEngineUrlRequestInfo& info) {
    const QString scheme = info.requestUrl().scheme();
    if (scheme == QLatin1String(kScheme) || scheme == "data" || scheme == "blob") return;
    info.block(true);
    if (refused_) refused_("request", info.requestUrl().toString(QUrl::FullyEncoded));
}

}  // namespace flash_content
