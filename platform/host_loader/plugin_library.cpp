// SPDX-License-Identifier: LGPL-2.1-or-later
#include "plugin_library.h"

#include <dlfcn.h>

namespace qo {

// The handle has one owner at each step: this function closes it on the failures after dlopen, and
// the returned object closes it in its destructor.
std::unique_ptr<PluginLibrary> PluginLibrary::load(const std::string &path, std::string &error)
{
    // RTLD_NOW: an unresolved disc-library symbol shows at load, not mid-playback.
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        // dlerror may return null, which must not reach the std::string assignment.
        const char *why = dlerror();
        error = why ? why : "dlopen failed";
        return nullptr;
    }
    auto *format = static_cast<QO_FORMAT_S *>(dlsym(handle, "g_stFormat_entry"));
    if (format == nullptr) {
        error = path + ": no g_stFormat_entry";
        dlclose(handle);
        return nullptr;
    }
    auto problems = checkDescriptor(*format);
    // Just the first problem found reaches the caller, although checkDescriptor gathers them all.
    if (!problems.empty()) {
        error = path + ": " + problems.front();
        dlclose(handle);
        return nullptr;
    }
    // The constructor is private, so std::make_unique cannot reach it.
    return std::unique_ptr<PluginLibrary>(new PluginLibrary(handle, format));
}

PluginLibrary::~PluginLibrary()
{
    // format_ points into the library's own memory, so references from format(), protocol() and
    // demuxer(), and addresses from symbol(), must not be used after this.
    dlclose(handle_);
}

void *PluginLibrary::symbol(const char *name) const
{
    return dlsym(handle_, name);
}

std::vector<std::string> PluginLibrary::checkDescriptor(const QO_FORMAT_S &format)
{
    std::vector<std::string> problems;
    if (format.pszDllName == nullptr || format.pszFormatName == nullptr || format.pszProtocolName == nullptr) {
        problems.push_back("descriptor lacks a name");
    }
    const auto &d = format.stDemuxerFun;
    // Slots are tested for null and nothing more; no plug-in function is called here.
    if (!d.fmt_find || !d.fmt_open || !d.fmt_find_stream || !d.fmt_getinfo || !d.fmt_read || !d.fmt_free ||
        !d.fmt_invoke || !d.fmt_seek_pts || !d.fmt_seek_pos || !d.fmt_close) {
        problems.push_back("demuxer table has an empty slot");
    }
    const auto &p = format.stProtocolFun;
    if (!p.url_find || !p.url_open || !p.url_read || !p.url_seek || !p.url_close || !p.url_read_seek) {
        problems.push_back("protocol table has an empty slot");
    }
    return problems;
}

} // namespace qo
