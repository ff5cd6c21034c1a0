// SPDX-License-Identifier: LGPL-2.1-or-later
#include <cerrno>
#include <cstring>
#include <fstream>
#include <limits>
#include <set>
#include <stdexcept>
#include <string>

#include "mkdisc.h"

namespace mkdisc {
namespace {

using nlohmann::json;

// Reads the members of one JSON object and refuses keys it does not know,
// so that a misspelt option fails instead of being ignored.
class Fields {
public:
    // The object is held by reference, so a Fields must not outlive the json it reads. `where` is
    // the path put in front of the errors from fail(), for instance
    // "description.clips[0].programmes[1]".
    Fields(const json &j, std::string where) : j_(j), where_(std::move(where))
    {
        if (!j_.is_object()) {
            fail("expected an object");
        }
    }

    // An absent key leaves `out` untouched, so the default in the description struct survives. T
    // comes from the field passed in, and its type sets the range that is accepted.
    template <class T> void number(const char *key, T &out)
    {
        if (const json *v = take(key)) {
            out = toNumber<T>(*v, key);
        }
    }

    void text(const char *key, std::string &out)
    {
        if (const json *v = take(key)) {
            out = v->get<std::string>();
        }
    }

    void flag(const char *key, bool &out)
    {
        if (const json *v = take(key)) {
            out = v->get<bool>();
        }
    }

    // A key that is present replaces the whole list, defaults included; it does not add to it.
    template <class T> void numbers(const char *key, std::vector<T> &out)
    {
        if (const json *v = take(key)) {
            out.clear();
            for (const auto &e : *v) {
                out.push_back(toNumber<T>(e, key));
            }
        }
    }

    // `parse` gets the element together with its path, so an error deep in the tree names its
    // place: for the third stream of a programme the path ends in ".streams[2]".
    template <class T, class Parse> void list(const char *key, std::vector<T> &out, Parse parse)
    {
        if (const json *v = take(key)) {
            out.clear();
            for (size_t i = 0; i < v->size(); ++i) {
                out.push_back(parse(v->at(i), where_ + "." + key + "[" + std::to_string(i) + "]"));
            }
        }
    }

    template <class T, class Parse> void object(const char *key, T &out, Parse parse)
    {
        if (const json *v = take(key)) {
            out = parse(*v, where_ + "." + key);
        }
    }

    // Call this after the last read. A key counts as known once a reader has asked for it, so one
    // asked for later would be refused here.
    void done() const
    {
        for (const auto &item : j_.items()) {
            if (!known_.count(item.key())) {
                fail("unknown key \"" + item.key() + "\"");
            }
        }
    }

    [[noreturn]] void fail(const std::string &what) const { throw std::runtime_error(where_ + ": " + what); }

private:
    const json *take(const char *key)
    {
        // The key is noted even when it is absent, since asking for it is what makes it known.
        // Null then tells the reader to keep the default.
        known_.insert(key);
        return j_.contains(key) ? &j_.at(key) : nullptr;
    }

    // Numbers may also be written as strings, "0x1011" for a PID.
    template <class T> T toNumber(const json &v, const char *key) const
    {
        long long value = 0;
        if (v.is_string()) {
            // Base 0 lets the prefix choose the base: "0x1011" and "4113" both give 4113, while a
            // leading zero means octal, so "010" gives 8.
            value = std::stoll(v.get<std::string>(), nullptr, 0);
        } else if (v.is_number_integer()) {
            value = v.get<long long>();
        } else {
            fail(std::string(key) + ": expected an integer");
        }
        // The two signs are compared apart because a mixed comparison would go wrong: the maximum
        // of a 64-bit unsigned T does not fit long long, and a negative value cast to unsigned
        // becomes huge. For a uint16_t, 65535 fits, 65536 is above the maximum and -1 is below the
        // minimum of 0.
        const bool fits = value < 0 ? value >= static_cast<long long>(std::numeric_limits<T>::min())
                                    : static_cast<unsigned long long>(value) <=
                                          static_cast<unsigned long long>(std::numeric_limits<T>::max());
        if (!fits) {
            fail(std::string(key) + ": out of range");
        }
        return static_cast<T>(value);
    }

