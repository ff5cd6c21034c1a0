#include "disc_diagnosis.h"

#include <libbluray/bluray.h>

#include <filesystem>
#include <system_error>
#include <vector>

#include "disc_view.h"

namespace qohost {

namespace {

bool clipsReadable(bluray *bd, uint32_t playlist)
{
    if (bd_select_playlist(bd, playlist) <= 0) {
        return false;
    }
    // libbluray reads in 6144-byte units; a title that yields none is unreadable.
    std::vector<unsigned char> unit(6144);
    return bd_read(bd, unit.data(), static_cast<int>(unit.size())) > 0;
}

} // namespace

Failure diagnoseOpenFailure(const std::string &text, const Locator &locator)
{
    const std::string &path = locator.path;
    std::error_code ec;
    if (path.empty() || !std::filesystem::exists(path, ec)) {
        return Failure(ExitCode::noDisc, "no disc at '" + path + "': no such file or folder");
    }
    DiscHandle bd = openDisc(path);
    const BLURAY_DISC_INFO *disc = bd ? bd_get_disc_info(bd.get()) : nullptr;
    if (disc == nullptr || !disc->bluray_detected) {
        return Failure(ExitCode::noDisc, "no disc at '" + path + "': libbluray finds no BDMV there");
    }
    if (listTitles(bd.get()) == 0) {
        return Failure(ExitCode::noPlaylist, "the disc at '" + path + "' lists no title of 3 minutes or more");
    }
    auto playlist = chosenPlaylist(bd.get(), locator);
    if (!playlist || !playlistInfo(bd.get(), *playlist)) {
        return Failure(ExitCode::noPlaylist,
                       "the disc at '" + path + "' has no playlist " + std::to_string(locator.playlist));
    }
    if (!clipsReadable(bd.get(), *playlist)) {
        return Failure(ExitCode::clipsUnreadable, "the clips of playlist " + std::to_string(*playlist) +
                                                      " on '" + path + "' cannot be read");
    }
    return Failure(ExitCode::openRefused, "the plug-in could not open " + text + " (find-stream failed)");
}

} // namespace qohost
