// SPDX-License-Identifier: LGPL-2.1-or-later
// The built library's dynamic linking facts, read from the file: what it
// exports, what it needs and what it leaves for the host process to bind.
#include <gtest/gtest.h>

#include <elf.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "elf_image.h"
#include "qo_svr_format.h"

namespace {

const std::set<std::string> kExportedFunctions = {
    "SVR_BLURAY_Find",
    "SVR_BLURAY_Open",
    "SVR_BLURAY_Read",
    "SVR_BLURAY_Seek",
    "SVR_BLURAY_Close",
    "SVR_BLURAY_ReadSeek",
    "_strstart",
    "av_strstart",
    "check_disc_info",
    "blurayParsefilename",
    "bluray_invoke",
    "bluray_open",
    "BlurayGetWH",
    "BlurayGetVideoFormatID",
    "BlurayGetAudioFormatID",
    "BlurayGetSubFormatID",
    "BlurayGetVideoFps",
    "BlurayGetAudioRate",
    "BlurayGetAudioChanNum",
    "PLAYER_DBG_Printf",
    "PLAYER_Printf",
    "PLAYER_DBG_Enable",
    "PLAYER_MALLOCZ",
    "PLAYER_REALLOC",
    "PLAYER_DEL_Format",
    "PLAYER_DEL_Brace",
    "PLAYER_FindLang",
    "PLAYER_GetAvgDecFps",
    "PLAYER_GetSysTime",
};

// The disc-library functions the plug-in may leave for the process to bind.
const std::set<std::string> kDiscLibrary = {
    "bd_open",
    "bd_close",
    "bd_get_disc_info",
    "bd_get_titles",
    "bd_get_title_info",
    "bd_get_playlist_info",
    "bd_free_title_info",
    "bd_select_playlist",
    "bd_select_angle",
    "bd_seek_chapter",
    "bd_seek_time",
    "bd_seek",
    "bd_tell",
    "bd_read",
    "bd_get_title_size",
    "_bluray_setseekflag",
    "_bluray_getprogramnum",
    "_bluray_getinfo_clpi",
    // Bound weakly: the file layer under libbluray, absent from older ones.
    "bd_init",
    "bd_open_files",
    "bd_open_file_dec",
    "bd_open_dir",
    "bd_get_debug_mask",
    "bd_set_debug_mask",
    "bd_register_file",
    // libbluray's UDF reader, to look into an image before libbluray opens it.
    "udfread_init",
    "udfread_open_input",
    "udfread_close",
    "udfread_opendir",
    "udfread_readdir",
    "udfread_closedir",
    "udfread_file_open",
    "udfread_file_size",
    "udfread_file_close",
};

// Those of them that an older disc library lacks, bound weakly.
const std::set<std::string> kWeakDiscLibrary = {
    "bd_init",           "bd_open_files",    "bd_open_file_dec", "bd_open_dir",        "bd_get_debug_mask",
    "bd_set_debug_mask", "bd_register_file", "udfread_init",     "udfread_open_input", "udfread_close",
    "udfread_opendir",   "udfread_readdir",  "udfread_closedir", "udfread_file_open",  "udfread_file_size",
    "udfread_file_close"};

// C-library functions and data the plug-in may use.
const std::set<std::string> kCLibrary = {
    "malloc",
    "calloc",
    "realloc",
    "free",
    "memset",
    "memcpy",
    "memmove",
    "memcmp",
    "memchr",
    "strlen",
    "strnlen",
    "strcmp",
    "strncmp",
    "strcpy",
    "strncpy",
    "strchr",
    "strrchr",
    "strstr",
    "strtol",
    "strtoul",
    "strtoll",
    "strtoull",
    "__isoc23_strtol",
    "__isoc23_strtoul",
    "__isoc23_strtoll",
    "__isoc23_strtoull",
    "atoi",
    "getenv", // where libaacs looks for its keys, named in a refusal
    "printf",
    "snprintf",
    "vsnprintf",
    "puts",
    "putchar",
    "fflush",
    "stdout",
    "gettimeofday",
    "__gettimeofday64",
    "__errno_location",
    "__stack_chk_fail",
    "__assert_fail",
    "abort",
    "__ctype_b_loc",
    "__ctype_tolower_loc",
    "__ctype_toupper_loc",
    "__memcpy_chk",
    "__memmove_chk",
    "__memset_chk",
    "__strcpy_chk",
    "__snprintf_chk",
    "__vsnprintf_chk",
    "__printf_chk",
    // The disc file layer: bounded, non-blocking reads of a folder's files,
    // each name looked at beneath the disc's root before it is opened, and
    // of an image's blocks.
    "open64",
    "openat64",
    "dup",
    "close",
    "read",
    "pread64",
    "lseek64",
    "__fxstat64",
    "__fxstatat64",
    "__xstat64",
    "fdopendir",
    "readdir64",
    "closedir",
    // One lock each for libbluray's message mask and the file_open it is
    // given, the host opening discs on several threads at once.
    "pthread_mutex_lock",
    "pthread_mutex_unlock",
    "pthread_self",
    "pthread_equal",
    // libgcc's ARM division-by-zero handler, linked statically, calls raise.
    "raise",
    // What the C start-up files of every shared library reference.
    "__cxa_finalize",
    "__gmon_start__",
    "_ITM_registerTMCloneTable",
    "_ITM_deregisterTMCloneTable",
};

// The stack protector's canary on 32-bit ARM, which the dynamic loader of
// every process defines: left unbound to a library, like the disc library's.
const std::set<std::string> kDynamicLoader = {"__stack_chk_guard"};

bool sanitized()
{
#ifdef QO_SANITIZED
    return true;
#else
    return false;
#endif
}

// The runtimes of a sanitizer build.
bool isSanitizerSymbol(const std::string &name)
{
    for (const char *prefix : {"__asan_", "__ubsan_", "__lsan_", "__sanitizer_", "__odr_asan"}) {
        if (name.rfind(prefix, 0) == 0) {
            return true;
        }
    }
    return false;
}

class LibraryFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // QO_PLUGIN_FILE: another build's plug-in (the plug-in-only build's).
        const char *other = std::getenv("QO_PLUGIN_FILE");
        std::string error;
        ASSERT_TRUE(readElfImage(other != nullptr ? other : QO_PLUGIN_PATH, image, error)) << error;
    }
    ElfImage image;
};

