/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* The BDMV navigation files' layouts, written once: every structure the
 * plug-in's file checks read, named field by field with its offset from the
 * structure's start and its width in bytes, as libbluray's parsers read them
 * (bdnav/mpls_parse.c, clpi_parse.c, index_parse.c, mobj_parse.c).
 *   BDMV_FIELD(structure, field, offset, bytes)
 *   BDMV_BITS(structure, field, offset, bytes, shift, bits)
 *       a bit field inside the big-endian word of `bytes` at `offset`,
 *       `bits` wide with its lowest bit `shift` bits up
 *   BDMV_SIZE(structure, bytes)
 *       the fixed part of a structure: where what follows it starts
 * Below, the rows are expanded into constexpr descriptions (bdmv::...)
 * that the plug-in's checks read by, the tests build damaged files with and
 * the disc generator checks its writing against. Plain C++ without the
 * standard library, so that the plug-in can use it. */
#ifndef BDMV_LAYOUT_H
#define BDMV_LAYOUT_H

#include <stdint.h>

#define BDMV_LAYOUT_ROWS(BDMV_FIELD, BDMV_BITS, BDMV_SIZE)                     \
    /* Every navigation file: "MPLS", "HDMV", "INDX", "MOBJ" and a version. */ \
    BDMV_FIELD(header, type, 0, 4)                                             \
    BDMV_FIELD(header, version, 4, 4)                                          \
    BDMV_SIZE(header, 8)                                                       \
                                                                               \
    /* A playlist (xxxxx.mpls): three section addresses behind the header. */  \
    BDMV_FIELD(playlistFile, playListAddress, 8, 4)                            \
    BDMV_FIELD(playlistFile, marksAddress, 12, 4)                              \
    BDMV_FIELD(playlistFile, extensionAddress, 16, 4)                          \
    BDMV_FIELD(playList, length, 0, 4)                                         \
    BDMV_FIELD(playList, playItemCount, 6, 2)                                  \
    BDMV_FIELD(playList, subPathCount, 8, 2)                                   \
    BDMV_SIZE(playList, 10)                                                    \
    BDMV_FIELD(playItem, length, 0, 2)                                         \
    BDMV_FIELD(playItem, clipName, 2, 5)                                       \
    BDMV_FIELD(playItem, codecId, 7, 4)                                        \
    BDMV_BITS(playItem, multiAngle, 11, 2, 4, 1)                               \
    BDMV_BITS(playItem, connectionCondition, 11, 2, 0, 4)                      \
    BDMV_FIELD(playItem, stcId, 13, 1)                                         \
    BDMV_FIELD(playItem, inTime, 14, 4)                                        \
    BDMV_FIELD(playItem, outTime, 18, 4)                                       \
    BDMV_FIELD(playItem, userOperations, 22, 8)                                \
    BDMV_FIELD(playItem, stillMode, 31, 1)                                     \
    BDMV_FIELD(playItem, stillTime, 32, 2)                                     \
    BDMV_SIZE(playItem, 34)                                                    \
    /* Behind a multi-angle item's fixed part: the angle count, then angles */ \
    /* 2 and up (angle 1 is the item's own clip). */                           \
    BDMV_FIELD(angles, count, 0, 1)                                            \
    BDMV_SIZE(angles, 2)                                                       \
    BDMV_FIELD(angle, clipName, 0, 5)                                          \
    BDMV_FIELD(angle, codecId, 5, 4)                                           \
    BDMV_FIELD(angle, stcId, 9, 1)                                             \
    BDMV_SIZE(angle, 10)                                                       \
    BDMV_FIELD(stn, length, 0, 2)                                              \
    BDMV_FIELD(stn, videoCount, 4, 1)                                          \
    BDMV_FIELD(stn, audioCount, 5, 1)                                          \
    BDMV_FIELD(stn, pgCount, 6, 1)                                             \
    BDMV_FIELD(stn, igCount, 7, 1)                                             \
    BDMV_FIELD(stn, secondaryAudioCount, 8, 1)                                 \
    BDMV_FIELD(stn, secondaryVideoCount, 9, 1)                                 \
    BDMV_FIELD(stn, pipPgCount, 10, 1)                                         \
    BDMV_FIELD(stn, dolbyVisionCount, 11, 1)                                   \
    BDMV_SIZE(stn, 16)                                                         \
    /* A stream entry, and its attributes behind it: each a length byte */     \
    /* and that many bytes. */                                                 \
    BDMV_FIELD(streamPart, length, 0, 1)                                       \
    BDMV_SIZE(streamPart, 1)                                                   \
    /* A secondary stream's references: a count, a reserved byte and the */    \
    /* one-byte references, padded to an even count. */                        \
    BDMV_FIELD(references, count, 0, 1)                                        \
    BDMV_SIZE(references, 2)                                                   \
    BDMV_FIELD(subPath, length, 0, 4)                                          \
    BDMV_FIELD(subPath, type, 5, 1)                                            \
    BDMV_FIELD(subPath, subPlayItemCount, 9, 1)                                \
    BDMV_SIZE(subPath, 10)                                                     \
    BDMV_FIELD(subPlayItem, length, 0, 2)                                      \
    BDMV_FIELD(subPlayItem, clipName, 2, 5)                                    \
    BDMV_FIELD(subPlayItem, codecId, 7, 4)                                     \
    BDMV_BITS(subPlayItem, multiClip, 11, 4, 0, 1)                             \
    BDMV_FIELD(subPlayItem, stcId, 15, 1)                                      \
    BDMV_FIELD(subPlayItem, inTime, 16, 4)                                     \
    BDMV_FIELD(subPlayItem, outTime, 20, 4)                                    \
    BDMV_FIELD(subPlayItem, syncPlayItem, 24, 2)                               \
    BDMV_FIELD(subPlayItem, syncTime, 26, 4)                                   \
    BDMV_SIZE(subPlayItem, 30)                                                 \
    /* Behind a multi-clip sub-play item: the clip count, then clips 2 and */  \
    /* up, laid out as angles. */                                              \
    BDMV_FIELD(subClips, count, 0, 1)                                          \
    BDMV_SIZE(subClips, 1)                                                     \
    BDMV_FIELD(marks, length, 0, 4)                                            \
    BDMV_FIELD(marks, count, 4, 2)                                             \
    BDMV_SIZE(marks, 6)                                                        \
    BDMV_FIELD(mark, type, 1, 1)                                               \
    BDMV_FIELD(mark, playItem, 2, 2)                                           \
    BDMV_FIELD(mark, time, 4, 4)                                               \
    BDMV_FIELD(mark, streamPid, 8, 2)                                          \
    BDMV_FIELD(mark, duration, 10, 4)                                          \
    BDMV_SIZE(mark, 14)                                                        \
                                                                               \
    /* Clip information (xxxxx.clpi): five section addresses behind the */     \
    /* header, the clip section at a fixed place. */                           \
    BDMV_FIELD(clipInfoFile, sequenceAddress, 8, 4)                            \
    BDMV_FIELD(clipInfoFile, programmeAddress, 12, 4)                          \
    BDMV_FIELD(clipInfoFile, cpiAddress, 16, 4)                                \
    BDMV_FIELD(clipInfoFile, clipMarkAddress, 20, 4)                           \
    BDMV_FIELD(clipInfoFile, extensionAddress, 24, 4)                          \
    BDMV_SIZE(clipInfoFile, 40)                                                \
    BDMV_FIELD(clip, length, 0, 4)                                             \
    BDMV_FIELD(clip, streamType, 6, 1)                                         \
    BDMV_FIELD(clip, applicationType, 7, 1)                                    \
    BDMV_BITS(clip, atcDelta, 8, 4, 0, 1)                                      \
    BDMV_FIELD(clip, recordingRate, 12, 4)                                     \
    BDMV_FIELD(clip, sourcePackets, 16, 4)                                     \
    BDMV_SIZE(clip, 148)                                                       \
    /* Behind the clip's fixed part: the TS type information, a 16-bit */      \
    /* length and that many bytes. */                                          \
    BDMV_FIELD(tsTypeInfo, length, 0, 2)                                       \
    BDMV_SIZE(tsTypeInfo, 2)                                                   \
    BDMV_FIELD(atcDeltas, count, 1, 1)                                         \
    BDMV_SIZE(atcDeltas, 2)                                                    \
    BDMV_SIZE(atcDelta, 14)                                                    \
    BDMV_FIELD(fonts, count, 1, 1)                                             \
    BDMV_SIZE(fonts, 2)                                                        \
    BDMV_SIZE(font, 6)                                                         \
    BDMV_FIELD(sequences, length, 0, 4)                                        \
    BDMV_FIELD(sequences, atcCount, 5, 1)                                      \
    BDMV_SIZE(sequences, 6)                                                    \
    BDMV_FIELD(atcSequence, spnStart, 0, 4)                                    \
    BDMV_FIELD(atcSequence, stcCount, 4, 1)                                    \
    BDMV_FIELD(atcSequence, stcIdOffset, 5, 1)                                 \
    BDMV_SIZE(atcSequence, 6)                                                  \
    BDMV_FIELD(stcSequence, pcrPid, 0, 2)                                      \
    BDMV_FIELD(stcSequence, spnStart, 2, 4)                                    \
    BDMV_FIELD(stcSequence, presentationStart, 6, 4)                           \
    BDMV_FIELD(stcSequence, presentationEnd, 10, 4)                            \
    BDMV_SIZE(stcSequence, 14)                                                 \
    BDMV_FIELD(programmes, length, 0, 4)                                       \
    BDMV_FIELD(programmes, count, 5, 1)                                        \
    BDMV_SIZE(programmes, 6)                                                   \
    BDMV_FIELD(programme, spnStart, 0, 4)                                      \
    BDMV_FIELD(programme, mapPid, 4, 2)                                        \
    BDMV_FIELD(programme, streamCount, 6, 1)                                   \
    BDMV_FIELD(programme, groupCount, 7, 1)                                    \
    BDMV_SIZE(programme, 8)                                                    \
    /* A programme's stream: its PID, then its attributes, a length byte */    \
    /* and that many bytes beginning with the coding type. */                  \
    BDMV_FIELD(programmeStream, pid, 0, 2)                                     \
    BDMV_FIELD(programmeStream, attributesLength, 2, 1)                        \
    BDMV_FIELD(programmeStream, codingType, 3, 1)                              \
    BDMV_SIZE(programmeStream, 3)                                              \
    BDMV_FIELD(cpi, length, 0, 4)                                              \
    BDMV_BITS(cpi, type, 4, 2, 0, 4)                                           \
    BDMV_SIZE(cpi, 6)                                                          \
    /* The entry-point map, at the end of the CPI's fixed part; its */         \
    /* streams' map addresses count from its start. */                         \
    BDMV_FIELD(entryPointMap, streamCount, 1, 1)                               \
    BDMV_SIZE(entryPointMap, 2)                                                \
    BDMV_FIELD(mapStream, pid, 0, 2)                                           \
    BDMV_BITS(mapStream, streamType, 2, 6, 34, 4)                              \
    BDMV_BITS(mapStream, coarseCount, 2, 6, 18, 16)                            \
    BDMV_BITS(mapStream, fineCount, 2, 6, 0, 18)                               \
    BDMV_FIELD(mapStream, mapAddress, 8, 4)                                    \
    BDMV_SIZE(mapStream, 12)                                                   \
    /* One stream's map: the fine table's address from the map's start, */     \
    /* then the coarse entries. */                                             \
    BDMV_FIELD(streamMap, fineTableAddress, 0, 4)                              \
    BDMV_SIZE(streamMap, 4)                                                    \
    BDMV_BITS(coarseEntry, fineRef, 0, 4, 14, 18)                              \
    BDMV_BITS(coarseEntry, time, 0, 4, 0, 14)                                  \
    BDMV_FIELD(coarseEntry, packet, 4, 4)                                      \
    BDMV_SIZE(coarseEntry, 8)                                                  \
    BDMV_BITS(fineEntry, angleChange, 0, 4, 31, 1)                             \
    BDMV_BITS(fineEntry, endOffset, 0, 4, 28, 3)                               \
    BDMV_BITS(fineEntry, time, 0, 4, 17, 11)                                   \
    BDMV_BITS(fineEntry, packet, 0, 4, 0, 17)                                  \
    BDMV_SIZE(fineEntry, 4)                                                    \
    /* The extension data: blocks found through a table of entries. */         \
    BDMV_FIELD(extensions, length, 0, 4)                                       \
    BDMV_FIELD(extensions, entryCount, 11, 1)                                  \
    BDMV_SIZE(extensions, 12)                                                  \
    BDMV_FIELD(extension, id1, 0, 2)                                           \
    BDMV_FIELD(extension, id2, 2, 2)                                           \
    BDMV_FIELD(extension, address, 4, 4)                                       \
    BDMV_FIELD(extension, length, 8, 4)                                        \
    BDMV_SIZE(extension, 12)                                                   \
    BDMV_FIELD(extentStarts, length, 0, 4)                                     \
    BDMV_FIELD(extentStarts, count, 4, 4)                                      \
    BDMV_SIZE(extentStarts, 8)                                                 \
    BDMV_SIZE(extentStart, 4)                                                  \
                                                                               \
    /* index.bdmv: the index section's address; in the section, first */       \
    /* play and top menu, then the titles. */                                  \
    BDMV_FIELD(indexFile, indexAddress, 8, 4)                                  \
    BDMV_FIELD(indexFile, extensionAddress, 12, 4)                             \
    BDMV_FIELD(index, length, 0, 4)                                            \
    BDMV_SIZE(index, 4)                                                        \
    BDMV_SIZE(playbackObject, 12)                                              \
    BDMV_FIELD(titles, count, 0, 2)                                            \
    BDMV_SIZE(titles, 2)                                                       \
    BDMV_SIZE(title, 12)                                                       \
                                                                               \
    /* MovieObject.bdmv: the objects section at a fixed place. */              \
    BDMV_SIZE(movieObjectFile, 40)                                             \
    BDMV_FIELD(movieObjects, length, 0, 4)                                     \
    BDMV_FIELD(movieObjects, count, 8, 2)                                      \
    BDMV_SIZE(movieObjects, 10)                                                \
    BDMV_FIELD(movieObject, commandCount, 2, 2)                                \
    BDMV_SIZE(movieObject, 4)                                                  \
    BDMV_SIZE(command, 12)

