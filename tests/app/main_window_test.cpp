// The main window: its controls and menu as built, the button-state rules, the start-up order,
// hints, the search box, Close and Exit with their questions, help and the web links.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFrame>
#include <QImage>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStatusTipEvent>
#include <QTest>
#include <QTextBrowser>
#include <QToolButton>
#include <algorithm>
#include <filesystem>
#include <vector>

#include "about.h"
#include "app_settings.h"
#include "index_file_dlg.h"
#include "open_form.h"
#include "platform/help_system.h"
#include "platform/help_window.h"
#include "program_under_test.h"
#include "rbkmrk.h"
#include "splash.h"

using tessel_test::ProgramUnderTest;
using tessel_test::ReadWholeFile;
using tessel_test::WriteWholeFile;

namespace {

// One expected menu entry. The menu test compares entries with the built menu by position, so the
// order of the rows is part of the expectation, separators included.
struct MenuItem {
  const char* name;  // "-" for a separator
  const char* caption;
  const char* shortcut;
  // Zero matches both an action whose property is 0 and one that has no such property, because
  // HelpContextOf turns a missing property into 0.
  int helpContext;
  const char* shortHint;  // nullptr: the item has no hint
  // Checked for each entry that is not a separator: nullptr is compared as an empty status tip,
  // while a null or empty shortHint leaves the tool tip unchecked.
  const char* longHint;
};

// One expected top-level menu. Its helpContext matters beyond the menu itself, since an item
// without a context of its own shows its menu's topic on F1.
struct TopMenu {
  const char* name;
  const char* title;
  int helpContext;
  std::vector<MenuItem> items;
};

// An unnamed separator. The menu test recognises it by the name "-" and then checks nothing but
// isSeparator(), so the remaining fields are fillers.
const MenuItem kSeparator{"-", "", "", 0, nullptr, nullptr};

// The expected menu bar, left to right and top to bottom. The table is built on the first call and
// shared afterwards, so references into it stay valid for the whole run. TheSeperator is a
// separator that carries an object name, which is why it has a row of its own instead of
// kSeparator.
const std::vector<TopMenu>& MainMenu() {
  static const std::vector<TopMenu> menu = {
      {"File1", "&File", 0,
       {{"Open2", "Open...", "Ctrl+O", 0, "Open", "Open an indexed or unindexed text file"},
        {"SaveTextFile1", "&Save Text File", "Ctrl+S", 9, "Save", "Save all in the current text buffer"},
        {"SaveTextFileAs1", "Save Text File &As...", "", 9, "Save as...",
         "Save all in the current display as...."},
        {"Close1", "&Close", "", 9, "Close", "Close text file and/or index"},
        kSeparator,
        {"Print1", "&Print", "Ctrl+P", 0, "Print", "Print from the display"},
        kSeparator,
        {"Exit1", "E&xit", "Ctrl+Q", 0, "Exit", "Exit from this application"}}},
      {"Edit1", "&Edit", 9,
       {{"Cut1", "Cu&t", "Ctrl+X", 9, "Cut", "Cut the selected text "},
        {"Copy1", "&Copy", "Ctrl+C", 9, "Copy", "Copy the selected text"},
        {"Paste1", "&Paste", "Ctrl+V", 9, "Paste",
         "Paste the clipboard to the currently selected position"},
        {"Delete1", "&Delete", "Ctrl+Del", 9, "Delete", "Delete the selected text"},
        {"SelectAll1", "Se&lect All", "", 9, "Select all", "Select all the text in the display"},
        kSeparator,
        {"InsertRecordDelimiter1", "Insert Record Delimiter", "Ctrl+R", 9,
         "Insert Record Delimiter",
         "Insert a Record Delimiter (<REC>) into the text at the current cursor location"},
        kSeparator,
        {"Find1", "&Find...", "Ctrl+F", 0, "Find", "Do a linear find"},
        {"FindandReplace1", "Find and &Replace...", "", 0, "Find and Replace",
         "Do a linear find and replace"}}},
      {"Search1", "&Search", 8,
       {{"PreviousHit1", "&Previous Hit", "Ctrl+J", 8, "Previous Hit",
         "Go to the previous search result"},
        {"NextHit1", "&Next Hit", "Ctrl+K", 8, "Next Hit", "Go to the next search result"},
        kSeparator,
        {"Up1", "&Up", "Ctrl+N", 8, "Go up one record", "Go up in the text one record "},
        {"Down1", "&Down", "Ctrl+M", 8, "Go down one record", "Go down in the text one record "}}},
      {"Bookmarks1", "&Bookmarks", 0,
       {{"AddBookmark1", "Add Bookmark", "", 0, "Create a Bookmark",
         "Create a Bookmark to the top record in the display"},
        {"DeleteBookmark1", "Delete Bookmark", "", 0, "Delete a Bookmark", "Delete a Bookmark"},
        {"TheSeperator", "", "", 0, nullptr, nullptr}}},
      {"Options1", "&Options", 0,
       {{"Options2", "&Font...", "", 0, "Change the Font", "Change the Font of the Display"},
        {"ContiguousText1", "Contiguous Text", "", 0, "",
         "Whether the text is displayed contiguously or not"}}},
      {"EText1", "eTexts", 0,
       {{"ProjectGutenberg1OfficialSite1", "Project Gutenberg 1 (Official Site)", "", 0,
         "Literature",
         "Download Famous Literature from Project Gutenberg's Offical Site (recomended)"},
        {"ProjectGutenburg11", "Project Gutenberg  2", "", 0, "Literature",
         "Download Famous Literature from Project Gutenberg (recomended)"},
        {"ProjectGutenberg21", "Project Gutenburg  3", "", 0, "Literature Download",
         "Download Famous Literature from Project Gutenberg via the Internet"},
        {"OnlineBookInitiative1", "Online Book Initiative", "", 0, "Famous Literature",
         "Download Famous Literature from the Online Book Initiative via the Internet"},
        {"ChristianWorks1", "Early Christian Works  1", "", 0, "Early Christian Works",
         "Download Writings of the Early Church Fathers"},
        {"EarlyChristianWorks21", "Early Christian Works  2", "", 0, "Early Christian Works",
         "Download Writings of the Early Church Fathers"},
        {"MedievalTexts1", "Medieval Texts", "", 0, "Download Medieval Texts",
         "Download Medieval Texts via the Internet"},
        {"archiveorg1", "archive.org", "", 0, "archive.org",
         "Download electronic texts from the text archive of archive.org"},
        {"MiscTexts1", "Misc. Texts", "", 0, "Classical and Religious texts",
         "Download Classical and Religious texts from the Internet"}}},
      {"Help1", "Help", 0,
       {{"Help2", "&Help", "", 1, "Help", "Get help from the online help."},
        {"About2", "&About", "", 0, "About", "About Lumenor"},
        {"PoweredByTessel1", "Powered By Tessel", "", 10, "Tessel",
         "Information about the search engine which powers Lumenor"},
        {"SubmitSuggestionsComments1", "eMail Suggestions / Comments", "", 0, nullptr, nullptr},
        {"LumenorWebSite1", "Lumenor Web Site...", "", 0, nullptr, nullptr}}},
  };
  return menu;
}

// Expected look and first state of one tool button. Hints are compared exactly, so the empty ones
// of CloseButton require that the button has no tool tip and no status tip.
struct SpeedButton {
  const char* name;
  const char* shortHint;
  const char* longHint;
  bool enabledAtStart;
};

// Listed from left to right: speedButtonsStartWithOnlyOpenEnabled compares the x positions of
// neighbours in this order, so moving a row changes what is tested.
const SpeedButton kSpeedButtons[] = {
    {"OpenButton", "Open", "Open an indexed or non-indexed text file", true},
    {"CloseButton", "", "", false},
    {"PrintButton", "Print", "Print from the display", false},
    {"PrevHitButton", "Previous Hit", "Go to the previous search result", false},
    {"NextHitButton", "Next Hit", "Go to the next search result", false},
    {"UpButton", "Up", "Go up one record", false},
    {"DownButton", "Down", "Go down one record", false},
};

// Reads the number through the property system, so one helper serves widgets, menus and actions
// alike. An object without the property gives an invalid QVariant, which counts as context 0.
int HelpContextOf(const QObject* object) {
  const QVariant value = object->property("helpContext");
  return value.isValid() ? value.toInt() : 0;
}

// Checks that the buttons are in the state they have right after construction. Tests call it again
// after closing a text, to show that the close put the buttons back. A failing QCOMPARE leaves
// this helper but not its caller, so the calling test runs on although it is already marked as
// failed.
void ExpectConstructionButtons(ProgramUnderTest& program) {
  for (const SpeedButton& button : kSpeedButtons) {
    QCOMPARE(program.Find<QToolButton>(button.name)->isEnabled(), button.enabledAtStart);
  }
}

// A text file opened for editing through File > Open.
QString OpenForEditing(ProgramUnderTest& program, const char* text) {
  // The name is returned so that callers can look for it in the file history and in the settings
  // file.
  const QString name = QString::fromStdString(program.scratch.File("Notes.txt"));
  WriteWholeFile(name.toStdString(), text);
  // The answer has to be in place before Open2Click, because the dialog is run and answered inside
  // that call.
  program.ScriptOpenDialog(name, "EditTextFileButton");
  program.Main().Open2Click();
  return name;
}

// Gives a control real keyboard focus. A widget reports hasFocus() only while its window is the
// active one, so the wait for activation must come before setFocus is checked. A failure here ends
// the helper, not the test that called it.
void ActivateAndFocus(QWidget& window, QWidget* target) {
  window.show();
  window.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&window));
  target->setFocus(Qt::OtherFocusReason);
  QVERIFY(target->hasFocus());
}

}  // namespace