TEST_F(LibraryFileTest, ExportsExactlyTheInterface)
{
    EXPECT_EQ(image.elfClass, sizeof(void *) == 4 ? unsigned(ELFCLASS32) : unsigned(ELFCLASS64));
    std::set<std::string> functions;
    std::set<std::string> data;
    std::set<std::string> other;
    for (const auto &s : image.symbols) {
        if (!s.defined || !s.global || !s.visible || (sanitized() && isSanitizerSymbol(s.name))) {
            continue;
        }
        (s.type == STT_FUNC ? functions : s.type == STT_OBJECT ? data : other).insert(s.name);
        if (s.name == "g_stFormat_entry") {
            EXPECT_EQ(s.size, sizeof(QO_FORMAT_S)) << "the descriptor has the host's size";
        }
    }
    std::set<std::string> missing;
    std::set_difference(kExportedFunctions.begin(), kExportedFunctions.end(), functions.begin(), functions.end(),
                        std::inserter(missing, missing.end()));
    std::set<std::string> extra;
    std::set_difference(functions.begin(), functions.end(), kExportedFunctions.begin(), kExportedFunctions.end(),
                        std::inserter(extra, extra.end()));
    for (const auto &name : missing) {
        ADD_FAILURE() << "not exported: " << name;
    }
    for (const auto &name : extra) {
        ADD_FAILURE() << "exported but not part of the interface: " << name;
    }
    EXPECT_EQ(data, std::set<std::string>{"g_stFormat_entry"});
    EXPECT_TRUE(other.empty()) << "exported symbol of another kind: " << *other.begin();
}

TEST_F(LibraryFileTest, NeedsOnlyTheCLibrary)
{
    if (sanitized()) {
        GTEST_SKIP() << "a sanitizer build needs the sanitizer runtimes";
    }
    EXPECT_EQ(image.needed, std::vector<std::string>{"libc.so.6"});
}

TEST_F(LibraryFileTest, LeavesOnlyDiscLibraryAndCLibrarySymbolsUndefined)
{
    for (const auto &s : image.symbols) {
        if (s.defined || s.name.empty() || (sanitized() && isSanitizerSymbol(s.name))) {
            continue;
        }
        SCOPED_TRACE(s.name);
        const bool cxxRuntime = s.name.rfind("_Z", 0) == 0 || s.name.rfind("__gxx_", 0) == 0 ||
                                s.name.rfind("_Unwind_", 0) == 0 ||
                                (s.name.rfind("__cxa_", 0) == 0 && s.name != "__cxa_finalize");
        EXPECT_FALSE(cxxRuntime) << "needs the C++ runtime";
        if (kDiscLibrary.count(s.name)) {
            EXPECT_EQ(s.versionFile, "") << "a disc-library symbol is bound to no particular library";
            if (kWeakDiscLibrary.count(s.name)) {
                EXPECT_TRUE(s.weak) << "older disc libraries lack it: the plug-in must load without it";
            }
            continue;
        }
        if (kDynamicLoader.count(s.name)) {
            EXPECT_EQ(s.versionFile, "") << "would make the dynamic loader a NEEDED library";
            continue;
        }
        EXPECT_TRUE(kCLibrary.count(s.name)) << "neither a disc-library nor an allowed C-library symbol";
        if (!sanitized() && !s.weak) {
            EXPECT_EQ(s.versionFile, "libc.so.6") << "not bound to the C library's version";
        }
    }
}

TEST_F(LibraryFileTest, IsNotLinkedSymbolic)
{
    EXPECT_FALSE(image.symbolicTag) << "DT_SYMBOLIC";
    EXPECT_EQ(image.flags & DF_SYMBOLIC, 0u) << "DF_SYMBOLIC";
}

} // namespace
