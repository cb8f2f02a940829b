// TMainForm: the main window of Lumenor. Owns the engine's index manager for the life of the
// window, the open document's files and settings, the file history and font of the
// application settings, and the state of the speed buttons; shows the dialogs that
// ApplicationForms keeps. Every engine call it makes goes through EngineCalls; every question
// and modal dialog through the prompt layer. Created first at start-up by ApplicationForms.
//
// Document states: no document (construction, Close); a text being edited (File > Open for
// editing); an indexed document (opened for reading and searching, shown by the record
// display). Open and Index Text File indexes a text, records its display mode and opens it as
// an indexed document.
//
// The record display shows one record, or (contiguous mode) a stretch of the text around the
// current record that RecordWindow describes; only those records are ever read from the text.
#pragma once

#include <QMainWindow>
#include <QPixmap>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app_settings.h"
#include "document_settings.h"
#include "index_text_file.h"
#include "record_window_span.h"
#include "text_file_format.h"
#include "platform/desktop_services.h"

class QFile;
class QFontDialog;
class QKeyEvent;
class QLabel;
class QTextCursor;

namespace Ui {
class TMainForm;
}

namespace tessel {

class ApplicationForms;
class EngineCalls;
class IniFile;
class WorkerRun;
class TFindDialog;

class TMainForm : public QMainWindow {
  Q_OBJECT

 public:
  // REQUIRES: services, engine and forms outlive the window; the dialogs of forms exist by
  // the time the window handles its first event.
  TMainForm(const DesktopServices& services, EngineCalls& engine, ApplicationForms& forms);
  // Closes the document as File > Close does (a Cancel there does not stop the destruction;
  // Close releases the last search's result vector too) and destroys the index manager.
  ~TMainForm() override;

 public slots:
  void FormShow();
  void FormActivate();
  void FormResize();
  // Shows the long part of the hint of the control or menu item under the mouse.
  void DoHint(const QString& hint);
  void SearchComboBoxEnter();
  void SearchComboBoxExit();

  void Open2Click();
  void OpenButtonClick();
  void Close1Click();
  void CloseButtonClick();
  void Exit1Click();

  void Help2Click();
  void About2Click();
  void PoweredByTessel1Click();
  void SubmitSuggestionsComments1Click();
  void LumenorWebSite1Click();
  void ProjectGutenberg1OfficialSite1Click();
  void ProjectGutenburg11Click();
  void ProjectGutenberg21Click();
  void OnlineBookInitiative1Click();
  void ChristianWorks1Click();
  void EarlyChristianWorks21Click();
  void MedievalTexts1Click();
  void archiveorg1Click();
  void MiscTexts1Click();

  // Commands of the record display, searching, bookmarks, the font and the editor. They are
  // wired to their menu items and buttons, and do nothing until those parts of the window
  // exist.
  void SaveTextFile1Click();
  void SaveTextFileAs1Click();
  void Print1Click();
  void PrintButtonClick();
  void Edit1Click();
  void Cut1Click();
  void Copy1Click();
  void Paste1Click();
  void Delete1Click();
  void SelectAll1Click();
  void InsertRecordDelimiter1Click();
  void Find1Click();
  void FindandReplace1Click();
  void PreviousHit1Click();
  void NextHit1Click();
  void PrevHitButtonClick();
  void NextHitButtonClick();
  void Up1Click();
  void Down1Click();
  void UpButtonClick();
  void DownButtonClick();
  void Bookmarks1Click();
  void AddBookmark1Click();
  void DeleteBookmark1Click();
  void Options2Click();
  void ContiguousText1Click();
  void VerticalScrollBarScroll(int action);
  void FindDialogFind();
  void ReplaceDialogReplace(bool replaceAll);

  // The record display; public for the commands of other windows and for tests.
  void OpenIndexedDocument(const QString& name);
  void ShowRecord(uint32_t k);
  void LoadRecordAlone(uint32_t k);
  void ShowRecordContiguous(uint32_t k);
  void FillWindow(uint32_t k);
  void ScrollRecordToTop(uint32_t k);
  uint32_t RecordAtPosition(uint64_t p) const;
  uint32_t TopRecord() const;
  void SyncScrollBar(uint32_t k);
  // Searches the open index for query, shows the first record with hits.
  void RunSearch(const QString& query);
  void NextHit();
  void PreviousHit();
  void AddSearchToHistory(const QString& text);
  void RebuildBookmarkMenu();