// Qt Test runs the private slots in the order declared, and a slot ending in _data supplies the
// rows for the slot of the same name without that ending. The class has no fields: each test
// builds its own program or help system, so no test depends on what an earlier one left behind.
class MainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void controlsAreBuiltAsDesigned();
  void speedButtonsStartWithOnlyOpenEnabled();
  void menuTreeHasCaptionsShortcutsHintsAndHelpContexts();
  void searchBoxFollowsTheWindowWidth_data();
  void searchBoxFollowsTheWindowWidth();
  void hintsGoToStatusPanelZero();
  void splashComesFirstAndSettingsLoadAtFirstActivation();
  void enterInSearchBoxWithNothingOpenAsksForAnIndex();
  void closeWithNothingOpenCallsNoEngineFunction();
  void destructionDestroysTheManagerOnly();
  void openingForEditingHidesTheDocumentControls();
  void exitAfterEditingAsksTwice_data();
  void exitAfterEditingAsksTwice();
  void closeAfterEditingAsksAndCancelChangesNothing();
  void f1ShowsTheTopicOfTheHelpContext_data();
  void f1ShowsTheTopicOfTheHelpContext();
  void helpMenuJumpsToItsTopics();
  void helpDocumentHoldsEveryTopicAndShowsIt();
  void missingHelpDocumentIsReported();
  void webLinksOpenTheirSettingsAddresses();
  void aboutIsShownModally();
};

