/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* Where a disc keeps its files, relative to its root, written once. The
 * places are macros so that they join other literals ("%s.clpi") at
 * compile time. */
#ifndef BDMV_PLACES_H
#define BDMV_PLACES_H

#define BDMV_FOLDER "BDMV/"
#define BDMV_BACKUP_FOLDER BDMV_FOLDER "BACKUP/"
#define BDMV_PLAYLIST_FOLDER BDMV_FOLDER "PLAYLIST/"
#define BDMV_CLIPINF_FOLDER BDMV_FOLDER "CLIPINF/"
#define BDMV_STREAM_FOLDER BDMV_FOLDER "STREAM/"
#define BDMV_BACKUP_PLAYLIST_FOLDER BDMV_BACKUP_FOLDER "PLAYLIST/"
#define BDMV_BACKUP_CLIPINF_FOLDER BDMV_BACKUP_FOLDER "CLIPINF/"
#define BDMV_INDEX_FILE BDMV_FOLDER "index.bdmv"
#define BDMV_MOVIE_OBJECT_FILE BDMV_FOLDER "MovieObject.bdmv"
/* The decryption libraries' files: AACS's, and BD+'s virtual machine. */
#define BDMV_AACS_FOLDER "AACS/"
#define BDMV_BDSVM_FOLDER "BDSVM/"
#define BDMV_AACS_UNIT_KEY_FILE BDMV_AACS_FOLDER "Unit_Key_RO.inf"

#endif /* BDMV_PLACES_H */
