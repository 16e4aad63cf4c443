#include "recover/VolumeReport.h"

#include <algorithm>

#include "recover/EntryName.h"
#include "zip/ZipFormat.h"

namespace recover {
namespace {

void AddName(std::vector<std::string>& names, const std::string& name) {
  if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
}

std::string MissingPartText(const platform::ReadOnlyFile& file, const platform::MissingBytes& gap) {
  const platform::VolumePart& part = file.parts()[gap.part];
  std::string text = "part " + platform::BaseNameUtf8(part.path);
  text += part.missing.empty() ? " is cut short" : " is missing (" + part.missing + ")";
  return text + ": " + std::to_string(gap.end - gap.start) + " bytes from offset " +
         std::to_string(gap.start) + " of the joined set are lost";
}

}  // namespace

std::vector<std::string> MissingPartTexts(const platform::ReadOnlyFile& file) {
  std::vector<std::string> texts;
  for (const platform::MissingBytes& gap : platform::FindMissingBytes(file)) {
    texts.push_back(MissingPartText(file, gap));
  }
  return texts;
}

void NoteMissingParts(const platform::ReadOnlyFile& file, const CentralWitness& witness,
                      ArchiveReport& report) {
  for (const platform::MissingBytes& gap : platform::FindMissingBytes(file)) {
    std::string note = MissingPartText(file, gap);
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
