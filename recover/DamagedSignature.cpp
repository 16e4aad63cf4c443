#include "recover/DamagedSignature.h"

#include <algorithm>

#include "recover/EntryCheck.h"
#include "zip/ZipFormat.h"

namespace recover {

using namespace zipformat;
namespace {

// Longer names are not worth a guess: a header whose signature is gone
// earns its check by looking like the headers writers make.
constexpr std::size_t kLongestPlausibleName = 1024;
constexpr unsigned char kFirstPrintable = 0x20;
constexpr unsigned char kDelete = 0x7F;

bool PlausibleName(const std::string& name) {
  if (name.empty() || name.size() > kLongestPlausibleName) return false;
  return std::none_of(name.begin(), name.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < kFirstPrintable || byte == kDelete;
  });
}

// Fields a CRC-32 can then judge: a method that decodes here, no
// encryption, a version that exists.
bool PlausibleFields(const LocalHeader& h) {
  return h.versionNeeded <= kVersionHighest &&
         (h.method == kMethodStored || h.method == kMethodDeflate) &&
         (h.flags & kFlagEncrypted) == 0 && PlausibleName(h.name);
}

}  // namespace

std::optional<LocalHeader> HeaderWithDamagedSignature(platform::ReadOnlyFile& file,
                                                      std::uint64_t offset,
                                                      const Evidence& evidence,
                                                      const StreamControl& control) {
  if (evidence.signatures == nullptr) return std::nullopt;
  const std::vector<std::uint64_t>& headers = evidence.signatures->headers;
  if (std::binary_search(headers.begin(), headers.end(), offset)) return std::nullopt;
  LocalHeader header;
  if (!ReadLocalHeaderWhateverSignature(file, offset, header) || !PlausibleFields(header)) {
    return std::nullopt;
  }
  // Only data that could have failed its CRC-32 proves the header: empty
  // data proves nothing.
  const CheckedEntry checked = CheckEntry(file, header, evidence, {}, control);
  if (checked.state != EntryState::kVerified || checked.uncompressedSize == 0) return std::nullopt;
  return checked.header;
}

}  // namespace recover
