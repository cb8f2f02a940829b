/*
 * Fills the buffer from a file or from memory, then appends zero padding that size_ leaves out, so
 * the checked reads treat the padding as outside the file.
 */
#include "index_bytes.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace tessel {
namespace {

// A window that starts inside a byte touches nine bytes. From the file's last byte that is the
// byte itself and eight more, exactly what the padding supplies.
constexpr size_t kWindowPadding = 8;

}  // namespace

bool IndexBytes::Load(const std::string& file_name, std::string* why) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(file_name.c_str(), "rbe"),
                                                       &std::fclose);
  if (!file) {
    *why = "cannot open " + file_name + ": " + std::strerror(errno);
    return false;
  }
  bytes_.clear();
  std::vector<uint8_t> chunk(1 << 20);
  for (size_t got; (got = std::fread(chunk.data(), 1, chunk.size(), file.get())) > 0;) {
    bytes_.insert(bytes_.end(), chunk.begin(), chunk.begin() + static_cast<ptrdiff_t>(got));
  }
  // fread returns 0 both at the end of the file and on an error; only ferror tells a short file
  // from a failed read.
  if (std::ferror(file.get())) {
    *why = "cannot read " + file_name + ": " + std::strerror(errno);
    return false;
  }
  size_ = bytes_.size();
  bytes_.resize(size_ + kWindowPadding, 0);
  return true;
}

void IndexBytes::Assign(const uint8_t* bytes, size_t count) {
  bytes_.assign(bytes, bytes + count);
  size_ = count;
  bytes_.resize(size_ + kWindowPadding, 0);
}

std::optional<uint32_t> IndexBytes::U16(uint64_t offset) const { return BigEndian(offset, 2); }

std::optional<uint32_t> IndexBytes::U32(uint64_t offset) const { return BigEndian(offset, 4); }

std::optional<uint32_t> IndexBytes::BigEndian(uint64_t offset, int bytes) const {
  // The bytes 0x12 0x34 give 0x1234; a two-byte read at the file's last byte gives nothing.
  if (!Holds(offset, static_cast<uint64_t>(bytes))) return std::nullopt;
  uint32_t value = 0;
  for (int i = 0; i < bytes; ++i) value = value << 8 | bytes_[offset + i];
  return value;
}

}  // namespace tessel
