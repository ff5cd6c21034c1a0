// SPDX-License-Identifier: LGPL-2.1-or-later
// Loads a format plug-in the way the host player does: dlopen the file, look
// up g_stFormat_entry and check that it is a complete descriptor.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "qo_svr_format.h"

namespace qo {

class PluginLibrary {
public:
    // Loads the file; on failure returns nullptr and describes why in error.
    static std::unique_ptr<PluginLibrary> load(const std::string &path, std::string &error);
    ~PluginLibrary();
    PluginLibrary(const PluginLibrary &) = delete;
    PluginLibrary &operator=(const PluginLibrary &) = delete;

    const QO_FORMAT_S &format() const { return *format_; }
    const QO_FORMAT_PROTOCOL_FUN_S &protocol() const { return format_->stProtocolFun; }
    const QO_FORMAT_DEMUXER_FUN_S &demuxer() const { return format_->stDemuxerFun; }

    // Looks up another exported symbol of the plug-in (nullptr when absent).
    void *symbol(const char *name) const;

    // The problems a host would refuse the descriptor for; empty when sound.
    static std::vector<std::string> checkDescriptor(const QO_FORMAT_S &format);

private:
    PluginLibrary(void *handle, QO_FORMAT_S *format) : handle_(handle), format_(format) {}
    void *handle_;
    QO_FORMAT_S *format_;
};

} // namespace qo
