#pragma once
// The destination folder typed or picked on the output page, checked before
// anything is written: what is wrong with it, if anything.

#include <string>

enum class DestinationState {
  kUsable,
  kEmpty,
  kMalformed,   // not a full path of a folder (relative, invalid characters)
  kNotFolder,   // something else of that name exists
  kMissing,     // may be created
  kUnwritable,  // a file cannot be made in it
};

// White space removed from both ends, as the folder browser's choice is.
std::wstring TrimmedPath(const std::wstring& path);

DestinationState CheckDestination(const std::wstring& path);

// Creates the folder and the folders above it that are missing.
bool CreateDestination(const std::wstring& path);
