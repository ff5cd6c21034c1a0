/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* What libbluray's own open of an image or disc device reads unchecked. */
#ifndef BLURAY_GUARD_IMAGE_H
#define BLURAY_GUARD_IMAGE_H

/* Whether the files the inner handle's open of the image at path reads
 * whole (the decryption libraries' files, index.bdmv) are within their
 * kinds' bounds; the first that is not is reported. True when the image
 * cannot be looked into (then libbluray's own open decides). */
bool guardImageReadsSound(const char *path);

#endif /* BLURAY_GUARD_IMAGE_H */