namespace bdmv {

/* A field: `bytes` bytes at `at`, read as one big-endian number. */
struct Field {
    uint32_t at;
    uint32_t bytes;
};

/* A bit field inside the big-endian word `word`. */
struct Bits {
    Field word;
    uint32_t shift;
    uint32_t bits;
};

#define BDMV_LAYOUT_FIELD(structure, field, offset, width) \
    namespace structure {                                  \
    inline constexpr Field field{offset, width};           \
    }
#define BDMV_LAYOUT_BITS(structure, field, offset, width, shift, count) \
    namespace structure {                                               \
    inline constexpr Bits field{{offset, width}, shift, count};         \
    }
#define BDMV_LAYOUT_SIZE(structure, bytes)   \
    namespace structure {                    \
    inline constexpr uint32_t kSize = bytes; \
    }
BDMV_LAYOUT_ROWS(BDMV_LAYOUT_FIELD, BDMV_LAYOUT_BITS, BDMV_LAYOUT_SIZE)
#undef BDMV_LAYOUT_FIELD
#undef BDMV_LAYOUT_BITS
#undef BDMV_LAYOUT_SIZE

/* The end of a field: what a structure must hold to have it. */
constexpr uint32_t end(Field f)
{
    return f.at + f.bytes;
}
constexpr uint32_t end(Bits b)
{
    return end(b.word);
}

/* The bit field's value out of its word. */
constexpr uint64_t valueOf(Bits b, uint64_t word)
{
    return (word >> b.shift) & ((b.bits >= 64 ? 0 : (uint64_t)1 << b.bits) - 1);
}

/* An entry point's time and packet from its coarse and fine entries, as
 * libbluray joins them: the coarse time keeps the time's bits 19 to 32 of
 * the 45 kHz clock without its lowest (coarse bits 1 to 13 become 19 to 31
 * of the 45 kHz time), the fine time bits 9 to 19; the coarse packet gives
 * the packet's bits from 17 up, the fine one the 17 below. Entry times keep
 * no low 8 bits of the 45 kHz clock (about 5.7 ms). */
constexpr uint32_t kEntryTimeStep = 256;
constexpr uint64_t entryTime(uint64_t coarseTime, uint64_t fineTime)
{
    return ((coarseTime & ~(uint64_t)1) << 18) + (fineTime << 8);
}
constexpr uint32_t entryPacket(uint32_t coarsePacket, uint32_t finePacket)
{
    return (coarsePacket & ~(uint32_t)0x1FFFF) + finePacket;
}

/* Walks a stream's entry points in the map's order, the way libbluray
 * does: coarse entry c covers the fine entries from its reference up to the
 * next coarse entry's (the last up to the fine count). map answers
 * coarseCount(), fineCount(), coarseFineRef(c), coarseTime(c),
 * coarsePacket(c), fineTime(f), finePacket(f); visit(time, packet) is called
 * for each and may end the walk by answering false. */
template <typename Map, typename Visit> void walkEntryPoints(const Map &map, Visit visit)
{
    uint32_t coarseCount = map.coarseCount();
    uint32_t fineCount = map.fineCount();
    for (uint32_t c = 0; c < coarseCount; ++c) {
        uint32_t first = map.coarseFineRef(c);
        uint32_t last = c + 1 < coarseCount ? map.coarseFineRef(c + 1) : fineCount;
        for (uint32_t f = first; f < last && f < fineCount; ++f) {
            if (!visit(entryTime(map.coarseTime(c), map.fineTime(f)),
                       entryPacket(map.coarsePacket(c), map.finePacket(f)))) {
                return;
            }
        }
    }
}

} // namespace bdmv

#endif /* BDMV_LAYOUT_H */
