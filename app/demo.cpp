#include "demo.h"

#include <QCoreApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QFile>
#include <QFocusEvent>
#include <QFontDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QShortcut>
#include <QShowEvent>
#include <QStatusTipEvent>

#include "application_forms.h"
#include "about.h"
#include "engine_calls.h"
#include "find_dialog.h"
#include "worker_run.h"
#include "open_form.h"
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

}  // namespace

// The window is the first form ApplicationForms makes, so forms_ may only be stored here: the
// dialogs behind it do not exist yet. The find and font dialogs have both a parent and a
// unique_ptr; the members go before the QObject base deletes its children, so neither dialog is
// deleted twice.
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
  // This sets the font first selected in the font dialog; the display's own font stays as it is
  // until settings are loaded or Options is accepted.
  QFont dialogFont(QStringLiteral("MS Sans Serif"));
  dialogFont.setPixelSize(11);
  FontDialog_->setOption(QFontDialog::DontUseNativeDialog);
  FontDialog_->setCurrentFont(dialogFont);
  // The bar starts at 1, as CurrentRecord does.
  ui_->VerticalScrollBar->setMinimum(1);
  // The record bar is the display's scroll bar while a document is read; the text itself is
  // only typed into while it is being edited.
  ui_->Display->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  ui_->Display->setReadOnly(true);
  statusPanel0_->setObjectName(QStringLiteral("StatusPanel0"));
  statusPanel0_->setMinimumWidth(100);
  // The label was made without a parent; the status bar takes ownership here, which is why
  // statusPanel0_ is a plain pointer.
  ui_->StatusBar->addPermanentWidget(statusPanel0_, 1);
  // RebuildBookmarkMenu and BookmarkClick count menu positions and expect the bookmarks to begin
  // right after this separator, at position 3 counted from 0. Another fixed entry before it would
  // shift them, and both places would have to change.
  auto* separator = new QAction(this);
  separator->setObjectName(QStringLiteral("TheSeperator"));
  separator->setSeparator(true);
  ui_->Bookmarks1->addAction(separator);
  SetUpSearchBox();
  ConnectHandlers();

  // Must come before ShowNoDocumentButtons, which enables the Open button only when IndexManager
  // is set.
  CreateIndexManager();
  services_.help.SetHelpFile(QStringLiteral("LUMENOR.HLP"));
  ShowNoDocumentButtons();
  BookmarkUncheckedBitmap.load(QStringLiteral(":/MNUBKMRK"));
  BookmarkCheckedBitmap.load(QStringLiteral(":/MNUBKMRK"));
}

TMainForm::~TMainForm() {
  // The document's index and retrieval session belong to the engine, so they are closed while the
  // index manager still exists.
  Close1Click();
  // The pointer is null when CreateIndexManager failed, and then there is nothing to destroy.
  if (IndexManager != nullptr) engine_.DestroyIndexManager(IndexManager, &EngineStatus);
}

void TMainForm::ConnectHandlers() {
  const Ui::TMainForm& ui = *ui_;
  connect(ui.Open2, &QAction::triggered, this, &TMainForm::Open2Click);
  connect(ui.OpenButton, &QToolButton::clicked, this, &TMainForm::OpenButtonClick);
  connect(ui.Close1, &QAction::triggered, this, &TMainForm::Close1Click);
  connect(ui.CloseButton, &QToolButton::clicked, this, &TMainForm::CloseButtonClick);
  connect(ui.Exit1, &QAction::triggered, this, &TMainForm::Exit1Click);
  // The find-next key re-emits the find dialog's own Find signal, so it reaches FindDialogFind by
  // the same route as the dialog and works with what the dialog holds.
  auto* findNext = new QShortcut(QKeySequence::FindNext, this);
  connect(findNext, &QShortcut::activated, FindDialog_.get(), &TFindDialog::Find);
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
  // The slider's position is read when the thumb is let go, so a drag ends in one ThumbReleased
  // call with the final place.
  connect(ui.VerticalScrollBar, &QScrollBar::sliderReleased, this,
          [this] { ThumbReleased(ui_->VerticalScrollBar->sliderPosition()); });
  connect(FindDialog_.get(), &TFindDialog::Find, this, &TMainForm::FindDialogFind);
  connect(ReplaceDialog_.get(), &TFindDialog::Find, this, &TMainForm::FindDialogFind);
  connect(ReplaceDialog_.get(), &TFindDialog::Replace, this, &TMainForm::ReplaceDialogReplace);

  // The filter lets eventFilter see the box's keys and focus changes before the box does, which is
  // how Enter can start a search instead of being handled there.
  ui.SearchComboBox->installEventFilter(this);
}

