// Locator parse, disc check, title selection and the bridge to the disc
// library's extension operations.
#include "bluray_info.h"

#include "orvant_bluray.h"

extern "C" {

int _strstart(const char *str, const char *pfx)
{
    while (*pfx != '\0' && *pfx == *str) {
        ++pfx;
        ++str;
    }
    return *pfx == '\0';
}

int av_strstart(const char *str, char *pfx, char **ptr)
{
    while (*pfx != '\0' && *pfx == *str) {
        ++pfx;
        ++str;
    }
    if (*pfx == '\0' && ptr != NULL) {
        *ptr = const_cast<char *>(str);
    }
    return *pfx == '\0';
}

// TODO(disc access): the rest of the module.
int blurayParsefilename(BLURAY_INFO_S *, char *) { return -1; }
int check_disc_info(BLURAY_INFO_S *) { return -1; }
int bluray_invoke(QO_HANDLE, BLURAY_INVOKE_ID_E, void *) { return -1; }
int bluraySelectTitle(BLURAY_INFO_S *) { return -1; }
void blurayReleaseInfo(BLURAY_INFO_S *) {}

} // extern "C"
