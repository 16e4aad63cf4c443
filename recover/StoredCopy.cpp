#include "recover/StoredCopy.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

namespace recover {
namespace {

// Rooms of copies gone, kept for the next ones, up to this many: memory
// freed and taken again comes back from the system as new pages, which cost
// more to fill than the bytes read into them. Copies are made on helper
// threads and let go on the one that writes.
constexpr std::size_t kSpareRooms = 16;

struct SpareRoom {
  std::unique_ptr<std::uint8_t[]> bytes;
  std::size_t capacity;
};

std::mutex spareMutex;
std::vector<SpareRoom>& SpareRooms() {
  static std::vector<SpareRoom> rooms;
  return rooms;
}

}  // namespace

StoredCopy::~StoredCopy() { GiveBack(); }

StoredCopy::StoredCopy(StoredCopy&& other) noexcept { *this = std::move(other); }

StoredCopy& StoredCopy::operator=(StoredCopy&& other) noexcept {
  if (this == &other) return *this;
  GiveBack();
  bytes_ = std::move(other.bytes_);
  capacity_ = std::exchange(other.capacity_, 0);
  start_ = other.start_;
  length_ = other.length_;
  overflowed_ = other.overflowed_;
  other.StartAt(0);
  return *this;
}

void StoredCopy::GiveBack() {
  if (!bytes_) return;
  {
    std::lock_guard<std::mutex> lock(spareMutex);
    if (SpareRooms().size() < kSpareRooms) {
      SpareRooms().push_back({std::move(bytes_), capacity_});
    }
  }
  bytes_.reset();
  capacity_ = 0;
}

bool StoredCopy::StartsOver(std::uint64_t offset) const {
  return offset != start_ + length_ || (length_ == 0 && !overflowed_);
}

void StoredCopy::StartAt(std::uint64_t offset) {
  start_ = offset;
  length_ = 0;
  overflowed_ = false;
}

void StoredCopy::Reserve(std::size_t size) {
  if (size <= capacity_) return;
  if (capacity_ == 0) {
    std::lock_guard<std::mutex> lock(spareMutex);
    std::vector<SpareRoom>& rooms = SpareRooms();
    for (SpareRoom& room : rooms) {
      if (room.capacity < size) continue;
      bytes_ = std::move(room.bytes);
      capacity_ = room.capacity;
      room = std::move(rooms.back());
      rooms.pop_back();
      return;
    }
  }
  // Doubling keeps a run read in many pieces from copying itself each time;
  // the bound caps it.
  const std::size_t grown =
      static_cast<std::size_t>(std::min<std::uint64_t>(kBound, std::max(size, 2 * capacity_)));
  std::unique_ptr<std::uint8_t[]> bigger(new std::uint8_t[grown]);
  if (length_ > 0 && !overflowed_) {
    std::memcpy(bigger.get(), bytes_.get(), static_cast<std::size_t>(length_));
  }
  bytes_ = std::move(bigger);
  capacity_ = grown;
}

std::uint8_t* StoredCopy::Room(std::uint64_t offset, std::size_t size) {
  if (StartsOver(offset)) StartAt(offset);
  if (overflowed_ || length_ + size > kBound) return nullptr;
  Reserve(static_cast<std::size_t>(length_) + size);
  return bytes_.get() + length_;
}

void StoredCopy::Add(std::uint64_t offset, const std::uint8_t* data, std::size_t size) {
  if (size == 0) return;
  if (StartsOver(offset)) StartAt(offset);
  if (overflowed_ || length_ + size > kBound) {
    length_ += size;
    overflowed_ = true;
    return;
  }
  Reserve(static_cast<std::size_t>(length_) + size);
  std::uint8_t* const at = bytes_.get() + length_;
  if (data != at) std::memcpy(at, data, size);
  length_ += size;
}

bool StoredCopy::Covers(std::uint64_t offset, std::uint64_t length) const {
  return !overflowed_ && length_ > 0 && offset == start_ && length <= length_;
}

void StoredCopy::Clear() { StartAt(0); }

}  // namespace recover
