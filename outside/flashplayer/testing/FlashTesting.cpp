/*
 * Helpers for the Flash control's tests: the absolute path of a movie built into the test-movies
 * folder, and a call that blocks until the movie answers.
 */
#include "outside/flashplayer/testing/FlashTesting.h"

#include "outside/flashplayer/FlashPlayerControl.h"

#include <QDir>
#include <QString>

std::u16string TestMovie(const std::string& name) {
    return QDir(TALVIC_BINARY_DIR "/test-movies/").absoluteFilePath(QString::fromStdString(name)).toStdU16String();
}

std::u16string AnswerOf(TFlashPlayerControl& control, const std::u16string& request) {
    std::u16string answer;
    bool answered = false;
    control.CallFunction(request, [&](bool ok, const std::u16string& value) {
        answer = ok ? value : u"";
        answered = true;
    });
    // Runs the event loop until the callback fires; if it never does, `answer` stays empty, the
    // same as for a failed call.
    WaitUntil([&] { return answered; });
    return answer;
}
