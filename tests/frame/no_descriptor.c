/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* A loadable library that is no format plug-in: it lacks g_stFormat_entry. */
__attribute__((visibility("default"))) int frameFixtureWithoutDescriptor(void)
{
    return 1;
}
