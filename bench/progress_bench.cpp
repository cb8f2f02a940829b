// progress_bench: how well the indexing driver's estimate of the whole run (IndexingEstimate)
// follows the time a run really takes. Indexes TEXT as `tessel index` does and prints, from
// the reports it got: the run's time and the share of it spent finishing the index, the
// share shown when the text was read against the share of the time that had passed, the
// largest gap between share shown and time passed, and the last share shown before the run
// ended (how far the bar jumps at the end). With "update", indexes what was appended to TEXT
// since it was indexed, as `tessel update` does.
//   progress_bench TEXT [record|word|idf] [paragraph|rec]
//   progress_bench TEXT update
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "index_text_file.h"
#include "tessel32.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Seen {
  double seconds;
  tessel::IndexingEstimate::Step step;
  double share;
};

int32_t ModeNamed(const char* name) {
  if (std::strcmp(name, "word") == 0) return WORD_MODE;
  if (std::strcmp(name, "idf") == 0) return IDF_MODE;
  return RECORD_MODE;
}

void Summarise(const std::vector<Seen>& seen, double total) {
  double read_at = total;
  double read_share = 0;
  double gap = 0;
  double last = 0;
  bool monotone = true;
  for (size_t i = 0; i < seen.size(); ++i) {
    const Seen& s = seen[i];
    if (i > 0 && s.share < seen[i - 1].share) monotone = false;
    if (s.step == tessel::IndexingEstimate::Step::DONE) continue;
    if (s.step == tessel::IndexingEstimate::Step::FINISHING && read_at == total) {
      read_at = s.seconds;
      read_share = s.share;
    }
    gap = std::max(gap, std::fabs(s.share - s.seconds / total));
    last = s.share;
  }
  std::printf(
      "%.2f s, finishing %.0f%% of it; at the end of reading shown %.1f%% for %.1f%% of "
      "the time; largest gap %.1f points; last shown %.1f%%; %zu reports%s\n",
      total, 100 * (total - read_at) / total, 100 * read_share, 100 * read_at / total, 100 * gap,
      100 * last, seen.size(), monotone ? "" : "; NOT MONOTONE");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: progress_bench TEXT [record|word|idf|update] [paragraph|rec]\n");
    return 2;
  }
  const int32_t mode = ModeNamed(argc > 2 ? argv[2] : "record");
  const tessel::BreakMode breaks = argc > 3 && std::strcmp(argv[3], "rec") == 0
                                       ? tessel::BreakMode::REC_DELIMITER
                                       : tessel::BreakMode::PARAGRAPHS;
  int32_t status = 0;
  void* manager = ixCreateIndexManager(&status);
  if (manager == nullptr) return 1;
  std::vector<Seen> seen;
  seen.reserve(4096);
  const Clock::time_point start = Clock::now();
  tessel::IndexingControl control;
  control.report = [&](const tessel::IndexingReport& report) {
    seen.push_back(
        {std::chrono::duration<double>(Clock::now() - start).count(), report.step, report.share});
  };
  std::string message;
  if (argc > 2 && std::strcmp(argv[2], "update") == 0) {
    uint32_t added = 0;
    tessel::IndexAppendedText(manager, argv[1], &status, &message, &added, control);
  } else {
    tessel::IndexTextFile(manager, argv[1], mode, breaks, &status, &message, control);
  }
  const double total = std::chrono::duration<double>(Clock::now() - start).count();
  ixDestroyIndexManager(manager, &status);
  if (!message.empty()) {
    std::fprintf(stderr, "progress_bench: %s\n", message.c_str());
    return 1;
  }
  Summarise(seen, total);
  return 0;
}
