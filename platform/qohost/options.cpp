// SPDX-License-Identifier: LGPL-2.1-or-later
#include "options.h"

#include <charconv>

#include "exit_codes.h"

namespace qohost {

namespace {

// Turns the argument list of qohost into an Options value, or throws a usage Failure, and builds
// the help text. parseOptions walks the arguments once and leans on small parsers that answer
// nullopt for malformed text, which it turns into a message. Rules that span several options, such
// as which command takes --at or -o, wait until the walk is over, because options may stand before
// or after the command. helpText is independent of the parsing and assembles its answer from one
// table of command rows and a few shared sections.
std::optional<int64_t> parseUnsigned(std::string_view text)
{
    if (text.empty()) {
        return std::nullopt;
    }
    int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops without an error at the first character it cannot use, so "12a" reads as 12
    // and only the end check refuses it. It accepts a minus sign as well, hence the test for
    // negative values. A number too large for int64_t comes back as an error.
    if (error != std::errc() || end != text.data() + text.size() || value < 0) {
        return std::nullopt;
    }
    return value;
}

// "SS" or "SS.fff": whole milliseconds, extra digits dropped.
std::optional<int64_t> parseSecondsMs(std::string_view text)
{
    auto dot = text.find('.');
    auto whole = parseUnsigned(text.substr(0, dot));
    // The limit keeps the multiplication by 1000 within int64_t. An empty whole part fails too, so
    // ".5" must be written "0.5".
    if (!whole || *whole > INT64_MAX / 1000) {
        return std::nullopt;
    }
    int64_t ms = *whole * 1000;
    if (dot != std::string_view::npos) {
        std::string_view fraction = text.substr(dot + 1);
        // A dot with nothing after it, as in "5.", is malformed. The parsed number itself is not
        // used, since it would lose leading zeros: ".5" is 500 ms but ".05" is 50 ms.
        if (fraction.empty() || !parseUnsigned(fraction)) {
            return std::nullopt;
        }
        int64_t scale = 100;
        // The scale runs 100, 10, 1 and then 0, which ends the loop after three digits. "1.2345"
        // gives 1000 + 200 + 30 + 4 = 1234 ms.
        for (size_t i = 0; i < fraction.size() && scale > 0; ++i, scale /= 10) {
            ms += (fraction[i] - '0') * scale;
        }
    }
    return ms;
}

// The result has at least one part, even for empty text, so callers may use back() without a
// check. Empty parts are kept: "1,,2" gives three, and the empty one is then refused by the number
// parser. The parts are views into the text, which has to outlive them.
std::vector<std::string_view> split(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (;;) {
        size_t at = text.find(separator, start);
        // At the last part "at" is npos, and substr cuts the oversized count down to the end of
        // the text.
        parts.push_back(text.substr(start, at - start));
        if (at == std::string_view::npos) {
            return parts;
        }
        start = at + 1;
    }
}

// Being noreturn, it lets callers dereference an optional right after the check that led here.
[[noreturn]] void usageError(const std::string &why)
{
    throw Failure(ExitCode::usage, why + " (see qohost --help)");
}

std::optional<QO_FORMAT_SEEK_FLAG_E> parseSeekFlag(std::string_view text)
{
    if (text == "normal") {
        return QO_FORMAT_AVSEEK_FLAG_NORMAL;
    }
    if (text == "backward") {
        return QO_FORMAT_AVSEEK_FLAG_BACKWARD;
    }
    if (text == "byte") {
        return QO_FORMAT_AVSEEK_FLAG_BYTE;
    }
    if (text == "any") {
        return QO_FORMAT_AVSEEK_FLAG_ANY;
    }
    return std::nullopt;
}

// Serves both the command word and the topic of "help COMMAND". There is no word for
// Command::version, which parseOptions sets for --version alone.
std::optional<Command> parseCommand(std::string_view text)
{
    if (text == "info") {
        return Command::info;
    }
    if (text == "list") {
        return Command::list;
    }
    if (text == "timeline") {
        return Command::timeline;
    }
    if (text == "play") {
        return Command::play;
    }
    if (text == "seek") {
        return Command::seek;
    }
    if (text == "help") {
        return Command::help;
    }
    return std::nullopt;
}

} // namespace

// Works from the right: the last part is seconds, the one before it minutes, the first of three
// hours. "0:01:30.250" gives 30250 + 1 * 60000 + 0 = 90250 ms.
std::optional<int64_t> parseTimeMs(std::string_view text)
{
    auto parts = split(text, ':');
    if (parts.size() > 3) {
        return std::nullopt;
    }
    auto seconds = parseSecondsMs(parts.back());
    if (!seconds) {
        return std::nullopt;
    }
    // Seconds standing alone have no upper limit of 60, so "90" is valid; after a colon they must
    // stay below 60.
    if (parts.size() == 1) {
        return seconds;
    }
    if (*seconds >= 60000) {
        return std::nullopt;
    }
    auto minutes = parseUnsigned(parts[parts.size() - 2]);
    // Minutes may exceed 59 only when no hours are given: "90:00" is 5400000 ms, but "1:90:00" is
    // refused. The last test keeps the multiplication below in range.
    if (!minutes || (parts.size() == 3 && *minutes >= 60) || *minutes > INT64_MAX / 3600000) {
        return std::nullopt;
    }
    int64_t ms = *minutes * 60000 + *seconds;
    if (parts.size() == 3) {
        auto hours = parseUnsigned(parts[0]);
        // Hours are held to half of what int64_t could take, so adding the minutes and seconds,
        // less than one hour here, cannot overflow.
        if (!hours || *hours > INT64_MAX / 3600000 / 2) {
            return std::nullopt;
        }
        ms += *hours * 3600000;
    }
    return ms;
}

std::optional<int32_t> parsePid(std::string_view text)
{
    int base = 10;
    // from_chars does not accept a 0x prefix, even in base 16, so it is removed first. A bare "0x"
    // is too short to match, stays decimal and fails at the x.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    }
    if (text.empty()) {
        return std::nullopt;
    }
    int32_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // PIDs have 13 bits, so 0x1FFF (8191) is the largest. The whole text must be consumed, as in
    // parseUnsigned.
    if (error != std::errc() || end != text.data() + text.size() || value < 0 || value > 0x1FFF) {
        return std::nullopt;
    }
    return value;
}

Options parseOptions(const std::vector<std::string> &args)
{
    Options options;
    bool haveCommand = false;
    bool versionAsked = false;
    std::vector<std::string> positional;

    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &arg = args[i];
        // Takes the next argument, whatever it looks like, and moves i past it so that the loop
        // does not read it as an option: "-o --json" names a file "--json". It returns a reference
        // into args, not a copy, because the loop over --at iterates views that split made of this
        // string.
        auto value = [&]() -> const std::string & {
            if (i + 1 >= args.size()) {
                usageError(arg + " needs a value");
            }
            return args[++i];
        };
        if (arg == "-h" || arg == "--help") {
            // Help ends the parsing at once, so later arguments are not checked, though an error
            // in an earlier one has already been thrown. "seek --help" sets the topic to seek; in
            // "--help seek" no command is known yet and the general help results.
            if (haveCommand && options.command != Command::help) {
                options.helpTopic = options.command;
            }
            options.command = Command::help;
            return options;
        } else if (arg == "--version") {
            // Only noted here and acted on after the loop, so later arguments are still checked
            // and a later --help still wins.
            versionAsked = true;
        } else if (arg == "-v" || arg == "--verbose") {
            options.verbose = true;
        } else if (arg == "--json") {
            options.json = true;
        } else if (arg == "--plugin") {
            options.pluginPath = value();
            // An empty pluginPath stands for the default plug-in, so an explicit empty name would
            // silently be taken as no option at all.
            if (options.pluginPath.empty()) {
                usageError("--plugin needs a file name");
            }
        } else if (arg == "-o" || arg == "--output") {
            options.output = value();
        } else if (arg == "--at") {
            // Times are appended in the order given, and a second --at adds to the first instead
            // of replacing it.
            for (auto part : split(value(), ',')) {
                auto ms = parseTimeMs(part);
                if (!ms) {
                    usageError("bad time '" + std::string(part) + "' (seconds, mm:ss or h:mm:ss.mmm)");
                }
                options.seekTimesMs.push_back(*ms);
            }
        } else if (arg == "--stream") {
            const std::string &text = value();
            auto pid = parsePid(text);
            if (!pid) {
                usageError("bad stream PID '" + text + "' (decimal or 0x hex, up to 0x1FFF)");
            }
            options.streamPid = *pid;
        } else if (arg == "--flag") {
            const std::string &text = value();
            auto flag = parseSeekFlag(text);
            if (!flag) {
                usageError("bad seek flag '" + text + "' (normal, backward, byte or any)");
            }
            options.seekFlag = *flag;
        } else if (arg == "--thumbs") {
            // A lone "-" is too short to count as an option and falls through to the command or
            // positional branches.
            options.thumbs = value();
        } else if (arg.size() > 1 && arg[0] == '-') {
            usageError("unknown option " + arg);
        } else if (!haveCommand) {
            auto command = parseCommand(arg);
            if (!command) {
                usageError("unknown command '" + arg + "'");
            }
            options.command = *command;
            haveCommand = true;
        } else {
            positional.push_back(arg);
        }
    }

