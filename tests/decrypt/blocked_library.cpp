// SPDX-License-Identifier: LGPL-2.1-or-later
// Built as libaacs.so.0, libbdplus.so.0 and libmmbd.so.0 for tests that
// must see the decryption stand-ins alone: libbluray opens the first library
// of each name on the search path, finds none of the entry points it looks
// up here and gives that library up, so an installed one never loads.
namespace {
[[maybe_unused]] int nothingExported;
}
