// mkdisc: command line front end of the generator.
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "mkdisc.h"

namespace {

int usage()
{
    std::fprintf(stderr,
                 "usage: mkdisc --list\n"
                 "       mkdisc --preset NAME DIR\n"
                 "       mkdisc DESCRIPTION.json DIR\n"
                 "       mkdisc --from-ts FILE DIR [--video-format N] [--frame-rate N]\n"
                 "              [--audio-format N] [--audio-rate N] [--lang xxx] [--playlist N]\n");
    return 2;
}

void listPresets()
{
    for (const auto& p : mkdisc::presetList())
        std::printf("%-12s %s\n", p.name.c_str(), p.purpose.c_str());
}

uint8_t smallNumber(const std::string& text)
{
    const unsigned long v = std::stoul(text, nullptr, 0);
    if (v > 15)
        throw std::out_of_range("attribute code above 15: " + text);
    return static_cast<uint8_t>(v);
}

// Options after FILE DIR of --from-ts.
mkdisc::WrapOptions wrapOptions(const std::vector<std::string>& args)
{
    mkdisc::WrapOptions o;
    for (size_t i = 0; i + 1 < args.size(); i += 2) {
        const std::string& key = args[i];
        const std::string& value = args[i + 1];
        if (key == "--video-format") o.videoFormat = smallNumber(value);
        else if (key == "--frame-rate") o.frameRate = smallNumber(value);
        else if (key == "--audio-format") o.audioFormat = smallNumber(value);
        else if (key == "--audio-rate") o.audioRate = smallNumber(value);
        else if (key == "--lang") o.lang = value;
        else if (key == "--playlist") o.playlist = static_cast<uint32_t>(std::stoul(value));
        else throw std::invalid_argument("unknown option " + key);
    }
    if (args.size() % 2 != 0)
        throw std::invalid_argument("option without a value: " + args.back());
    return o;
}

void report(const mkdisc::Truth& truth, const std::string& dir)
{
    for (const auto& pl : truth.playlists)
        std::printf("%s: playlist %05u, %.3f s, %llu bytes\n", dir.c_str(), pl.number,
                    double(pl.duration) / mkdisc::kTicksPerSecond, static_cast<unsigned long long>(pl.size));
}

}  // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    try {
        if (args.size() == 1 && args[0] == "--list") {
            listPresets();
            return 0;
        }
        if (args.size() == 3 && args[0] == "--preset") {
            report(mkdisc::writePreset(args[1], args[2]), args[2]);
            return 0;
        }
        if (args.size() >= 3 && args[0] == "--from-ts") {
            const auto options = wrapOptions(std::vector<std::string>(args.begin() + 3, args.end()));
            report(mkdisc::writeDisc(mkdisc::wrapDescription(args[1], options), args[2]), args[2]);
            return 0;
        }
        if (args.size() == 2 && !args[0].starts_with("--")) {
            report(mkdisc::writeDisc(mkdisc::loadDescription(args[0]), args[1]), args[1]);
            return 0;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "mkdisc: %s\n", e.what());
        return 1;
    }
    return usage();
}
