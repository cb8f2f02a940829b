// The dialogs: their captions, sizes and controls as built, the Index File dialog's choices
// and every way of leaving it, the Open Text File dialog's file name, browsing and focus rules.
#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTest>

#include "abkmrk.h"
#include "about.h"
#include "idx_status_form.h"
#include "index_file_dlg.h"
#include "open_form.h"
#include "program_under_test.h"
#include "rbkmrk.h"
#include "splash.h"

using tessel_test::ProgramUnderTest;

namespace {

// Finds a control by object name and by type T, at any depth below the form. A control with the
// right name but another type counts as missing. A miss ends the whole test program through
// qFatal, so callers can use the result without a null check.
template <typename T>
T* Child(QWidget& form, const char* name) {
  T* child = form.findChild<T*>(QString::fromLatin1(name));
  if (child == nullptr) qFatal("no control %s", name);
  return child;
}

bool IsChecked(QWidget& form, const char* name) {
  return Child<QRadioButton>(form, name)->isChecked();
}

// Sends a press and a release to the middle of the control, so the form's own handlers run as for
// a user. Looking it up as QAbstractButton lets push buttons and radio buttons share the helper.
void Click(QWidget& form, const char* name) {
  QTest::mouseClick(Child<QAbstractButton>(form, name), Qt::LeftButton);
}

// hasFocus() is true only in the active window, so the focus tests must wait here until the window
// system has activated theirs. The QVERIFY returns from this helper alone: a timeout marks the
// test as failed, but the caller carries on.
void ShowActive(QWidget& window) {
  window.show();
  window.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&window));
}

// Turns the form name of a data row into the form itself, or nullptr for a name outside the table.
// Building the table calls the accessors of all seven forms on each lookup, whichever one is asked
// for.
QWidget* FormNamed(ProgramUnderTest& program, const QString& name) {
  tessel::ApplicationForms& forms = *program.forms;
  const std::pair<const char*, QWidget*> all[] = {
      {"TIndexFileDialog", &forms.IndexFileDialog()},
      {"TOpenTextFileForm", &forms.OpenTextFileForm()},
      {"TIndexingStatus", &forms.IndexingStatus()},
      {"TAddBookmarkForm", &forms.AddBookmarkForm()},
      {"TRemoveBookmarkForm", &forms.RemoveBookmarkForm()},
      {"TAboutBox", &forms.AboutBox()},
      {"TSplashScreen", &forms.SplashScreen()},
  };
  for (const auto& [formName, form] : all) {
    if (name == QLatin1String(formName)) return form;
  }
  return nullptr;
}

}  // namespace

// Qt Test runs each private slot as a test, and one with a matching _data slot once per row. Each
// test makes its own ProgramUnderTest, so choices and typed names don't carry over. Modal dialogs
// are driven by storing a script under the dialog's object name and then calling RunModal, which
// shows the dialog, runs the script and rejects the dialog if it is still visible.
class DialogsTest : public QObject {
  Q_OBJECT

 private slots:
  void formsHaveTheirCaptionsSizesAndHelpContexts_data();
  void formsHaveTheirCaptionsSizesAndHelpContexts();
  void dialogsHaveTheirControls();
  void indexFileDialogStartsWithTheDefaults();
  void indexFileDialogRecordsTheChoicesOnOK_data();
  void indexFileDialogRecordsTheChoicesOnOK();
  void indexFileDialogIsCancelledEveryOtherWay_data();
  void indexFileDialogIsCancelledEveryOtherWay();
  void indexFileExplanationClickMovesTheFocusToOK();
  void openTextFileUsesTheTypedNameExactly();
  void browsingReplacesTheNameAndCancellingKeepsIt();
  void openTextFileExplanationsMoveTheFocusToOK_data();
  void openTextFileExplanationsMoveTheFocusToOK();
  void fileHistoryReplacesTheListButNotTheText();
  void splashClosesWithOKAndAboutHasNoButtons();
};

