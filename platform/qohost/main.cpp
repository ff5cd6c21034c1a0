// qohost: a stand-in for the player that loads libbluraydemuxer.so and
// drives it through g_stFormat_entry, off the target.
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "commands.h"
#include "disc_view.h"
#include "exit_codes.h"
#include "options.h"
#include "plugin_loader.h"

namespace {

using namespace qohost;

ExitCode run(const std::vector<std::string> &args)
{
    Options options = parseOptions(args);
    if (options.command == Command::help) {
        std::cout << usageText() << exitCodeTable();
        return ExitCode::ok;
    }
    setDiscLibraryLogging(options.verbose);
    auto plugin = loadPlugin(options.pluginPath.empty() ? defaultPluginPath() : options.pluginPath);
    setPluginDiagnostics(*plugin, options.verbose);
    switch (options.command) {
    case Command::info:
        return runInfo(options, *plugin);
    case Command::play:
        return runPlay(options, *plugin);
    case Command::seek:
        return runSeek(options, *plugin);
    case Command::help:
        break;
    }
    return ExitCode::ok;
}

} // namespace

int main(int argc, char **argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    try {
        return static_cast<int>(run(args));
    } catch (const Failure &failure) {
        std::cout.flush();
        std::fprintf(stderr, "qohost: %s\n", failure.what());
        return static_cast<int>(failure.code());
    } catch (const std::exception &error) {
        std::cout.flush();
        std::fprintf(stderr, "qohost: %s\n", error.what());
        return static_cast<int>(ExitCode::playbackFailed);
    }
}
