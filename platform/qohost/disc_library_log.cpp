// SPDX-License-Identifier: LGPL-2.1-or-later
#include "disc_library_log.h"

#include <libbluray/bluray.h>
#include <libbluray/log_control.h>

#include <cstdio>

namespace qohost {

namespace {

bool echoMessages = false;
std::string lastMessage;

void keepMessage(const char *text)
{
    if (echoMessages) {
        std::fputs(text, stderr);
    }
    std::string message(text);
    // "src/libbluray/bdnav/mpls_parse.c:123: message\n"
    if (size_t colon = message.find(": "); colon != std::string::npos && message.find(".c:") < colon) {
        message.erase(0, colon + 2);
    }
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) {
        message.pop_back();
    }
    // Opening a folder through the file layer, libbluray also tries a UDF
    // image at no path: that says nothing of the disc.
    if (message == "failed opening UDF image (null)") {
        return;
    }
    if (!message.empty() && lastMessage.empty()) {
        lastMessage = message; // the first one names the cause; later ones its effects
    }
}

} // namespace

void captureDiscLibraryLog(bool echo)
{
    echoMessages = echo;
    bd_set_debug_handler(keepMessage);
    if (!echo) {
        bd_set_debug_mask(DBG_CRIT);
    }
}

std::string takeDiscLibraryMessage()
{
    std::string message;
    message.swap(lastMessage);
    return message;
}

} // namespace qohost
