// SPDX-License-Identifier: LGPL-2.1-or-later
// mkdisc: command line front end of the generator.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "attribute_names.h"
#include "destination.h"
#include "iso_image.h"
#include "mkdisc.h"
#include "playable_preset.h"
#include "plugin_search.h"
#include "version_report.h"

namespace {

// Bad usage: one line on standard error, exit status 2.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The value lists come from the same tables that parse() hands to attribute(), so a name added to
// a table shows up in the help and is accepted without a change here.
std::string usageText()
{
    return "usage: mkdisc --list\n"
           "       mkdisc --preset NAME DIR [--iso FILE] [--force]\n"
           "       mkdisc DESCRIPTION.json DIR [--iso FILE] [--force]\n"
           "       mkdisc --from-ts FILE DIR [--iso FILE] [--force] [--video-format F] [--frame-rate R]\n"
           "              [--audio-format A] [--audio-rate S] [--lang xxx] [--playlist N]\n"
           "       mkdisc --help\n"
           "       mkdisc --version\n"
           "\n"
           "Writes DIR/BDMV and DIR/truth.json, what libbluray will report, and DIR/mkdisc-files.json,\n"
           "the files it wrote: a later run replaces those and nothing else.\n"
           "  --list            the presets, and whether their payloads decode\n"
           "  --iso FILE        also write a UDF image of the disc (genisoimage): bluray:FILE plays it\n"
           "  --force           write into a DIR that holds what mkdisc did not make: a BDMV/ or\n"
           "                    truth.json in the way, or an --iso FILE it did not write, is renamed\n"
           "                    NAME.set-aside; nothing is removed\n"
           "  --version         mkdisc's version, the plug-in beside it (its file, its descriptor's\n"
           "                    name and version) and libbluray's\n"
           "  -h, --help        this text\n"
           "--from-ts wraps a transport stream of 192-byte source packets or 188-byte packets (given\n"
           "arrival times from the programme clock), reading it as it writes the clip, in a few MiB\n"
           "whatever its size. What the stream says of itself decides; an option that contradicts\n"
           "it is refused, one the stream cannot tell is taken as given. Its options, by name or code:\n"
           "  --video-format F  " +
           mkdisc::attributeList(mkdisc::videoFormatNames()) +
           "\n"
           "                    (default: the H.264, MPEG-2 or VC-1 picture size and scan)\n"
           "  --frame-rate R    " +
           mkdisc::attributeList(mkdisc::frameRateNames()) +
           "\n"
           "                    (default: the MPEG-2 or VC-1 header's, else the video's PTS spacing)\n"
           "  --audio-format A  " +
           mkdisc::attributeList(mkdisc::audioFormatNames()) +
           "\n"
           "                    (default: the channels of each audio header; stereo where none is read)\n"
           "  --audio-rate S    " +
           mkdisc::attributeList(mkdisc::audioRateNames()) +
           "\n"
           "                    (default: each audio header's rate; 48k where none is read)\n"
           "  --lang xxx        ISO 639-2 code of audio and subtitle streams, 3 lower-case letters (default eng)\n"
           "  --playlist N      playlist number, 0 to 99999 (default 0)\n"
           "Exit status: 0 done, 1 error, 2 bad usage.\n";
}

// The loop labels each entry of presetList() as not decoding, so the playable preset gets its own
// line with its own wording. Its name goes straight to %s and has to stay a C string.
void listPresets()
{
    for (const auto &p : mkdisc::presetList()) {
        std::printf("%-12s payloads do not decode (tagged synthetic data)   %s\n", p.name.c_str(), p.purpose.c_str());
    }
    std::printf("%-12s payloads decode (H.264 + AC-3 made by ffmpeg)     181 s of ffmpeg's testsrc2 and a tone, 480p "
                "at 23.976 fps: playback a decoder can check (needs ffmpeg)\n",
                mkdisc::kPlayablePreset);
}

// Turns an option's text into its table code. A miss throws UsageError, which main() turns into
// exit status 2, and the message lists the accepted values.
uint8_t attribute(const std::vector<mkdisc::AttributeName> &table, const std::string &option, const std::string &text)
{
    if (auto code = mkdisc::attributeCode(table, text)) {
        return *code;
    }
    throw UsageError("bad " + option + " '" + text + "' (one of " + mkdisc::attributeList(table) + ")");
}

uint32_t playlistNumber(const std::string &text)
{
    // The digit check comes before std::stoul because stoul alone would accept leading blanks, a
    // sign and trailing text. Five digits at most keep the value within 99999, so the conversion
    // cannot overflow; 00800 is read as decimal 800.
    if (!text.empty() && text.size() <= 5 && text.find_first_not_of("0123456789") == std::string::npos) {
        return static_cast<uint32_t>(std::stoul(text));
    }
    throw UsageError("bad --playlist '" + text + "' (a number from 0 to 99999)");
}

// The result of parse(). For help, version and list, source and dir stay empty, so main() has to
// deal with those kinds before it touches a folder.
struct Command {
    enum Kind { list, help, version, preset, description, fromTs } kind = help;
    std::string source; // preset name, description file or transport stream
    std::string dir;
    std::optional<std::string> iso;
    bool force = false;
    mkdisc::WrapOptions wrap;
};

// Gathers the source and DIR in `positional` while options set fields directly, then checks the
// combination after the loop, because whether an option is allowed can depend on a later argument.
Command parse(const std::vector<std::string> &args)
{
    Command c;
    std::vector<std::string> positional;
    bool wrapOptions = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &arg = args[i];
        // Takes the next argument and moves i past it, so the loop does not see it again. It is
        // taken whatever it looks like, even with a leading dash. `arg` was bound before the move
        // and still names the option in error messages.
        auto value = [&]() -> const std::string & {
            if (i + 1 >= args.size()) {
                throw UsageError(arg + " needs a value");
            }
            return args[++i];
        };
        // Returns at once, so later arguments are not looked at, though a bad one before it has
        // already thrown.
        if (arg == "--help" || arg == "-h") {
            c.kind = Command::help;
            return c;
        } else if (arg == "--version") {
            c.kind = Command::version;
            return c;
        } else if (arg == "--list") {
            c.kind = Command::list;
            // Counted as a positional so that a plain --list leaves exactly one entry; a folder
            // name after it makes two, which the check below refuses.
            positional.push_back(arg);
        } else if (arg == "--preset") {
            c.kind = Command::preset;
            positional.push_back(value());
        } else if (arg == "--from-ts") {
            c.kind = Command::fromTs;
            positional.push_back(value());
        } else if (arg == "--iso") {
            c.iso = value();
        } else if (arg == "--force") {
            c.force = true;
        } else if (arg == "--video-format") {
            c.wrap.videoFormat = attribute(mkdisc::videoFormatNames(), arg, value());
            // Remembers that a stream option was seen, since the kind may not be known yet:
            // --from-ts can follow it. The check after the loop uses this.
            wrapOptions = true;
        } else if (arg == "--frame-rate") {
            c.wrap.frameRate = attribute(mkdisc::frameRateNames(), arg, value());
            wrapOptions = true;
        } else if (arg == "--audio-format") {
            c.wrap.audioFormat = attribute(mkdisc::audioFormatNames(), arg, value());
            wrapOptions = true;
        } else if (arg == "--audio-rate") {
            c.wrap.audioRate = attribute(mkdisc::audioRateNames(), arg, value());
            wrapOptions = true;
        } else if (arg == "--lang") {
            c.wrap.lang = value();
            if (!mkdisc::isLanguageCode(c.wrap.lang)) {
                throw UsageError("bad --lang '" + c.wrap.lang +
                                 "' (an ISO 639-2 code: 3 lower-case letters, such as eng)");
            }
            wrapOptions = true;
        } else if (arg == "--playlist") {
            c.wrap.playlist = playlistNumber(value());
            wrapOptions = true;
        } else if (arg.starts_with("-")) {
            throw UsageError("unknown option " + arg);
        } else {
            positional.push_back(arg);
            // A kind still at help means neither --preset nor --from-ts has come, so the first
            // bare argument is a description file. In "mkdisc d.json out", d.json switches the
            // kind and out is only stored as the folder.
            if (c.kind == Command::help && positional.size() == 1) {
                c.kind = Command::description;
            }
        }
    }
    if (args.empty()) {
        throw UsageError("nothing to do");
    }
    if (c.kind == Command::list) {
        if (positional.size() != 1 || c.iso || c.force || wrapOptions) {
            throw UsageError("--list takes nothing else");
        }
        return c;
    }
    // Whatever adds a positional also sets the kind, so passing this check means the kind is no
    // longer the default help.
    if (positional.size() != 2) {
        throw UsageError(positional.size() < 2 ? "a source and a folder DIR are needed" : "too many arguments");
    }
    if (wrapOptions && c.kind != Command::fromTs) {
        throw UsageError("the stream options belong to --from-ts");
    }
    // Position alone tells these apart: the source comes first and DIR second, the order the usage
    // text gives.
    c.source = positional[0];
    c.dir = positional[1];
    return c;
}

