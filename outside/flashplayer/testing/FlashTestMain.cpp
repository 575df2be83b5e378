// main() of the test programs that run the Flash control: a plain application object, headless,
// with the control's URL scheme registered first.
#include <QApplication>

#include "outside/flashplayer/FlashPlayerControl.h"
#include "platform/headlessqt/HeadlessQtTestMain.h"

int main(int argc, char** argv) {
    return RunHeadlessQtTests<QApplication>(argc, argv, &TFlashPlayerControl::RegisterUrlScheme);
}
