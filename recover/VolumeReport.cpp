#include "recover/VolumeReport.h"

#include <algorithm>

#include "recover/EntryName.h"
#include "zip/ZipFormat.h"

namespace recover {
namespace {

void AddName(std::vector<std::string>& names, const std::string& name) {
  if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
}

}  // namespace

void NoteMissingParts(const platform::ReadOnlyFile& file, const CentralWitness& witness,
                      ArchiveReport& report) {
  for (const platform::MissingBytes& gap : platform::FindMissingBytes(file)) {
    const platform::VolumePart& part = file.parts()[gap.part];
    std::string note = "part " + platform::BaseNameUtf8(part.path);
    note += part.missing.empty() ? " is cut short" : " is missing (" + part.missing + ")";
    note += ": " + std::to_string(gap.end - gap.start) + " bytes from offset " +
            std::to_string(gap.start) + " of the joined set are lost";
    std::vector<std::string> names;
    for (const EntryReport& entry : report.entries) {
      if (entry.state == EntryState::kVerified || entry.headerOffset >= gap.end) continue;
      if (entry.headerOffset >= gap.start || entry.dataEnd >= gap.start) AddName(names, entry.name);
    }
    for (const CentralRecord* record : witness.RecordsWithin(gap.start, gap.end)) {
      AddName(names,
              DecodeEntryName(record->name, record->flags & zipformat::kFlagUtf8, record->extra));
    }
    if (!names.empty()) {
      note += "; entries whose bytes it held:";
      for (std::size_t i = 0; i < names.size(); ++i) note += (i ? ", " : " ") + names[i];
    }
    report.notes.push_back(note);
    ++report.partsMissing;
  }
}

}  // namespace recover