void report(const mkdisc::Truth &truth, const std::string &dir)
{
    for (const auto &pl : truth.playlists) {
        // The cast to double keeps the fraction of a second that integer division would drop. The
        // size is cast because uint64_t is not unsigned long long on every platform, and %llu
        // needs that type.
        std::printf("%s: playlist %05u, %.3f s, %llu bytes\n", dir.c_str(), pl.number,
                    double(pl.duration) / mkdisc::kTicksPerSecond, static_cast<unsigned long long>(pl.size));
    }
}

bool knownPreset(const std::string &name)
{
    for (const auto &p : mkdisc::presetList()) {
        if (p.name == name) {
            return true;
        }
    }
    return false;
}

// Runs the writer that fits the kind and returns its truth for report(). The kinds that write no
// disc are handled earlier in main(), so reaching the default branch is a programming error.
mkdisc::Truth write(const Command &c)
{
    switch (c.kind) {
    case Command::preset:
        // Tested before knownPreset(), which searches presetList() alone, because this preset has
        // its own writer.
        if (c.source == mkdisc::kPlayablePreset) {
            return mkdisc::writePlayablePreset(c.dir, c.force);
        }
        // Checked here so that the message can point to --list. It is a runtime_error, so a wrong
        // preset name exits with 1, not with the 2 of bad usage.
        if (!knownPreset(c.source)) {
            throw std::runtime_error("unknown preset '" + c.source + "' (mkdisc --list shows the presets)");
        }
        return mkdisc::writePreset(c.source, c.dir, c.force);
    case Command::description:
        return mkdisc::writeDisc(mkdisc::loadDescription(c.source), c.dir, c.force);
    case Command::fromTs:
        return mkdisc::writeDisc(mkdisc::wrapDescription(c.source, c.wrap), c.dir, c.force);
    default:
        throw std::logic_error("nothing to write");
    }
}

} // namespace