// The column names and types must match the QFETCH lines of the test. A new form needs a row here
// and an entry in FormNamed, or the lookup gives nullptr and the row fails.
void DialogsTest::formsHaveTheirCaptionsSizesAndHelpContexts_data() {
  QTest::addColumn<QString>("form");
  QTest::addColumn<QString>("caption");
  QTest::addColumn<QSize>("size");
  QTest::addColumn<int>("helpContext");
  QTest::newRow("Open Text File") << "TOpenTextFileForm" << "Open Text File" << QSize(470, 270)
                                  << 11;
  QTest::newRow("Index File") << "TIndexFileDialog" << "Index File" << QSize(416, 214) << 3;
  QTest::newRow("Status") << "TIndexingStatus" << "Status" << QSize(320, 160) << 0;
  QTest::newRow("Add Bookmark") << "TAddBookmarkForm" << "Add Bookmark" << QSize(405, 128)
                                << 11;
  QTest::newRow("Remove Bookmarks") << "TRemoveBookmarkForm" << "Remove Bookmarks"
                                    << QSize(481, 262) << 13;
  QTest::newRow("About") << "TAboutBox" << "About" << QSize(286, 176) << 0;
  QTest::newRow("Splash") << "TSplashScreen" << "Lumenor" << QSize(368, 218) << 0;
}

