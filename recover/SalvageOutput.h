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

// Writes to sink; false when stopped.
bool WriteSalvage(platform::ReadOnlyFile& file, const LocalHeader& h, const SalvagePlan& plan,
                  const DataSink& sink, const StreamControl& control, SalvageReport* report);

}  // namespace recover
