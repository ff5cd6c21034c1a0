// SPDX-License-Identifier: LGPL-2.1-or-later
// The format checks' bounded view: nothing past a structure's end is read,
// whatever a check asks for, so a check that forgets to ask holds() first
// still reads no byte of the next structure or past the file.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "filelayer/checks/bytes.h"

namespace {

// Four bytes of a structure, then four of what follows it in the file.
constexpr uint8_t kFile[] = {0x01, 0x02, 0x03, 0x04, '1', '2', '3', '4'};

TEST(GuardSpan, ReadsNothingPastItsEnd)
{
    GuardBytes bytes(kFile, sizeof kFile);
    GuardSpan structure(bytes, 0, 4);
    EXPECT_EQ(structure.get(bdmv::Field{0, 4}), 0x01020304u);
    EXPECT_EQ(structure.get(bdmv::Field{2, 2}), 0x0304u);

    struct Case {
        const char *what;
        bdmv::Field field;
    };
    const Case cases[] = {
        {"straddling the end", {2, 4}},
        {"behind the end, inside the file", {4, 4}},
        {"past the file", {6, 4}},
        {"far past the file", {1u << 31, 4}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(structure.holds(c.field));
        EXPECT_EQ(structure.get(c.field), 0u);
        EXPECT_EQ(structure.get(bdmv::Bits{c.field, 0, 8}), 0u);
        char text[4] = {'x', 'x', 'x', 'x'};
        structure.copyText(c.field, text);
        EXPECT_EQ(std::string(text, 4), std::string(4, '\0'));
    }
    // Five digits behind the structure's end are not its clip name.
    GuardSpan digits(bytes, 4, 8);
    EXPECT_FALSE(digits.isClipName(bdmv::Field{0, 5}));
    EXPECT_FALSE(bytes.equals(4, "12345", 5)) << "past the file";
    EXPECT_TRUE(bytes.equals(4, "1234", 4));
    EXPECT_EQ(bytes.u8(8), 0u);
}

TEST(GuardSpan, HoldsATableOnlyWithAllItsEntries)
{
    // A one-byte count of 3 and entries of one byte: 4 bytes in all.
    constexpr uint8_t kTable[] = {3, 0, 0, 0, 0xEE};
    GuardBytes bytes(kTable, sizeof kTable);
    constexpr bdmv::Field count{0, 1};
    EXPECT_TRUE(GuardSpan(bytes, 0, 4).holdsTable(1, count, 1));
    EXPECT_FALSE(GuardSpan(bytes, 0, 3).holdsTable(1, count, 1)) << "the last entry past the end";
    EXPECT_FALSE(GuardSpan(bytes, 0, 0).holdsTable(1, count, 1)) << "no count";
    EXPECT_EQ(GuardSpan(bytes, 0, 4).tableSize(1, count, 2), 7u);
}

} // namespace
