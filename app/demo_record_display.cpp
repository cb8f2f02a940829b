// TMainForm's record display: opening an indexed document, one-record and contiguous display
// with its record window, Up and Down, the record scroll bar and switching display modes.
#include <QFile>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>

#include "demo.h"
#include "display_text.h"
#include "engine_calls.h"
#include "local_file_name.h"
#include "ui_demo.h"

namespace tessel {

namespace {

const QString kUnableToOpenText = QStringLiteral("Unable to open Text File");
const QString kRecordOutOfBounds =
    QStringLiteral("Can't load record.\nRecord Number Out of Bounds");

// Records are read in pieces of at most this many bytes.
constexpr qint64 kReadBlockBytes = 1023;
// The contiguous display keeps at least this much text around the current record.
constexpr uint64_t kCharactersBefore = 2048;
constexpr uint64_t kCharactersAfter = 4096;

uint32_t LittleEndian32(const unsigned char* bytes) {
  return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
         uint32_t{bytes[3]} << 24;
}

// What the display leaves out of a last record longer than it reads, or nothing.
QString CutRecordNote(uint32_t k, const RecordPlace& place) {
  if (place.full_length <= place.length) return QString();
  const auto megabytes = [](uint64_t bytes) { return qRound64(bytes / (1024.0 * 1024.0)); };
  return QStringLiteral("record %1 is %2 MB; the first %3 MB are shown")
      .arg(k)
      .arg(megabytes(place.full_length))
      .arg(megabytes(place.length));
}

// Window updates of a widget stay off while one lives, so that the widget repaints once.
class UpdatesLock {
 public:
  explicit UpdatesLock(QWidget* widget) : widget_(widget) { widget_->setUpdatesEnabled(false); }
  ~UpdatesLock() { widget_->setUpdatesEnabled(true); }
  UpdatesLock(const UpdatesLock&) = delete;
  UpdatesLock& operator=(const UpdatesLock&) = delete;