void DialogsTest::formsHaveTheirCaptionsSizesAndHelpContexts() {
  QFETCH(QString, form);
  QFETCH(QString, caption);
  QFETCH(QSize, size);
  QFETCH(int, helpContext);
  ProgramUnderTest program;
  QWidget* dialog = FormNamed(program, form);
  QVERIFY(dialog != nullptr);
  // The object name is also the key under which ScriptedPrompts looks up its scripts. A renamed
  // form would find no script and simply be rejected.
  QCOMPARE(dialog->objectName(), form);
  QCOMPARE(dialog->windowTitle(), caption);
  QCOMPARE(dialog->size(), size);
  // Minimum and maximum both equal to the size mean the form cannot be resized. For Index File all
  // three must be 416 by 214.
  QCOMPARE(dialog->minimumSize(), size);
  QCOMPARE(dialog->maximumSize(), size);
  QVERIFY(dialog->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  // A property that was never set reads as an invalid QVariant, which toInt() turns into 0, so the
  // rows with 0 also fit forms that set no help context.
  QCOMPARE(dialog->property("helpContext").toInt(), helpContext);
}

void DialogsTest::dialogsHaveTheirControls() {
  ProgramUnderTest program;
  QWidget& open = program.forms->OpenTextFileForm();
  QCOMPARE(Child<QLabel>(open, "Label1")->text(), QStringLiteral("File name:"));
  QCOMPARE(Child<QAbstractButton>(open, "BrowseButton")->text(), QStringLiteral("Browse..."));
  QCOMPARE(Child<QGroupBox>(open, "RadioGroup1")->title(),
           QStringLiteral("Open Text File Options"));
  QCOMPARE(Child<QRadioButton>(open, "OpenIndexedFileButton")->text(),
           QStringLiteral("Open Indexed Text File................"));
  QCOMPARE(Child<QRadioButton>(open, "IndexFileButton")->text(),
           QStringLiteral("Open and Index Text File....................."));
  QCOMPARE(Child<QRadioButton>(open, "EditTextFileButton")->text(),
           QStringLiteral("Open Text File For Editing............."));
  QCOMPARE(Child<QPlainTextEdit>(open, "Memo2")->toPlainText(),
           QStringLiteral("Use this option to index (or reindex) the text file if you would like "
                          "to be able to view and search it."));
  // The explanations can't be edited and are left out of the Tab order. The policy is a set of
  // bits, so masking with TabFocus also catches combined values such as StrongFocus.
  for (const char* memo : {"Memo1", "Memo2", "Memo3"}) {
    QVERIFY(Child<QPlainTextEdit>(open, memo)->isReadOnly());
    QVERIFY(!(Child<QPlainTextEdit>(open, memo)->focusPolicy() & Qt::TabFocus));
  }
  QCOMPARE(Child<QAbstractButton>(open, "BitBtn4")->property("helpContext").toInt(), 11);
  QCOMPARE(Child<QComboBox>(open, "FileNameEditBox")->maxVisibleItems(), 12);

  QWidget& index = program.forms->IndexFileDialog();
  // Each row names a group box and its two radio buttons with their texts, so one loop can check
  // the three groups alike.
  const struct {
    const char* group;
    const char* title;
    const char* first;
    const char* firstText;
    const char* second;
    const char* secondText;
  } groups[] = {
      {"GroupBox2", "Display Options", "ContiguousRadio", "Display text contiguously",
       "IndivRadio", "Display recs individually"},
      {"RadioGroup1", "Parsing Options", "ParBreak", "Break on Paragraphs", "BBreak",
       "Break on <REC>"},
      {"GroupBox1", "Index Options", "RecordLevelRadio", "Record Level Index", "WordLevelRadio",
       "Word Level Index"},
  };
  for (const auto& group : groups) {
    auto* box = Child<QGroupBox>(index, group.group);
    QCOMPARE(box->title(), QString::fromLatin1(group.title));
    // Radio buttons exclude each other among siblings of one parent. Were the six buttons not
    // parented to their own boxes, choosing a parsing option could clear the display or index
    // choice.
    QCOMPARE(Child<QRadioButton>(index, group.first)->parentWidget(), box);
    QCOMPARE(Child<QRadioButton>(index, group.first)->text(), QString::fromLatin1(group.firstText));
    QCOMPARE(Child<QRadioButton>(index, group.second)->parentWidget(), box);
    QCOMPARE(Child<QRadioButton>(index, group.second)->text(),
             QString::fromLatin1(group.secondText));
  }
  auto* explanation = Child<QPlainTextEdit>(index, "Memo1");
  QVERIFY(explanation->isReadOnly());
  QCOMPARE(explanation->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  // Only key phrases are looked for, so the rest of the explanation may be reworded. QVERIFY2
  // prints the phrase that is missing.
  for (const char* topic : {"index at the back of a book", "Display text contiguously",
                            "two returns", "<REC>", "between 8 and 20 percent", "proximity"}) {
    QVERIFY2(explanation->toPlainText().contains(QString::fromLatin1(topic)), topic);
  }

  QWidget& status = program.forms->IndexingStatus();
  auto* indexing = Child<QLabel>(status, "Label1");
  QCOMPARE(indexing->text(), QStringLiteral("Indexing ...."));
  QVERIFY(indexing->font().bold());

  QWidget& add = program.forms->AddBookmarkForm();
  QCOMPARE(Child<QLabel>(add, "Label2")->text(),
           QStringLiteral("Lumenor will create a bookmark under the Bookmark"));
  QCOMPARE(Child<QLabel>(add, "Label3")->text(), QStringLiteral("Menu with the following title:"));
  QCOMPARE(Child<QLabel>(add, "Label1")->text(), QStringLiteral("Bookmark Name:"));
  QVERIFY(Child<QLineEdit>(add, "BookmarkTitle") != nullptr);
  QCOMPARE(Child<QLabel>(add, "Image1")->size(), QSize(55, 55));

  QWidget& remove = program.forms->RemoveBookmarkForm();
  QCOMPARE(Child<QListWidget>(remove, "BookmarkList")->selectionMode(),
           QAbstractItemView::ExtendedSelection);
  QCOMPARE(Child<QAbstractButton>(remove, "BitBtn1")->text(), QStringLiteral("Delete"));
  // RemoveBookmarksForm is the object name of the Cancel button here; the form itself is
  // TRemoveBookmarkForm.
  QCOMPARE(Child<QAbstractButton>(remove, "RemoveBookmarksForm")->text(), QStringLiteral("Cancel"));

  QWidget& about = program.forms->AboutBox();
  QCOMPARE(Child<QLabel>(about, "ProductName")->text(), QStringLiteral("About Lumenor"));
  QCOMPARE(Child<QLabel>(about, "Version")->text(), QStringLiteral("Version 1.2"));
  QCOMPARE(Child<QLabel>(about, "IndexingBy")->text(),
           QStringLiteral("Tessel Text Retrieval Toolkit"));
  for (const char* label : {"ProgrammedByLabel", "ContactInfoLabel", "IndexingByLabel"}) {
    QVERIFY(Child<QLabel>(about, label)->font().bold());
  }
}

// The getters must already answer the default choices before the dialog was ever shown, while
// Accepted() stays false until an OK.
void DialogsTest::indexFileDialogStartsWithTheDefaults() {
  ProgramUnderTest program;
  tessel::TIndexFileDialog& dialog = program.forms->IndexFileDialog();
  QVERIFY(IsChecked(dialog, "ContiguousRadio"));
  QVERIFY(IsChecked(dialog, "ParBreak"));
  QVERIFY(IsChecked(dialog, "RecordLevelRadio"));
  QCOMPARE(dialog.BreakMode(), tessel::BreakMode::PARAGRAPHS);
  QCOMPARE(dialog.IndexMode(), 1);
  QVERIFY(!dialog.Accepted());
  QVERIFY(dialog.DisplayContiguously());
}

// The numbers follow the buttons: ParBreak gives break mode 2 and BBreak 1, RecordLevelRadio gives
// index mode 1 and WordLevelRadio 2. The four rows don't cover all eight combinations, but each of
// the six buttons is chosen at least once.
void DialogsTest::indexFileDialogRecordsTheChoicesOnOK_data() {
  QTest::addColumn<QString>("display");
  QTest::addColumn<QString>("parsing");
  QTest::addColumn<QString>("index");
  QTest::addColumn<bool>("contiguous");
  QTest::addColumn<int>("breakMode");
  QTest::addColumn<int>("indexMode");
  QTest::newRow("defaults") << "ContiguousRadio" << "ParBreak" << "RecordLevelRadio" << true
                            << 2 << 1;
  QTest::newRow("<REC>, word level") << "ContiguousRadio" << "BBreak" << "WordLevelRadio" << true
                                     << 1 << 2;
  QTest::newRow("records individually") << "IndivRadio" << "ParBreak" << "WordLevelRadio"
                                        << false << 2 << 2;
  QTest::newRow("all second choices") << "IndivRadio" << "BBreak" << "RecordLevelRadio" << false
                                      << 1 << 1;
}

void DialogsTest::indexFileDialogRecordsTheChoicesOnOK() {
  QFETCH(QString, display);
  QFETCH(QString, parsing);
  QFETCH(QString, index);
  QFETCH(bool, contiguous);
  QFETCH(int, breakMode);
  QFETCH(int, indexMode);
  ProgramUnderTest program;
  tessel::TIndexFileDialog& dialog = program.forms->IndexFileDialog();
  program.prompts.scripts[QStringLiteral("TIndexFileDialog")] = [&](QDialog& shown) {
    for (const QString& choice : {display, parsing, index}) {
      // The temporary from toLatin1() lives until the end of the full expression, so the pointer
      // stays valid while Child searches.
      Child<QRadioButton>(shown, choice.toLatin1().constData())->click();
    }
    Click(shown, "OKButton");
  };

  // RunModal sets the result to Rejected before showing the dialog, so Accepted can come only from
  // the click on OK.
  QCOMPARE(program.prompts.RunModal(dialog), static_cast<int>(QDialog::Accepted));
  QVERIFY(!dialog.isVisible());
  QVERIFY(dialog.Accepted());
  QCOMPARE(static_cast<int>(dialog.BreakMode()), breakMode);
  QCOMPARE(dialog.IndexMode(), indexMode);
  QCOMPARE(dialog.DisplayContiguously(), contiguous);

  // Without a script the second showing is just rejected. The buttons must still stand as the
  // earlier OK left them.
  program.prompts.scripts.clear();
  program.prompts.RunModal(dialog);
  QVERIFY(IsChecked(dialog, display.toLatin1().constData()));
  QVERIFY(IsChecked(dialog, parsing.toLatin1().constData()));
  QVERIFY(IsChecked(dialog, index.toLatin1().constData()));
}

// The script in the test compares these values one by one. A new value needs its own branch there,
// or the dialog stays open and the visibility check in the script fails.
void DialogsTest::indexFileDialogIsCancelledEveryOtherWay_data() {
  QTest::addColumn<QString>("how");
  QTest::newRow("Escape") << "Escape";
  QTest::newRow("Cancel") << "Cancel";
  QTest::newRow("close box") << "close";
}

// An earlier OK's choices stay recorded; only the accepted flag falls.
void DialogsTest::indexFileDialogIsCancelledEveryOtherWay() {
  QFETCH(QString, how);
  ProgramUnderTest program;
  tessel::TIndexFileDialog& dialog = program.forms->IndexFileDialog();
  // The first round confirms choices that differ from the defaults, so that the checks at the end
  // can tell kept choices from a reset to PARAGRAPHS and 1.
  program.prompts.scripts[QStringLiteral("TIndexFileDialog")] = [](QDialog& shown) {
    Child<QRadioButton>(shown, "BBreak")->click();
    Child<QRadioButton>(shown, "WordLevelRadio")->click();
    Click(shown, "OKButton");
  };
  program.prompts.RunModal(dialog);
  QVERIFY(dialog.Accepted());

  program.prompts.scripts[QStringLiteral("TIndexFileDialog")] = [how](QDialog& shown) {
    // Leaves an unconfirmed change behind: ParBreak is checked when the dialog is cancelled, yet
    // BreakMode() must still answer REC_DELIMITER.
    Child<QRadioButton>(shown, "ParBreak")->click();
    if (how == QLatin1String("Escape")) QTest::keyClick(&shown, Qt::Key_Escape);
    if (how == QLatin1String("Cancel")) Click(shown, "CancelButton");
    if (how == QLatin1String("close")) shown.close();
    // This has to be checked inside the script, because RunModal afterwards rejects a dialog that
    // is still open and would hide that Escape, Cancel or the close box did nothing.
    QVERIFY(!shown.isVisible());
  };
  QCOMPARE(program.prompts.RunModal(dialog), static_cast<int>(QDialog::Rejected));
  QVERIFY(!dialog.Accepted());
  QCOMPARE(dialog.BreakMode(), tessel::BreakMode::REC_DELIMITER);
  QCOMPARE(dialog.IndexMode(), 2);
}

void DialogsTest::indexFileExplanationClickMovesTheFocusToOK() {
  ProgramUnderTest program;
  tessel::TIndexFileDialog& dialog = program.forms->IndexFileDialog();
  ShowActive(dialog);
  // Puts the focus elsewhere first, so that OK can hold it afterwards only because of the click.
  Child<QRadioButton>(dialog, "IndivRadio")->setFocus();
  // A QPlainTextEdit is a scroll area and receives its mouse events through the viewport, so the
  // click is sent there.
  QTest::mouseClick(Child<QPlainTextEdit>(dialog, "Memo1")->viewport(), Qt::LeftButton);
  QVERIFY(Child<QAbstractButton>(dialog, "OKButton")->hasFocus());
}

void DialogsTest::openTextFileUsesTheTypedNameExactly() {
  ProgramUnderTest program;
  tessel::TOpenTextFileForm& dialog = program.forms->OpenTextFileForm();
  QVERIFY(dialog.FileName().isEmpty());
  QCOMPARE(dialog.ChosenOption(), tessel::TOpenTextFileForm::Option::OPEN_INDEXED);
  // The spaces at both ends, the inner space and the capital suffix must all come back unchanged
  // from FileName(): no trimming, no change of case, no added suffix.
  const QString typed = QStringLiteral(" /texts/My Book.TXT ");
  program.prompts.scripts[QStringLiteral("TOpenTextFileForm")] = [&](QDialog& shown) {
    QTest::keyClicks(Child<QComboBox>(shown, "FileNameEditBox")->lineEdit(), typed);
    Child<QRadioButton>(shown, "IndexFileButton")->click();
    Click(shown, "OKButton");
  };
  QCOMPARE(program.prompts.RunModal(dialog), static_cast<int>(QDialog::Accepted));
  QCOMPARE(dialog.FileName(), typed);
  QCOMPARE(dialog.ChosenOption(), tessel::TOpenTextFileForm::Option::INDEX);
  // Accepting a typed name must not bring up the file dialog.
  QVERIFY(program.files.asked.empty());

  // Leaving through BitBtn2 rejects the dialog but keeps the name from the earlier OK.
  program.prompts.scripts[QStringLiteral("TOpenTextFileForm")] = [](QDialog& shown) {
    Click(shown, "BitBtn2");
  };
  QCOMPARE(program.prompts.RunModal(dialog), static_cast<int>(QDialog::Rejected));
  QCOMPARE(dialog.FileName(), typed);
}

void DialogsTest::browsingReplacesTheNameAndCancellingKeepsIt() {
  ProgramUnderTest program;
  tessel::TOpenTextFileForm& dialog = program.forms->OpenTextFileForm();
  auto* box = Child<QComboBox>(dialog, "FileNameEditBox");
  box->setEditText(QStringLiteral("typed.txt"));
  // The answers are taken in order: the first click on Browse meets a cancel, the second gets a
  // name.
  program.files.answers = {std::nullopt, QStringLiteral("/texts/chosen.txt")};

  Click(dialog, "BrowseButton");
  QCOMPARE(box->currentText(), QStringLiteral("typed.txt"));
  QCOMPARE(dialog.FileName(), QStringLiteral("typed.txt"));

  Click(dialog, "BrowseButton");
  QCOMPARE(box->currentText(), QStringLiteral("/texts/chosen.txt"));
  QCOMPARE(dialog.FileName(), QStringLiteral("/texts/chosen.txt"));

  // The cancelled click counts as well, since ScriptedFiles records the settings before it looks
  // at its answer.
  QCOMPARE(program.files.asked.size(), size_t{2});
  const tessel::FileDialogSettings& asked = program.files.asked[0];
  QCOMPARE(asked.purpose, tessel::FileDialogSettings::Purpose::OPEN);
  QCOMPARE(asked.title, QStringLiteral("Open Text File"));
  QCOMPARE(asked.filter, QStringLiteral("Text File (*.txt);;Any File (*)"));
  QCOMPARE(asked.defaultSuffix, QStringLiteral("txt"));
}

void DialogsTest::openTextFileExplanationsMoveTheFocusToOK_data() {
  QTest::addColumn<QString>("memo");
  QTest::addColumn<bool>("byClick");
  QTest::newRow("click Memo1") << "Memo1" << true;
  QTest::newRow("click Memo2") << "Memo2" << true;
  QTest::newRow("click Memo3") << "Memo3" << true;
  // Here the memo gets the focus without a mouse event, which shows that entering it is enough to
  // pass the focus on to OK.
  QTest::newRow("enter Memo1") << "Memo1" << false;
}

void DialogsTest::openTextFileExplanationsMoveTheFocusToOK() {
  QFETCH(QString, memo);
  QFETCH(bool, byClick);
  ProgramUnderTest program;
  tessel::TOpenTextFileForm& dialog = program.forms->OpenTextFileForm();
  ShowActive(dialog);
  Child<QComboBox>(dialog, "FileNameEditBox")->setFocus();
  auto* text = Child<QPlainTextEdit>(dialog, memo.toLatin1().constData());
  if (byClick) {
    QTest::mouseClick(text->viewport(), Qt::LeftButton);
  } else {
    text->setFocus(Qt::OtherFocusReason);
  }
  QVERIFY(Child<QAbstractButton>(dialog, "OKButton")->hasFocus());
}

// Clearing a QComboBox empties its edit field, and the first item added to an empty one becomes
// current. SetFileHistory must therefore leave the typed text as it was after the refill. The list
// keeps the given order, with /b.txt before /a.txt.
void DialogsTest::fileHistoryReplacesTheListButNotTheText() {
  ProgramUnderTest program;
  tessel::TOpenTextFileForm& dialog = program.forms->OpenTextFileForm();
  auto* box = Child<QComboBox>(dialog, "FileNameEditBox");
  box->setEditText(QStringLiteral("being typed"));
  dialog.SetFileHistory({"/b.txt", "/a.txt"});
  QCOMPARE(box->count(), 2);
  QCOMPARE(box->itemText(0), QStringLiteral("/b.txt"));
  QCOMPARE(box->currentText(), QStringLiteral("being typed"));
  QCOMPARE(dialog.FileName(), QStringLiteral("being typed"));
}

void DialogsTest::splashClosesWithOKAndAboutHasNoButtons() {
  ProgramUnderTest program;
  tessel::TSplashScreen& splash = program.forms->SplashScreen();
  // A frameless window has no title bar to close it by, so the button clicked below has to both
  // accept and hide the splash.
  QVERIFY(splash.windowFlags().testFlag(Qt::FramelessWindowHint));
  program.prompts.scripts[QStringLiteral("TSplashScreen")] = [](QDialog& shown) {
    Click(shown, "BitBtn1");
  };
  QCOMPARE(program.prompts.RunModal(splash), static_cast<int>(QDialog::Accepted));
  QVERIFY(!splash.isVisible());

  // findChildren searches all levels, so an empty list rules out push, tool and radio buttons
  // anywhere in the box.
  QVERIFY(program.forms->AboutBox().findChildren<QAbstractButton*>().isEmpty());
}

// Supplies main() with the QApplication the widgets need. The moc output is included after it
// because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(DialogsTest)
#include "dialogs_test.moc"
