#include "recover/DeflateSalvage.h"

#include <algorithm>
#include <optional>

#include "recover/BitReader.h"
#include "recover/SalvageOutput.h"
#include "recover/SalvagePlan.h"
#include "recover/SalvageTail.h"
#include "zip/ZipFormat.h"

namespace recover {

using namespace zipformat;

void SalvageDeflated(platform::ReadOnlyFile& file, const Evidence& evidence,
                     const EntryOutput& output, const StreamControl& control, CheckedEntry& e) {
  const LocalHeader& h = e.header;
  if (e.state != EntryState::kDamaged || e.stopped || !output.write || !output.restart ||
      h.method != kMethodDeflate || h.dataOffset >= file.Length()) {
    return;
  }
  const std::optional<SalvagePlan> plan =
      MakeSalvagePlan(file, evidence, h, std::max(e.dataEnd, h.dataOffset), control);
  if (!plan) return;
  BitReader bits(file, h.dataOffset, file.Length());
  if (!TailAgrees(bits, *plan, control)) return;
  output.restart();
  SalvageReport report;
  if (!WriteSalvage(file, h, *plan, output.write, control, &report)) {
    e.stopped = true;
    e.reason = "stopped";
    e.bytesRecovered = 0;
    return;
  }
  e.bytesRecovered = report.KnownBytes();
  if (report.rebuilt) {
    e.reason += "; rebuilt: every lost byte was inferred and the CRC-32 matches";
  }
  e.dataEnd = h.dataOffset + (plan->streamEndBit + 7) / 8;
  e.salvage = report;
}

}  // namespace recover
