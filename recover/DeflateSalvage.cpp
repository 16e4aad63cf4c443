#include "recover/DeflateSalvage.h"

#include <algorithm>
#include <optional>

#include "recover/SalvageOutput.h"
#include "recover/SalvagePlan.h"
#include "zip/ZipFormat.h"

namespace recover {

using namespace zipformat;

SalvageEnd SalvageDeflated(platform::ReadOnlyFile& file, const Evidence& evidence,
                           const EntryOutput& output, const StreamControl& control,
                           CheckedEntry& e) {
  const LocalHeader& h = e.header;
  if (e.state != EntryState::kDamaged || e.stopped || !output.write || !output.restart ||
      h.method != kMethodDeflate || h.dataOffset >= file.Length()) {
    return SalvageEnd::kLeft;
  }
  const std::optional<SalvagePlan> plan =
      MakeSalvagePlan(file, evidence, h, std::max(e.dataEnd, h.dataOffset), control);
  if (!plan) return SalvageEnd::kLeft;
  // The check wrote the prefix already, as the same decoding gives it.
  const bool prefixKept = plan->prefixEndHeld && output.keep && output.keep(plan->prefixLength);
  if (!prefixKept) output.restart();
  SalvageReport report;
  const SalvageWrite written =
      WriteSalvage(file, h, *plan, prefixKept, output.write, control, &report);
  if (written == SalvageWrite::kRefused) return SalvageEnd::kWriteAgain;
  if (written == SalvageWrite::kStopped) {
    e.stopped = true;
    e.reason = "stopped";
    e.bytesRecovered = 0;
    e.bytesKnown = 0;
    return SalvageEnd::kSalvaged;
  }
  e.bytesRecovered = report.KnownBytes();
  e.bytesKnown = report.KnownBytes();
  if (report.rebuilt) {
    e.reason += "; rebuilt: every lost byte was inferred and the CRC-32 matches";
  }
  e.dataEnd = h.dataOffset + (plan->streamEndBit + 7) / 8;
  e.salvage = report;
  return SalvageEnd::kSalvaged;
}

}  // namespace recover
