// libFuzzer target for the record pointer file as the reader uses it: the input's first five
// bytes are the length of the text (little-endian, up to 2^40), the rest is a pointer file.
// The file is written to a scratch file and read back with ReadRecordPointers, and every
// record's place in the text is looked up as the main window does. Aborts when the entries
// differ from the file's bytes or from RecordCountOfPointerFile, when a place leaves the text,
// or when an intact pointer file does not lay its records end to end over the text. Texts of
// up to 64 KiB are made for real and each record is copied out of them, so that a read outside
// the text is caught by AddressSanitizer.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "index_text_file.h"

namespace {

constexpr size_t kLengthBytes = 5;
constexpr uint64_t kMaterialisedText = 65536;

void Check(bool condition) {
  if (!condition) std::abort();
}

// A scratch file of this process, removed at exit.
class ScratchFile {
 public:
  ScratchFile() {
    char name[] = "/tmp/pointer_file_fuzz.XXXXXX";
    const int descriptor = mkstemp(name);
    Check(descriptor >= 0);
    close(descriptor);
    name_ = name;
  }
  ~ScratchFile() { std::remove(name_.c_str()); }
  const std::string& name() const { return name_; }

  void Write(const uint8_t* data, size_t size) const {
    std::FILE* file = std::fopen(name_.c_str(), "wb");
    Check(file != nullptr);
    Check(std::fwrite(data, 1, size, file) == size);
    Check(std::fclose(file) == 0);
  }

 private:
  std::string name_;
};

std::vector<uint32_t> Decode(const uint8_t* data, size_t size) {
  std::vector<uint32_t> entries;
  for (size_t i = 0; i + 4 <= size; i += 4) {
    entries.push_back(data[i] | data[i + 1] << 8 | data[i + 2] << 16 |
                      static_cast<uint32_t>(data[i + 3]) << 24);
  }
  if (size == 0) entries.push_back(0);
  return entries;
}

bool IsIntact(const std::vector<uint32_t>& entries, uint64_t text_bytes) {
  return !entries.empty() && entries[0] == 0 && std::is_sorted(entries.begin(), entries.end()) &&
         entries.back() <= text_bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const ScratchFile scratch;
  if (size < kLengthBytes) return 0;
  uint64_t text_bytes = 0;
  for (size_t i = 0; i < kLengthBytes; ++i) text_bytes |= uint64_t{data[i]} << (8 * i);
  const uint8_t* pointers = data + kLengthBytes;
  const size_t pointer_bytes = size - kLengthBytes;
  scratch.Write(pointers, pointer_bytes);

  std::vector<uint32_t> entries;
  Check(tessel::ReadRecordPointers(scratch.name(), &entries));
  Check(entries.size() == tessel::RecordCountOfPointerFile(pointer_bytes));
  Check(entries == Decode(pointers, pointer_bytes));

  std::vector<uint8_t> text;
  if (text_bytes <= kMaterialisedText) text.assign(text_bytes, 'x');
  const bool intact = IsIntact(entries, text_bytes);
  uint64_t expected_start = 0;
  for (size_t k = 1; k <= entries.size(); ++k) {
    const std::optional<uint32_t> next =
        k < entries.size() ? std::optional<uint32_t>(entries[k]) : std::nullopt;
    const tessel::RecordPlace place = tessel::PlaceOfRecord(entries[k - 1], next, text_bytes);
    Check(place.start == std::min<uint64_t>(entries[k - 1], text_bytes));
    Check(uint64_t{place.start} + place.length <= text_bytes);
    if (next && entries[k - 1] <= *next && *next <= text_bytes) {
      Check(place.length == *next - entries[k - 1]);
    }
    Check(place.full_length >= place.length);
    if (!next) {
      Check(place.length == std::min<uint64_t>(text_bytes - place.start,
                                               tessel::kMaxLastRecordBytes));
      Check(place.full_length == text_bytes - place.start);
    }
    if (intact) {
      Check(place.start == expected_start);
      expected_start += place.length;
    }
    if (!text.empty() && place.length > 0) {
      std::vector<uint8_t> record(place.length);
      std::memcpy(record.data(), text.data() + place.start, place.length);
    }
  }
  if (intact) {
    Check(expected_start == std::min<uint64_t>(text_bytes,
                                               uint64_t{entries.back()} +
                                                   tessel::kMaxLastRecordBytes));
  }
  return 0;
}
