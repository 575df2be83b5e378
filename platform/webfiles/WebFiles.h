#pragma once
// Replies of a web engine's URL scheme handler with the content of files: the type the engine
// needs to use each kind of file, whole files streamed, parts of files, and bytes in memory.
#include <QByteArray>
#include <QString>

class QWebEngineUrlRequestJob;

// The content type of `path` by its extension (the player's code and movies included).
QByteArray WebFileType(const QString& path);

// Replies to `job` with `bytes` of `type`; the job owns the copy it is handed.
void ReplyWithBytes(QWebEngineUrlRequestJob* job, const QByteArray& type, const QByteArray& bytes);

// Replies to `job` with the file at `path`, read as the engine asks for it; false (and nothing
// replied) when it cannot be opened.
bool ReplyWithFile(QWebEngineUrlRequestJob* job, const QString& path);

// Replies to `job` with up to `size` bytes of the file at `path` from byte `from`; empty past its
// end. False (and nothing replied) when it cannot be opened or the part is no part.
bool ReplyWithFilePart(QWebEngineUrlRequestJob* job, const QString& path, qint64 from, qint64 size);

// Replies to `job` with the file open at `descriptor`, typed by `path`'s extension; the reply
// takes the descriptor over and closes it.
void ReplyWithOpenFile(QWebEngineUrlRequestJob* job, int descriptor, const QString& path);

// As ReplyWithFilePart, from the file open at `descriptor`, which is closed in any case.
bool ReplyWithOpenFilePart(QWebEngineUrlRequestJob* job, int descriptor, const QString& path, qint64 from, qint64 size);
