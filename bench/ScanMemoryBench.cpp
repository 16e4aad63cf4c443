// Holds the signature scan's records of one file as the wizard holds them
// (the application's m_arrEntries), so that bench/memory-bench.sh can read
// the peak memory of that. Prints how many entries it holds and what one
// record costs besides its name.

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "scan/SignatureScan.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: scan_memory_bench FILE\n");
    return 2;
  }
  const platform::PathString path(argv[1], argv[1] + std::strlen(argv[1]));
  std::vector<RecoveredEntry> entries;
  std::string error;
  SignatureScanOptions options;
  options.error = &error;
  if (!FindLocalHeaders(path, entries, options)) {
    std::fprintf(stderr, "scan_memory_bench: %s\n", error.c_str());
    return 1;
  }
  std::printf("%lu entries held, %lu bytes a record besides its name\n",
              static_cast<unsigned long>(entries.size()),
              static_cast<unsigned long>(sizeof(RecoveredEntry)));
  return 0;
}