// Checks the fixed properties first and the geometry after show(), because child positions and
// sizes are settled when the window is laid out for display.
void MainWindowTest::controlsAreBuiltAsDesigned() {
  ProgramUnderTest program;
  tessel::TMainForm& main = program.Main();
  QCOMPARE(main.windowTitle(), QStringLiteral("Lumenor"));
  QCOMPARE(main.size(), QSize(640, 480));
  QCOMPARE(HelpContextOf(&main), 1);
  main.show();

  // In stacking order from the top, since the loop below compares each panel with the bottom edge
  // of the one before.
  const struct {
    const char* name;
    int height;
  } panels[] = {{"Panel2", 49}, {"Panel4", 34}, {"Panel3", 30}};
  // Bottom edge of the last panel checked. With panels that touch, it goes 0, 49, 83, 113. The
  // comparison is "at least", so a gap between panels passes and an overlap fails. The display is
  // later held to the final value.
  int top = 0;
  for (const auto& panel : panels) {
    auto* frame = program.Find<QFrame>(panel.name);
    QVERIFY2(frame != nullptr, panel.name);
    QCOMPARE(frame->height(), panel.height);
    QVERIFY2(frame->y() >= top, "panels are stacked from the top in order");
    top = frame->y() + frame->height();
  }
  // Grabs the panel as it is painted and samples its middle pixel, which tests the colour that
  // appears on screen, not just a palette entry.
  const QImage navy = program.Find<QFrame>("Panel4")->grab().toImage();
  QCOMPARE(navy.pixelColor(navy.width() / 2, navy.height() / 2), QColor(0, 0, 0x80));

  auto* search = program.Find<QComboBox>("SearchComboBox");
  QVERIFY(search->isEditable());
  QCOMPARE(HelpContextOf(search), 14);
  QCOMPARE(program.Find<QLabel>("SearchLabel")->text(), QStringLiteral("Search :"));

  auto* display = program.Find<QPlainTextEdit>("Display");
  QVERIFY(display != nullptr);
  // The record bar is the one vertical scroll bar until a text is opened for editing.
  QCOMPARE(display->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  // This is the family asked for, not the one the system substitutes, so the check holds on
  // machines that lack the font.
  QCOMPARE(display->font().family(), QStringLiteral("MS Sans Serif"));
  QVERIFY(display->y() >= top);

  auto* bar = program.Find<QScrollBar>("VerticalScrollBar");
  QCOMPARE(bar->orientation(), Qt::Vertical);
  // With nothing open the bar rests at its lowest position, which is 1 and not 0.
  QCOMPARE(bar->minimum(), 1);
  QCOMPARE(bar->value(), 1);
  QCOMPARE(bar->pageStep(), 0);
  // Without a focus policy, clicking or tabbing cannot move the keyboard focus to the bar.
  QCOMPARE(bar->focusPolicy(), Qt::NoFocus);
  QVERIFY2(bar->x() > display->x(), "the record scroll bar stands right of the display");

  QVERIFY(program.Find<QLabel>("StatusPanel0") != nullptr);
}

// Looks the buttons up by name in table order, checks each one's properties, then uses the
// collected pointers to check the layout of the row as a whole.
void MainWindowTest::speedButtonsStartWithOnlyOpenEnabled() {
  ProgramUnderTest program;
  program.Main().show();
  std::vector<QToolButton*> buttons;
  for (const SpeedButton& expected : kSpeedButtons) {
    auto* button = program.Find<QToolButton>(expected.name);
    QVERIFY2(button != nullptr, expected.name);
    QCOMPARE(button->width(), 57);
    QVERIFY(button->autoRaise());
    QVERIFY(!button->icon().isNull());
    QCOMPARE(button->toolTip(), QString::fromLatin1(expected.shortHint));
    QCOMPARE(button->statusTip(), QString::fromLatin1(expected.longHint));
    QCOMPARE(button->parentWidget(), program.Find<QWidget>("Panel2"));
    buttons.push_back(button);
  }
  // Starts at 1 because each button is compared with its left neighbour. A button at x = 10
  // requires the next at x = 67 or more, so separating space is allowed and overlap is not.
  for (size_t i = 1; i < buttons.size(); ++i) {
    QVERIFY2(buttons[i]->x() >= buttons[i - 1]->x() + 57, "left to right in the designed order");
  }
  ExpectConstructionButtons(program);
}

// Walks the built menu bar and the expected table side by side, by index, so a missing, added or
// moved entry fails as well as a wrong caption.
void MainWindowTest::menuTreeHasCaptionsShortcutsHintsAndHelpContexts() {
  ProgramUnderTest program;
  const QList<QAction*> bar = program.Main().menuBar()->actions();
  // Compared before the loop because a mismatch ends the test here, which keeps bar[m] within
  // range. The item count below does the same for items[i]. The cast is needed since QCOMPARE
  // wants both sides of the same type.
  QCOMPARE(bar.size(), static_cast<qsizetype>(MainMenu().size()));
  for (size_t m = 0; m < MainMenu().size(); ++m) {
    const TopMenu& expected = MainMenu()[m];
    auto* menu = program.Find<QMenu>(expected.name);
    QVERIFY2(menu != nullptr, expected.name);
    // Compares pointers: the menu found by name must be the very one that sits at this place in
    // the bar.
    QCOMPARE(bar[m], menu->menuAction());
    QCOMPARE(menu->title(), QString::fromLatin1(expected.title));
    QCOMPARE(HelpContextOf(menu), expected.helpContext);

    const QList<QAction*> items = menu->actions();
    QCOMPARE(items.size(), static_cast<qsizetype>(expected.items.size()));
    for (size_t i = 0; i < expected.items.size(); ++i) {
      const MenuItem& item = expected.items[i];
      QAction* action = items[i];
      // Names the failing entry by position, for example "File1 item 4", because unnamed
      // separators have no name to report.
      const QByteArray where = QByteArray(expected.name) + " item " + QByteArray::number(i);
      // Going through std::string compares the characters; comparing the two const char pointers
      // would compare addresses.
      if (item.name == std::string("-")) {
        QVERIFY2(action->isSeparator(), where);
        continue;
      }
      QCOMPARE(action->objectName(), QString::fromLatin1(item.name));
      // The object name has been checked just above, and a separator has no caption, shortcut or
      // hint worth comparing, so the rest is skipped.
      if (item.name == std::string("TheSeperator")) {
        QVERIFY(action->isSeparator());
        continue;
      }
      QCOMPARE(action->text(), QString::fromLatin1(item.caption));
      // An empty shortcut text gives an empty key sequence, so these rows require that the action
      // has no shortcut.
      QCOMPARE(action->shortcut(), QKeySequence(QString::fromLatin1(item.shortcut)));
      QCOMPARE(HelpContextOf(action), item.helpContext);
      QCOMPARE(action->statusTip(), QString::fromLatin1(item.longHint ? item.longHint : ""));
      // An action without a tool tip of its own reports one derived from its caption, so an
      // expected empty tip could not be compared. This skips ContiguousText1 and the two items
      // without hints.
      if (item.shortHint != nullptr && *item.shortHint != '\0') {
        QCOMPARE(action->toolTip(), QString::fromLatin1(item.shortHint));
      }
      // Menu items are enabled even with nothing open. Print1 is, for example, although
      // PrintButton starts disabled.
      QVERIFY2(action->isEnabled(), where);
    }
  }
  QVERIFY(program.Find<QAction>("ContiguousText1")->isChecked());
}

void MainWindowTest::searchBoxFollowsTheWindowWidth_data() {
  // In each row the box is 132 pixels narrower than the window: 640 - 508, 900 - 768 and 400 - 268
  // all give 132.
  QTest::addColumn<int>("windowWidth");
  QTest::addColumn<int>("boxWidth");
  QTest::newRow("designed width") << 640 << 508;
  QTest::newRow("wider") << 900 << 768;
  QTest::newRow("narrower") << 400 << 268;
}

void MainWindowTest::searchBoxFollowsTheWindowWidth() {
  QFETCH(int, windowWidth);
  QFETCH(int, boxWidth);
  ProgramUnderTest program;
  program.Main().show();
  // A detour through another width. The window starts at 640, and resizing it to its present size
  // would cause no resize event, so the "designed width" row would test nothing without this step.
  program.Main().resize(777, 480);
  program.Main().resize(windowWidth, 480);
  QCOMPARE(program.Main().width(), windowWidth);
  QCOMPARE(program.Find<QComboBox>("SearchComboBox")->width(), boxWidth);
}

// Sends the status tip events that Qt itself sends when the mouse enters a control or a menu item,
// so the test does not depend on a real pointer.
void MainWindowTest::hintsGoToStatusPanelZero() {
  ProgramUnderTest program;
  program.Main().show();
  auto* panel = program.Find<QLabel>("StatusPanel0");

  // Sent to the button, the event travels up through its parents until one handles it. The button
  // is disabled at this point, so the test also shows that a disabled button's hint gets through.
  QStatusTipEvent buttonTip(program.Find<QToolButton>("NextHitButton")->statusTip());
  QApplication::sendEvent(program.Find<QToolButton>("NextHitButton"), &buttonTip);
  QCOMPARE(panel->text(), QStringLiteral("Go to the next search result"));

  program.Find<QAction>("Exit1")->showStatusText(program.Main().menuBar());
  QCOMPARE(panel->text(), QStringLiteral("Exit from this application"));

  // An empty tip is what Qt sends when the pointer leaves, and it must clear the panel. The braces
  // matter: with parentheses the line would declare a function.
  QStatusTipEvent leaving{QString()};
  QApplication::sendEvent(program.Find<QToolButton>("OpenButton"), &leaving);
  QCOMPARE(panel->text(), QString());
}

// Pins the start-up order: show() runs the splash screen to its end, and the settings are read
// later, when the window is first activated. The history box serves as the probe, being empty
// before the settings are read and holding two names afterwards.
void MainWindowTest::splashComesFirstAndSettingsLoadAtFirstActivation() {
  ProgramUnderTest program;
  std::filesystem::create_directories(program.scratch.File("config"));
  WriteWholeFile(program.ConfigFile(),
                 "[FileHistory]\nFileHistorySize=2\n"
                 "FileName0=/texts/b.txt\nFileName1=/texts/a.txt\n"
                 "[FontInformation]\nFontName=DejaVu Serif\nFontSize=14\n");
  auto* history = program.forms->OpenTextFileForm().findChild<QComboBox*>("FileNameEditBox");
  // The value -1 cannot be a count, so the later comparison with 0 also fails if the splash script
  // never ran.
  int historyWhileSplashShown = -1;
  program.prompts.scripts[QStringLiteral("TSplashScreen")] = [&](QDialog& splash) {
    // The count is taken while the splash is still up; the click then closes the dialog and lets
    // show() return.
    historyWhileSplashShown = history->count();
    QTest::mouseClick(splash.findChild<QAbstractButton*>("BitBtn1"), Qt::LeftButton);
  };

  program.Main().show();
  QCOMPARE(program.prompts.dialogsShown, QStringList{QStringLiteral("TSplashScreen")});
  QVERIFY(!program.forms->SplashScreen().isVisible());
  QCOMPARE(historyWhileSplashShown, 0);

  // Activation is the event that loads the settings, so the history and font checks have to wait
  // for it.
  program.Main().activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&program.Main()));
  QCOMPARE(history->count(), 2);
  QCOMPARE(history->itemText(0), QStringLiteral("/texts/b.txt"));
  const QFont font = program.Find<QPlainTextEdit>("Display")->font();
  QCOMPARE(font.family(), QStringLiteral("DejaVu Serif"));
  QCOMPARE(font.pointSize(), 14);
  // Still one dialog: activating the window must not bring the splash screen up a second time.
  QCOMPARE(program.prompts.dialogsShown.size(), 1);
}

