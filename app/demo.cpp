#include "demo.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QFocusEvent>
#include <QFontDialog>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollBar>
#include <QShowEvent>
#include <QStatusTipEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QColor>
#include <algorithm>

#include "abkmrk.h"
#include "application_forms.h"
#include "about.h"
#include "display_text.h"
#include "find_dialog.h"
#include "rbkmrk.h"
#include "engine_calls.h"
#include "idx_status_form.h"
#include "index_file_dlg.h"
#include "index_text_file.h"
#include "open_form.h"
#include "platform/file_chooser.h"
#include "platform/help_system.h"
#include "platform/prompt_layer.h"
#include "platform/url_opener.h"
#include "platform/window_placement.h"
#include "splash.h"
#include "tessel32.h"
#include "ui_demo.h"

namespace tessel {

namespace {

const QString kErrorCaption = QStringLiteral("Error Message");

// The search box keeps this many pixels of the window's width free for its label and margin.
constexpr int kSearchBoxMargin = 132;

// The status window is repainted at most this often while a text is being indexed, so that
// it stays drawn when other windows pass over it.
constexpr qint64 kIndexingRepaintMilliseconds = 100;

std::string LocalFileName(const QString& name) { return QFile::encodeName(name).toStdString(); }

const QString kUnableToOpenText = QStringLiteral("Unable to open Text File");
const QString kRecordOutOfBounds =
    QStringLiteral("Can't load record.\nRecord Number Out of Bounds");

// Records are read in pieces of at most this many bytes.
constexpr qint64 kReadBlockBytes = 1023;
// The contiguous display keeps at least this much text around the current record.
constexpr uint64_t kCharactersBefore = 2048;
constexpr uint64_t kCharactersAfter = 4096;
// Queries longer than this are cut; the converted query may grow to four bytes per byte.
constexpr qsizetype kMaxQueryBytes = 1023;
constexpr size_t kConvertedBytesPerQueryByte = 4;
constexpr char kQueryOperators[] = "|&!";
// The hits of one search that are marked in the text; a search with more marks only these.
constexpr size_t kMostHighlightedHits = 100000;

bool IsWordCharacter(QChar c) { return c.unicode() < 128 && c.isLetterOrNumber(); }

uint32_t LittleEndian32(const unsigned char* bytes) {
  return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
         uint32_t{bytes[3]} << 24;
}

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

TMainForm::TMainForm(const DesktopServices& services, EngineCalls& engine,
                     ApplicationForms& forms)
    : services_(services),
      engine_(engine),
      forms_(forms),
      ui_(std::make_unique<Ui::TMainForm>()),
      statusPanel0_(new QLabel),
      FindDialog_(std::make_unique<TFindDialog>(TFindDialog::Form::FIND, this)),
      ReplaceDialog_(std::make_unique<TFindDialog>(TFindDialog::Form::REPLACE, this)),
      FontDialog_(std::make_unique<QFontDialog>(this)) {
  ui_->setupUi(this);
  QFont dialogFont(QStringLiteral("MS Sans Serif"));
  dialogFont.setPixelSize(11);
  FontDialog_->setOption(QFontDialog::DontUseNativeDialog);
  FontDialog_->setCurrentFont(dialogFont);
  ui_->VerticalScrollBar->setMinimum(1);
  ui_->SearchComboBox->lineEdit()->setMaxLength(static_cast<int>(kMaxQueryBytes));
  statusPanel0_->setObjectName(QStringLiteral("StatusPanel0"));
  statusPanel0_->setMinimumWidth(100);
  ui_->StatusBar->addPermanentWidget(statusPanel0_, 1);
  auto* separator = new QAction(this);
  separator->setObjectName(QStringLiteral("TheSeperator"));
  separator->setSeparator(true);
  ui_->Bookmarks1->addAction(separator);
  ConnectHandlers();

  CreateIndexManager();
  services_.help.SetHelpFile(QStringLiteral("LUMENOR.HLP"));
  ShowNoDocumentButtons();
  BookmarkUncheckedBitmap.load(QStringLiteral(":/MNUBKMRK"));
  BookmarkCheckedBitmap.load(QStringLiteral(":/MNUBKMRK"));
}

TMainForm::~TMainForm() {
  Close1Click();
  if (ResultVector != nullptr) engine_.DeleteResultVector(ResultVector, &EngineStatus);
  if (IndexManager != nullptr) engine_.DestroyIndexManager(IndexManager, &EngineStatus);
}

void TMainForm::ConnectHandlers() {
  const Ui::TMainForm& ui = *ui_;
  connect(ui.Open2, &QAction::triggered, this, &TMainForm::Open2Click);
  connect(ui.OpenButton, &QToolButton::clicked, this, &TMainForm::OpenButtonClick);
  connect(ui.Close1, &QAction::triggered, this, &TMainForm::Close1Click);
  connect(ui.CloseButton, &QToolButton::clicked, this, &TMainForm::CloseButtonClick);
  connect(ui.Exit1, &QAction::triggered, this, &TMainForm::Exit1Click);
  connect(ui.Help2, &QAction::triggered, this, &TMainForm::Help2Click);
  connect(ui.About2, &QAction::triggered, this, &TMainForm::About2Click);
  connect(ui.PoweredByTessel1, &QAction::triggered, this, &TMainForm::PoweredByTessel1Click);
  ConnectWebLinks();

  connect(ui.SaveTextFile1, &QAction::triggered, this, &TMainForm::SaveTextFile1Click);
  connect(ui.SaveTextFileAs1, &QAction::triggered, this, &TMainForm::SaveTextFileAs1Click);
  connect(ui.Print1, &QAction::triggered, this, &TMainForm::Print1Click);
  connect(ui.PrintButton, &QToolButton::clicked, this, &TMainForm::PrintButtonClick);
  connect(ui.Edit1, &QMenu::aboutToShow, this, &TMainForm::Edit1Click);
  connect(ui.Cut1, &QAction::triggered, this, &TMainForm::Cut1Click);
  connect(ui.Copy1, &QAction::triggered, this, &TMainForm::Copy1Click);
  connect(ui.Paste1, &QAction::triggered, this, &TMainForm::Paste1Click);
  connect(ui.Delete1, &QAction::triggered, this, &TMainForm::Delete1Click);
  connect(ui.SelectAll1, &QAction::triggered, this, &TMainForm::SelectAll1Click);
  connect(ui.InsertRecordDelimiter1, &QAction::triggered, this,
          &TMainForm::InsertRecordDelimiter1Click);
  connect(ui.Find1, &QAction::triggered, this, &TMainForm::Find1Click);
  connect(ui.FindandReplace1, &QAction::triggered, this, &TMainForm::FindandReplace1Click);
  connect(ui.PreviousHit1, &QAction::triggered, this, &TMainForm::PreviousHit1Click);
  connect(ui.NextHit1, &QAction::triggered, this, &TMainForm::NextHit1Click);
  connect(ui.PrevHitButton, &QToolButton::clicked, this, &TMainForm::PrevHitButtonClick);
  connect(ui.NextHitButton, &QToolButton::clicked, this, &TMainForm::NextHitButtonClick);
  connect(ui.Up1, &QAction::triggered, this, &TMainForm::Up1Click);
  connect(ui.Down1, &QAction::triggered, this, &TMainForm::Down1Click);
  connect(ui.UpButton, &QToolButton::clicked, this, &TMainForm::UpButtonClick);
  connect(ui.DownButton, &QToolButton::clicked, this, &TMainForm::DownButtonClick);
  connect(ui.Bookmarks1, &QMenu::aboutToShow, this, &TMainForm::Bookmarks1Click);
  connect(ui.AddBookmark1, &QAction::triggered, this, &TMainForm::AddBookmark1Click);
  connect(ui.DeleteBookmark1, &QAction::triggered, this, &TMainForm::DeleteBookmark1Click);
  connect(ui.Options2, &QAction::triggered, this, &TMainForm::Options2Click);
  connect(ui.ContiguousText1, &QAction::triggered, this, &TMainForm::ContiguousText1Click);
  connect(ui.VerticalScrollBar, &QScrollBar::actionTriggered, this,
          &TMainForm::VerticalScrollBarScroll);
  connect(ui.VerticalScrollBar, &QScrollBar::sliderReleased, this,
          [this] { ThumbReleased(ui_->VerticalScrollBar->sliderPosition()); });
  connect(FindDialog_.get(), &TFindDialog::Find, this, &TMainForm::FindDialogFind);
  connect(ReplaceDialog_.get(), &TFindDialog::Find, this, &TMainForm::FindDialogFind);
  connect(ReplaceDialog_.get(), &TFindDialog::Replace, this, &TMainForm::ReplaceDialogReplace);

  ui.SearchComboBox->installEventFilter(this);
}

void TMainForm::ConnectWebLinks() {
  const Ui::TMainForm& ui = *ui_;
  connect(ui.ProjectGutenberg1OfficialSite1, &QAction::triggered, this,
          &TMainForm::ProjectGutenberg1OfficialSite1Click);
  connect(ui.ProjectGutenburg11, &QAction::triggered, this, &TMainForm::ProjectGutenburg11Click);
  connect(ui.ProjectGutenberg21, &QAction::triggered, this, &TMainForm::ProjectGutenberg21Click);
  connect(ui.OnlineBookInitiative1, &QAction::triggered, this,
          &TMainForm::OnlineBookInitiative1Click);
  connect(ui.ChristianWorks1, &QAction::triggered, this, &TMainForm::ChristianWorks1Click);
  connect(ui.EarlyChristianWorks21, &QAction::triggered, this,
          &TMainForm::EarlyChristianWorks21Click);
  connect(ui.MedievalTexts1, &QAction::triggered, this, &TMainForm::MedievalTexts1Click);
  connect(ui.archiveorg1, &QAction::triggered, this, &TMainForm::archiveorg1Click);
  connect(ui.MiscTexts1, &QAction::triggered, this, &TMainForm::MiscTexts1Click);
  connect(ui.SubmitSuggestionsComments1, &QAction::triggered, this,
          &TMainForm::SubmitSuggestionsComments1Click);
  connect(ui.LumenorWebSite1, &QAction::triggered, this, &TMainForm::LumenorWebSite1Click);
}

// Without a manager no document can be opened; the engine's own words say why.
void TMainForm::CreateIndexManager() {
  IndexManager = engine_.CreateIndexManager(&EngineStatus);
  if (IndexManager != nullptr) return;
  char message[IX_STATUS_MESSAGE_SIZE] = {};
  engine_.GetStatusMessage(&EngineStatus, message);
  ui_->Open2->setEnabled(false);
  ui_->OpenButton->setEnabled(false);
  ShowError(QString::fromLatin1(message));
}

void TMainForm::FormShow() { services_.prompts.RunModal(forms_.SplashScreen()); }

void TMainForm::FormActivate() {
  if (SettingsLoaded) return;
  LoadAppSettings();
  SettingsLoaded = true;
}

void TMainForm::FormResize() {
  QComboBox* box = ui_->SearchComboBox;
  box->resize(width() - kSearchBoxMargin, box->height());
}

void TMainForm::DoHint(const QString& hint) { statusPanel0_->setText(hint); }

void TMainForm::SearchComboBoxEnter() { SearchBoxFocused = true; }

void TMainForm::SearchComboBoxExit() { SearchBoxFocused = false; }

bool TMainForm::FormKeyPress(QKeyEvent* key) {
  const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
  if (!enter || !SearchBoxFocused) return false;
  if (!RetrievalOpen) {
    ShowError(QStringLiteral("An Index File Must be Opened First"));
    return false;
  }
  // Enter belongs to the search of the open index, not to the search box.
  const QString query = ui_->SearchComboBox->currentText();
  RunSearch(query);
  AddSearchToHistory(query);
  return true;
}

void TMainForm::Open2Click() {
  TOpenTextFileForm& dialog = forms_.OpenTextFileForm();
  if (services_.prompts.RunModal(dialog) != QDialog::Accepted) return;
  const QString name = dialog.FileName();
  switch (dialog.ChosenOption()) {
    case TOpenTextFileForm::Option::OPEN_INDEXED:
      OpenAndShowIndexedDocument(name);
      break;
    case TOpenTextFileForm::Option::INDEX:
      if (OpenAndIndexTextFile(name)) OpenAndShowIndexedDocument(name);
      break;
    case TOpenTextFileForm::Option::EDIT:
      OpenTextFileForEditing(name);
      break;
  }
  AddFileNameToHistoryList(name);
  ui_->CloseButton->setEnabled(true);
  ui_->PrintButton->setEnabled(true);
}

void TMainForm::OpenButtonClick() { Open2Click(); }

void TMainForm::Close1Click() {
  if (EditMode && ui_->Display->document()->isModified()) {
    const QMessageBox::StandardButton answer = services_.prompts.Ask(
        this, QStringLiteral("Save Text File?"), QString(),
        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    if (answer == QMessageBox::Cancel) return;
    if (answer == QMessageBox::Yes) {
      if (SaveFileName.isEmpty()) {
        SaveTextFileAs1Click();
      } else {
        SaveTextFile1Click();
      }
    }
  }
  ShowNoDocumentButtons();
  if (EditMode) {
    EditMode = false;
    ui_->Display->clear();
  }
  if (IndexOpen || RetrievalOpen) {
    CloseDocumentIndex();
    ui_->Display->clear();
    SaveDocumentSettings();
    DocumentSettingsFile.reset();
    CloseDocumentFiles();
    Bookmarks.clear();
    RecordWindow.Clear();
  }
  EmptyDisplay();
}

void TMainForm::CloseButtonClick() { Close1Click(); }

// Saving does not clear the display's modified state, so Close asks about saving once more.
void TMainForm::Exit1Click() {
  if (ui_->Display->document()->isModified() && EditMode) {
    const QMessageBox::StandardButton answer =
        services_.prompts.Ask(this, QStringLiteral("Save File Before Exit?"),
                              QStringLiteral("Save Verify"), QMessageBox::Ok | QMessageBox::Cancel);
    if (answer == QMessageBox::Ok) SaveTextFileAs1Click();
  }
  SaveAppSettings();
  Close1Click();
  close();
}

void TMainForm::Help2Click() {
  services_.help.JumpToTopic(QString::fromLatin1(HelpSystem::kContentsTopic));
}

void TMainForm::About2Click() { services_.prompts.RunModal(forms_.AboutBox()); }

void TMainForm::PoweredByTessel1Click() {
  services_.help.JumpToTopic(QStringLiteral("Powered_By_Tessel"));
}

void TMainForm::SubmitSuggestionsComments1Click() { OpenWebLink(WebLink::SUGGESTIONS_MAIL); }

void TMainForm::LumenorWebSite1Click() { OpenWebLink(WebLink::HOME_PAGE); }

void TMainForm::ProjectGutenberg1OfficialSite1Click() { OpenWebLink(WebLink::LITERATURE_SITE); }

void TMainForm::ProjectGutenburg11Click() { OpenWebLink(WebLink::LITERATURE_LIST); }

void TMainForm::ProjectGutenberg21Click() { OpenWebLink(WebLink::LITERATURE_FILE_ARCHIVE); }

void TMainForm::OnlineBookInitiative1Click() { OpenWebLink(WebLink::ONLINE_BOOK_ARCHIVE); }

void TMainForm::ChristianWorks1Click() { OpenWebLink(WebLink::CHRISTIAN_WORKS_LIBRARY); }

void TMainForm::EarlyChristianWorks21Click() { OpenWebLink(WebLink::CHRISTIAN_HISTORY_ARCHIVE); }

void TMainForm::MedievalTexts1Click() { OpenWebLink(WebLink::MEDIEVAL_SOURCEBOOK); }

void TMainForm::archiveorg1Click() { OpenWebLink(WebLink::ETEXT_ARCHIVE); }

void TMainForm::MiscTexts1Click() { OpenWebLink(WebLink::CLASSICAL_RELIGIOUS_TEXTS); }

// ---- Opening an indexed document and the record display ----

void TMainForm::OpenAndShowIndexedDocument(const QString& name) {
  OpenIndexedDocument(name);
  if (!IndexOpen) return;
  ShowRecord(1);
  ShowIndexedDocumentControls(true);
}

// The settings and bookmarks are read first and stay even when the document cannot be opened.
void TMainForm::OpenIndexedDocument(const QString& name) {
  const DocumentFileSet files = DocumentFilesFor(LocalFileName(name));
  DocumentSettingsFile = files.settings;
  const DocumentSettings settings = LoadDocumentSettings(files.settings);
  Bookmarks = settings.bookmarks;
  ContiguousMode = settings.contiguous_text;
  ui_->ContiguousText1->setChecked(ContiguousMode);
  // The document open until now goes first, so that no failure below leaves its index open
  // without its files.
  CloseDocumentIndex();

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

void TMainForm::ScrollToPosition(uint64_t p) {
  const QTextBlock block = ui_->Display->document()->findBlock(static_cast<int>(p));
  if (!block.isValid()) return;
  int line = block.firstLineNumber();
  const QTextLayout* layout = block.layout();
  if (layout != nullptr && layout->lineCount() > 0) {
    const QTextLine inBlock =
        layout->lineForTextPosition(static_cast<int>(p) - block.position());
    if (inBlock.isValid()) line += inBlock.lineNumber();
  }
  ui_->Display->verticalScrollBar()->setValue(line);
}

void TMainForm::ScrollRecordToTop(uint32_t k) { ScrollToPosition(RecordWindow.OffsetOfRecord(k)); }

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
  statusPanel0_->setText(QStringLiteral("Record %1 of %2").arg(CurrentRecord).arg(RecordCount));
}

void TMainForm::RecordUp() {
  if (!IndexOpen) return;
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
  if (!IndexOpen) return;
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

// The line arrows of one-record mode step by record, as the page codes do.
void TMainForm::VerticalScrollBarScroll(int action) {
  if (!IndexOpen) return;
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

// ---- Searching ----

void TMainForm::RunSearch(const QString& query) {
  const std::string text = QueryBytes(query);
  std::vector<char> converted(kConvertedBytesPerQueryByte * text.size() + 1, '\0');
  engine_.ConvertQuery(text.c_str(), converted.data());
  if (ResultVector != nullptr) engine_.DeleteResultVector(ResultVector, &EngineStatus);
  ResultVector = engine_.ProcessQuery(IndexManager, kQueryOperators, converted.data(),
                                      &EngineStatus);
  if (EngineStatus < 0) {
    char message[IX_STATUS_MESSAGE_SIZE] = {};
    engine_.GetStatusMessage(&EngineStatus, message);
    statusPanel0_->setText(QString::fromLatin1(message));
    return;
  }
  uint32_t positions = 0;
  engine_.NumHits(ResultVector, &HitTotal, &HitRecordTotal, &positions, &EngineStatus);
  if (HitTotal == 0) return;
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

void TMainForm::NextHit() { StepHit(true); }

void TMainForm::PreviousHit() { StepHit(false); }

// Past the first or last record with hits the engine answers the end of the vector, and
// nothing changes.
void TMainForm::StepHit(bool forward) {
  if (ResultVector == nullptr) return;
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
  statusPanel0_->setText(QStringLiteral("Hit %1 of %2, Record %3 of %4")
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


// ---- Bookmarks and the font ----

void TMainForm::AddBookmark1Click() {
  if (Bookmarks.size() >= kMaxBookmarks) {
    services_.prompts.Inform(this,
                             QStringLiteral("All the Bookmarks are In Use.\nPlease delete a "
                                            "bookmark before adding a new one."),
                             QStringLiteral("Bookmark Error"));
    return;
  }
  TAddBookmarkForm& form = forms_.AddBookmarkForm();
  if (services_.prompts.RunModal(form) != QDialog::Accepted) return;
  const uint32_t top = ContiguousMode ? TopRecord() : 0;
  Bookmarks.push_back({form.Title().toStdString(), top != 0 ? top : CurrentRecord});
  SaveDocumentSettings();
}

void TMainForm::DeleteBookmark1Click() {
  TRemoveBookmarkForm& form = forms_.RemoveBookmarkForm();
  std::vector<std::string> names;
  for (const Bookmark& bookmark : Bookmarks) names.push_back(bookmark.name);
  form.SetBookmarkNames(names);
  if (services_.prompts.RunModal(form) != QDialog::Accepted) return;
  std::vector<Bookmark> kept;
  for (size_t i = 0; i < Bookmarks.size(); ++i) {
    if (!form.IsSelected(static_cast<int>(i))) kept.push_back(Bookmarks[i]);
  }
  Bookmarks = std::move(kept);
  SaveDocumentSettings();
}

void TMainForm::Bookmarks1Click() { RebuildBookmarkMenu(); }

// Bookmark entries stand after Add, Delete and the separator, and end with a separator of
// their own.
void TMainForm::RebuildBookmarkMenu() {
  constexpr int kFirstEntry = 3;
  QMenu* menu = ui_->Bookmarks1;
  if (TrailingSeparator != nullptr) {
    const QList<QAction*> items = menu->actions();
    const qsizetype end = items.indexOf(TrailingSeparator);
    for (qsizetype i = kFirstEntry; i <= end; ++i) {
      menu->removeAction(items[i]);
      delete items[i];
    }
    TrailingSeparator = nullptr;
  }
  if (Bookmarks.empty()) return;
  QIcon mark;
  mark.addPixmap(BookmarkUncheckedBitmap, QIcon::Normal, QIcon::Off);
  mark.addPixmap(BookmarkCheckedBitmap, QIcon::Normal, QIcon::On);
  for (size_t i = 0; i < Bookmarks.size(); ++i) {
    auto* item = new QAction(QString::fromStdString(Bookmarks[i].name), menu);
    item->setIcon(mark);
    connect(item, &QAction::triggered, this, [this, item] { BookmarkClick(item); });
    menu->insertAction(menu->actions().value(kFirstEntry + static_cast<int>(i), nullptr), item);
  }
  TrailingSeparator = new QAction(QStringLiteral("-"), menu);
  TrailingSeparator->setSeparator(true);
  menu->insertAction(
      menu->actions().value(kFirstEntry + static_cast<int>(Bookmarks.size()), nullptr),
      TrailingSeparator);
}

void TMainForm::BookmarkClick(QAction* item) {
  const qsizetype i = ui_->Bookmarks1->actions().indexOf(item) - 3;
  if (i < 0 || static_cast<size_t>(i) >= Bookmarks.size()) return;
  const uint32_t record = Bookmarks[static_cast<size_t>(i)].record;
  ShowRecord(record);
  CurrentRecord = HitRecord = record;
}

// Every way of closing the dialog, Cancel included, hands its font to the display.
void TMainForm::Options2Click() {
  services_.prompts.RunModal(*FontDialog_);
  ui_->Display->setFont(FontDialog_->currentFont());
}

// ---- Editing, finding, saving and printing ----

void TMainForm::Edit1Click() {
  const bool selected = ui_->Display->textCursor().hasSelection();
  ui_->Cut1->setEnabled(selected);
  ui_->Copy1->setEnabled(selected);
  ui_->Paste1->setEnabled(!QGuiApplication::clipboard()->text().isEmpty());
}

void TMainForm::Cut1Click() { ui_->Display->cut(); }
void TMainForm::Copy1Click() { ui_->Display->copy(); }
void TMainForm::Paste1Click() { ui_->Display->paste(); }

void TMainForm::Delete1Click() { ui_->Display->textCursor().removeSelectedText(); }

void TMainForm::SelectAll1Click() { ui_->Display->selectAll(); }

void TMainForm::InsertRecordDelimiter1Click() {
  QTextCursor cursor = ui_->Display->textCursor();
  cursor.insertText(QStringLiteral("<REC>"));
  ui_->Display->setTextCursor(cursor);
}

void TMainForm::Find1Click() {
  FindDialog_->show();
  FindDialog_->raise();
}

void TMainForm::FindandReplace1Click() {
  ReplaceDialog_->show();
  ReplaceDialog_->raise();
}

bool TMainForm::FindInDisplay(const TFindDialog& dialog, int from) {
  if (dialog.FindText().isEmpty()) return false;
  QTextDocument::FindFlags flags;
  if (dialog.MatchCase()) flags |= QTextDocument::FindCaseSensitively;
  if (dialog.WholeWord()) flags |= QTextDocument::FindWholeWords;
  const QTextCursor found = ui_->Display->document()->find(dialog.FindText(), from, flags);
  if (found.isNull()) return false;
  ui_->Display->setFocus();
  ui_->Display->setTextCursor(found);
  return true;
}

// The search always runs forward, from the end of the selection or from the start.
void TMainForm::FindDialogFind() {
  const auto* dialog = qobject_cast<const TFindDialog*>(sender());
  const QTextCursor cursor = ui_->Display->textCursor();
  FindInDisplay(dialog != nullptr ? *dialog : *FindDialog_,
                cursor.hasSelection() ? cursor.selectionEnd() : 0);
}

// Each search of Replace All goes on after the text just inserted, so a replacement holding
// the search text ends.
void TMainForm::ReplaceDialogReplace(bool replaceAll) {
  const TFindDialog& dialog = *ReplaceDialog_;
  if (!replaceAll) {
    QTextCursor cursor = ui_->Display->textCursor();
    if (!cursor.hasSelection()) return;
    cursor.insertText(dialog.ReplaceText());
    ui_->Display->setTextCursor(cursor);
    return;
  }
  int from = 0;
  while (FindInDisplay(dialog, from)) {
    QTextCursor cursor = ui_->Display->textCursor();
    cursor.insertText(dialog.ReplaceText());
    ui_->Display->setTextCursor(cursor);
    from = cursor.position();
  }
}

void TMainForm::SaveTextFile1Click() {
  if (SaveFileName.isEmpty()) {
    SaveTextFileAs1Click();
    return;
  }
  WriteDisplayTo(SaveFileName);
}

void TMainForm::SaveTextFileAs1Click() {
  const FileDialogSettings SaveDialog{FileDialogSettings::Purpose::SAVE, QString(),
                                      QString::fromLatin1(kTextFileFilter),
                                      QStringLiteral("txt"), QString()};
  QString name;
  if (!services_.files.Choose(this, SaveDialog, &name)) return;
  SaveFileName = name;
  SaveTextFile1Click();
}

// Every line of the display, each ended by a line end; a text that ends with a line end has
// no empty line after it, so an opened text saves back as it was.
void TMainForm::WriteDisplayTo(const QString& fileName) {
  QFile file(fileName);
  QByteArray bytes = ui_->Display->toPlainText().toUtf8();
  if (!bytes.isEmpty() && !bytes.endsWith('\n')) bytes.append('\n');
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
    ShowError(QStringLiteral("Unable to save the text file\n%1").arg(fileName));
  }
}

void TMainForm::Print1Click() {
  QPrinter printer;
  QPrintDialog dialog(&printer, this);
  if (services_.prompts.RunModal(dialog) != QDialog::Accepted) return;
  printer.setDocName(QString());
  ui_->Display->print(&printer);
}

void TMainForm::PrintButtonClick() { Print1Click(); }

// Hints of the window's controls and menu items arrive as status tips.
bool TMainForm::event(QEvent* event) {
  if (event->type() == QEvent::StatusTip) {
    DoHint(static_cast<QStatusTipEvent*>(event)->tip());
    return true;
  }
  return QMainWindow::event(event);
}

// The window previews the search box's keys and follows its focus. A popup of the box's own
// list takes the focus only for a moment.
bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched != ui_->SearchComboBox) return QMainWindow::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::KeyPress:
      return FormKeyPress(static_cast<QKeyEvent*>(event));
    case QEvent::FocusIn:
      SearchComboBoxEnter();
      break;
    case QEvent::FocusOut:
      if (static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
        SearchComboBoxExit();
      }
      break;
    default:
      break;
  }
  return QMainWindow::eventFilter(watched, event);
}

void TMainForm::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (event->spontaneous()) return;
  CenterOnScreen(*this);
  FormShow();
}

void TMainForm::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) FormActivate();
}

void TMainForm::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  FormResize();
}

