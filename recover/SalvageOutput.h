#pragma once
// Writes a salvaged deflate entry as its plan has it: the known prefix, the
// lost span and the tail, inferred bytes filled in and unknown ones written
// as 0, and reports which bytes are which.

#include "platform/ReadOnlyFile.h"
#include "recover/DataStream.h"
#include "recover/LocalHeader.h"
#include "recover/SalvagePlan.h"
#include "recover/SalvageReport.h"

namespace recover {

enum class SalvageWrite {
  kWritten,
  kStopped,
  // The part after the damage holds a copy the witness refuses among its
  // known bytes, those of the prefix it reaches back into among them: the
  // damage is not where the plan has it (or the deflater is not of the zlib
  // family), and what was written is not to be kept. Only asked of a stream
  // whose walk found it may be of the zlib family.
  kRefused,
};

// Writes to sink; with prefixKept, the sink holds the plan's prefix already
// (plan.prefixEndHeld must be set) and only what follows it is written. The
// check of the part after the damage is made on the writing pass, so that it
// is decoded once for both.
SalvageWrite WriteSalvage(platform::ReadOnlyFile& file, const LocalHeader& h,
                          const SalvagePlan& plan, bool prefixKept, const DataSink& sink,
                          const StreamControl& control, SalvageReport* report);

}  // namespace recover