// The slots wired here just name a WebLink; OpenWebLink turns it into an address, so a new link
// needs an action, a slot and a WebLink value.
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
  // Zero-filled, so the text has an end and reads as empty if the engine writes nothing into it.
  char message[IX_STATUS_MESSAGE_SIZE] = {};
  engine_.GetStatusMessage(&EngineStatus, message);
  // Both ways into Open2Click are shut. ShowNoDocumentButtons later keeps the button disabled by
  // testing IndexManager, and leaves this menu item alone.
  ui_->Open2->setEnabled(false);
  ui_->OpenButton->setEnabled(false);
  ShowError(QString::fromLatin1(message));
}

void TMainForm::FormShow() { services_.prompts.RunModal(forms_.SplashScreen()); }

// Settings wait for the first activation because LoadAppSettings hands the file history to the
// Open Text File dialog, which does not exist while the window is being constructed. The flag
// keeps later activations from reading the file again over changes made in this session.
void TMainForm::FormActivate() {
  if (SettingsLoaded) return;
  LoadAppSettings();
  SettingsLoaded = true;
}

void TMainForm::FormResize() {
  QComboBox* box = ui_->SearchComboBox;
  // The width follows the window and the height stays: a window 800 pixels wide gives a box of
  // 668.
  box->resize(width() - kSearchBoxMargin, box->height());
}

// A hint covers the record or hit message only while it lasts: the empty hint that ends it
// brings the message back.
void TMainForm::DoHint(const QString& hint) {
  statusPanel0_->setText(hint.isEmpty() ? StatusText : hint);
}

// StatusText is kept apart from the label so that DoHint can restore it. A message that arrives
// during a hint replaces the hint at once.
void TMainForm::ShowStatus(const QString& text) {
  StatusText = text;
  statusPanel0_->setText(text);
}

void TMainForm::SearchComboBoxEnter() { SearchBoxFocused = true; }

void TMainForm::SearchComboBoxExit() { SearchBoxFocused = false; }

