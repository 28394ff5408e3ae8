// Why a file cannot be made where the user asked for it, in words the user reads.
#pragma once

#include <cstdio>
#include <string>

#include "qvexception.h"

namespace qv {

// The folder part of path: "." when path names none, "/" for a file in the root.
std::string sFolderOf(const std::string& path);

// Whether a and b name the same file: the same existing file under any spelling (a relative
// path, "./", "..", a symbolic or hard link), else the same path once made absolute and
// normal. Empty names are no file.
bool bSameFile(const std::string& a, const std::string& b);
// Whether a and b are one name: the same place once made absolute, with the links of the
// parts that exist followed (a file replaced since keeps its name; a hard link's other name
// is another name).
bool bSameName(const std::string& a, const std::string& b);

// A file the user may not write: an existing file without write permission, or without
// any write bit at all (the read-only attribute, which holds for a privileged user too).
bool bFileWriteProtected(const std::string& path);
// A folder where no file may be made or replaced: without write permission, or without
// any write bit at all. For path's folder (".", when path names none).
bool bFolderWriteProtected(const std::string& path);

// The first part of path (a folder on the way, or path itself) whose symbolic links go round
// in a loop (ELOOP); path when no part is seen to.
std::string sLinkLoopOnTheWay(const std::string& path);
// "the symbolic links of '<part>' go round in a loop", in the screen's language.
std::string sLinkLoopText(const std::string& part);

// What stands in the way of creating or replacing a file at path, in the screen's language:
// a folder that does not exist, a folder whose links go round in a loop or that cannot be
// gone into, a name that is not a folder on the way, a folder under the
// file's name, a name longer than the file system takes, a folder the user may not write
// (no write permission, or none of its write bits set), a write-protected disk. Empty when
// nothing is seen.
std::string sCreateObstacle(const std::string& path);

// Raises 0x3500000 "Cannot create file '<path>': <obstacle>" (in the screen's language) when
// sCreateObstacle sees something; work that ends in writing path calls it before it starts.
void vCheckCreateTarget(const std::string& path);

// The sentence for a file that could not be created at path: the obstacle seen now, else the
// reason of the system's error number err (0: none known), else "reason" as given.
std::string sCannotCreate(const std::string& path, int err, const std::string& reason = {});
// The same as error 0x3500000.
[[nodiscard]] Error errCannotCreate(const char* source, int line, const std::string& path, int err,
                                    const std::string& reason = {});

// Writes a protocol block (UTF-8 text, written as Windows-1252) to a protocol file the caller
// opened, and flushes it, so a failure is seen here. A file not open raises 0x3600000
// "Protokolldatei noch nicht geöffnet" / "Logfile not open"; a file that refuses the text
// raises 0x3600000 naming the file (where the system knows its name) and the reason.
void vWriteProtocolBlock(std::FILE* file, const std::string& text);

// Moves the file (or link, or folder) from to the name to in one step with finding that name
// free, so nothing another program put there meanwhile is replaced: 0, or the system's error
// number (EEXIST when any file, link or folder stands at to). A file system that cannot rename
// without replacing gets a second name first (which a link never takes from another file),
// then the first name goes.
int iMoveToNewName(const std::string& from, const std::string& to);

// A system error number in the screen's language (the disk is full, access denied, ...);
// numbers without a text of their own give the system's text.
std::string sErrnoReason(int err);

}  // namespace qv
