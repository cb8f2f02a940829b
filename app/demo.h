// TMainForm: the main window of Lumenor. Owns the engine's index manager for the life of the
// window, the open document's files and settings, the file history and font of the
// application settings, and the state of the speed buttons; shows the dialogs that
// ApplicationForms keeps. Every engine call it makes goes through EngineCalls; every question
// and modal dialog through the prompt layer. Created first at start-up by ApplicationForms.
//
// Document states: no document (construction, Close); a text being edited (File > Open for
// editing); an indexed document (opened for reading and searching, shown by the record
// display). Open and Index Text File indexes a text and records its display mode; it leaves
// the window with no document open.
#pragma once

#include <QMainWindow>
#include <QPixmap>
#include <QString>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app_settings.h"
#include "document_settings.h"
#include "platform/desktop_services.h"

class QFile;
class QKeyEvent;
class QLabel;

namespace Ui {
class TMainForm;
}

namespace tessel {

class ApplicationForms;
class EngineCalls;

class TMainForm : public QMainWindow {
  Q_OBJECT

 public:
  // REQUIRES: services, engine and forms outlive the window; the dialogs of forms exist by
  // the time the window handles its first event.
  TMainForm(const DesktopServices& services, EngineCalls& engine, ApplicationForms& forms);
  // Closes the document as File > Close does (a Cancel there does not stop the destruction)
  // and destroys the index manager.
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

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // The records the contiguous display holds.
  struct RecordWindowSpan {
    std::array<uint32_t, 500> lengths{};
    uint32_t first = 0;
    uint32_t count = 0;
  };

  void ConnectHandlers();
  void ConnectWebLinks();
  void CreateIndexManager();
  // Enter in the search box; returns whether the key was consumed.
  bool FormKeyPress(QKeyEvent* key);
  void ShowNoDocumentButtons();
  void ShowIndexedDocumentControls(bool visible);
  void EmptyDisplay();
  void OpenAndIndexTextFile(const QString& name);
  void OpenTextFileForEditing(const QString& name);
  void ShowIndexingStatus();
  void AddFileNameToHistoryList(const QString& name);
  void LoadAppSettings();
  void SaveAppSettings();
  void SaveDocumentSettings();
  void OpenWebLink(WebLink link);
  void ShowError(const QString& text);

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
  bool IndexOpen = false;
  bool RetrievalOpen = false;
  bool EditMode = false;
  bool ContiguousMode = true;
  bool SettingsLoaded = false;
  bool SearchBoxFocused = false;
  QString SaveFileName;
  // The open document's settings file, by name; none while no indexed document is open.
  std::optional<std::string> DocumentSettingsFile;
  void* ResultVector = nullptr;
  std::vector<Bookmark> Bookmarks;
  RecordWindowSpan RecordWindow;
  QPixmap BookmarkUncheckedBitmap;
  QPixmap BookmarkCheckedBitmap;
};

}  // namespace tessel
