// TesselDriver: the comparison's driver over the engine's exported functions, as an
// application would use them: ixCreateIndex and one indexing session per segment with three
// caller buffers of the given sizes (ixIndexWord per word, ixIncrementRecord per record end),
// then a retrieval session answering ixProcessQuery on queries made with ixConvertQuery and
// counted with ixNumHits. Also decodes every posting list through the exports. Owned by
// compare_bench.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "index_driver.h"

namespace tessel {

class TesselDriver : public IndexDriver {
 public:
  using Buffers = std::array<int32_t, 3>;

  TesselDriver(std::string name, Buffers word, Buffers record);
  ~TesselDriver() override;

  std::string Name() const override { return name_; }
  int Build(const std::string& corpus, uint32_t records, Level level, uint32_t segments,
            const std::string& path) override;
  uint64_t Compact(const std::string& path) override;
  int Open(const std::string& path) override;
  int Count(const BenchQuery& query, uint64_t* records) override;
  void Close() override;
  // Walks every hit of every key of the open index; 1, or 0 after printing why.
  int DecodeAll(uint64_t* postings);

 private:
  std::string name_;
  Buffers wordBuffers_;
  Buffers recordBuffers_;
  void* manager_ = nullptr;
};

}  // namespace tessel
