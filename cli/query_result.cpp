#include "query_result.h"

#include "tessel32.h"

namespace tessel {
namespace {

// Only ASCII letters: bytes of other encodings are left as the indexer saw them.
std::string LowerCased(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  }
  return text;
}

// Two hex digits per byte and "0x" per word never exceed four bytes per input byte.
std::string Converted(const std::string& query) {
  std::string input = LowerCased(query);
  std::string output(4 * input.size() + 8, '\0');
  ixConvertQuery(input.data(), output.data());
  output.resize(output.find('\0'));
  return output;
}

}  // namespace

QueryResult::~QueryResult() {
  int32_t ignored;
  if (vector_ != nullptr) ixDeleteResultVector(vector_, &ignored);
}

int32_t QueryResult::Run(void* manager, const std::string& query) {
  int32_t status = IX_OK;
  const std::string converted = Converted(query);
  vector_ = ixProcessQuery(manager, "|&!", converted.c_str(), &status);
  if (status < 0) return status;
  uint32_t positions = 0;
  ixNumHits(vector_, &hits_, &records_, &positions, &status);
  return status;
}

int32_t QueryResult::Records(uint32_t limit, std::vector<RecordHits>* records) const {
  records->clear();
  if (hits_ == 0) return IX_OK;
  uint32_t record = 0, position = 0, weight = 0;
  int32_t status = IX_OK;
  ixVectorRewind(vector_, &status);
  if (status < 0) return status;
  ixVectorCurrentHit(vector_, &record, &position, &weight, &status);
  while (status == IX_OK) {
    if (records->empty() || records->back().record != record) {
      if (records->size() == limit) return IX_OK;
      records->push_back(RecordHits{record, {}});
    }
    records->back().hits.push_back(Hit{position, weight});
    ixVectorNextHit(vector_, &record, &position, &weight, &status);
  }
  return status < 0 ? status : IX_OK;
}

}  // namespace tessel
