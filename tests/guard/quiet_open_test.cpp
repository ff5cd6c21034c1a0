// An ordinary open of a good disc writes nothing to standard error unless
// the host turned diagnostics on; with them on, libbluray's own messages
// pass as they are. libbluray's message mask belongs to the whole process:
// after any open it is what the process had set.
#include <gtest/gtest.h>

#include <libbluray/log_control.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "guard_disc.h"
#include "loaded_plugin.h"
#include "session.h"
#include "stdout_capture.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;

using EnableFn = void (*)(QO_BOOL);

struct Case {
    const char *name;
    bool image;
    QO_BOOL diagnostics;
};

constexpr Case kCases[] = {
    {"folder, diagnostics off", false, QO_FALSE},
    {"folder, diagnostics on", false, QO_TRUE},
    {"image, diagnostics off", true, QO_FALSE},
    {"image, diagnostics on", true, QO_TRUE},
};

TEST(QuietOpen, NothingOnStandardErrorUnlessDiagnosticsAreOn)
{
    qo_test::TempFolder folder("qo-guard-quiet");
    fs::path dir = folder.path() / "disc";
    mkdisc::writeDisc(guard_test::twoTitles(false), dir);
    fs::path image = folder.path() / "disc.iso";
    bool haveImage = guard_test::writeImage(dir, image);
    auto enable = qo_test::exported<EnableFn>("PLAYER_DBG_Enable");
    ASSERT_NE(enable, nullptr);
    // A mask of the process's own choosing, which the open must hand back.
    const uint32_t processMask = DBG_CRIT | DBG_JNI;
    const uint32_t before = bd_get_debug_mask();
    bd_set_debug_mask(processMask);
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        if (c.image && !haveImage) {
            continue; // genisoimage is not installed
        }
        enable(c.diagnostics);
        std::string path = (c.image ? image : dir).string();
        std::string text;
        guard_test::Session s;
        {
            qo_test::StdoutCapture stdoutToo; // the plug-in's own reports
            qo_test::StdoutCapture standardError(STDERR_FILENO);
            s = guard_test::playThroughPlugin("bluray:" + path + "?playlist=1", false);
            text = standardError.finish();
        }
        enable(QO_FALSE);
        EXPECT_EQ(s.findStream, 0);
        EXPECT_TRUE(s.ended);
        EXPECT_EQ(bd_get_debug_mask(), processMask) << "the process's mask was not put back";
        if (c.diagnostics) {
            // The file layer gives libbluray no path, which it says at the
            // critical level: proof that its messages are not held back.
            EXPECT_NE(text.find("failed opening UDF image"), std::string::npos) << text;
        } else {
            EXPECT_EQ(text, "");
        }
    }
    bd_set_debug_mask(before);
}

} // namespace
