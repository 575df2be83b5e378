#pragma once
// The one way the page server and the movie server reply with a file of module content: the
// shown module's rule opens and judges it, and the reply is read from that descriptor.
#include <QtGlobal>

#include <optional>
#include <string_view>

class QWebEngineUrlRequestJob;
class TModuleReadRule;
enum class TModuleRead;

// A part of a file: up to `size` bytes from byte `from`, empty past its end.
struct TFilePart {
    qint64 from = 0;
    qint64 size = 0;
};

// Replies to `job` with the file at the absolute `path` (or `part` of it) when `rule` lets the
// shown module read it (Opened; a part that is no part fails the job); else replies nothing
// and says whether the file is missing or refused.
TModuleRead ServeModuleFile(QWebEngineUrlRequestJob* job, const TModuleReadRule& rule, std::string_view path,
                     const std::optional<TFilePart>& part = std::nullopt);