    const json &j_;
    std::string where_;
    std::set<std::string> known_;
};

PacketRef packetRef(const json &j, const std::string &where)
{
    PacketRef ref;
    // A bare integer is short for an object with just "packet": 1200 means the same as {"packet":
    // 1200}, with pid and pes left at their defaults. It has to be handled before Fields, which
    // refuses anything but an object.
    if (j.is_number_integer()) {
        ref.packet = j.get<int64_t>();
        return ref;
    }
    Fields f(j, where);
    f.number("packet", ref.packet);
    f.number("pid", ref.pid);
    f.number("pes", ref.pes);
    f.done();
    return ref;
}

StreamDesc stream(const json &j, const std::string &where)
{
    StreamDesc s;
    Fields f(j, where);
    f.number("pid", s.pid);
    f.number("codingType", s.codingType);
    f.number("format", s.format);
    f.number("rate", s.rate);
    f.number("aspect", s.aspect);
    f.number("ocFlag", s.ocFlag);
    f.number("charCode", s.charCode);
    f.text("lang", s.lang);
    f.number("pesPeriod", s.pesPeriod);
    f.number("pesPackets", s.pesPackets);
    f.number("keyPackets", s.keyPackets);
    f.numbers("priorityStarts", s.priorityStarts);
    f.numbers("errorStarts", s.errorStarts);
    f.done();
    // Zero stands for "not given" here. The test comes after done(), so a misspelt "codingType" is
    // reported as an unknown key and not as a missing one.
    if (s.pid == 0 || s.codingType == 0) {
        f.fail("a stream needs pid and codingType");
    }
    return s;
}

ProgrammeDesc programme(const json &j, const std::string &where)
{
    ProgrammeDesc p;
    Fields f(j, where);
    f.number("pmtPid", p.pmtPid);
    f.list("streams", p.streams, stream);
    f.done();
    return p;
}

JunkDesc junk(const json &j, const std::string &where)
{
    JunkDesc d;
    Fields f(j, where);
    f.object("at", d.at, packetRef);
    f.number("bytes", d.bytes);
    f.number("value", d.value);
    f.flag("keepUnitAlignment", d.keepUnitAlignment);
    f.done();
    return d;
}

DamageDesc damage(const json &j, const std::string &where)
{
    DamageDesc d;
    Fields f(j, where);
    // Elements may mix both forms that packetRef() takes, as in [5, {"pid": "0x1011", "packet":
    // 2}].
    f.list("badSync", d.badSync, packetRef);
    f.number("badSyncValue", d.badSyncValue);
    f.list("junk", d.junk, junk);
    f.number("truncateBytes", d.truncateBytes);
    f.done();
    return d;
}

ClipDesc clip(const json &j, const std::string &where)
{
    ClipDesc c;
    Fields f(j, where);
    f.number("number", c.number);
    f.number("duration", c.duration);
    f.number("startPts", c.startPts);
    f.number("packetsPerSecond", c.packetsPerSecond);
    f.number("keyInterval", c.keyInterval);
    f.flag("firstEntryAtStart", c.firstEntryAtStart);
    f.list("programmes", c.programmes, programme);
    f.object("damage", c.damage, damage);
    f.text("fromTs", c.fromTs);
    f.done();
    return c;
}

PlayItemDesc playItem(const json &j, const std::string &where)
{
    PlayItemDesc p;
    Fields f(j, where);
    f.number("clip", p.clip);
    f.number("connection", p.connection);
    f.number("inTime", p.inTime);
    f.number("outTime", p.outTime);
    f.done();
    return p;
}

PlaylistDesc playlist(const json &j, const std::string &where)
{
    PlaylistDesc p;
    Fields f(j, where);
    f.number("number", p.number);
    f.list("items", p.items, playItem);
    f.numbers("chapters", p.chapters);
    f.done();
    return p;
}

} // namespace

DiscDesc descriptionFromJson(const json &j)
{
    DiscDesc d;
    // "description" is the root of the paths in error texts; list() and object() extend it on the
    // way down through the parsers above.
    Fields f(j, "description");
    f.list("clips", d.clips, clip);
    f.list("playlists", d.playlists, playlist);
    f.flag("backup", d.backup);
    f.done();
    return d;
}

DiscDesc loadDescription(const std::filesystem::path &file)
{
    std::error_code ec;
    // On Linux an ifstream may open a folder without complaint and fail at the first read, which
    // would surface as a JSON syntax error. Testing first gives the real reason.
    if (std::filesystem::is_directory(file, ec)) {
        throw std::runtime_error("cannot read " + file.string() + ": " + std::strerror(EISDIR));
    }
    std::ifstream in(file);
    if (!in) {
        throw std::runtime_error("cannot read " + file.string() + ": " + std::strerror(errno));
    }
    // Comments (// and /* */) are allowed: a description explains its choices.
    DiscDesc d = descriptionFromJson(json::parse(in, nullptr, true, true));
    // A wrapped stream is found beside the description.
    for (auto &c : d.clips) {
        // Relative to the description and not to the working directory: "in.ts" named in
        // discs/a.json becomes discs/in.ts. Absolute paths stay as they are, and an empty fromTs
        // must stay empty, because that marks a clip to be generated.
        if (!c.fromTs.empty() && std::filesystem::path(c.fromTs).is_relative()) {
            c.fromTs = (file.parent_path() / c.fromTs).string();
        }
    }
    return d;
}

} // namespace mkdisc