void TMainForm::ShowNoDocumentButtons() {
  for (QToolButton* button : {ui_->PrintButton, ui_->PrevHitButton, ui_->NextHitButton,
                              ui_->UpButton, ui_->DownButton, ui_->CloseButton}) {
    button->setEnabled(false);
  }
  ui_->OpenButton->setEnabled(IndexManager != nullptr);
}

void TMainForm::ShowIndexedDocumentControls(bool visible) {
  ui_->ContiguousText1->setVisible(visible);
  ui_->Bookmarks1->menuAction()->setVisible(visible);
  ui_->VerticalScrollBar->setVisible(visible);
}

void TMainForm::EmptyDisplay() {
  ui_->Display->setUpdatesEnabled(false);
  ui_->Display->clear();
  ui_->Display->setUpdatesEnabled(true);
}

// Indexing runs to completion here; the status window only says that it runs. The text is
// checked first so that a missing file gets its own message before anything is created.
bool TMainForm::OpenAndIndexTextFile(const QString& name) {
  TIndexFileDialog& choices = forms_.IndexFileDialog();
  services_.prompts.RunModal(choices);
  if (!choices.Accepted()) return false;
  QFile text(name);
  if (!text.open(QIODevice::ReadOnly)) {
    ShowError(QStringLiteral("Unable to open file\nto be indexed"));
    return false;
  }
  text.close();

  ShowIndexingStatus();
  QElapsedTimer sinceRepaint;
  sinceRepaint.start();
  const IndexingProgress repaint = [&sinceRepaint](uint64_t, uint64_t) {
    if (sinceRepaint.elapsed() < kIndexingRepaintMilliseconds) return;
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    sinceRepaint.restart();
  };
  std::string failure;
  IndexTextFile(IndexManager, LocalFileName(name), choices.IndexMode(), choices.BreakMode(),
                &EngineStatus, &failure, repaint);
  ContiguousMode = choices.DisplayContiguously();
  SaveContiguousText(DocumentFilesFor(LocalFileName(name)).settings, ContiguousMode);
  forms_.IndexingStatus().hide();
  if (EngineStatus < 0) {
    ShowError(QStringLiteral("Unable to index the text file\n%1")
                  .arg(QString::fromLocal8Bit(failure.c_str())));
    return false;
  }
  return true;
}

