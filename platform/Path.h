#pragma once
// A file-system path as the system spells it: UTF-16 on Windows, bytes
// (normally UTF-8) elsewhere.

#include <string>

namespace platform {

#ifdef _WIN32
using PathString = std::wstring;
#else
using PathString = std::string;
#endif

// The path as UTF-8 text, for messages meant for people.
std::string PathToUtf8(const PathString& path);

// The path's last component: what follows the last separator ('/', and on
// Windows '\\' too), or the whole path when there is none.
PathString BaseName(const PathString& path);

// The path's last component as UTF-8 text: what a report names a file by.
inline std::string BaseNameUtf8(const PathString& path) { return PathToUtf8(BaseName(path)); }

// The folder that holds the path: "." for a bare name, the root for a name
// in the root.
PathString FolderOf(const PathString& path);

// name inside folder, with one separator between them; an empty folder is
// the current one, so the name stays relative.
PathString JoinPath(const PathString& folder, const PathString& name);

}  // namespace platform
