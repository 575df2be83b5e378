#include "outside/flashplayer/testing/FlashTesting.h"

#include <QDir>
#include <QString>

std::u16string TestMovie(const std::string& name) {
    return QDir(TALVIC_BINARY_DIR "/test-movies/").absoluteFilePath(QString::fromStdString(name)).toStdU16String();
}