// Shows that Return starts a search from the search box alone. The same key in the display must
// leave the message count at 1.
void MainWindowTest::enterInSearchBoxWithNothingOpenAsksForAnIndex() {
  ProgramUnderTest program;
  auto* search = program.Find<QComboBox>("SearchComboBox");
  ActivateAndFocus(program.Main(), search);
  QTest::keyClicks(search, QStringLiteral("whale"));
  QTest::keyClick(search, Qt::Key_Return);
  QCOMPARE(program.prompts.messages.size(), size_t{1});
  QCOMPARE(program.prompts.messages[0].text, QStringLiteral("An Index File Must be Opened First"));
  QCOMPARE(program.prompts.messages[0].caption, QStringLiteral("Error Message"));

  auto* display = program.Find<QPlainTextEdit>("Display");
  display->setFocus(Qt::OtherFocusReason);
  QTest::keyClick(display, Qt::Key_Return);
  QCOMPARE(program.prompts.messages.size(), size_t{1});
  // Outside editing the display takes no typing.
  QCOMPARE(display->toPlainText(), QString());
}

// Tries the three ways to close: the method, the menu action and the button handler. With nothing
// open, none may reach the engine or ask a question.
void MainWindowTest::closeWithNothingOpenCallsNoEngineFunction() {
  ProgramUnderTest program;
  QCOMPARE(program.engine.calls[QStringLiteral("ixCreateIndexManager")], 1);
  // Building the program already made engine calls, so the counts are cleared to make Total()
  // cover the close attempts alone.
  program.engine.calls.clear();

  program.Main().Close1Click();
  program.Find<QAction>("Close1")->trigger();
  program.Main().CloseButtonClick();

  QCOMPARE(program.engine.Total(), 0);
  QVERIFY(program.prompts.questions.empty());
  ExpectConstructionButtons(program);
}

