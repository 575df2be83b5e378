// talvic_app_msg [text]: sends the text (default "1") to the running talvicApp as its quit
// message. Exit code 1 when no talvicApp of this user runs.
#include <cstdio>

#include "platform/appmessage/AppMessage.h"

int main(int argc, char** argv) {
    const char* text = argc > 1 ? argv[1] : "1";
    if (talvic::appmessage::SendAppMessage("talvic_app_msg", text)) return 0;
    std::fprintf(stderr, "talvic_app_msg: no running talvicApp listens\n");
    return 1;
}
