#pragma once
// Entry names: their text as the format defines it, and the relative output
// path they may safely take on any system.

#include <cstdint>
#include <string>
#include <vector>

namespace recover {

// The name as UTF-8: taken as UTF-8 when general purpose bit 11 is set (bytes
// that are not valid UTF-8 become U+FFFD), otherwise decoded from code page
// 437.
std::string DecodeEntryName(const std::string& rawName, bool utf8Flag);

// The same, but an Info-ZIP Unicode Path block in the extra field (which
// writers add beside a name in the local code page) gives the name when its
// CRC-32 shows that it belongs to this raw name.
std::string DecodeEntryName(const std::string& rawName, bool utf8Flag, const std::string& extra);

// The blocks of a local extra field that a central header made from it alone
// must repeat, whole: readers compare the Unicode Path blocks of both headers,
// and take an encrypted entry's AES block from the central one.
std::string CentralCopyBlocks(const std::string& extra);

// The folders and file name a decoded entry name becomes below the output
// folder. Both "/" and "\" separate; empty, "." and ".." parts and drive
// prefixes are dropped; characters that Windows forbids or that are control
// characters become "_"; trailing dots and blanks are removed; device names
// (CON, NUL, COM1...) are prefixed with "_"; every part is cut to a length all
// systems accept. The result is empty when nothing of the name is left.
std::vector<std::string> SafeRelativePath(const std::string& utf8Name);

// Text for a report line or a terminal: control characters (C0, DEL, C1),
// which could forge a line or drive the terminal, become "\xHH" ("\u0085"
// for C1); a backslash before "x", "u" or another backslash is doubled so
// that every escape reads one way. Everything else, invalid UTF-8 included, is kept.
std::string EscapeControls(const std::string& text);

// "name.ext" as "name (n).ext" for n >= 2: the n-th choice of a free name.
std::string NumberedName(const std::string& name, unsigned n);

}  // namespace recover
