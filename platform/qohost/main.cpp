// SPDX-License-Identifier: LGPL-2.1-or-later
// qohost: a stand-in for the player that loads libbluraydemuxer.so and
// drives it through g_stFormat_entry, off the target.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "commands.h"
#include "disc_library_log.h"
#include "exit_codes.h"
#include "guard_reports.h"
#include "locator_warnings.h"
#include "options.h"
#include "output_streams.h"
#include "plugin_loader.h"
#include "version_report.h"

namespace {

using namespace qohost;

// Carries out one command line and turns its outcome into the process's exit code. run() settles
// help and version first, then sets up logging, checks the locator and hands over to the command;
// failures travel up as exceptions, which main() maps to a code and a line on standard error.
ExitCode run(const std::vector<std::string> &args)
{
    Options options = parseOptions(args);
    if (options.command == Command::help) {
        printResult(helpText(options.helpTopic));
        return ExitCode::ok;
    }
    const std::string pluginPath = options.pluginPath.empty() ? qo::defaultPluginPath() : options.pluginPath;
    if (options.command == Command::version) {
        qo::VersionReport report = qo::versionReport("qohost", pluginPath);
        printResult(report.text);
        return report.pluginLoaded ? ExitCode::ok : ExitCode::pluginMissing;
    }
    // Set before any command opens a disc, so that messages from the opening are caught too.
    captureDiscLibraryLog(options.verbose);
    echoGuardReports(options.verbose);
    for (const std::string &warning : locatorWarnings(options.locator)) {
        warn(warning);
    }
    if (auto refusal = playlistOutOfRange(options.locator)) {
        throw Failure(ExitCode::noPlaylist, *refusal);
    }
    // Handled before loadPlugin, so listing works without a plug-in file.
    if (options.command == Command::list) {
        return runList(options);
    }
    auto plugin = loadPlugin(pluginPath);
    setPluginDiagnostics(*plugin, options.verbose);
    switch (options.command) {
    case Command::info:
        return runInfo(options, *plugin);
    case Command::play:
        return runPlay(options, *plugin);
    case Command::seek:
        return runSeek(options, *plugin);
    case Command::timeline:
        return runTimeline(options, *plugin);
    // These have returned above; naming them keeps the switch complete without a default.
    case Command::list:
    case Command::help:
    case Command::version:
        break;
    }
    return ExitCode::ok;
}

int fail(ExitCode code, const char *message)
{
    try {
        // Results already gathered go out before the error line. A closed pipe is ignored here, so
        // the failure keeps its own message and exit code.
        flushResults();
    } catch (const PipeClosed &) {
    }
    std::fflush(stdout);
    std::fprintf(stderr, "qohost: %s\n", message);
    return static_cast<int>(code);
}

} // namespace

int main(int argc, char **argv)
{
    separateResults();
    std::vector<std::string> args(argv + 1, argv + argc);
    try {
        ExitCode code = run(args);
        flushResults();
        return static_cast<int>(code);
    } catch (const PipeClosed &) {
        // PipeClosed does not derive from std::exception, so the handlers below would not catch
        // it.
        endByClosedPipe();
    } catch (const Failure &failure) {
        // Must stand before the std::exception handler: Failure derives from it, and would
        // otherwise lose its code and end as playbackFailed.
        return fail(failure.code(), failure.what());
    } catch (const std::exception &error) {
        return fail(ExitCode::playbackFailed, error.what());
    }
}
