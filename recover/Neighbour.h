#pragma once
// Where the data of an entry that does not verify must end at the latest:
// at the first later entry that verifies on its own. A decoder that ran on
// through damage into the next entry's header must not take that entry's
// bytes.

#include <cstdint>
#include <functional>

#include "recover/Evidence.h"

namespace recover {

// The first candidate header in (from, to), in file order, for which
// verifies(offset) is true. Only a few are tried: past them the next one
// untried is returned, so that no entry left unchecked is claimed. 0 when no
// candidate lies in the range or none of those tried verifies and none is
// left.
std::uint64_t FirstVerifiedNeighbour(const Evidence& evidence, std::uint64_t from, std::uint64_t to,
                                     const std::function<bool(std::uint64_t)>& verifies);

}  // namespace recover
