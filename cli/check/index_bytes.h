// IndexBytes: the whole of a file read into memory, with bounds-checked big-endian reads, so
// that the checker never reads past what the file holds however its offsets are damaged.
// Eight zero bytes follow the data, so that a bit reader may always load a 64-bit window.
// Made once per checked file by IndexCheck; the bit readers point into it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tessel {

class IndexBytes {
 public:
  // Reads file_name whole. 1/0; on 0 *why says why it could not be read.
  bool Load(const std::string& file_name, std::string* why);
  // Takes the bytes of a file already in memory.
  void Assign(const uint8_t* bytes, size_t count);

  uint64_t size() const { return size_; }
  const uint8_t* data() const { return bytes_.data(); }
  // The range [offset, offset + count) lies inside the file.
  bool Holds(uint64_t offset, uint64_t count) const {
    return offset <= size_ && count <= size_ - offset;
  }

  // Big-endian reads; nothing when the field does not lie inside the file.
  std::optional<uint32_t> U16(uint64_t offset) const;
  std::optional<uint32_t> U32(uint64_t offset) const;

 private:
  std::optional<uint32_t> BigEndian(uint64_t offset, int bytes) const;

  std::vector<uint8_t> bytes_;
  uint64_t size_ = 0;
};

}  // namespace tessel