void MainWindowTest::destructionDestroysTheManagerOnly() {
  ProgramUnderTest program;
  program.engine.calls.clear();
  // Destroys the forms while the engine's counters stay alive in program, so the calls made during
  // destruction can still be read. The forms are gone after this line.
  program.forms.reset();
  // A total of 1 together with the count below proves that destroying the manager was the sole
  // engine call.
  QCOMPARE(program.engine.Total(), 1);
  QCOMPARE(program.engine.calls[QStringLiteral("ixDestroyIndexManager")], 1);
}

void MainWindowTest::openingForEditingHidesTheDocumentControls() {
  ProgramUnderTest program;
  program.Main().show();
  const QString name = OpenForEditing(program, "line one\r\nline two\r\n");

  auto* display = program.Find<QPlainTextEdit>("Display");
  // The file has CR LF line ends and the display holds single line feeds.
  QCOMPARE(display->toPlainText(), QStringLiteral("line one\nline two\n"));
  // Loading must not count as an edit. If it did, the close below would ask whether to save, and
  // the check for no questions would fail.
  QVERIFY(!display->document()->isModified());
  QVERIFY(!program.Find<QAction>("ContiguousText1")->isVisible());
  // A menu is hidden from the bar through its menuAction(); isVisible() on the QMenu itself would
  // tell whether it is popped up.
  QVERIFY(!program.Find<QMenu>("Bookmarks1")->menuAction()->isVisible());
  QVERIFY(!program.Find<QScrollBar>("VerticalScrollBar")->isVisible());
  QVERIFY(program.Find<QToolButton>("CloseButton")->isEnabled());
  QVERIFY(program.Find<QToolButton>("PrintButton")->isEnabled());
  auto* history = program.forms->OpenTextFileForm().findChild<QComboBox*>("FileNameEditBox");
  QCOMPARE(history->itemText(0), name);

  program.Main().Close1Click();
  ExpectConstructionButtons(program);
  QCOMPARE(display->toPlainText(), QString());
  QVERIFY(program.prompts.questions.empty());
}