    // Comes before the checks for a command and a locator, as --version needs neither.
    if (versionAsked) {
        options.command = Command::version;
        return options;
    }
    if (!haveCommand) {
        usageError("no command given");
    }
    if (options.command == Command::help) {
        // help COMMAND: that command's help.
        if (positional.size() == 1) {
            // An unknown name leaves helpTopic empty, which gives the general help and not an
            // error.
            options.helpTopic = parseCommand(positional.front());
        }
        return options;
    }
    if (positional.size() != 1) {
        usageError(positional.empty() ? "no locator given" : "more than one locator given");
    }
    options.locator = positional.front();

    bool seeking = options.command == Command::seek;
    bool timeline = options.command == Command::timeline;
    if (seeking && options.seekTimesMs.empty()) {
        usageError("seek needs --at TIME[,TIME...]");
    }
    // The flag is compared with its default, so an explicit "--flag normal" passes with the other
    // commands too.
    if (!seeking && !timeline && (!options.seekTimesMs.empty() || options.seekFlag != QO_FORMAT_AVSEEK_FLAG_NORMAL)) {
        usageError("--at and --flag belong to seek and timeline");
    }
    // streamPid is tested for presence, not value, so PID 0 counts as given.
    if (!seeking && (options.streamPid || options.thumbs)) {
        usageError("--stream and --thumbs belong to seek");
    }
    if ((options.command == Command::info || options.command == Command::list) && options.output) {
        usageError("info and list take no -o");
    }
    if (timeline && !options.output) {
        usageError("timeline needs -o FILE.svg (or FILE.png)");
    }
    if (timeline && options.output && !options.output->ends_with(".svg") && !options.output->ends_with(".png")) {
        usageError("timeline draws FILE.svg or FILE.png, not '" + *options.output + "'");
    }
    if (timeline && options.json) {
        usageError("timeline draws a picture; it has no --json");
    }
    if (options.output && options.output->empty()) {
        usageError("-o needs a file name");
    }
    // info, list and timeline have been turned away by the checks above when given "-", so this
    // one decides for seek.
    if (options.output && *options.output == "-" && options.command != Command::play) {
        usageError("only play writes to standard output (-o -)");
    }
    return options;
}

