// TMainForm's searching: running a query of the search box, stepping from record to record
// with hits, marking the hit words of a word-level index, and the search history.
#include <QComboBox>
#include <QColor>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <optional>
#include <algorithm>

#include "demo.h"
#include "engine_calls.h"
#include "prepared_query.h"
#include "tessel32.h"
#include "word_characters.h"
#include "worker_run.h"
#include "ui_demo.h"

namespace tessel {

namespace {

// Queries longer than this are cut; the converted query may grow to four bytes per byte.
constexpr qsizetype kMaxQueryBytes = 1023;
constexpr size_t kConvertedBytesPerQueryByte = 4;
constexpr char kQueryOperators[] = "|&!";
// The hits of one search that are marked in the text; a search with more marks only these.
constexpr size_t kMostHighlightedHits = 100000;
const QColor kHitColour(255, 236, 112);
const QColor kCurrentHitColour(255, 160, 60);

// The length in display characters (1, or 2 for a surrogate pair) of the word character at
// text[i], or 0: a character is a word character when its UTF-8 form is one to the indexer.
qsizetype WordCharacterAt(const QString& text, qsizetype i, qsizetype to) {
  const qsizetype length = text[i].isHighSurrogate() && i + 1 < to ? 2 : 1;
  const QByteArray bytes = QStringView(text).mid(i, length).toUtf8();
  const size_t got = WordCharacterLength(std::string_view(bytes.constData(),
                                                          static_cast<size_t>(bytes.size())), 0);
  return got == static_cast<size_t>(bytes.size()) ? length : 0;
}

// Where a word stands in the display: from start up to end.
struct WordSpan {
  qsizetype start = 0;
  qsizetype end = 0;
};

// The words of a record's display text (text[from, to)), counted as the indexer counts them:
// runs of word characters, the record delimiter not among them. Word n is element n - 1.
std::vector<WordSpan> WordsOf(const QString& text, qsizetype from, qsizetype to) {
  std::vector<WordSpan> words;
  for (qsizetype i = from; i < to;) {
    if (text.mid(i, 5) == QLatin1String("<REC>")) {
      i += 5;
      continue;
    }
    qsizetype length = WordCharacterAt(text, i, to);
    if (length == 0) {
      ++i;
      continue;
    }
    const qsizetype start = i;
    while (length > 0) {
      i += length;
      length = i < to ? WordCharacterAt(text, i, to) : 0;
    }
    words.push_back({start, i});
  }
  return words;
}

QTextEdit::ExtraSelection Mark(QTextDocument* document, WordSpan word, const QColor& colour) {
  QTextEdit::ExtraSelection mark;
  mark.cursor = QTextCursor(document);
  mark.cursor.setPosition(static_cast<int>(word.start));
  mark.cursor.setPosition(static_cast<int>(word.end), QTextCursor::KeepAnchor);
  mark.format.setBackground(colour);
  return mark;
}

// The query as the engine gets it: UTF-8, cut to the buffer without splitting a character,
// its words lower-cased and split as the indexer split them.
std::string QueryBytes(const QString& query) {
  QByteArray bytes = query.toUtf8();
  if (bytes.size() > kMaxQueryBytes) {
    qsizetype end = kMaxQueryBytes;
    while (end > 0 && (static_cast<uint8_t>(bytes[end]) & 0xC0) == 0x80) --end;
    bytes.truncate(end);
  }
  return PrepareQuery(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
}

// A query as the status bar repeats it: long ones cut, so that the message fits the bar.
QString Elided(const QString& query) {
  constexpr qsizetype kMostShown = 60;
  return query.size() <= kMostShown ? query : query.left(kMostShown) + QChar(0x2026);
}

}  // namespace

// The box searches what was typed: earlier queries are offered in its list only, never
// completed into the text, and Enter adds nothing to the list by itself.
void TMainForm::SetUpSearchBox() {
  QComboBox* box = ui_->SearchComboBox;
  box->lineEdit()->setMaxLength(static_cast<int>(kMaxQueryBytes));
  box->setCompleter(nullptr);
  box->setInsertPolicy(QComboBox::NoInsert);
}

void TMainForm::RunSearch(const QString& query) {
  if (!RetrievalOpen || Busy != nullptr) return;
  ForgetSearch();
  const std::string text = QueryBytes(query);
  std::vector<char> converted(kConvertedBytesPerQueryByte * text.size() + 1, '\0');
  engine_.ConvertQuery(text.c_str(), converted.data());
  ResultVector = ProcessQueryAside(converted.data());
  if (EngineStatus < 0) {
    char message[IX_STATUS_MESSAGE_SIZE] = {};
    engine_.GetStatusMessage(&EngineStatus, message);
    ShowStatus(QString::fromLatin1(message));
    return;
  }
  uint32_t positions = 0;
  engine_.NumHits(ResultVector, &HitTotal, &HitRecordTotal, &positions, &EngineStatus);
  if (HitTotal == 0) {
    ShowStatus(QStringLiteral("No matches for %1").arg(Elided(query)));
    return;
  }
  CollectHitWords();
  ui_->NextHitButton->setEnabled(HitSteps() > 1);
  ui_->PrevHitButton->setEnabled(false);
  uint32_t weight = 0;
  engine_.VectorCurrentHit(ResultVector, &HitRecord, &HitWord, &weight, &EngineStatus);
  HitNumber = 1;
  ShowRecord(HitRecord);
  ShowCurrentHit();
  ShowHitStatus();
}

// A word-level index steps from hit to hit, through the hits of a record one by one; a
// record-level one from record to record.
uint32_t TMainForm::HitSteps() const { return HitWords.empty() ? HitRecordTotal : HitTotal; }

// A broad query may take the engine a while: it is evaluated on a worker thread while the
// window goes on answering; the commands that would use the index manager meanwhile wait
// (they do nothing while Busy is set).
void* TMainForm::ProcessQueryAside(const char* converted) {
  void* vector = nullptr;
  int32_t status = 0;
  WorkerRun run([&](const IndexingReportCallback&, const std::atomic<bool>&) {
    vector = engine_.ProcessQuery(IndexManager, kQueryOperators, converted, &status);
  });
  Busy = &run;
  run.Run();
  Busy = nullptr;
  EngineStatus = status;
  return vector;
}

// The old hits go with their vector: no marks, no hit buttons, nothing to step through.
void TMainForm::ForgetSearch() {
  if (ResultVector != nullptr) engine_.DeleteResultVector(ResultVector, &EngineStatus);
  ResultVector = nullptr;
  HitTotal = HitRecordTotal = HitNumber = HitWord = 0;
  HitWords.clear();
  ui_->NextHitButton->setEnabled(false);
  ui_->PrevHitButton->setEnabled(false);
  HighlightHits();
}

void TMainForm::NextHit() { StepHit(true); }

void TMainForm::PreviousHit() { StepHit(false); }

// Past the first or last hit the engine answers the end of the vector, and nothing changes.
// A hit in the record already shown is only scrolled to.
void TMainForm::StepHit(bool forward) {
  if (ResultVector == nullptr || !RetrievalOpen || Busy != nullptr) return;
  uint32_t record = HitRecord;
  uint32_t word = 0;
  uint32_t weight = 0;
  const bool byHit = !HitWords.empty();
  using Walk = void (EngineCalls::*)(void*, uint32_t*, uint32_t*, uint32_t*, int32_t*);
  const Walk walk =
      byHit ? (forward ? &EngineCalls::VectorNextHit : &EngineCalls::VectorPreviousHit)
            : (forward ? &EngineCalls::VectorNextRecord : &EngineCalls::VectorPreviousRecord);
  (engine_.*walk)(ResultVector, &record, &word, &weight, &EngineStatus);
  if (EngineStatus != IX_OK) return;
  HitNumber = forward ? HitNumber + 1 : HitNumber - 1;
  HitWord = word;
  if (!byHit || record != CurrentRecord) {
    HitRecord = record;
    ShowRecord(HitRecord);
  }
  CurrentRecord = HitRecord = record;
  ShowCurrentHit();
  ui_->NextHitButton->setEnabled(HitNumber < HitSteps());
  ui_->PrevHitButton->setEnabled(HitNumber > 1);
  ShowHitStatus();
}

// The current hit word is marked apart from the others and scrolled into view, as far below
// the record's first line as the display allows, so that the record stays the top record.
void TMainForm::ShowCurrentHit() {
  HighlightHits();
  const std::optional<uint64_t> place = PlaceOfHitWord();
  if (!place) return;
  QScrollBar* bar = ui_->Display->verticalScrollBar();
  const int line = LineOfPosition(*place);
  const int visible = std::max(1, bar->pageStep());
  if (line >= bar->value() && line < bar->value() + visible) return;
  const int recordTop =
      ContiguousMode ? LineOfPosition(RecordTopPosition(HitRecord)) : 0;
  bar->setValue(std::max(recordTop, line - visible / 3));
}

// The display position of the current hit's word, when the display holds it.
std::optional<uint64_t> TMainForm::PlaceOfHitWord() const {
  if (HitWords.empty() || HitWord == 0) return std::nullopt;
  const QString text = ui_->Display->toPlainText();
  qsizetype from = 0;
  qsizetype to = text.size();
  if (ContiguousMode) {
    if (!RecordWindow.Holds(HitRecord)) return std::nullopt;
    from = static_cast<qsizetype>(RecordWindow.OffsetOfRecord(HitRecord));
    to = from + RecordWindow.CharactersOf(HitRecord);
  }
  const std::vector<WordSpan> words = WordsOf(text, from, to);
  if (HitWord > words.size()) return std::nullopt;
  return static_cast<uint64_t>(words[HitWord - 1].start);
}

void TMainForm::ShowHitStatus() {
  ShowStatus(QStringLiteral("Hit %1 of %2, Record %3 of %4")
                 .arg(HitNumber)
                 .arg(HitSteps())
                 .arg(HitRecord)
                 .arg(RecordCount));
}

void TMainForm::PreviousHit1Click() { PreviousHit(); }
void TMainForm::NextHit1Click() { NextHit(); }
void TMainForm::PrevHitButtonClick() { PreviousHit(); }
void TMainForm::NextHitButtonClick() { NextHit(); }

// A record-level index gives every hit the word position 1; a word-level one counts the words
// of each record from 1, so a later word shows that the positions are real. The walk ends
// where it began, at the first hit.
void TMainForm::CollectHitWords() {
  HitWords.clear();
  bool wordLevel = false;
  uint32_t record = 0;
  uint32_t word = 0;
  uint32_t weight = 0;
  int32_t status = IX_OK;
  engine_.VectorCurrentHit(ResultVector, &record, &word, &weight, &status);
  for (size_t n = 0; status == IX_OK && n < kMostHighlightedHits; ++n) {
    HitWords[record].push_back(word);
    wordLevel = wordLevel || word > 1;
    engine_.VectorNextHit(ResultVector, &record, &word, &weight, &status);
  }
  engine_.VectorRewind(ResultVector, &status);
  if (!wordLevel) HitWords.clear();
}

void TMainForm::HighlightHits() {
  QList<QTextEdit::ExtraSelection> marks;
  if (HitWords.empty()) {
    if (!ui_->Display->extraSelections().isEmpty()) ui_->Display->setExtraSelections(marks);
    return;
  }
  const QString text = ui_->Display->toPlainText();
  QTextDocument* document = ui_->Display->document();
  const auto markRecord = [&](uint32_t record, qsizetype from, qsizetype to) {
    const auto hits = HitWords.find(record);
    if (hits == HitWords.end()) return;
    const std::vector<WordSpan> words = WordsOf(text, from, to);
    for (const uint32_t word : hits->second) {
      if (word == 0 || word > words.size()) continue;
      const bool current = record == HitRecord && word == HitWord;
      marks.push_back(Mark(document, words[word - 1], current ? kCurrentHitColour : kHitColour));
    }
  };
  if (ContiguousMode) {
    for (uint32_t r = RecordWindow.First(); RecordWindow.Holds(r); ++r) {
      const auto from = static_cast<qsizetype>(RecordWindow.OffsetOfRecord(r));
      markRecord(r, from, from + RecordWindow.CharactersOf(r));
    }
  } else {
    markRecord(CurrentRecord, 0, text.size());
  }
  ui_->Display->setExtraSelections(marks);
}

void TMainForm::AddSearchToHistory(const QString& text) {
  QComboBox* box = ui_->SearchComboBox;
  const int old = box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (old >= 0) box->removeItem(old);
  box->insertItem(0, text);
  box->setCurrentIndex(0);
}

}  // namespace tessel
