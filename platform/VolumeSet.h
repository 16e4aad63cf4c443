#pragma once
// Which files make one archive when it was written in parts: an Info-ZIP or
// WinZip split set (NAME.z01 ... NAME.zNN, then NAME.zip) or byte-split
// volumes (NAME.zip.001, NAME.zip.002, ...). Choosing any part means the
// whole set. Only names are looked at here; the parts are read by
// ReadOnlyFile.

#include <cstddef>
#include <functional>
#include <vector>

#include "platform/Path.h"

namespace platform {

enum class VolumeKind { kSingle, kSplit, kNumbered };

struct VolumeSet {
  VolumeKind kind = VolumeKind::kSingle;
  // Every part in stream order, whether it exists or not: a gap in the
  // numbering is a missing part. A lone file is its own one part.
  std::vector<PathString> parts;
  // The path that stands for the whole set in lists and output names: the
  // .zip of a split set, NAME.zip of numbered volumes.
  PathString name;
};

// The set that path is a part of, asking exists() which neighbours there
// are; a path of no set is a set of itself.
VolumeSet FindVolumeSet(const PathString& path,
                        const std::function<bool(const PathString&)>& exists);

// The same, asking the file system.
VolumeSet FindVolumeSet(const PathString& path);

// The paths in order, less any that is a part of the same set as an
// earlier one: each archive once, however many of its parts were named.
std::vector<PathString> OnePathPerSet(const std::vector<PathString>& paths);

}  // namespace platform
