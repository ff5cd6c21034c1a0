// SPDX-License-Identifier: LGPL-2.1-or-later
// qohost's exit codes: one per kind of bad input, so scripts can tell them
// apart. Listed in --help, in the manual page and in platform/qohost/README.md.
#pragma once

#include <stdexcept>
#include <string>

namespace qohost {

enum class ExitCode : int {
    ok = 0,
    playbackFailed = 1,     // a read or a seek failed part-way
    usage = 2,              // bad command line
    pluginMissing = 3,      // plug-in file absent or not loadable
    pluginNoDescriptor = 4, // loads, but no (complete) g_stFormat_entry
    notBluray = 5,          // locator the plug-in's probes refuse
    noDisc = 6,             // nothing libbluray recognises at the path
    noPlaylist = 7,         // the disc lacks the playlist (or any title)
    clipsUnreadable = 8,    // the title's clips cannot be read
    openRefused = 9,        // the plug-in refused a disc that looks sound
    outputFailed = 10,      // an output file or folder cannot be written
    decoderFailed = 11,     // --thumbs: ffmpeg missing or could not decode
    titleCutShort = 12,     // play: the title ended short of its known size
    noSeekFrame = 13,       // seek: the stream gave no frame after the seek
    notInCatalogue = 14,    // seek: --stream names a PID the catalogue lacks
    pastTitleEnd = 15,      // seek: a time at or past the title's end
    undecryptable = 16,     // the disc is encrypted and cannot be decrypted
};

// The one line a command ends on when it fails; main prints it and exits.
class Failure : public std::runtime_error {
public:
    Failure(ExitCode code, const std::string &message) : std::runtime_error(message), code_(code) {}
    ExitCode code() const { return code_; }

private:
    ExitCode code_;
};

// The reader of the output went away: end as a pipe writer does, quietly,
// once everything is closed.
class PipeClosed {};

// The table that --help prints (the manual page and platform/qohost/README.md list it too).
const char *exitCodeTable();

// "qohost: warning: ..." on standard error.
void warn(const std::string &message);

} // namespace qohost
