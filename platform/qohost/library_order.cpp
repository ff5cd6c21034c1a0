// SPDX-License-Identifier: LGPL-2.1-or-later
#include "library_order.h"

#include <dlfcn.h>

namespace qohost {

// Finds which loaded file supplies bd_seek_time by comparing its load address with that of
// _bluray_setseekflag, a symbol of the extension library.
std::optional<std::string> seekTimeHeldBefore()
{
    void *first = dlsym(RTLD_DEFAULT, "bd_seek_time");
    void *extension = dlsym(RTLD_DEFAULT, "_bluray_setseekflag");
    Dl_info firstInfo{}, extensionInfo{};
    if (first == nullptr || extension == nullptr || dladdr(first, &firstInfo) == 0 ||
        dladdr(extension, &extensionInfo) == 0) {
        return std::nullopt;
    }
    // Equal base addresses mean that both symbols come from one loaded file.
    if (firstInfo.dli_fbase == extensionInfo.dli_fbase) {
        return std::nullopt;
    }
    return std::string(firstInfo.dli_fname ? firstInfo.dli_fname : "another library");
}

} // namespace qohost
