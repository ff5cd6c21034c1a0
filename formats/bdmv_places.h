/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* Where a disc keeps its files, relative to its root, written once. The
 * places are macros so that they join other literals ("%s.clpi") at
 * compile time. A _DIR names a folder itself (to look at or list), its
 * _FOLDER the start of the paths inside it. */
#ifndef BDMV_PLACES_H
#define BDMV_PLACES_H

#define BDMV_DIR "BDMV"
#define BDMV_FOLDER BDMV_DIR "/"
#define BDMV_BACKUP_FOLDER BDMV_FOLDER "BACKUP/"
#define BDMV_PLAYLIST_DIR BDMV_FOLDER "PLAYLIST"
#define BDMV_PLAYLIST_FOLDER BDMV_PLAYLIST_DIR "/"
#define BDMV_CLIPINF_DIR BDMV_FOLDER "CLIPINF"
#define BDMV_CLIPINF_FOLDER BDMV_CLIPINF_DIR "/"
#define BDMV_STREAM_DIR BDMV_FOLDER "STREAM"
#define BDMV_STREAM_FOLDER BDMV_STREAM_DIR "/"
#define BDMV_BACKUP_PLAYLIST_DIR BDMV_BACKUP_FOLDER "PLAYLIST"
#define BDMV_BACKUP_PLAYLIST_FOLDER BDMV_BACKUP_PLAYLIST_DIR "/"
#define BDMV_BACKUP_CLIPINF_FOLDER BDMV_BACKUP_FOLDER "CLIPINF/"
#define BDMV_INDEX_FILE BDMV_FOLDER "index.bdmv"
#define BDMV_BACKUP_INDEX_FILE BDMV_BACKUP_FOLDER "index.bdmv"
/* AVCHD's 8.3 name of the index. */
#define BDMV_AVCHD_INDEX_FILE BDMV_FOLDER "INDEX.BDM"
#define BDMV_MOVIE_OBJECT_FILE BDMV_FOLDER "MovieObject.bdmv"
/* The disc library's and the chapter names' XML, the rest of the metadata. */
#define BDMV_META_FOLDER BDMV_FOLDER "META/"
#define BDMV_META_DL_DIR BDMV_META_FOLDER "DL"
#define BDMV_META_DL_FOLDER BDMV_META_DL_DIR "/"
#define BDMV_META_TN_DIR BDMV_META_FOLDER "TN"
#define BDMV_META_TN_FOLDER BDMV_META_TN_DIR "/"
/* BD-J's archives and objects, and the auxiliary data (sounds, fonts). */
#define BDMV_JAR_FOLDER BDMV_FOLDER "JAR/"
#define BDMV_BDJO_FOLDER BDMV_FOLDER "BDJO/"
#define BDMV_AUXDATA_FOLDER BDMV_FOLDER "AUXDATA/"
/* A BD-J disc's identity and its copy. */
#define BDMV_CERTIFICATE_FOLDER "CERTIFICATE/"
#define BDMV_CERTIFICATE_ID_FILE BDMV_CERTIFICATE_FOLDER "id.bdmv"
#define BDMV_CERTIFICATE_BACKUP_ID_FILE BDMV_CERTIFICATE_FOLDER "BACKUP/id.bdmv"
/* The decryption libraries' files: AACS's, and BD+'s virtual machine. */
#define BDMV_AACS_DIR "AACS"
#define BDMV_AACS_FOLDER BDMV_AACS_DIR "/"
#define BDMV_BDSVM_DIR "BDSVM"
#define BDMV_BDSVM_FOLDER BDMV_BDSVM_DIR "/"
#define BDMV_AACS_UNIT_KEY_FILE BDMV_AACS_FOLDER "Unit_Key_RO.inf"
#define BDMV_AACS_MKB_FILE BDMV_AACS_FOLDER "MKB_RO.inf"
#define BDMV_AACS_CERTIFICATE_FILE BDMV_AACS_FOLDER "Content000.cer"
#define BDMV_BDSVM_CODE_FILE BDMV_BDSVM_FOLDER "00000.svm"

#endif /* BDMV_PLACES_H */
