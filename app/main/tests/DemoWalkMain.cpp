// main() of the walk: the Flash control's test main on a 1024 by 768 screen, the screen the
// program is made for, so that the walk's pictures show the whole window.
#include <QApplication>

#include "app/shell/uGxWebBrowser.h"
#include "outside/flashplayer/FlashPlayerControl.h"
#include "platform/headlessqt/HeadlessQtTestMain.h"

int main(int argc, char** argv) {
    return RunHeadlessQtTests<QApplication>(argc, argv, [] {
        UseHeadlessScreen(1024, 768);
        TFlashPlayerControl::RegisterUrlScheme();
        TGxWebBrowser::RegisterPageScheme();
    });
}
