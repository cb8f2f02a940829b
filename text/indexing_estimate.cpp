#include "indexing_estimate.h"

#include <algorithm>

#include "tessel32.h"

namespace tessel {
namespace {

// Up to this share of the expected work the finishing step's share grows with the work
// done; beyond it, what is left of the step shrinks as the work goes on, ever more slowly.
constexpr double kSteadyPart = 0.75;
// The least work a finishing step is expected to take, so that a run that wrote no runs
// (a small text) still moves through it: bytes moved, or milliseconds.
constexpr double kLeastMoved = 65536;
constexpr double kLeastMilliseconds = 100;

// The share of the finishing step that a fraction `done` of its expected work stands for:
// continuous, growing at the same rate on both sides of the steady part and below 1 however
// large done is: twice the expected work shows 96%, ten times 99%.
double Approach(double done) {
  if (done <= kSteadyPart) return std::max(done, 0.0);
  const double rest = 1 - kSteadyPart;
  return 1 - rest * rest / (rest + done - kSteadyPart);
}

bool BothHaveIo(const IndexingEstimate::Sample& a, const IndexingEstimate::Sample& b) {
  return a.io.has_value() && b.io.has_value();
}

double Moved(const IndexingEstimate::Io& io) {
  return static_cast<double>(io.read) + static_cast<double>(io.written);
}

double Since(uint64_t now, uint64_t then) {
  return now > then ? static_cast<double>(now - then) : 0.0;
}

}  // namespace

// Measured with the reader's buffers on texts of 50 and 200 MB of prose and verses, with the
// runs built and merged on the session's threads while the text is read and written as
// varints: the finishing step moves about 4.4 times the run bytes at record level, 5.5 at IDF
// level and 5 at word level; its time per byte moved is a fifth to a seventh of reading's per
// byte of text; it takes 0.18 to 0.23 of the reading time at record level, 0.27 to 0.32 at
// IDF level and 0.43 to 0.49 at word level. Expecting multiples at the lower end of what
// texts show keeps the share close to the time passed on the texts that merge more
// at the end, and shows the step slowing down at its end rather than jumping there on those
// that merge less. Its first tenth of a second moves bytes much faster than the rest
// (the runs are read back ahead of the encoding), so the step is also expected to take at
// least a share of the reading time near the least measured.
IndexingEstimate::Calibration IndexingEstimate::CalibrationOf(std::optional<int32_t> index_mode) {
  if (index_mode == RECORD_MODE) return {4.4, 5.7, 0.12};
  if (index_mode == IDF_MODE) return {5.5, 7.4, 0.2};
  if (index_mode == WORD_MODE) return {5.0, 5.5, 0.35};
  return {4.4, 7.4, 0.12};
}

IndexingEstimate::IndexingEstimate(std::optional<int32_t> index_mode, const Sample& start,
                                   uint64_t extra_bytes)
    : calibration_(CalibrationOf(index_mode)),
      start_(start),
      extra_bytes_(static_cast<double>(extra_bytes)),
      finishing_start_(start) {}

// The runs written so far stand for the same share of all the runs as the text read of the
// text; so does the time spent.
IndexingEstimate::Work IndexingEstimate::Expected(const Sample& now, double read) const {
  Work work;
  if (BothHaveIo(start_, now)) {
    const double merged =
        std::max(0.0, Since(now.io->read, start_.io->read) - static_cast<double>(bytes_done_));
    const double runs =
        std::max(0.0, Since(now.io->written, start_.io->written) - merged) / read;
    work.reading = calibration_.moved_per_text_byte * static_cast<double>(bytes_total_);
    work.finishing = std::max(calibration_.moved_per_run_byte * runs, kLeastMoved) + extra_bytes_;
  } else {
    work.reading = Since(now.milliseconds, start_.milliseconds) / read;
    work.finishing = LeastFinishingTime(work.reading);
  }
  return work;
}

double IndexingEstimate::LeastFinishingTime(double reading_milliseconds) const {
  return std::max(calibration_.finishing_per_reading_time * reading_milliseconds,
                  kLeastMilliseconds);
}

void IndexingEstimate::Read(uint64_t bytes_done, uint64_t bytes_total, const Sample& now) {
  if (step_ != Step::READING || bytes_total == 0 || bytes_done == 0) return;
  bytes_done_ = bytes_done;
  bytes_total_ = bytes_total;
  const double read = std::min(1.0, static_cast<double>(bytes_done) / bytes_total);
  const Work work = Expected(now, read);
  Raise(read * work.reading / (work.reading + work.finishing));
}

void IndexingEstimate::StartFinishing(const Sample& now) {
  if (step_ != Step::READING) return;
  const Work work = Expected(now, 1.0);
  Raise(work.reading / (work.reading + work.finishing));
  step_ = Step::FINISHING;
  finishing_start_ = now;
  finishing_from_ = share_;
  finishing_by_io_ = BothHaveIo(start_, now);
  finishing_work_ = work.finishing;
  finishing_time_ = LeastFinishingTime(Since(now.milliseconds, start_.milliseconds));
}

void IndexingEstimate::Finish(const Sample& now) {
  if (step_ != Step::FINISHING || (finishing_by_io_ && !now.io)) return;
  double done = Since(now.milliseconds, finishing_start_.milliseconds) / finishing_time_;
  if (finishing_by_io_) {
    done = std::min(done, (Moved(*now.io) - Moved(*finishing_start_.io)) / finishing_work_);
  }
  Raise(finishing_from_ + (1 - finishing_from_) * Approach(done));
}

void IndexingEstimate::Done() {
  step_ = Step::DONE;
  share_ = 1;
}

void IndexingEstimate::Raise(double share) {
  share_ = std::max(share_, std::min(share, kMostBeforeDone));
}

}  // namespace tessel
