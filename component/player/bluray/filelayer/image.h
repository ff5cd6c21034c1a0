/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* An image or disc device: opened once, and what libbluray's own open of
 * it reads looked at through that descriptor. */
#ifndef BLURAY_GUARD_IMAGE_H
#define BLURAY_GUARD_IMAGE_H

/* The image or device at path, opened without blocking once it is looked
 * at and found to be one; -1 (reported) otherwise. */
int guardOpenImage(const char *path);
/* Whether the files the inner handle's open of the image on fd reads
 * (inner_reads) are within their kinds' bounds; the first that is not is
 * reported. True when the image cannot be looked into (then libbluray's
 * own open decides). */
bool guardImageReadsSound(int fd);

#endif /* BLURAY_GUARD_IMAGE_H */
