#pragma once
// A damaged candidate whose own header runs over other candidate headers and
// whose data gives back less than that header takes: a chance signature among
// other headers (a file of stacked headers, each declaring a long name), not
// an entry worth a file of its own. A real entry's name never holds another
// header, and a real entry's data is worth more than its header.

#include "recover/EntryCheck.h"
#include "recover/Evidence.h"

namespace recover {

bool IsOverlappingChance(const CheckedEntry& checked, const Evidence& evidence);

}  // namespace recover