int main(int argc, char **argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    try {
        const Command c = parse(args);
        if (c.kind == Command::help) {
            std::fputs(usageText().c_str(), stdout);
            return 0;
        }
        if (c.kind == Command::version) {
            qo::VersionReport report = qo::versionReport("mkdisc", qo::defaultPluginPath());
            std::fputs(report.text.c_str(), stdout);
            // The report is printed either way; the exit status tells a script whether the plug-in
            // loaded.
            return report.pluginLoaded ? 0 : 1;
        }
        if (c.kind == Command::list) {
            listPresets();
            return 0;
        }
        // Every destination is checked before any work; a folder made for a
        // run that fails goes again while it is empty.
        const bool made = mkdisc::makeDestination(c.dir);
        try {
            if (c.iso) {
                // Comes before write(), so an image path that is refused costs no disc writing.
                mkdisc::claimImage(c.dir, *c.iso, c.force);
            }
            report(write(c), c.dir);
        } catch (...) {
            // The error_code overload keeps a failed removal, such as of a folder that already has
            // files, from throwing and replacing the error being handled. The bare throw then
            // passes the first error on to the outer handlers.
            std::error_code ec;
            if (made) {
                std::filesystem::remove(c.dir, ec); // only while empty
            }
            throw;
        }
        // Outside the inner try, so a failing image leaves the finished disc folder in place.
        // writeIsoImage() throws on failure, so recordImage() runs only for an image that was
        // made.
        if (c.iso) {
            mkdisc::writeIsoImage(c.dir, *c.iso);
            mkdisc::recordImage(c.dir, *c.iso);
            std::printf("%s: UDF image of %s\n", c.iso->c_str(), c.dir.c_str());
        }
        return 0;
    } catch (const UsageError &e) {
        // UsageError is itself a std::exception, so this handler has to stay ahead of the general
        // one, or bad usage would exit with 1.
        std::fprintf(stderr, "mkdisc: %s (see mkdisc --help)\n", e.what());
        return 2;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "mkdisc: %s\n", e.what());
        return 1;
    }
}