// Each row gives the answers in the order asked and the questions expected. The rows show that
// Cancel at the first question does not stop the exit: the second question still comes. There,
// Cancel keeps the text in the display, while Yes and No both close it.
void MainWindowTest::exitAfterEditingAsksTwice_data() {
  QTest::addColumn<bool>("edited");
  QTest::addColumn<QList<int>>("answers");
  QTest::addColumn<QStringList>("questions");
  QTest::addColumn<bool>("textClosed");
  // Questions are written as text, a bar, then caption. The second question has no caption, so its
  // string ends with the bar.
  const QString before = QStringLiteral("Save File Before Exit?|Save Verify");
  const QString close = QStringLiteral("Save Text File?|");
  QTest::newRow("unedited text: no question")
      << false << QList<int>{} << QStringList{} << true;
  QTest::newRow("OK, then No")
      << true << QList<int>{QMessageBox::Ok, QMessageBox::No} << QStringList{before, close}
      << true;
  QTest::newRow("Cancel, then Yes")
      << true << QList<int>{QMessageBox::Cancel, QMessageBox::Yes} << QStringList{before, close}
      << true;
  QTest::newRow("Cancel, then Cancel keeps the text but ends all the same")
      << true << QList<int>{QMessageBox::Cancel, QMessageBox::Cancel}
      << QStringList{before, close} << false;
}

