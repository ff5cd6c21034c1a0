// SPDX-License-Identifier: LGPL-2.1-or-later
#include "exit_codes.h"

#include <cstdio>

namespace qohost {

// Holds the exit code table as one fixed string, which callers must not free, and gives warnings
// their common form. The numbers are written out by hand, so a code added to ExitCode has to be
// added here as well.
const char *exitCodeTable()
{
    return "  0  success\n"
           "  1  a read or a seek failed part-way\n"
           "  2  bad usage\n"
           "  3  the plug-in file is missing or cannot be loaded\n"
           "  4  the plug-in file lacks a complete g_stFormat_entry\n"
           "  5  the locator is not a bluray: locator\n"
           "  6  no disc at the path\n"
           "  7  the disc lacks the playlist (or lists no title to play)\n"
           "  8  the disc's clips cannot be read\n"
           "  9  the plug-in refused a disc that libbluray reads\n"
           " 10  an output file or folder cannot be written\n"
           " 11  ffmpeg is missing or failed: seek --thumbs (a seek frame it could not decode), a PNG timeline\n"
           " 12  play: the title ended short of its size (a clip is cut short)\n"
           " 13  seek: the stream gave no frame after a seek\n"
           " 14  seek: --stream names a PID that is not in the catalogue\n"
           " 15  seek: a time at or past the title's end\n"
           " 16  the disc is encrypted and cannot be decrypted (the reason and what to do follow)\n";
}

void warn(const std::string &message)
{
    // The message goes in as an argument and not as the format, so a percent sign in a path is
    // printed as it stands.
    std::fprintf(stderr, "qohost: warning: %s\n", message.c_str());
}

} // namespace qohost