 private:
  QWidget* widget_;
};

}  // namespace

void TMainForm::OpenAndShowIndexedDocument(const QString& name) {
  OpenIndexedDocument(name);
  if (!IndexOpen) return;
  ShowRecord(1);
  ShowIndexedDocumentControls(true);
}

// The document open until now goes first, so that no failure below leaves its index open
// without its files, and the index manager is free to bring the new index up to date; its
// search goes with it. The settings and bookmarks are read next and stay even when the
// document cannot be opened.
void TMainForm::OpenIndexedDocument(const QString& name) {
  ForgetSearch();
  CloseDocumentIndex();
  if (!BringIndexUpToDate(name)) {
    CloseDocumentFiles();
    return;
  }
  const DocumentFileSet files = DocumentFilesFor(LocalFileName(name));
  DocumentSettingsFile = files.settings;
  const DocumentSettings settings = LoadDocumentSettings(files.settings);
  Bookmarks = settings.bookmarks;
  ContiguousMode = settings.contiguous_text;
  ui_->ContiguousText1->setChecked(ContiguousMode);

  TextFile = std::make_unique<QFile>(name);
  if (!TextFile->open(QIODevice::ReadOnly)) {
    CloseDocumentFiles();
    ShowError(kUnableToOpenText);
    return;
  }
  // Only read: a document on a read-only medium opens as well.
  PointerFile = std::make_unique<QFile>(QFile::decodeName(files.pointers.c_str()));
  if (!PointerFile->open(QIODevice::ReadOnly)) {
    CloseDocumentFiles();
    ShowError(QStringLiteral("Unable to open Text Pointer File"));
    return;
  }
  RecordCount = RecordCountOfPointerFile(static_cast<uint64_t>(PointerFile->size()));
  engine_.OpenIndex(IndexManager, files.index.c_str(), &EngineStatus);
  if (EngineStatus < 0) {
    CloseDocumentFiles();
    ShowError(QStringLiteral("Error Opening Index"));
    return;
  }
  engine_.StartRetrievalSession(IndexManager, &EngineStatus);
  if (EngineStatus < 0) {
    engine_.CloseIndex(IndexManager, &EngineStatus);
    CloseDocumentFiles();
    ShowError(QStringLiteral("Error Starting Retrieval Session"));
    return;
  }
  RetrievalOpen = true;
  IndexOpen = true;
  EditMode = false;
  // The display is rebuilt on every move; an undo history of that would only grow.
  ui_->Display->setUndoRedoEnabled(false);
  ui_->PrintButton->setEnabled(true);
  ui_->VerticalScrollBar->setMaximum(static_cast<int>(std::max<uint32_t>(RecordCount, 1)));
  setWindowTitle(QStringLiteral("Lumenor -- ") + name);
}

void TMainForm::CloseDocumentIndex() {
  if (RetrievalOpen) {
    engine_.EndRetrievalSession(IndexManager, &EngineStatus);
    RetrievalOpen = false;
  }
  if (IndexOpen) {
    engine_.CloseIndex(IndexManager, &EngineStatus);
    IndexOpen = false;
  }
}

void TMainForm::CloseDocumentFiles() {
  TextFile.reset();
  PointerFile.reset();
}

void TMainForm::ShowRecord(uint32_t k) {
  if (ContiguousMode) {
    ShowRecordContiguous(k);
  } else {
    LoadRecordAlone(k);
  }
}

bool TMainForm::FindRecord(uint32_t k, RecordPlace* place) {
  if (k == 0 || !PointerFile->seek(4 * (qint64{k} - 1))) return false;
  unsigned char entries[8];
  const qint64 got = PointerFile->read(reinterpret_cast<char*>(entries), sizeof entries);
  if (got < 4) return false;
  const std::optional<uint32_t> next =
      got == 8 ? std::optional<uint32_t>(LittleEndian32(entries + 4)) : std::nullopt;
  *place = PlaceOfRecord(LittleEndian32(entries), next, static_cast<uint64_t>(TextFile->size()));
  return true;
}

bool TMainForm::ReadRecord(uint32_t k, QByteArray* bytes, uint32_t* byteLength) {
  if (!IndexOpen) {
    ShowError(kUnableToOpenText);
    return false;
  }
  RecordPlace place;
  if (!FindRecord(k, &place)) {
    ShowError(kRecordOutOfBounds);
    return false;
  }
  const QString cut = CutRecordNote(k, place);
  if (!cut.isEmpty()) ShowStatus(cut);
  *byteLength = place.length;
  bytes->clear();
  if (!TextFile->seek(place.start)) return true;
  qint64 remaining = place.length;
  char block[kReadBlockBytes];
  while (remaining > 0) {
    const qint64 got = TextFile->read(block, std::min(remaining, kReadBlockBytes));
    if (got <= 0) break;
    bytes->append(block, got);
    remaining -= got;
  }
  return true;
}

// The document counts a line end of one or two bytes as one character, so the display length
// is measured, not computed.
uint32_t TMainForm::InsertRecordText(QTextCursor& cursor, const QByteArray& bytes) {
  const int before = cursor.position();
  cursor.insertText(DecodeDisplayText(bytes));
  return static_cast<uint32_t>(cursor.position() - before);
}

void TMainForm::LoadRecordAlone(uint32_t k) {
  if (!IndexOpen) {
    ShowError(kUnableToOpenText);
    return;
  }
  ui_->UpButton->setEnabled(k > 1);
  ui_->DownButton->setEnabled(k < RecordCount);
  QByteArray bytes;
  uint32_t byteLength = 0;
  if (!ReadRecord(k, &bytes, &byteLength)) return;
  {
    UpdatesLock lock(ui_->Display);
    ui_->Display->clear();
    QTextCursor cursor(ui_->Display->document());
    InsertRecordText(cursor, bytes);
  }
  MakeCurrent(k);
  HighlightHits();
}

void TMainForm::ShowRecordContiguous(uint32_t k) {
  UpdatesLock lock(ui_->Display);
  ui_->Display->clear();
  RecordWindow.Clear();
  if (IndexOpen) {
    ui_->UpButton->setEnabled(k > 1);
    ui_->DownButton->setEnabled(k < RecordCount);
  }
  QByteArray bytes;
  uint32_t byteLength = 0;
  if (!ReadRecord(k, &bytes, &byteLength)) return;
  QTextCursor cursor(ui_->Display->document());
  const uint32_t characters = InsertRecordText(cursor, bytes);
  RecordWindow.Reset(k, {byteLength, characters});
  MakeCurrent(k);
  FillWindow(k);
  ScrollRecordToTop(k);
}

// The text at the top of the display stays there while records are added around it. A full
// window never drops record k itself.
void TMainForm::FillWindow(uint32_t k) {
  if (!ContiguousMode || !RecordWindow.Holds(k)) return;
  const uint64_t top = TopPosition();
  const uint32_t anchor = RecordAtPosition(top);
  const uint64_t intoAnchor = top - RecordWindow.OffsetOfRecord(anchor);
  const auto lastHeld = [this] { return RecordWindow.First() + RecordWindow.Count() - 1; };
  while (RecordWindow.OffsetOfRecord(k) < kCharactersBefore && RecordWindow.First() >= 2 &&
         (RecordWindow.Count() < RecordWindowSpan::kCapacity || lastHeld() > k)) {
    if (!PrependRecord(RecordWindow.First() - 1)) break;
  }
  while (RecordWindow.TextAfterRecord(k) < kCharactersAfter && lastHeld() < RecordCount &&
         (RecordWindow.Count() < RecordWindowSpan::kCapacity || RecordWindow.First() < k)) {
    if (!AppendRecord(lastHeld() + 1)) break;
  }
  if (RecordWindow.Holds(anchor)) {
    ScrollToPosition(RecordWindow.OffsetOfRecord(anchor) + intoAnchor);
  }
  HighlightHits();
}

bool TMainForm::PrependRecord(uint32_t record) {
  QByteArray bytes;
  uint32_t byteLength = 0;
  if (!ReadRecord(record, &bytes, &byteLength)) return false;
  QTextCursor cursor(ui_->Display->document());
  const uint32_t characters = InsertRecordText(cursor, bytes);
  const uint32_t dropped = RecordWindow.Prepend({byteLength, characters});
  if (dropped > 0) RemoveDisplayText(RecordWindow.Characters(), dropped);
  return true;
}

bool TMainForm::AppendRecord(uint32_t record) {
  QByteArray bytes;
  uint32_t byteLength = 0;
  if (!ReadRecord(record, &bytes, &byteLength)) return false;
  QTextCursor cursor(ui_->Display->document());
  cursor.movePosition(QTextCursor::End);
  const uint32_t characters = InsertRecordText(cursor, bytes);
  const uint32_t dropped = RecordWindow.Append({byteLength, characters});
  if (dropped > 0) RemoveDisplayText(0, dropped);
  return true;
}

void TMainForm::RemoveDisplayText(uint64_t from, uint64_t characters) {
  QTextCursor cursor(ui_->Display->document());
  cursor.setPosition(static_cast<int>(from));
  cursor.setPosition(static_cast<int>(from + characters), QTextCursor::KeepAnchor);
  cursor.removeSelectedText();
}

// The display's scroll value is the number of its first visible line.
uint64_t TMainForm::TopPosition() const {
  const int line = ui_->Display->verticalScrollBar()->value();
  const QTextBlock block = ui_->Display->document()->findBlockByLineNumber(line);
  if (!block.isValid()) return 0;
  uint64_t position = static_cast<uint64_t>(block.position());
  const int lineInBlock = line - block.firstLineNumber();
  const QTextLayout* layout = block.layout();
  if (lineInBlock > 0 && layout != nullptr && lineInBlock < layout->lineCount()) {
    position += static_cast<uint64_t>(layout->lineAt(lineInBlock).textStart());
  }
  return position;
}

int TMainForm::LineOfPosition(uint64_t p) const {
  const QTextBlock block = ui_->Display->document()->findBlock(static_cast<int>(p));
  if (!block.isValid()) return -1;
  int line = block.firstLineNumber();
  const QTextLayout* layout = block.layout();
  if (layout != nullptr && layout->lineCount() > 0) {
    const QTextLine inBlock =
        layout->lineForTextPosition(static_cast<int>(p) - block.position());
    if (inBlock.isValid()) line += inBlock.lineNumber();
  }
  return line;
}

void TMainForm::ScrollToPosition(uint64_t p) {
  const int line = LineOfPosition(p);
  if (line >= 0) ui_->Display->verticalScrollBar()->setValue(line);
}

// A record that begins with a line end (a paragraph break) starts on the line before its own
// text; its second character lies on the record's first line of its own.
uint64_t TMainForm::RecordTopPosition(uint32_t k) const {
  const uint64_t start = RecordWindow.OffsetOfRecord(k);
  return RecordWindow.CharactersOf(k) > 1 ? start + 1 : start;
}

void TMainForm::ScrollRecordToTop(uint32_t k) { ScrollToPosition(RecordTopPosition(k)); }

uint32_t TMainForm::RecordAtPosition(uint64_t p) const { return RecordWindow.RecordAtPosition(p); }

uint32_t TMainForm::TopRecord() const { return RecordAtPosition(TopPosition()); }

void TMainForm::SyncScrollBar(uint32_t k) {
  if (RecordCount == 0) return;
  QScrollBar* bar = ui_->VerticalScrollBar;
  bar->setValue(static_cast<int>(bar->maximum() * (static_cast<double>(k) / RecordCount)));
}

void TMainForm::MakeCurrent(uint32_t k) {
  CurrentRecord = HitRecord = k;
  SyncScrollBar(k);
}

void TMainForm::ShowRecordStatus() {
  QString status = QStringLiteral("Record %1 of %2").arg(CurrentRecord).arg(RecordCount);
  RecordPlace place;
  if (IndexOpen && FindRecord(CurrentRecord, &place)) {
    const QString cut = CutRecordNote(CurrentRecord, place);
    if (!cut.isEmpty()) status += QStringLiteral("; ") + cut;
  }
  ShowStatus(status);
}

void TMainForm::RecordUp() {
  if (!IndexOpen || Busy != nullptr) return;
  if (ContiguousMode) {
    UpdatesLock lock(ui_->Display);
    const uint32_t t = TopRecord();
    if (t > 1) {
      MakeCurrent(t - 1);
      FillWindow(t - 1);
      ScrollRecordToTop(t - 1);
    }
  } else if (CurrentRecord > 1) {
    LoadRecordAlone(CurrentRecord - 1);
  }
  if (CurrentRecord == 1) ui_->UpButton->setEnabled(false);
  if (CurrentRecord < RecordCount) ui_->DownButton->setEnabled(true);
  ShowRecordStatus();
}

// Near the end of the text the display cannot scroll the current record to the top; Down (and
// page down) then go on from the current record instead of from the top line.
void TMainForm::RecordDown() {
  if (!IndexOpen || Busy != nullptr) return;
  if (CurrentRecord < RecordCount) {
    if (ContiguousMode) {
      UpdatesLock lock(ui_->Display);
      uint32_t t = TopRecord() + 1;
      if (t <= CurrentRecord && DisplayAtBottom()) t = CurrentRecord + 1;
      MakeCurrent(t);
      FillWindow(t);
      ScrollRecordToTop(t);
    } else {
      LoadRecordAlone(CurrentRecord + 1);
    }
    if (CurrentRecord > 1) ui_->UpButton->setEnabled(true);
    if (CurrentRecord == RecordCount) ui_->DownButton->setEnabled(false);
  }
  ShowRecordStatus();
}

bool TMainForm::DisplayAtBottom() const {
  const QScrollBar* bar = ui_->Display->verticalScrollBar();
  return bar->value() == bar->maximum();
}

void TMainForm::Up1Click() { RecordUp(); }
void TMainForm::Down1Click() { RecordDown(); }
void TMainForm::UpButtonClick() { RecordUp(); }
void TMainForm::DownButtonClick() { RecordDown(); }

void TMainForm::ScrollDisplay(int action) {
  ui_->Display->verticalScrollBar()->triggerAction(
      static_cast<QAbstractSlider::SliderAction>(action));
}

// Every move of the record bar ends with the record it reached in the status bar.
void TMainForm::VerticalScrollBarScroll(int action) {
  if (!IndexOpen || Busy != nullptr) return;
  ScrollByRecordBar(action);
  ShowRecordStatus();
}

// The line arrows of one-record mode step by record, as the page codes do.
void TMainForm::ScrollByRecordBar(int action) {
  QScrollBar* bar = ui_->VerticalScrollBar;
  switch (action) {
    case QAbstractSlider::SliderSingleStepSub:
    case QAbstractSlider::SliderSingleStepAdd:
    case QAbstractSlider::SliderPageStepSub:
      if (!ContiguousMode) {
        action == QAbstractSlider::SliderSingleStepAdd ? RecordDown() : RecordUp();
        return;
      }
      {
        UpdatesLock lock(ui_->Display);
        ScrollDisplay(action);
        const uint32_t t = TopRecord();
        if (t == 0) return;
        MakeCurrent(t);
        FillWindow(t);
      }
      return;
    case QAbstractSlider::SliderPageStepAdd: {
      if (!ContiguousMode) {
        RecordDown();
        return;
      }
      UpdatesLock lock(ui_->Display);
      ScrollDisplay(action);
      const uint64_t p = std::min(TopPosition(), RecordWindow.Characters());
      uint32_t t = RecordAtPosition(p);
      if (t == 0) return;
      if (t < CurrentRecord && DisplayAtBottom()) t = CurrentRecord;
      MakeCurrent(t);
      FillWindow(t);
      if (t < RecordCount) {
        MakeCurrent(t + 1);
        ScrollRecordToTop(t + 1);
      }
      return;
    }
    case QAbstractSlider::SliderMove:
      if (!bar->isSliderDown()) ThumbReleased(bar->sliderPosition());
      return;
    case QAbstractSlider::SliderToMinimum:
      ShowRecord(1);
      bar->setValue(bar->minimum());
      return;
    case QAbstractSlider::SliderToMaximum:
      ShowRecord(RecordCount);
      bar->setValue(bar->maximum());
      return;
    default:
      return;
  }
}

void TMainForm::ThumbReleased(int position) {
  if (!IndexOpen) return;
  QScrollBar* bar = ui_->VerticalScrollBar;
  bar->setValue(position);
  const double span = bar->maximum() - bar->minimum() + 1;
  const auto k = static_cast<uint32_t>(bar->maximum() * (position / span));
  // A damaged pointer file may number no record at all; record 1 then reports itself missing.
  ShowRecord(std::clamp<uint32_t>(k, 1, std::max<uint32_t>(RecordCount, 1)));
  ShowRecordStatus();
}

void TMainForm::ContiguousText1Click() {
  if (ContiguousMode) {
    ContiguousMode = false;
    ui_->ContiguousText1->setChecked(false);
    const uint32_t top = TopRecord();
    RecordWindow.Clear();
    UpdatesLock lock(ui_->Display);
    ui_->Display->clear();
    LoadRecordAlone(top != 0 ? top : CurrentRecord);
  } else {
    ContiguousMode = true;
    ui_->ContiguousText1->setChecked(true);
    RecordPlace place;
    if (IndexOpen && FindRecord(CurrentRecord, &place)) {
      const auto characters =
          static_cast<uint32_t>(ui_->Display->document()->characterCount() - 1);
      RecordWindow.Reset(CurrentRecord, {place.length, characters});
      UpdatesLock lock(ui_->Display);
      FillWindow(CurrentRecord);
      ScrollRecordToTop(CurrentRecord);
    }
  }
  SaveDocumentSettings();
}

}  // namespace tessel
