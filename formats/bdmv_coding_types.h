/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* Blu-ray stream coding types and the kind of stream each carries, written
 * once: the plug-in's catalogue, qohost and the disc generator look them up
 * here (libbluray's bdnav/mpls_parse.c reads the STN entries by the same
 * grouping). */
#ifndef BDMV_CODING_TYPES_H
#define BDMV_CODING_TYPES_H

#include <stdint.h>

namespace bdmv {

enum class CodingKind {
    video,
    audio,
    secondaryAudio,
    presentationGraphics,
    interactiveGraphics,
    textSubtitle,
    other, /* not a coding type of the format */
};

struct CodingType {
    uint8_t code;
    CodingKind kind;
};

inline constexpr CodingType kCodingTypes[] = {
    {0x01, CodingKind::video},          /* MPEG-1 video */
    {0x02, CodingKind::video},          /* MPEG-2 video */
    {0x1B, CodingKind::video},          /* H.264 */
    {0x20, CodingKind::video},          /* H.264 MVC, the second view of 3D */
    {0x24, CodingKind::video},          /* HEVC, on UHD discs */
    {0xEA, CodingKind::video},          /* VC-1 */
    {0x03, CodingKind::audio},          /* MPEG-1 audio */
    {0x04, CodingKind::audio},          /* MPEG-2 audio */
    {0x80, CodingKind::audio},          /* LPCM */
    {0x81, CodingKind::audio},          /* AC-3 */
    {0x82, CodingKind::audio},          /* DTS */
    {0x83, CodingKind::audio},          /* TrueHD */
    {0x84, CodingKind::audio},          /* E-AC-3 */
    {0x85, CodingKind::audio},          /* DTS-HD High Resolution */
    {0x86, CodingKind::audio},          /* DTS-HD Master Audio */
    {0xA1, CodingKind::secondaryAudio}, /* E-AC-3 */
    {0xA2, CodingKind::secondaryAudio}, /* DTS-HD */
    {0x90, CodingKind::presentationGraphics},
    {0x91, CodingKind::interactiveGraphics},
    {0x92, CodingKind::textSubtitle},
};

constexpr CodingKind codingKind(uint8_t code)
{
    for (const CodingType &row : kCodingTypes) {
        if (row.code == code) {
            return row.kind;
        }
    }
    return CodingKind::other;
}

} // namespace bdmv

#endif /* BDMV_CODING_TYPES_H */
