// Main of the window's Qt tests: the program's application object, headless, for the whole run.
#include "app/shell/uApplication.h"
#include "platform/headlessqt/HeadlessQtTestMain.h"

int main(int argc, char** argv) {
    return RunHeadlessQtTests<TTalvicApplication>(argc, argv, &TTalvicApplication::PrepareAttributes);
}