void TMainForm::ShowIndexingStatus() {
  TIndexingStatus& status = forms_.IndexingStatus();
  status.show();
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  status.repaint();
  repaint();
}

void TMainForm::OpenTextFileForEditing(const QString& name) {
  QFile file(name);
  if (!file.open(QIODevice::ReadOnly)) {
    services_.prompts.Inform(this, QStringLiteral("Cannot open file \"%1\".").arg(name),
                             QCoreApplication::applicationName());
    return;
  }
  RecordWindow.Clear();
  ui_->Display->setUndoRedoEnabled(true);
  ui_->Display->setPlainText(DecodeDisplayText(file.readAll()));
  ui_->Display->document()->setModified(false);
  EditMode = true;
  ShowIndexedDocumentControls(false);
}

void TMainForm::AddFileNameToHistoryList(const QString& name) {
  appSettings_.AddFileNameToHistoryList(LocalFileName(name));
  forms_.OpenTextFileForm().SetFileHistory(appSettings_.file_history);
}

void TMainForm::LoadAppSettings() {
  appSettings_ = AppSettingsFile().Read();
  forms_.OpenTextFileForm().SetFileHistory(appSettings_.file_history);
  QFont font = ui_->Display->font();
  font.setFamily(QString::fromStdString(appSettings_.font_name));
  if (appSettings_.font_size > 0) font.setPointSize(appSettings_.font_size);
  ui_->Display->setFont(font);
}

void TMainForm::SaveAppSettings() {
  const QFont font = ui_->Display->font();
  appSettings_.font_name = font.family().toStdString();
  appSettings_.font_size = font.pointSize();
  AppSettingsFile().Write(appSettings_);
}

void TMainForm::SaveDocumentSettings() {
  if (!DocumentSettingsFile) return;
  tessel::SaveDocumentSettings(*DocumentSettingsFile, DocumentSettings{Bookmarks, ContiguousMode});
}

void TMainForm::OpenWebLink(WebLink link) {
  services_.urls.Open(QString::fromStdString(appSettings_.Address(link)));
}

void TMainForm::ShowError(const QString& text) {
  services_.prompts.Inform(this, text, kErrorCaption);
}

}  // namespace tessel