  uint32_t CurrentRecordNumber() const { return CurrentRecord; }
  uint32_t RecordTotal() const { return RecordCount; }
  const RecordWindowSpan& DisplayedRecords() const { return RecordWindow; }
  const std::vector<Bookmark>& DocumentBookmarks() const { return Bookmarks; }
  TFindDialog& FindDialog() { return *FindDialog_; }
  TFindDialog& ReplaceDialog() { return *ReplaceDialog_; }
  QFontDialog& FontDialog() { return *FontDialog_; }

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void StepHit(bool forward);
  uint32_t HitSteps() const;
  void ShowCurrentHit();
  std::optional<uint64_t> PlaceOfHitWord() const;
  // Releases the last search's vector and clears its hits, marks and hit buttons.
  void ForgetSearch();
  void* ProcessQueryAside(const char* converted);
  void SetUpSearchBox();
  void ConnectHandlers();
  void ConnectWebLinks();
  void CreateIndexManager();
  // Enter in the search box; returns whether the key was consumed.
  bool FormKeyPress(QKeyEvent* key);
  void ShowNoDocumentButtons();
  void ShowIndexedDocumentControls(bool visible);
  void EnableSearchAndNavigation(bool enabled);
  // File > Close; returns 0 when the user cancelled saving an edited text (nothing changed).
  bool CloseDocument();
  // Shows a record or hit message in status panel 0; hints cover it only while they last.
  void ShowStatus(const QString& text);
  void EmptyDisplay();
  // 1 when the text was indexed.
  bool OpenAndIndexTextFile(const QString& name);
  // Compares the text with what its index was built from and, when they differ, asks whether
  // to index it again (or only what was appended) and does so; 1 when the document may be
  // opened. REQUIRES: no index is open.
  bool BringIndexUpToDate(const QString& name);
  // Open and Index Text File for a text indexed before; 1 when it was indexed.
  bool IndexTextAgain(const QString& name);
  // 1 when the text appended since indexing was indexed.
  bool IndexAppendedTextOf(const QString& name);
  // Runs an indexing job on a worker thread while the status window shows its progress and
  // offers Cancel; 0 when it was cancelled.
  bool RunIndexing(const std::function<void(const IndexingControl&)>& job);
  void OpenAndShowIndexedDocument(const QString& name);
  void ThumbReleased(int position);
  void ScrollByRecordBar(int action);
  void BookmarkClick(QAction* item);
  void OpenTextFileForEditing(const QString& name);
  void EnableDocumentCommands(bool enabled);
  void AddFileNameToHistoryList(const QString& name);
  void LoadAppSettings();
  void SaveAppSettings();
  void LoadWindowAndSearches(const IniFile& ini);
  void SaveWindowAndSearches(IniFile& ini) const;
  void SaveDocumentSettings();
  void OpenWebLink(WebLink link);
  void ShowError(const QString& text);
  void CloseDocumentFiles();
  // Ends the document's retrieval session and closes its index, whichever of them are open.
  void CloseDocumentIndex();
  // Reads record k's text, with the messages of a record that cannot be read. 1/0.
  bool ReadRecord(uint32_t k, QByteArray* bytes, uint32_t* byteLength);
  bool FindRecord(uint32_t k, RecordPlace* place);
  // Inserts text at cursor; returns the number of display characters it took.
  uint32_t InsertRecordText(QTextCursor& cursor, const QByteArray& bytes);
  bool PrependRecord(uint32_t record);
  bool AppendRecord(uint32_t record);
  void RemoveDisplayText(uint64_t from, uint64_t characters);
  uint64_t TopPosition() const;
  void ScrollToPosition(uint64_t p);
  // The display line (from 0) that holds character position p.
  int LineOfPosition(uint64_t p) const;
  // The position of record k's first line of its own in the contiguous display.
  uint64_t RecordTopPosition(uint32_t k) const;
  void ScrollDisplay(int action);
  void ShowRecordStatus();
  void ShowHitStatus();
  void MakeCurrent(uint32_t k);
  void SetUpDownButtons();
  bool DisplayAtBottom() const;
  void RecordUp();
  void RecordDown();
  void CollectHitWords();
  void HighlightHits();
  bool FindInDisplay(const TFindDialog& dialog, int from);
  void WriteDisplayTo(const QString& fileName);
  // Asks which records to print and reads them; 0 when the user cancelled or they cannot all
  // be printed.
  bool TextOfRecordsToPrint(QString* text);

  const DesktopServices services_;
  EngineCalls& engine_;
  ApplicationForms& forms_;
  std::unique_ptr<Ui::TMainForm> ui_;
  QLabel* statusPanel0_;
  AppSettings appSettings_;

  void* IndexManager = nullptr;
  int32_t EngineStatus = 0;
  std::unique_ptr<QFile> TextFile;
  std::unique_ptr<QFile> PointerFile;
  uint32_t CurrentRecord = 1;
  uint32_t HitRecord = 1;
  uint32_t RecordCount = 0;
  uint32_t HitTotal = 0;
  uint32_t HitRecordTotal = 0;
  uint32_t HitNumber = 0;
  // The word position of the current hit in its record; 0 in a record-level index.
  uint32_t HitWord = 0;
  bool IndexOpen = false;
  bool RetrievalOpen = false;
  bool EditMode = false;
  bool ContiguousMode = true;
  bool SettingsLoaded = false;
  bool SearchBoxFocused = false;
  QString SaveFileName;
  // How the text being edited was read, and so how it is saved.
  TextFileFormat EditedFormat;
  // The indexing run or search under way on a worker thread, if any. It owns the index
  // manager meanwhile: the window does not close, and opening, closing, searching and moving
  // through records do nothing.
  WorkerRun* Busy = nullptr;
  // The record or hit message that status panel 0 shows when no hint covers it.
  QString StatusText;
  // The open document's settings file, by name; none while no indexed document is open.
  std::optional<std::string> DocumentSettingsFile;
  void* ResultVector = nullptr;
  std::vector<Bookmark> Bookmarks;
  RecordWindowSpan RecordWindow;
  std::unique_ptr<TFindDialog> FindDialog_;
  std::unique_ptr<TFindDialog> ReplaceDialog_;
  std::unique_ptr<QFontDialog> FontDialog_;
  QAction* TrailingSeparator = nullptr;
  // The word positions of the last search's hits by record, when its index counts words.
  std::map<uint32_t, std::vector<uint32_t>> HitWords;
  QPixmap BookmarkUncheckedBitmap;
  QPixmap BookmarkCheckedBitmap;
};

}  // namespace tessel
