// SPDX-License-Identifier: LGPL-2.1-or-later
#include "version_report.h"

#include <dlfcn.h>

#include <filesystem>

#include "plugin_library.h"
#include "qo_version.h"

namespace qo {

namespace {

using BdGetVersion = void (*)(int *major, int *minor, int *micro);

// The process's libbluray, or the system's loaded for the plug-in's sake.
std::string discLibraryVersion()
{
    // RTLD_DEFAULT finds the function in what the process has already loaded, so a linked
    // libbluray is taken before the system's.
    auto get = reinterpret_cast<BdGetVersion>(dlsym(RTLD_DEFAULT, "bd_get_version"));
    // RTLD_GLOBAL puts the library's symbols where the repeated lookup, and the plug-in loaded
    // later, can find them. The handle is not closed, so the library stays loaded.
    if (get == nullptr && dlopen("libbluray.so.2", RTLD_NOW | RTLD_GLOBAL) != nullptr) {
        get = reinterpret_cast<BdGetVersion>(dlsym(RTLD_DEFAULT, "bd_get_version"));
    }
    if (get == nullptr) {
        return "not found";
    }
    int major = 0, minor = 0, micro = 0;
    get(&major, &minor, &micro);
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(micro);
}

// The extension operations, when the process lacks them: the stand-in
// library that lies beside the plug-in (installed, bundled or built).
void provideExtensionOperations(const std::string &pluginPath)
{
    // This one symbol stands for the whole set: when it is present, nothing is loaded.
    if (dlsym(RTLD_DEFAULT, "_bluray_getprogramnum") != nullptr) {
        return;
    }
    auto standIn = std::filesystem::path(pluginPath).parent_path() / "libbluray_ext.so";
    // The result is not looked at here; if the plug-in's symbols are still unresolved,
    // PluginLibrary::load fails and its error goes into the report.
    dlopen(standIn.c_str(), RTLD_NOW | RTLD_GLOBAL);
}

std::string describe(const QO_FORMAT_S &format)
{
    const QO_FORMAT_LIB_VERSION_S &v = format.stLibVersion;
    return std::string(format.pszFormatName ? format.pszFormatName : "(no name)") + " " +
           std::to_string(v.u8VersionMajor) + "." + std::to_string(v.u8VersionMinor) + "." +
           std::to_string(v.u8Revision) + "." + std::to_string(v.u8Step);
}

} // namespace

VersionReport versionReport(const std::string &tool, const std::string &pluginPath)
{
    VersionReport report;
    report.text = tool + " " BLURAYDEMUXER_VERSION "\n";
    // This call and the next must come before the plug-in is loaded, since it is opened with
    // RTLD_NOW and needs its symbols resolved at that moment.
    const std::string discLibrary = discLibraryVersion();
    provideExtensionOperations(pluginPath);
    std::string error;
    auto plugin = PluginLibrary::load(pluginPath, error);
    if (plugin) {
        report.pluginLoaded = true;
        report.text += "plug-in file: " + pluginPath + "\n";
        // describe copies the descriptor's text, so the report outlives the plug-in, which is
        // unloaded on return.
        report.text += "descriptor: " + describe(plugin->format()) + "\n";
    } else {
        report.text += "plug-in file: " + pluginPath + " (not loaded: " + error + ")\n";
    }
    report.text += "libbluray: " + discLibrary + "\n";
    return report;
}

} // namespace qo
