/*
 * Serves one module file to a web request. The read rule opens the path and decides Opened,
 * Missing or Refused, and only an opened file becomes a whole or partial reply.
 */
#include "platform/modulefiles/ModuleFileServer.h"

#include "platform/modulefiles/ModuleReadRule.h"
#include "platform/webfiles/WebFiles.h"

#include <QString>
#include <QWebEngineUrlRequestJob>

TModuleRead ServeModuleFile(QWebEngineUrlRequestJob* job, const TModuleReadRule& rule, std::string_view path,
                            const std::optional<TFilePart>& part) {
    TModuleRead outcome{};
    // On refusal or absence, Open has already set the outcome, which is returned with the job left
    // untouched.
    TModuleFile file = rule.Open(path, &outcome);
    if (!file) return outcome;
    const QString name = QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size()));
    if (!part)
        ReplyWithOpenFile(job, file.Release(), name);
    else if (!ReplyWithOpenFilePart(job, file.Release(), name, part->from, part->size))
        job->fail(QWebEngineUrlRequestJob::RequestFailed);
    return TModuleRead::Opened;
}
