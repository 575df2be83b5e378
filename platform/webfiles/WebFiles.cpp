/*
 * Answers a web engine's scheme requests with file content, typed by extension. Every reply device
 * is parented to the job, so the job owns and deletes it. Whole files stream from an open QFile,
 * while a part is read into a QBuffer up to a fixed cap.
 */
#include "platform/webfiles/WebFiles.h"

#include <QBuffer>
#include <QFile>
#include <QMimeDatabase>
#include <QWebEngineUrlRequestJob>
#include <algorithm>

namespace {

// A part larger than this is refused: a part is read into memory.
constexpr qint64 kMaxPartSize = 16 << 20;

}  // namespace

// The fixed table is checked first by case-insensitive suffix, so "Movie.SWF" matches ".swf". An
// extension the database does not know falls back to application/octet-stream.
QByteArray WebFileType(const QString& path) {
    // The engine needs these exact types; the shared database names others or none.
    static const std::pair<const char*, const char*> kKnown[] = {
        {".swf", "application/x-shockwave-flash"}, {".wasm", "application/wasm"}, {".js", "text/javascript"},
        {".mjs", "text/javascript"}, {".html", "text/html"}, {".htm", "text/html"}, {".css", "text/css"},
        {".ttc", "font/ttf"}, {".ttf", "font/ttf"}};
    for (const auto& [extension, type] : kKnown)
        if (path.endsWith(QLatin1String(extension), Qt::CaseInsensitive)) return type;
    const QByteArray type = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension).name().toUtf8();
    return type.isEmpty() ? QByteArray("application/octet-stream") : type;
}

void ReplyWithBytes(QWebEngineUrlRequestJob* job, const QByteArray& type, const QByteArray& bytes) {
    // The buffer must be open before reply, and its parent job frees it.
    auto* buffer = new QBuffer(job);
    buffer->setData(bytes);
    buffer->open(QIODevice::ReadOnly);
    job->reply(type, buffer);
}

bool ReplyWithFile(QWebEngineUrlRequestJob* job, const QString& path) {
    auto* file = new QFile(path, job);
    // The file is freed by hand here because the job never takes it.
    if (!file->open(QIODevice::ReadOnly)) {
        delete file;
        return false;
    }
    job->reply(WebFileType(path), file);
    return true;
}

namespace {

bool ReplyWithPart(QWebEngineUrlRequestJob* job, QFile& file, const QString& path, qint64 from, qint64 size) {
    // A negative part, or one over 16 MiB, is refused before anything is replied. The seek is
    // clamped to the file size, so a start past the end gives an empty reply. The result is still
    // true.
    if (from < 0 || size < 0 || size > kMaxPartSize) return false;
    const bool found = file.seek(std::min(from, file.size()));
    ReplyWithBytes(job, WebFileType(path), found ? file.read(size) : QByteArray());
    return true;
}

}  // namespace

bool ReplyWithFilePart(QWebEngineUrlRequestJob* job, const QString& path, qint64 from, qint64 size) {
    QFile file(path);
    // A part is never tried when opening fails. The stack file closes on return, after its bytes
    // were copied into the buffer.
    return file.open(QIODevice::ReadOnly) && ReplyWithPart(job, file, path, from, size);
}

void ReplyWithOpenFile(QWebEngineUrlRequestJob* job, int descriptor, const QString& path) {
    auto* file = new QFile(job);
    file->open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
    job->reply(WebFileType(path), file);
}

bool ReplyWithOpenFilePart(QWebEngineUrlRequestJob* job, int descriptor, const QString& path, qint64 from, qint64 size) {
    QFile file;
    // With AutoCloseHandle, the stack QFile closes the descriptor on return, even when the part is
    // refused.
    file.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
    return ReplyWithPart(job, file, path, from, size);
}
