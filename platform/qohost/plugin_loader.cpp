// SPDX-License-Identifier: LGPL-2.1-or-later
#include "plugin_loader.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

#include "exit_codes.h"
#include "qo_type.h"

namespace qohost {

namespace fs = std::filesystem;

std::unique_ptr<qo::PluginLibrary> loadPlugin(const std::string &path)
{
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) {
        throw Failure(ExitCode::pluginMissing, "no plug-in file at " + path);
    }
    std::string error;
    auto plugin = qo::PluginLibrary::load(path, error);
    if (plugin) {
        return plugin;
    }
    // The loader says why but not whether dlopen or the descriptor check
    // failed; a second plain dlopen tells the two apart.
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char *why = dlerror();
        throw Failure(ExitCode::pluginMissing, "cannot load the plug-in: " + std::string(why ? why : error));
    }
    dlclose(handle);
    throw Failure(ExitCode::pluginNoDescriptor, "not a usable plug-in: " + error);
}

void setPluginDiagnostics(const qo::PluginLibrary &plugin, bool enabled)
{
    using EnableFn = void (*)(QO_BOOL);
    auto enable = reinterpret_cast<EnableFn>(plugin.symbol("PLAYER_DBG_Enable"));
    if (enable != nullptr) {
        enable(enabled ? QO_TRUE : QO_FALSE);
    }
}

} // namespace qohost
