// TODO(disc access): the extension operations.
#include "orvant_bluray.h"

extern "C" {
// Each of the three operations answers -1 at once and leaves its arguments untouched.
int _bluray_setseekflag(struct bluray *, int) { return -1; }
int _bluray_getprogramnum(struct bluray *, int32_t *) { return -1; }
int _bluray_getinfo_clpi(struct bluray *, BLURAY_PROGRAMME_INFO_S *) { return -1; }
}