namespace {

// One row per command: its lines in the command list. Its own help
// (COMMAND --help) is its row with the sections it uses.
struct CommandHelp {
    Command command;
    const char *name;
    const char *text;
    bool seeks; // takes --at/--flag: TIME and the seek flags apply
};

// The rows appear in the general help in this order. Each text ends with a newline because the
// texts are joined as they are. Commands without a row, help and version, have no help of their
// own.
constexpr CommandHelp kCommandHelp[] = {
    {Command::info, "info",
     "  info LOCATOR                 the title's size, duration, chapters and stream catalogue\n", false},
    {Command::list, "list",
     "  list bluray:PATH             every playlist of the disc: duration, chapters, clips, angles,\n"
     "                               streams and languages; marks the plug-in's choice for\n"
     "                               bluray:PATH and the playlists its title filter leaves out\n",
     false},
    {Command::play, "play",
     "  play LOCATOR [-o FILE]       read raw chunks to the end, into FILE (- for standard output)\n"
     "                               or nowhere\n",
     false},
    {Command::seek, "seek",
     "  seek LOCATOR --at T[,T...]   time seeks, each followed by its seek frame\n"
     "       [--stream PID]          stream to seek on (default: programme 0's video)\n"
     "       [--flag FLAG]           the host's seek flag (below)\n"
     "       [-o DIR]                write each seek frame to DIR\n"
     "       [--thumbs FILE.png]     decode each seek frame with ffmpeg into a contact sheet\n",
     true},
    {Command::timeline, "timeline",
     "  timeline LOCATOR -o FILE.svg|FILE.png [--at T[,T...]] [--flag FLAG]\n"
     "                               draw the title: clips, chapters, entry points, damaged units\n"
     "                               met while playing it, and where each seek landed\n",
     true},
};

constexpr const char kUsageLine[] = "usage: qohost [--plugin FILE] [-v] [--json] COMMAND LOCATOR [options]\n";

constexpr const char kIntroduction[] =
    "\n"
    "Drives libbluraydemuxer.so the way the player does.\n"
    "LOCATOR is bluray:PATH or bluray:PATH?playlist=N (PATH: a disc folder or an ISO image).\n"
    "Results go to standard output; the progress bar, warnings and errors to standard error.\n";

constexpr const char kTimeAndFlags[] =
    "  TIME is seconds (90.5), mm:ss (1:30) or h:mm:ss.mmm (0:01:30.250)\n"
    "\n"
    "seek flags (--flag), as the plug-in passes them to the disc library:\n"
    "  normal     (default) land on the key frame at or after the time\n"
    "  backward   land on the key frame at or before the time\n"
    "  byte, any  the host's other two flags; the plug-in treats both as backward: still a\n"
    "             time seek to the key frame at or before the time, not a byte seek and not\n"
    "             a seek to any frame\n";

// Ends with the heading of the exit codes, since helpText puts exitCodeTable() straight after it.
constexpr const char kGlobalOptions[] =
    "\n"
    "options:\n"
    "  --plugin FILE   load this plug-in instead of qohost's own (beside it, or installed)\n"
    "  -v              turn the plug-in's diagnostics and libbluray's messages on (both go to\n"
    "                  standard error)\n"
    "  --json          print the result as JSON (info, list, play, seek)\n"
    "  --version       qohost's version, the plug-in file it loads with its descriptor's name\n"
    "                  and version, and libbluray's\n"
    "  -h, --help      this text; COMMAND --help: that command's\n"
    "\n"
    "exit codes:\n";

} // namespace

std::string helpText(std::optional<Command> topic)
{
    // Stays null without a topic and also for a topic that has no row, such as "help help"; both
    // get the general text. The pointer refers to the static table, so it outlives the loop.
    const CommandHelp *only = nullptr;
    for (const auto &row : kCommandHelp) {
        if (topic && row.command == *topic) {
            only = &row;
        }
    }
    std::string text;
    if (only != nullptr) {
        text = "usage: qohost [--plugin FILE] [-v] [--json] " + std::string(only->name) + " LOCATOR [options]\n\n" +
               only->text;
        if (only->seeks) {
            text += kTimeAndFlags;
        }
    } else {
        text = std::string(kUsageLine) + kIntroduction + "\ncommands:\n";
        for (const auto &row : kCommandHelp) {
            text += row.text;
        }
        text += kTimeAndFlags;
    }
    return text + kGlobalOptions + exitCodeTable();
}

} // namespace qohost