void MainWindowTest::exitAfterEditingAsksTwice() {
  QFETCH(bool, edited);
  QFETCH(QList<int>, answers);
  QFETCH(QStringList, questions);
  QFETCH(bool, textClosed);
  ProgramUnderTest program;
  program.Main().show();
  const QString name = OpenForEditing(program, "draft\n");
  auto* display = program.Find<QPlainTextEdit>("Display");
  if (edited) QTest::keyClicks(display, QStringLiteral("more "));
  for (int answer : answers) {
    // The rows carry the answers as int, so they are cast back to button values here, before
    // Exit1Click needs them.
    program.prompts.answers.push_back(static_cast<QMessageBox::StandardButton>(answer));
  }
  std::vector<bool> settingsWrittenWhenAsked;
  // Notes at each question whether the settings file exists yet. That is how the test learns where
  // the writing of the settings falls between the questions.
  program.prompts.whenAsked = [&](const tessel_test::ScriptedPrompts::Question&) {
    settingsWrittenWhenAsked.push_back(std::filesystem::exists(program.ConfigFile()));
  };

  program.Main().Exit1Click();
  // The hook refers to a local vector that is destroyed before program is, so it is removed before
  // anything in the program's teardown could call it.
  program.prompts.whenAsked = nullptr;

  QStringList asked;
  for (const auto& question : program.prompts.questions) {
    asked << question.text + QLatin1Char('|') + question.caption;
  }
  QCOMPARE(asked, questions);
  // The row without edits asks nothing, so indexing the questions there would run past the end.
  if (!questions.isEmpty()) {
    QCOMPARE(program.prompts.questions[0].buttons, QMessageBox::Ok | QMessageBox::Cancel);
    QCOMPARE(program.prompts.questions[1].buttons,
             QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    // The settings file is missing at the first question and present at the second, so the
    // settings are written between the two.
    QCOMPARE(settingsWrittenWhenAsked, (std::vector<bool>{false, true}));
  }
  // Checked in each row: the settings are saved whatever the answers were. The newline in the
  // search strings makes the match exact, so FileHistorySize=10 would not pass for 1.
  const std::string settings = ReadWholeFile(program.ConfigFile());
  QVERIFY(settings.find("FileHistorySize=1\n") != std::string::npos);
  QVERIFY(settings.find("FileName0=" + name.toStdString() + "\n") != std::string::npos);
  QVERIFY(settings.find("FontName=MS Sans Serif\n") != std::string::npos);
  QVERIFY(settings.find("FontSize=10\n") != std::string::npos);
  QCOMPARE(display->toPlainText().isEmpty(), textClosed);
  // The window goes away even in the row that cancels both questions and keeps its text.
  QVERIFY(!program.Main().isVisible());
}

// Closes twice with different answers. Cancel must leave text and buttons untouched, and the
// second close must ask afresh, since the text still counts as edited.
void MainWindowTest::closeAfterEditingAsksAndCancelChangesNothing() {
  ProgramUnderTest program;
  program.Main().show();
  OpenForEditing(program, "draft\n");
  auto* display = program.Find<QPlainTextEdit>("Display");
  QTest::keyClicks(display, QStringLiteral("more "));

  program.prompts.answers = {QMessageBox::Cancel};
  program.Main().Close1Click();
  QCOMPARE(program.prompts.questions.size(), size_t{1});
  QCOMPARE(program.prompts.questions[0].text, QStringLiteral("Save Text File?"));
  QCOMPARE(program.prompts.questions[0].caption, QString());
  // The typed words come first because the cursor stands at the start of a newly opened text.
  QCOMPARE(display->toPlainText(), QStringLiteral("more draft\n"));
  QVERIFY(program.Find<QToolButton>("CloseButton")->isEnabled());

  program.prompts.answers = {QMessageBox::No};
  program.Main().Close1Click();
  QCOMPARE(display->toPlainText(), QString());
  ExpectConstructionButtons(program);
  // Close does not write the settings file; the exit test is where it appears.
  QVERIFY(!std::filesystem::exists(program.ConfigFile()));
}

// A control is given by object name, or as "menu:item" for a menu entry. The topic follows from
// the nearest help context: Cut1 has 9 itself, while Find1 has 0 and takes the 9 of Edit1, so both
// lead to Files_And_Editing. The display likewise falls back on its window.
void MainWindowTest::f1ShowsTheTopicOfTheHelpContext_data() {
  QTest::addColumn<QString>("form");
  QTest::addColumn<QString>("control");
  QTest::addColumn<QString>("topic");
  QTest::newRow("search box") << "TMainForm" << "SearchComboBox" << "Query_Language";
  QTest::newRow("display: the window's own") << "TMainForm" << "Display" << "Welcome_To_Lumenor";
  QTest::newRow("Index File dialog") << "TIndexFileDialog" << "WordLevelRadio"
                                     << "Index_File_Options";
  QTest::newRow("Open Text File dialog") << "TOpenTextFileForm" << "FileNameEditBox"
                                         << "Opening_Text_Files";
  QTest::newRow("Remove Bookmarks dialog") << "TRemoveBookmarkForm" << "BookmarkList"
                                           << "Bookmarks";
  QTest::newRow("Edit menu item") << "TMainForm" << "Edit1:Cut1" << "Files_And_Editing";
  QTest::newRow("Search menu item") << "TMainForm" << "Search1:Down1" << "Searching";
  QTest::newRow("Help menu item") << "TMainForm" << "Help1:PoweredByTessel1"
                                  << "Powered_By_Tessel";
  QTest::newRow("item without a context: its menu's") << "TMainForm" << "Edit1:Find1"
                                                      << "Files_And_Editing";
}

void MainWindowTest::f1ShowsTheTopicOfTheHelpContext() {
  QFETCH(QString, form);
  QFETCH(QString, control);
  QFETCH(QString, topic);
  ProgramUnderTest program;
  // The watch has to be on before the key is sent, or F1 would reach the control without opening a
  // topic.
  program.help.WatchForF1();
  program.Main().show();
  QWidget* window = &program.Main();
  if (form == QLatin1String("TIndexFileDialog")) window = &program.forms->IndexFileDialog();
  if (form == QLatin1String("TOpenTextFileForm")) window = &program.forms->OpenTextFileForm();
  if (form == QLatin1String("TRemoveBookmarkForm")) {
    window = &program.forms->RemoveBookmarkForm();
  }
  window->show();

  // Menu items are not widgets and cannot receive keys, so the menu is popped up, the item made
  // current and F1 sent to the menu itself.
  if (control.contains(QLatin1Char(':'))) {
    const QStringList parts = control.split(QLatin1Char(':'));
    auto* menu = window->findChild<QMenu*>(parts[0]);
    menu->popup(QPoint(0, 0));
    menu->setActiveAction(window->findChild<QAction*>(parts[1]));
    QTest::keyClick(menu, Qt::Key_F1);
    // F1 must also close the menu.
    QVERIFY(!menu->isVisible());
  } else {
    QTest::keyClick(window->findChild<QWidget*>(control), Qt::Key_F1);
  }
  // Comparing the whole list also fails if one key press opens two topics.
  QCOMPARE(program.help.topics, QStringList{topic});
}

// Takes three routes into help, two menu items and a dialog's button, and compares the recorded
// topics in the order of the clicks.
void MainWindowTest::helpMenuJumpsToItsTopics() {
  ProgramUnderTest program;
  program.Find<QAction>("Help2")->trigger();
  program.Find<QAction>("PoweredByTessel1")->trigger();
  QTest::mouseClick(program.forms->OpenTextFileForm().findChild<QAbstractButton*>("BitBtn4"),
                    Qt::LeftButton);
  QCOMPARE(program.help.topics,
           (QStringList{"Welcome_To_Lumenor", "Powered_By_Tessel", "Opening_Text_Files"}));
  QCOMPARE(program.help.HelpFile(),
           QCoreApplication::applicationDirPath() + QStringLiteral("/LUMENOR.HLP"));
}

// First checks the help document as text, then shows it through a real HelpSystem instead of the
// recording one the other tests use.
void MainWindowTest::helpDocumentHoldsEveryTopicAndShowsIt() {
  const QString path = QStringLiteral(LUMENOR_HELP_FILE);
  const std::string document = ReadWholeFile(path.toStdString());
  QVERIFY(!document.empty());
  // Each of these context numbers must map to a topic that has an anchor in the document.
  for (int context : {0, 1, 3, 8, 9, 10, 11, 13, 14}) {
    const std::string anchor =
        "<a name=\"" + tessel::HelpSystem::TopicOfContext(context).toStdString() + "\">";
    QVERIFY2(document.find(anchor) != std::string::npos, anchor.c_str());
  }
  // Checks the links inside the document: each target must have an anchor. The search resumes one
  // character after the last match, so it moves on and ends at npos.
  for (size_t at = document.find("href=\"#"); at != std::string::npos;
       at = document.find("href=\"#", at + 1)) {
    // The search text is 7 characters long, so begin is just past the "#". For href="#Bookmarks"
    // the target becomes Bookmarks, cut at the closing quote.
    const size_t begin = at + 7;
    const std::string target = document.substr(begin, document.find('"', begin) - begin);
    QVERIFY2(document.find("<a name=\"" + target + "\">") != std::string::npos, target.c_str());
  }

  tessel_test::ScriptedPrompts prompts;
  // Declared after the prompts it is given, so it is destroyed before them.
  tessel::HelpSystem help(prompts);
  help.SetHelpFile(path);
  QVERIFY(help.JumpToTopic(QStringLiteral("Powered_By_Tessel")));
  const tessel::HelpWindow* window = help.Window();
  QVERIFY(window->isVisible());
  QCOMPARE(window->CurrentTopic(), QStringLiteral("Powered_By_Tessel"));
  // The scroll to the anchor may come after the text is laid out, so the position is polled. A
  // value above 0 means the view has left the top of the document.
  QVERIFY(QTest::qWaitFor([&] { return window->Browser()->verticalScrollBar()->value() > 0; }));
  QVERIFY(window->Browser()->toPlainText().contains(QStringLiteral("The query language")));
  QVERIFY(prompts.messages.empty());
}

void MainWindowTest::missingHelpDocumentIsReported() {
  tessel_test::ScriptedPrompts prompts;
  tessel::HelpSystem help(prompts);
  help.SetHelpFile(QStringLiteral("NO-SUCH-HELP.HLP"));
  // Context 3 has a topic in the real document, so the failure comes from the missing file and not
  // from an unknown number.
  QVERIFY(!help.ShowContext(3));
  QCOMPARE(prompts.messages.size(), size_t{1});
  QCOMPARE(prompts.messages[0].caption, QStringLiteral("Error Message"));
  QVERIFY(prompts.messages[0].text.contains(QStringLiteral("NO-SUCH-HELP.HLP")));
}

// Gives each link its own address in the settings file, then triggers the menu items. Addresses
// with http, https, ftp or mailto are launched. A file or javascript address and a bare path
// launch nothing.
void MainWindowTest::webLinksOpenTheirSettingsAddresses() {
  struct Link {
    const char* action;
    tessel::WebLink link;
    const char* address;  // as the settings file gives it
    bool opened;
  };
  const Link links[] = {
      {"ProjectGutenberg1OfficialSite1", tessel::WebLink::LITERATURE_SITE,
       "https://texts.example/site/", true},
      {"ProjectGutenburg11", tessel::WebLink::LITERATURE_LIST, "https://texts.example/list", true},
      {"ProjectGutenberg21", tessel::WebLink::LITERATURE_FILE_ARCHIVE, "ftp://ftp.texts.example/",
       true},
      {"OnlineBookInitiative1", tessel::WebLink::ONLINE_BOOK_ARCHIVE, "file:///etc/passwd", false},
      {"ChristianWorks1", tessel::WebLink::CHRISTIAN_WORKS_LIBRARY, "http://works.example/", true},
      {"EarlyChristianWorks21", tessel::WebLink::CHRISTIAN_HISTORY_ARCHIVE, "javascript:alert(1)",
       false},
      {"MedievalTexts1", tessel::WebLink::MEDIEVAL_SOURCEBOOK, "https://medieval.example/", true},
      {"archiveorg1", tessel::WebLink::ETEXT_ARCHIVE, "/usr/bin/xterm", false},
      {"MiscTexts1", tessel::WebLink::CLASSICAL_RELIGIOUS_TEXTS, "HTTPS://misc.example/", true},
      {"SubmitSuggestionsComments1", tessel::WebLink::SUGGESTIONS_MAIL,
       "mailto:comments@lumenor.example", true},
      {"LumenorWebSite1", tessel::WebLink::HOME_PAGE, "https://lumenor.example/", true},
  };
  ProgramUnderTest program;
  std::string settings = "[WebLinks]\n";
  for (const Link& link : links) {
    // The key comes from WebLinkKey, the row's address is written as it stands, and the menu
    // action must then lead back to that same address.
    settings += std::string(tessel::WebLinkKey(link.link)) + "=" + link.address + "\n";
  }
  std::filesystem::create_directories(program.scratch.File("config"));
  WriteWholeFile(program.ConfigFile(), settings);
  program.Main().show();
  program.Main().activateWindow();
  // The settings are read at the first activation, so the file is written beforehand and the links
  // are tried after this wait.
  QVERIFY(QTest::qWaitForWindowActive(&program.Main()));

  for (const Link& link : links) {
    // Cleared for each link, so the size below, 0 or 1, speaks for this link alone.
    program.urls.launched.clear();
    program.Find<QAction>(link.action)->trigger();
    QCOMPARE(program.urls.launched.size(), size_t{link.opened ? 1u : 0u});
    if (link.opened) {
      // Compared as URLs, where the scheme is held in lower case, so the row written with HTTPS
      // matches however the program passes it on.
      QCOMPARE(program.urls.launched[0], QUrl(QString::fromLatin1(link.address)));
    }
  }
}

void MainWindowTest::aboutIsShownModally() {
  ProgramUnderTest program;
  program.Find<QAction>("About2")->trigger();
  // The main window is not shown in this test, so no splash screen comes before the about box in
  // the list.
  QCOMPARE(program.prompts.dialogsShown, QStringList{QStringLiteral("TAboutBox")});
  QVERIFY(!program.forms->AboutBox().isVisible());
  ExpectConstructionButtons(program);
}

// Supplies main() with a QApplication, which the widgets need, and runs the slots of the class.
QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
