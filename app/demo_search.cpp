// TMainForm's searching: running a query of the search box, stepping from record to record
// with hits, marking the hit words of a word-level index, and the search history.
#include <QComboBox>
#include <QColor>
#include <QLabel>
#include <QLineEdit>
#include <QTextCursor>
#include <algorithm>

#include "demo.h"
#include "engine_calls.h"
#include "tessel32.h"
#include "ui_demo.h"

namespace tessel {

namespace {

// Queries longer than this are cut; the converted query may grow to four bytes per byte.
constexpr qsizetype kMaxQueryBytes = 1023;
constexpr size_t kConvertedBytesPerQueryByte = 4;
constexpr char kQueryOperators[] = "|&!";
// The hits of one search that are marked in the text; a search with more marks only these.
constexpr size_t kMostHighlightedHits = 100000;

bool IsWordCharacter(QChar c) { return c.unicode() < 128 && c.isLetterOrNumber(); }

// The query as the engine gets it: UTF-8, cut to the buffer without splitting a character,
// ASCII letters lower-cased.
std::string QueryBytes(const QString& query) {
  QByteArray bytes = query.toUtf8();
  if (bytes.size() > kMaxQueryBytes) {
    qsizetype end = kMaxQueryBytes;
    while (end > 0 && (static_cast<uint8_t>(bytes[end]) & 0xC0) == 0x80) --end;
    bytes.truncate(end);
  }
  std::string text = bytes.toStdString();
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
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
  if (!RetrievalOpen) return;
  ForgetSearch();
  const std::string text = QueryBytes(query);
  std::vector<char> converted(kConvertedBytesPerQueryByte * text.size() + 1, '\0');
  engine_.ConvertQuery(text.c_str(), converted.data());
  ResultVector = engine_.ProcessQuery(IndexManager, kQueryOperators, converted.data(),
                                      &EngineStatus);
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
  ui_->NextHitButton->setEnabled(HitRecordTotal > 1);
  ui_->PrevHitButton->setEnabled(false);
  uint32_t word = 0;
  uint32_t weight = 0;
  CollectHitWords();
  engine_.VectorCurrentHit(ResultVector, &HitRecord, &word, &weight, &EngineStatus);
  HitNumber = 1;
  ShowRecord(HitRecord);
  ShowHitStatus();
}

// The old hits go with their vector: no marks, no hit buttons, nothing to step through.
void TMainForm::ForgetSearch() {
  if (ResultVector != nullptr) engine_.DeleteResultVector(ResultVector, &EngineStatus);
  ResultVector = nullptr;
  HitTotal = HitRecordTotal = HitNumber = 0;
  HitWords.clear();
  ui_->NextHitButton->setEnabled(false);
  ui_->PrevHitButton->setEnabled(false);
  HighlightHits();
}

void TMainForm::NextHit() { StepHit(true); }

void TMainForm::PreviousHit() { StepHit(false); }

// Past the first or last record with hits the engine answers the end of the vector, and
// nothing changes.
void TMainForm::StepHit(bool forward) {
  if (ResultVector == nullptr || !RetrievalOpen) return;
  uint32_t record = HitRecord;
  uint32_t word = 0;
  uint32_t weight = 0;
  if (forward) {
    engine_.VectorNextRecord(ResultVector, &record, &word, &weight, &EngineStatus);
  } else {
    engine_.VectorPreviousRecord(ResultVector, &record, &word, &weight, &EngineStatus);
  }
  if (EngineStatus != IX_OK) return;
  HitRecord = record;
  HitNumber = forward ? HitNumber + 1 : HitNumber - 1;
  ShowRecord(HitRecord);
  CurrentRecord = HitRecord;
  ui_->NextHitButton->setEnabled(HitNumber < HitRecordTotal);
  ui_->PrevHitButton->setEnabled(HitNumber > 1);
  ShowHitStatus();
}

void TMainForm::ShowHitStatus() {
  ShowStatus(QStringLiteral("Hit %1 of %2, Record %3 of %4")
                 .arg(HitNumber)
                 .arg(HitRecordTotal)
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

// Words are counted as the indexer counts them: runs of ASCII letters and digits, the record
// delimiter not among them.
void TMainForm::HighlightHits() {
  QList<QTextEdit::ExtraSelection> marks;
  if (HitWords.empty()) {
    if (!ui_->Display->extraSelections().isEmpty()) ui_->Display->setExtraSelections(marks);
    return;
  }
  const QString text = ui_->Display->toPlainText();
  const auto markRecord = [&](uint32_t record, qsizetype from, qsizetype to) {
    const auto hits = HitWords.find(record);
    if (hits == HitWords.end()) return;
    uint32_t word = 0;
    for (qsizetype i = from; i < to;) {
      if (text.mid(i, 5) == QLatin1String("<REC>")) {
        i += 5;
        continue;
      }
      if (!IsWordCharacter(text[i])) {
        ++i;
        continue;
      }
      const qsizetype start = i;
      while (i < to && IsWordCharacter(text[i])) ++i;
      ++word;
      if (std::find(hits->second.begin(), hits->second.end(), word) == hits->second.end()) continue;
      QTextEdit::ExtraSelection mark;
      mark.cursor = QTextCursor(ui_->Display->document());
      mark.cursor.setPosition(static_cast<int>(start));
      mark.cursor.setPosition(static_cast<int>(i), QTextCursor::KeepAnchor);
      mark.format.setBackground(QColor(255, 236, 112));
      marks.push_back(mark);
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