// The result goes back through eventFilter: true swallows the key, false lets the search box
// handle it as usual.
bool TMainForm::FormKeyPress(QKeyEvent* key) {
  const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
  if (!enter || !SearchBoxFocused) return false;
  // Enter is swallowed while a run is under way, so a second search cannot start on the index
  // manager that the run holds.
  if (Busy != nullptr) return true;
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

// Nothing changes until the dialog is accepted and CloseDocument agrees. The name is copied out of
// the dialog first, and the chosen option then decides how the text is opened.
void TMainForm::Open2Click() {
  if (Busy != nullptr) return;
  TOpenTextFileForm& dialog = forms_.OpenTextFileForm();
  if (services_.prompts.RunModal(dialog) != QDialog::Accepted) return;
  const QString name = dialog.FileName();
  // Whatever is opened replaces the open document, so an edited text is offered for saving
  // first; Cancel there keeps it and opens nothing.
  if (!CloseDocument()) return;
  switch (dialog.ChosenOption()) {
    case TOpenTextFileForm::Option::OPEN_INDEXED:
      OpenAndShowIndexedDocument(name);
      break;
    case TOpenTextFileForm::Option::INDEX:
      // Indexing alone shows nothing; the new index is opened as a second step, and only if
      // OpenAndIndexTextFile reports success.
      if (OpenAndIndexTextFile(name)) OpenAndShowIndexedDocument(name);
      break;
    case TOpenTextFileForm::Option::EDIT:
      OpenTextFileForEditing(name);
      break;
  }
  AddFileNameToHistoryList(name);
  // CloseDocument has just disabled these buttons through ShowNoDocumentButtons, so they are
  // enabled again for the new document.
  ui_->CloseButton->setEnabled(true);
  ui_->PrintButton->setEnabled(true);
}

void TMainForm::OpenButtonClick() { Open2Click(); }

void TMainForm::Close1Click() { CloseDocument(); }

bool TMainForm::CloseDocument() {
  if (Busy != nullptr) return false;
  if (EditMode && ui_->Display->document()->isModified()) {
    const QMessageBox::StandardButton answer = services_.prompts.Ask(
        this, QStringLiteral("Save Text File?"), QString(),
        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    if (answer == QMessageBox::Cancel) return false;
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
    EditedFormat = TextFileFormat();
    ui_->Display->clear();
    ui_->Display->setReadOnly(true);
    EnableSearchAndNavigation(true);
  }
  ForgetSearch();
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
  setWindowTitle(QStringLiteral("Lumenor"));
  return true;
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
  // Settings are written while the window is still up, since the font, the window's place and the
  // search history are read from live widgets.
  SaveAppSettings();
  Close1Click();
  // Leads to closeEvent, which refuses while a run is busy and otherwise writes the settings
  // again.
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

// Hints of the window's controls and menu items arrive as status tips.
bool TMainForm::event(QEvent* event) {
  if (event->type() == QEvent::StatusTip) {
    DoHint(static_cast<QStatusTipEvent*>(event)->tip());
    // Handled here and not passed on: QMainWindow would show the tip as a temporary message in the
    // status bar, apart from panel 0.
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
      // A true result ends the key press here, so the box does not see an Enter that has already
      // started a search.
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
  // Spontaneous shows come from the window system, such as a restore after minimising; without
  // this test they would centre the window and run the splash screen again.
  if (event->spontaneous()) return;
  // Centring is the starting place; a saved place read on the first activation replaces it.
  CenterOnScreen(*this);
  FormShow();
}

void TMainForm::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  // The event comes both when the window gains and when it loses activation; isActiveWindow()
  // picks out the gain.
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) FormActivate();
}

// The close box keeps the file history, the font and the window's place as File > Exit does.
// While a text is being indexed or searched the window stays, and the run is asked to stop.
void TMainForm::closeEvent(QCloseEvent* event) {
  if (Busy != nullptr) {
    // Cancel is a request, and the run still owns the index manager. Closing now could lead to the
    // destructor, which closes the document's index and destroys that manager.
    Busy->Cancel();
    event->ignore();
    return;
  }
  // The document is not closed here; the destructor does that and may still ask about saving an
  // edited text.
  SaveAppSettings();
  QMainWindow::closeEvent(event);
}

void TMainForm::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  // The search box has no layout to stretch it, so its width is set again on every resize.
  FormResize();
}

// Used at construction and on every completed close, so that no button acts on a document that is
// gone.
void TMainForm::ShowNoDocumentButtons() {
  for (QToolButton* button : {ui_->PrintButton, ui_->PrevHitButton, ui_->NextHitButton,
                              ui_->UpButton, ui_->DownButton, ui_->CloseButton}) {
    button->setEnabled(false);
  }
  ui_->OpenButton->setEnabled(IndexManager != nullptr);
}

// A text being edited is not the indexed document, so nothing may search or move through
// records while it is shown.
void TMainForm::EnableSearchAndNavigation(bool enabled) {
  ui_->SearchComboBox->setEnabled(enabled);
  for (QAction* item : {ui_->PreviousHit1, ui_->NextHit1, ui_->Up1, ui_->Down1}) {
    item->setEnabled(enabled);
  }
}

// Swaps two scroll bars: with an indexed document the record bar shows and the display's own is
// off; without one the record bar hides and the display shows its own when the text needs it.
void TMainForm::ShowIndexedDocumentControls(bool visible) {
  ui_->ContiguousText1->setVisible(visible);
  ui_->Bookmarks1->menuAction()->setVisible(visible);
  ui_->VerticalScrollBar->setVisible(visible);
  ui_->Display->setVerticalScrollBarPolicy(visible ? Qt::ScrollBarAlwaysOff
                                                   : Qt::ScrollBarAsNeeded);
}

void TMainForm::EmptyDisplay() {
  // Painting is held back while the text goes, and must be switched on again or the display would
  // stay frozen.
  ui_->Display->setUpdatesEnabled(false);
  ui_->Display->clear();
  ui_->Display->setUpdatesEnabled(true);
}

void TMainForm::OpenWebLink(WebLink link) {
  // The address is asked for at the click, so it comes from the settings held at that moment, not
  // from those at construction.
  services_.urls.Open(QString::fromStdString(appSettings_.Address(link)));
}

void TMainForm::ShowError(const QString& text) {
  services_.prompts.Inform(this, text, kErrorCaption);
}

}  // namespace tessel
