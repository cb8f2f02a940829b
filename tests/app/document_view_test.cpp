// The record display, searching, bookmarks, the font and the editor of the main window, on
// documents indexed in a scratch directory: one-record and contiguous display, scrolling and
// the record window's limit, switching modes, UTF-8 texts, the search walk and its history,
// bookmarks and the file history, the font dialog, find and replace, the Edit menu, saving and
// printing.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFontDialog>
#include <filesystem>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QStatusTipEvent>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <string>
#include <vector>

#include "display_text.h"
#include "find_dialog.h"
#include "indexed_document.h"
#include "open_form.h"
#include "program_under_test.h"
#include "tessel32.h"

using tessel_test::MakeIndexedDocument;
using tessel_test::ProgramUnderTest;
using tessel_test::ReadWholeFile;
using tessel_test::WriteWholeFile;

namespace {

// count records, record k reading "record k" then filler words up to about `bytes` bytes and
// a line end; record k's words include "rk" so that a search can find exactly it.
std::vector<std::string> NumberedRecords(int count, size_t bytes) {
  // The length is a target, not an exact size: " filler" adds seven bytes at a time. For record 1
  // with bytes 40, "record 1 r1" grows from 11 to 18, 25, 32 and 39, and the line end makes 40;
  // record 10 starts at 13 and ends at 42. A bytes value smaller than the numbered words adds no
  // filler at all.
  std::vector<std::string> records;
  for (int k = 1; k <= count; ++k) {
    std::string record = "record " + std::to_string(k) + " r" + std::to_string(k);
    while (record.size() + 1 < bytes) record += " filler";
    records.push_back(record + "\n");
  }
  return records;
}

// What the display holds of record k of a document made by MakeIndexedDocument.
QString Shown(const std::vector<std::string>& records, int k) {
  // A delimiter belongs to the record it begins, so the first record shows without one and each
  // later record shows five characters more than was written. Record numbers start at 1, the
  // vector at 0.
  return QString::fromUtf8((k > 1 ? "<REC>" : "") + records[static_cast<size_t>(k - 1)]);
}

// Handles for one program under test. Widgets are looked up by object name on each call and none
// is kept, but the reference to the program is: a test that calls init() again needs a new Window
// afterwards.
class Window {
 public:
  explicit Window(ProgramUnderTest& program) : program_(program) {}
  tessel::TMainForm& main() { return program_.Main(); }
  QPlainTextEdit* display() { return program_.Find<QPlainTextEdit>("Display"); }
  QString text() { return display()->toPlainText(); }
  QString status() { return program_.Find<QLabel>("StatusPanel0")->text(); }
  QToolButton* button(const char* name) { return program_.Find<QToolButton>(name); }
  // The list grows for as long as the program lives, so comparing the whole of it also shows that
  // no further message came up. Captions are left out.
  QStringList messages() {
    QStringList texts;
    for (const auto& message : program_.prompts.messages) texts << message.text;
    return texts;
  }
  // Activates the window and gives the search box the focus, as a click into it does.
  QComboBox* FocusSearchBox() {
    // Focus arrives only in an active window, hence the two waits. The box is returned even if
    // they run out, so callers check hasFocus() before they type.
    auto* box = program_.Find<QComboBox>("SearchComboBox");
    main().activateWindow();
    if (QTest::qWaitForWindowActive(&main())) box->setFocus();
    static_cast<void>(QTest::qWaitFor([box] { return box->hasFocus(); }));
    return box;
  }
  void Open(const std::string& name, const char* option = "OpenIndexedFileButton") {
    // The script has to be set before the click, because the fakes run a dialog and close it at
    // once inside the call.
    program_.ScriptOpenDialog(QString::fromStdString(name), option);
    main().Open2Click();
  }
  // Writes bytes as the scratch file `name`, opens it for editing and moves to its end.
  void Edit(const std::string& name, const std::string& bytes) {
    // The cursor is left behind the last character, so that what a test types next is appended.
    const std::string file = program_.scratch.File(name);
    WriteWholeFile(file, bytes);
    Open(file, "EditTextFileButton");
    display()->moveCursor(QTextCursor::End);
  }
  // Save As, answered with the scratch file `name`; returns its path.
  std::string SaveAs(const std::string& name) {
    const std::string file = program_.scratch.File(name);
    // The answer is queued before the action is triggered; with an empty queue the file dialog
    // would answer a cancel. The path comes back whether or not anything was written, which lets a
    // test check that no file exists.
    program_.files.answers.push_back(QString::fromStdString(file));
    program_.Find<QAction>("SaveTextFileAs1")->trigger();
    return file;
  }

 private:
  ProgramUnderTest& program_;
};

// Qt Test runs each private slot as a test of its own, with init() before and cleanup() after it,
// so every test begins with a new program. A slot ending in _data fills the rows for the test of
// the same name and is not run by itself.
class DocumentViewTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    // Also called from inside tests that repeat their steps per display mode. The new program is
    // complete before the assignment destroys the old one, so for a moment both exist. The size is
    // fixed because how much text fits decides what a page step moves and what counts as in view.
    program_ = std::make_unique<ProgramUnderTest>();
    program_->Main().resize(640, 480);
    program_->Main().show();
  }
  void cleanup() { program_.reset(); }

  void aTenRecordDocumentShowsItsLastRecordToTheEndAndRefusesRecordEleven();
  void contiguousDisplayOfRecordOneFillsOnlyAfterIt();
  void scrollingToTheEndLoadsTheLastRecordAndNeverHoldsMoreThanTheWindow();
  void syncScrollBarMapsRecordsOntoTheBar();
  void switchingModesKeepsTheTopRecord();
  void upAtRecordOneLeavesTheDisplayAndWritesTheStatus();
  void downAndUpOverParagraphsMoveOneRecordAndBookmarksOpenWhereSet();
  void utf8TextsShowInBothModesAndRecordsStillMap();
  void invalidUtf8ShowsOneCharacterPerByte_data();
  void invalidUtf8ShowsOneCharacterPerByte();
  void aDamagedPointerFileShowsOnlyTextOfTheDocument();
  void aDocumentThatCannotBeOpenedLeavesNoneOpen();
  void aLastRecordLongerThanTheDisplayReadsSaysSo();

  void theSearchWalkStepsThroughTheRecordsWithHits();
  void theSearchHistoryKeepsOneEntryPerQuery();
  void aWordLevelIndexMarksTheHitWordsWithoutChangingTheText();
  void aRejectedQueryShowsTheEnginesMessage();
  void nonAsciiWordsAreFoundAndMarked();
  void theSearchBoxSearchesWhatWasTyped();
  void aSlowQueryLeavesTheWindowAnswering();
  void theCurrentHitIsScrolledIntoViewAndStepsThroughTheHitsOfARecord();
  void zeroHitsClearThePreviousHitsAndAHintEndsWithTheMessageBack();
  void hitMarksDoNotLeakIntoTheNextDocument();
  void anEditedTextSurvivesSearchAndNavigation();
  void enterWithNoDocumentOpenRunsNoQuery();

  void bookmarksAreAddedShownInTheMenuAndRefusedPastThirty();
  void deletingBookmarksKeepsTheUnselected();
  void theFileHistoryMovesAReopenedFileToTheTop();
  void onlyOkInTheFontDialogChangesTheDisplaysFont();
  void theReadingViewIsReadOnlyAndTheRecordBarSaysWhereItIs();
  void theCloseBoxKeepsTheSessionForTheNextStart();
  void findWrapsAroundAndSaysWhenNothingIsFound();

  void findNextSearchesFromTheStartThenAfterTheMatch();
  void replaceAllEndsWhenTheReplacementHoldsTheSearchText();
  void insertRecordDelimiterReplacesTheSelection();
  void theEditMenuFollowsTheSelectionAndTheClipboard();
  void theEditMenuLeavesTheReadingViewAlone();
  void saveAfterOpeningForEditingAsksForAName();
  void savingKeepsTheTextsLineEndsAndEncoding_data();
  void savingKeepsTheTextsLineEndsAndEncoding();
  void aCharacterTheEncodingLacksIsSavedInUtf8OnlyWhenAgreed();
  void printPreviewsTheCurrentRecordAChosenRangeOrTheEditedText();

 private:
  // Kept out of the slots section: Qt Test would otherwise try to run it as a test.
  void ParagraphsMoveOneRecord(const char* blankLine);
  std::string Document(const std::vector<std::string>& records, bool contiguous,
                       int32_t mode = RECORD_MODE) {
    // The name is always book.txt, so tests can find its settings in book.txt.set. A test that
    // needs two documents in one scratch directory calls MakeIndexedDocument itself with other
    // names.
    return MakeIndexedDocument(program_->scratch, "book.txt", records, mode, contiguous);
  }

  // Held by pointer so that init() can replace the program and cleanup() can end it before the
  // next test begins.
  std::unique_ptr<ProgramUnderTest> program_;
};

void DocumentViewTest::aTenRecordDocumentShowsItsLastRecordToTheEndAndRefusesRecordEleven() {
  const auto records = NumberedRecords(10, 40);
  Window window(*program_);
  window.Open(Document(records, false));
  QCOMPARE(window.main().RecordTotal(), 10u);
  QCOMPARE(window.text(), Shown(records, 1));
  // At either end of the document the button that would lead out of it is off; here Up is off at
  // record 1, and below Down is off at record 10.
  QVERIFY(!window.button("UpButton")->isEnabled());
  QVERIFY(window.button("DownButton")->isEnabled());

  window.main().ShowRecord(10);
  QCOMPARE(window.text(), Shown(records, 10));
  QVERIFY(!window.button("DownButton")->isEnabled());
  QVERIFY(window.messages().isEmpty());

  window.main().ShowRecord(11);
  // Exactly one message is expected, since the list was empty just before. The refused move must
  // leave both the text and the current record number at 10.
  QCOMPARE(window.messages(),
           QStringList{QStringLiteral("Can't load record.\nRecord Number Out of Bounds")});
  QCOMPARE(window.text(), Shown(records, 10));
  QCOMPARE(window.main().CurrentRecordNumber(), 10u);
}

void DocumentViewTest::contiguousDisplayOfRecordOneFillsOnlyAfterIt() {
  const auto records = NumberedRecords(400, 100);
  Window window(*program_);
  window.Open(Document(records, true));
  // Loading goes by whole records until enough text follows the first one. Records 2 to 9 show as
  // 108 characters each and 10 to 39 as 110, which makes 8 x 108 + 30 x 110 = 4164 after record 1;
  // without record 39 it would be 4054, below the mark of 4096.
  const tessel::RecordWindowSpan& span = window.main().DisplayedRecords();
  QCOMPARE(span.First(), 1u);
  QVERIFY(span.TextAfterRecord(1) >= 4096);
  // Taking 100 off, a little less than one record, must fall below the mark again, so a display
  // that loaded further records than needed fails here. When record 1 stands alone there is
  // nothing to take off.
  QVERIFY(span.TextAfterRecord(1) - (span.Count() > 1 ? 100 : 0) < 4096);
  QVERIFY(window.text().startsWith(Shown(records, 1)));
  QCOMPARE(window.main().TopRecord(), 1u);
  QCOMPARE(window.display()->verticalScrollBar()->value(), 0);
  // The span's own count must agree with the text the display really holds, in UTF-16 units. Were
  // the two to drift apart, positions in the text would be mapped to the wrong records.
  QCOMPARE(static_cast<uint64_t>(window.text().size()), span.Characters());
}

// The records are short, so scrolling to the end passes far more than one window's worth.
void DocumentViewTest::scrollingToTheEndLoadsTheLastRecordAndNeverHoldsMoreThanTheWindow() {
  const auto records = NumberedRecords(3000, 12);
  Window window(*program_);
  window.Open(Document(records, true));
  // A reference, not a copy, so each reading in the loop sees the span as the last scroll left it.
  const tessel::RecordWindowSpan& span = window.main().DisplayedRecords();
  uint32_t mostHeld = 0;
  // The step limit only ends the loop when scrolling gets stuck; the comparison with 3000 below
  // then fails instead of the test running on forever.
  for (int step = 0; step < 20000 && window.main().CurrentRecordNumber() < 3000; ++step) {
    window.main().VerticalScrollBarScroll(QAbstractSlider::SliderPageStepAdd);
    mostHeld = std::max(mostHeld, span.Count());
    QVERIFY(span.Count() <= tessel::RecordWindowSpan::kCapacity);
  }
  QCOMPARE(window.main().CurrentRecordNumber(), 3000u);
  // Shows that the limit was really reached. Without this, the check inside the loop would also
  // pass for a display that never came near it.
  QCOMPARE(mostHeld, tessel::RecordWindowSpan::kCapacity);
  QVERIFY(window.text().endsWith(Shown(records, 3000)));
  // After many records were added at one end and dropped at the other, the text must still be the
  // held records joined in order, with no gap, no repeat and no piece of a dropped record left
  // over.
  QString expected;
  for (uint32_t k = span.First(); k < span.First() + span.Count(); ++k) {
    expected += Shown(records, static_cast<int>(k));
  }
  QCOMPARE(window.text(), expected);
  // The position found is that of the word "record", five characters into record 2990 because its
  // delimiter comes first. The space in the search text keeps a longer number from matching.
  const qsizetype last = window.text().lastIndexOf(QStringLiteral("record 2990 "));
  QCOMPARE(window.main().RecordAtPosition(static_cast<uint64_t>(last)), 2990u);
}

void DocumentViewTest::syncScrollBarMapsRecordsOntoTheBar() {
  Window window(*program_);
  window.Open(Document(NumberedRecords(200, 20), false));
  auto* bar = program_->Find<QScrollBar>("VerticalScrollBar");
  // The bar counts in records and not in lines: its maximum is the record total, and its value is
  // the record number itself.
  QCOMPARE(bar->maximum(), 200);
  window.main().SyncScrollBar(50);
  QCOMPARE(bar->value(), 50);
  window.main().SyncScrollBar(200);
  QCOMPARE(bar->value(), 200);
}

void DocumentViewTest::switchingModesKeepsTheTopRecord() {
  const auto records = NumberedRecords(300, 60);
  Window window(*program_);
  window.Open(Document(records, true));
  // Five steps down from record 1 put record 6 at the top.
  for (int i = 0; i < 5; ++i) window.main().DownButtonClick();
  const uint32_t top = window.main().TopRecord();
  QCOMPARE(top, 6u);
  auto* mode = program_->Find<QAction>("ContiguousText1");

  mode->trigger();
  QVERIFY(!mode->isChecked());
  QCOMPARE(window.text(), Shown(records, 6));
  // The choice is written to the document's settings as soon as the mode is switched, not when the
  // document is closed.
  QVERIFY(ReadWholeFile(program_->scratch.File("book.txt.set")).find("ContiguousText=0") !=
          std::string::npos);

  mode->trigger();
  QVERIFY(mode->isChecked());
  QCOMPARE(window.main().TopRecord(), 6u);
  const tessel::RecordWindowSpan& span = window.main().DisplayedRecords();
  // Back in contiguous display, text is loaded on both sides of record 6: some records before it,
  // so that one can scroll up, and at least 4096 after it.
  QVERIFY(span.First() < 6);
  QVERIFY(span.TextAfterRecord(6) >= 4096);
  QVERIFY(window.messages().isEmpty());
}

void DocumentViewTest::upAtRecordOneLeavesTheDisplayAndWritesTheStatus() {
  for (const bool contiguous : {false, true}) {
    // Each mode gets a fresh program, so neither a status text nor a document carries over. The
    // Window has to be made after this call, as it refers to the program.
    init();
    const auto records = NumberedRecords(30, 50);
    Window window(*program_);
    window.Open(Document(records, contiguous));
    const QString before = window.text();
    // The handler is called directly because the button is disabled at record 1 and click() on a
    // disabled button does nothing.
    window.main().UpButtonClick();
    QCOMPARE(window.text(), before);
    // The status is written even though nothing moved.
    QCOMPARE(window.status(), QStringLiteral("Record 1 of 30"));
    QVERIFY(!window.button("UpButton")->isEnabled());
    window.main().DownButtonClick();
    QCOMPARE(window.status(), QStringLiteral("Record 2 of 30"));
    QVERIFY(window.button("UpButton")->isEnabled());
  }
}

// A paragraph record begins with the line ends that ended the paragraph before it, so its
// first character closes the previous line; the record's own top line is the one after. Both
// a DOS text and a Unix one.
void DocumentViewTest::downAndUpOverParagraphsMoveOneRecordAndBookmarksOpenWhereSet() {
  for (const char* blankLine : {"\r\n\r\n", "\n\n"}) {
    init();
    ParagraphsMoveOneRecord(blankLine);
  }
}

void DocumentViewTest::ParagraphsMoveOneRecord(const char* blankLine) {
  std::string text;
  // Every paragraph, the last one included, is followed by a blank line. That final blank line
  // must not count as one more record, hence the 60 below.
  for (int k = 1; k <= 60; ++k) {
    text += "Paragraph " + std::to_string(k) + " says p" + std::to_string(k) +
            " and a few more words." + blankLine;
  }
  Window window(*program_);
  window.Open(tessel_test::IndexDocument(program_->scratch, "book.txt", text, RECORD_MODE,
                                         tessel::BreakMode::PARAGRAPHS, true));
  QCOMPARE(window.main().RecordTotal(), 60u);
  for (uint32_t k = 2; k <= 12; ++k) {
    // Current record and top record are compared at every step, because an error of one line at a
    // paragraph's beginning would show first as the neighbour being reported at the top.
    window.main().DownButtonClick();
    QCOMPARE(window.main().CurrentRecordNumber(), k);
    QCOMPARE(window.main().TopRecord(), k);
  }
  // The counter is unsigned, which is harmless here since the loop ends at 5, long before zero.
  for (uint32_t k = 11; k >= 5; --k) {
    program_->Find<QAction>("Up1")->trigger();
    QCOMPARE(window.main().CurrentRecordNumber(), k);
    QCOMPARE(window.main().TopRecord(), k);
  }
  // The dialog is accepted as it comes up, with whatever title it offers.
  program_->prompts.scripts[QStringLiteral("TAddBookmarkForm")] = [](QDialog& dialog) {
    dialog.accept();
  };
  // Each round bookmarks the place where the previous round's bookmark led. If opening a bookmark
  // landed one line off, the error would carry into the next round and the record would no longer
  // be 5.
  for (int again = 0; again < 3; ++again) {
    window.main().AddBookmark1Click();
    window.main().RebuildBookmarkMenu();
    window.main().ShowRecord(30);
    // The bookmarks start at index 3, behind three other menu entries. The menu is rebuilt first,
    // or the new bookmark would not be in it yet.
    program_->Find<QMenu>("Bookmarks1")->actions()[3 + again]->trigger();
    QCOMPARE(window.main().TopRecord(), 5u);
  }
  for (const tessel::Bookmark& bookmark : window.main().DocumentBookmarks()) {
    QCOMPARE(bookmark.record, 5u);
  }
}

// Multi-byte characters, a stray Windows-1252 byte and a zero byte: each record shows as
// written and positions still map to the records that hold them.
void DocumentViewTest::utf8TextsShowInBothModesAndRecordsStillMap() {
  std::vector<std::string> records;
  std::vector<QString> shown;
  for (int k = 1; k <= 400; ++k) {
    const std::string n = std::to_string(k);
    // Literals are broken where a letter such as c or b follows an escape, since a hexadecimal
    // escape would take it in as a further digit. The zero byte is added as a string of length one
    // because a literal would end there. The lone \xEF is the Windows-1252 byte for ï, among
    // characters that are valid UTF-8.
    records.push_back("R\xC3\xA9" "cit " + n + " caf\xC3\xA9 \xC3\xBC" "ber na\xEFve "
                      "\xE2\x80\x94 " +
                      std::string(1, '\0') + " \xC5\x93uvre " + n + "\n");
    // One arg() call fills in both places marked %1. The zero byte is expected as the visible
    // symbol U+2400.
    shown.push_back((k > 1 ? QStringLiteral("<REC>") : QString()) +
                    QStringLiteral("Récit %1 café über naïve — \u2400 œuvre %1\n").arg(k));
  }
  for (const bool contiguous : {false, true}) {
    init();
    Window window(*program_);
    window.Open(Document(records, contiguous));
    for (const uint32_t k : {1u, 57u, 200u, 400u}) {
      window.main().ShowRecord(k);
      if (!contiguous) {
        // With one record on display the text is exactly that record, so there is no position to
        // look up and the rest of the loop is skipped.
        QCOMPARE(window.text(), shown[k - 1]);
        continue;
      }
      const qsizetype at = window.text().indexOf(shown[k - 1]);
      QVERIFY(at >= 0);
      // The record's first and last characters must both map to it. Counting bytes instead of
      // characters would go wrong here, as each record has several characters of two or three
      // bytes.
      QCOMPARE(window.main().RecordAtPosition(static_cast<uint64_t>(at)), k);
      QCOMPARE(window.main().RecordAtPosition(static_cast<uint64_t>(at + shown[k - 1].size() - 1)),
               k);
      // Too little text follows the last records for them to be scrolled up to the top line, so
      // record 400 is left out of this check.
      if (k < 390) QCOMPARE(window.main().TopRecord(), k);
    }
    window.main().ShowRecord(100);
    window.main().DownButtonClick();
    QCOMPARE(window.main().CurrentRecordNumber(), 101u);
    if (contiguous) QCOMPARE(window.main().TopRecord(), 101u);
    // Index 100 holds the text of record 101.
    QVERIFY(window.text().contains(shown[100]));
  }
}

void DocumentViewTest::invalidUtf8ShowsOneCharacterPerByte_data() {
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<QString>("shown");
  // Well-formed UTF-8 is decoded as such, one character for each whole sequence. The rows after it
  // hold what is not well formed, or what needs a replacement to be seen.
  QTest::newRow("valid two, three and four bytes")
      << QByteArray("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x93\x96") << QStringLiteral("é€📖");
  // None of these bytes forms a UTF-8 sequence, so each is read as Windows-1252: 80 gives €, 93
  // gives the opening quotation mark and E9 gives é.
  QTest::newRow("Windows-1252 bytes")
      << QByteArray("\x80\x93\xE9t\xE9") << QStringLiteral("€“été");
  // A sequence of three bytes that lacks its last is not dropped or joined: E2 and 82 show as two
  // characters of their own.
  QTest::newRow("cut sequence at the end") << QByteArray("a\xE2\x82") << QStringLiteral("aâ‚");
  // C0 AF would be a slash spelled in two bytes, which UTF-8 forbids, so it counts as two single
  // bytes.
  QTest::newRow("overlong form") << QByteArray("\xC0\xAF") << QStringLiteral("À¯");
  // ED A0 80 has the shape of a three-byte sequence but would give half of a surrogate pair, which
  // is no character by itself. It shows as three characters, the middle one a no-break space.
  QTest::newRow("surrogate") << QByteArray("\xED\xA0\x80") << QStringLiteral("í\u00A0€");
  // The length is passed because the constructor would otherwise stop at the zero byte.
  QTest::newRow("zero byte") << QByteArray("a\0b", 3) << QStringLiteral("a\u2400b");
  // Windows-1252 has no character for 81 and 9D. They keep their own values as code points, so
  // that still no byte is lost.
  QTest::newRow("undefined in Windows-1252") << QByteArray("\x81\x9D")
                                             << QString(QChar(0x81)) + QChar(0x9D);
}

void DocumentViewTest::invalidUtf8ShowsOneCharacterPerByte() {
  QFETCH(QByteArray, bytes);
  QFETCH(QString, shown);
  QCOMPARE(tessel::DecodeDisplayText(bytes), shown);
}

// Entries that go back or lie past the text give empty records or records cut at the text's
// end, in both display modes; intact neighbours read as ever.
void DocumentViewTest::aDamagedPointerFileShowsOnlyTextOfTheDocument() {
  const std::vector<std::string> records = {"first one\n", "second\n", "third\n"};
  const std::string name = Document(records, false);
  const std::string text = ReadWholeFile(name);
  // A record runs from its entry to the next one, or to the text's end. So record 1 is bytes 0 to
  // 15, record 2 runs back from 15 to 4 and is empty, record 3 begins at 4 and is cut at the end,
  // record 4 begins past the end and is empty, and record 5 begins at 8.
  const uint32_t entries[] = {0, 15, 4, 9999, 8};
  std::string pointers;
  for (const uint32_t entry : entries) {
    for (int shift = 0; shift < 32; shift += 8) {
      // Entries are written as four bytes, lowest first, so 15 becomes 0F 00 00 00 on any machine.
      pointers.push_back(static_cast<char>(entry >> shift));
    }
  }
  WriteWholeFile(tessel::DocumentFilesFor(name).pointers, pointers);
  const QString expected[] = {QString::fromStdString(text.substr(0, 15)), QString(),
                              QString::fromStdString(text.substr(4)), QString(),
                              QString::fromStdString(text.substr(8))};
  Window window(*program_);
  window.Open(name);
  // The total follows the number of entries in the pointer file, five here, although the document
  // was made from three records.
  QCOMPARE(window.main().RecordTotal(), 5u);
  for (uint32_t k = 1; k <= 5; ++k) {
    window.main().ShowRecord(k);
    QCOMPARE(window.text(), expected[k - 1]);
  }
  window.main().ContiguousText1Click();
  window.main().ShowRecord(1);
  // Contiguous display joins the same pieces, so text covered by overlapping records appears more
  // than once.
  QCOMPARE(window.text(), expected[0] + expected[2] + expected[4]);
  const tessel::RecordWindowSpan& span = window.main().DisplayedRecords();
  // Empty records keep their place in the span; otherwise every record after them would be counted
  // under a wrong number.
  QCOMPARE(span.Count(), 5u);
  QCOMPARE(static_cast<uint64_t>(window.text().size()), span.Characters());
  QVERIFY(window.messages().isEmpty());
}

// Opening another document whose text is missing closes the one that was open rather than
// leaving it without its files.
void DocumentViewTest::aDocumentThatCannotBeOpenedLeavesNoneOpen() {
  Window window(*program_);
  window.Open(Document({"one\n", "two\n"}, false));
  window.Open(program_->scratch.File("missing.txt"));
  QCOMPARE(window.messages(), QStringList{QStringLiteral("Unable to open Text File")});
  // Record 2 exists in the document opened first, so showing it would succeed if that document
  // were still open. The same message a second time proves that none is.
  window.main().ShowRecord(2);
  QCOMPARE(window.messages(), QStringList(2, QStringLiteral("Unable to open Text File")));
}

// The display reads at most kMaxLastRecordBytes of the last record; the status bar says how
// much of it is shown, on opening and after every move.
void DocumentViewTest::aLastRecordLongerThanTheDisplayReadsSaysSo() {
  constexpr size_t kRecordBytes = 17 * 1024 * 1024 + 100;
  std::string record = "The one long record\n";
  const std::string line(63, '.');
  while (record.size() < kRecordBytes) record += line + "\n";
  // The loop adds whole lines and can overshoot, so the record is cut to the exact size that the
  // status text is computed from.
  record.resize(kRecordBytes);
  Window window(*program_);
  window.Open(Document({record}, false));
  const QString note = QStringLiteral("record 1 is 17 MB; the first 16 MB are shown");
  QCOMPARE(window.status(), note);
  // The record is plain ASCII, one character per byte, which allows the character count to be
  // compared with a limit given in bytes.
  QCOMPARE(window.text().size(), qsizetype{tessel::kMaxLastRecordBytes});
  // There is no second record to go to, yet the move writes the status anew. The note must be
  // added to it and not be overwritten.
  window.main().Down1Click();
  QCOMPARE(window.status(), QStringLiteral("Record 1 of 1; ") + note);
  QVERIFY(window.messages().isEmpty());
}

void DocumentViewTest::theSearchWalkStepsThroughTheRecordsWithHits() {
  std::vector<std::string> records;
  for (int k = 1; k <= 20; ++k) {
    // The hits lie at the uneven distances of 3, 7 and 9, so a walk that merely moved on by a
    // fixed number of records would be noticed.
    const bool hit = k == 3 || k == 7 || k == 9;
    records.push_back("record " + std::to_string(k) + (hit ? " apple pie\n" : " pear\n"));
  }
  Window window(*program_);
  window.Open(Document(records, false));
  auto* next = window.button("NextHitButton");
  auto* previous = window.button("PrevHitButton");

  // The capital letter matters: the text has "apple", and a query must find it in any case.
  window.main().RunSearch(QStringLiteral("Apple"));
  QCOMPARE(window.status(), QStringLiteral("Hit 1 of 3, Record 3 of 20"));
  QCOMPARE(window.text(), Shown(records, 3));
  QVERIFY(next->isEnabled());
  QVERIFY(!previous->isEnabled());

  next->click();
  QCOMPARE(window.status(), QStringLiteral("Hit 2 of 3, Record 7 of 20"));
  QVERIFY(next->isEnabled());
  QVERIFY(previous->isEnabled());
  next->click();
  QCOMPARE(window.status(), QStringLiteral("Hit 3 of 3, Record 9 of 20"));
  QCOMPARE(window.text(), Shown(records, 9));
  QCOMPARE(window.main().CurrentRecordNumber(), 9u);
  QVERIFY(!next->isEnabled());
  QVERIFY(previous->isEnabled());

  // The menu command at the last hit neither goes round to the first nor changes the status.
  program_->Find<QAction>("NextHit1")->trigger();
  QCOMPARE(window.status(), QStringLiteral("Hit 3 of 3, Record 9 of 20"));

  previous->click();
  previous->click();
  QCOMPARE(window.status(), QStringLiteral("Hit 1 of 3, Record 3 of 20"));
  QVERIFY(!previous->isEnabled());
  QVERIFY(next->isEnabled());

  // A new search starts again with its own first hit, here for a phrase in quotation marks.
  window.main().RunSearch(QStringLiteral("\"apple pie\""));
  QCOMPARE(window.status(), QStringLiteral("Hit 1 of 3, Record 3 of 20"));
  window.main().RunSearch(QStringLiteral("banana"));
  QCOMPARE(window.status(), QStringLiteral("No matches for banana"));
  QVERIFY(!next->isEnabled());
  QVERIFY(!previous->isEnabled());
  // Both buttons are off after a search without hits, and a click on a disabled button must leave
  // the status as it was.
  next->click();
  QCOMPARE(window.status(), QStringLiteral("No matches for banana"));
  QVERIFY(window.messages().isEmpty());
}

void DocumentViewTest::theSearchHistoryKeepsOneEntryPerQuery() {
  Window window(*program_);
  window.Open(Document(NumberedRecords(20, 30), false));
  QComboBox* box = window.FocusSearchBox();
  QVERIFY(box->hasFocus());
  // The repeated query moves its entry to the top instead of adding a third, so the list reads R3,
  // r4. Entries keep the spelling that was typed, although the search itself ignores case.
  for (const char* query : {"R3", "r4", "R3"}) {
    box->setEditText(QString::fromLatin1(query));
    QTest::keyClick(box, Qt::Key_Return);
  }
  QCOMPARE(box->count(), 2);
  QCOMPARE(box->itemText(0), QStringLiteral("R3"));
  QCOMPARE(box->itemText(1), QStringLiteral("r4"));
  QCOMPARE(window.main().CurrentRecordNumber(), 3u);
  QCOMPARE(window.status(), QStringLiteral("Hit 1 of 1, Record 3 of 20"));

  box->setEditText(QString(2000, QLatin1Char('x')));
  QTest::keyClick(box, Qt::Key_Return);
  // An overlong query is cut to 1023 characters for the history, and the status line shows only
  // its beginning, in under 100 characters.
  QCOMPARE(box->itemText(0).size(), 1023);
  QVERIFY(window.status().startsWith(QStringLiteral("No matches for xxxx")));
  QVERIFY(window.status().size() < 100);
}

// "apple" stands in the third record twice, once inside a non-word ("pineapple" is one word),
// and as "Apple"; the marks cover exactly the hit words, in both display modes.
void DocumentViewTest::aWordLevelIndexMarksTheHitWordsWithoutChangingTheText() {
  std::vector<std::string> records = NumberedRecords(40, 30);
  records[2] = "Apple caf\xC3\xA9 pineapple, apple-pie\n";
  for (const bool contiguous : {false, true}) {
    init();
    Window window(*program_);
    window.Open(Document(records, contiguous, WORD_MODE));
    // The display is moved away from record 3 first, so that reaching it is the work of the
    // search.
    window.main().ShowRecord(20);
    window.main().RunSearch(QStringLiteral("apple"));
    QCOMPARE(window.main().CurrentRecordNumber(), 3u);
    const QString text = window.text();
    QVERIFY(text.contains(QStringLiteral("<REC>Apple café pineapple, apple-pie\n")));
    // Extra selections are painted over the text and are no part of the document, which is why the
    // text can be compared unchanged just above.
    const QList<QTextEdit::ExtraSelection> marks = window.display()->extraSelections();
    QCOMPARE(marks.size(), 2);
    const qsizetype record = text.indexOf(QStringLiteral("<REC>Apple"));
    // The five characters skipped are the record's delimiter, which must not be marked.
    QCOMPARE(marks[0].cursor.selectionStart(), record + 5);
    QCOMPARE(marks[0].cursor.selectedText(), QStringLiteral("Apple"));
    QCOMPARE(marks[1].cursor.selectionStart(), text.indexOf(QStringLiteral("apple-pie")));
    QCOMPARE(marks[1].cursor.selectedText(), QStringLiteral("apple"));
  }
  // An index built at record level knows which record holds a word but not where in it, so the
  // search still finds record 3 and marks nothing.
  init();
  Window window(*program_);
  window.Open(Document(records, false, RECORD_MODE));
  window.main().RunSearch(QStringLiteral("apple"));
  QCOMPARE(window.main().CurrentRecordNumber(), 3u);
  QVERIFY(window.display()->extraSelections().isEmpty());
}

// Queries are lower-cased and split as the indexer split the text; the marks cover whole
// words, multi-byte characters included.
void DocumentViewTest::nonAsciiWordsAreFoundAndMarked() {
  std::vector<std::string> records = NumberedRecords(20, 30);
  records[4] = "Herr M\xC3\xBCller a\xC3\x9F in der Stra\xC3\x9F" "e\n";
  records[8] = "\xC3\x89T\xC3\x89 ou \xC3\xA9t\xC3\xA9, don't \xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82\n";
  struct Case {
    const char* query;
    uint32_t record;
    QStringList marked;
  };
  // Lower-casing "STRASSE" gives "strasse", which does not match ß, so the second half of that
  // query has to find the word. "don't" is split at the apostrophe, as in the text, and gives two
  // marks. The accented and Cyrillic words are found across upper and lower case.
  const Case cases[] = {
      {"m\xC3\xBCller", 5, {QStringLiteral("Müller")}},
      {"STRASSE | stra\xC3\x9F" "e", 5, {QStringLiteral("Straße")}},
      {"\xC3\x89T\xC3\x89", 9, {QStringLiteral("ÉTÉ"), QStringLiteral("été")}},
      {"don't", 9, {QStringLiteral("don"), QStringLiteral("t")}},
      {"\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", 9, {QStringLiteral("привет")}},
  };
  Window window(*program_);
  window.Open(Document(records, false, WORD_MODE));
  for (const Case& c : cases) {
    const QString query = QString::fromUtf8(c.query);
    window.main().RunSearch(query);
    QVERIFY2(window.main().CurrentRecordNumber() == c.record, qPrintable(query));
    QStringList marked;
    for (const QTextEdit::ExtraSelection& mark : window.display()->extraSelections()) {
      marked << mark.cursor.selectedText();
    }
    // Naming the query and the marks in the failure text tells which row went wrong, as all rows
    // share these two checks.
    QVERIFY2(marked == c.marked, qPrintable(query + QStringLiteral(": ") + marked.join(',')));
  }
}

void DocumentViewTest::aRejectedQueryShowsTheEnginesMessage() {
  Window window(*program_);
  window.Open(Document(NumberedRecords(20, 30), false));
  window.main().RunSearch(QStringLiteral("r5"));
  window.main().RunSearch(QString());
  // The expected words are asked of the engine for this status rather than written out here, so
  // the test does not depend on its wording.
  int32_t status = -21;
  char message[IX_STATUS_MESSAGE_SIZE] = {};
  ixGetStatusMessage(&status, message);
  QCOMPARE(window.status(), QString::fromLatin1(message));
  // A rejected query leaves the reader at the record of the earlier search, and its message goes
  // to the status bar without a message box.
  QCOMPARE(window.main().CurrentRecordNumber(), 5u);
  QVERIFY(window.messages().isEmpty());
}

// Typing a prefix of an earlier query and Enter searches the prefix, not the earlier query.
void DocumentViewTest::theSearchBoxSearchesWhatWasTyped() {
  std::vector<std::string> records = NumberedRecords(20, 30);
  records[3] = "moses spake\n";
  records[6] = "moses and aaron\n";
  Window window(*program_);
  window.Open(Document(records, false));
  QComboBox* box = window.FocusSearchBox();
  QVERIFY(box->hasFocus());
  // This query leaves out record 7, which has both words, and finds only record 4. "moses" alone
  // finds both, so the counts below tell which of the two queries was run.
  box->setEditText(QStringLiteral("moses ! aaron"));
  QTest::keyClick(box, Qt::Key_Return);
  QCOMPARE(window.status(), QStringLiteral("Hit 1 of 1, Record 4 of 20"));
  box->clearEditText();
  // Typed key by key, because completion in a combo box answers to typing and not to
  // setEditText(). A completed entry would turn this into the earlier, longer query.
  QTest::keyClicks(box, QStringLiteral("moses"));
  QCOMPARE(box->currentText(), QStringLiteral("moses"));
  QTest::keyClick(box, Qt::Key_Return);
  QCOMPARE(window.status(), QStringLiteral("Hit 1 of 2, Record 4 of 20"));
  QCOMPARE(box->count(), 2);
  QCOMPARE(box->itemText(0), QStringLiteral("moses"));
}

// The query is held up on its thread for a moment; the window's own timer goes on firing.
void DocumentViewTest::aSlowQueryLeavesTheWindowAnswering() {
  Window window(*program_);
  window.Open(Document(NumberedRecords(20, 30), false));
  const QThread* windowThread = QThread::currentThread();
  bool queriedAside = false;
  program_->engine.whileQuerying = [&] {
    // The sleep happens only on another thread. On the window's own thread it would hold up the
    // very timer the test counts. The flag is read again only after RunSearch() has returned.
    queriedAside = QThread::currentThread() != windowThread;
    if (queriedAside) QThread::msleep(300);
  };
  int ticks = 0;
  QTimer ticker;
  // Each tick also tries to leave the record while the query is running. Whatever these clicks do,
  // the search must still end at its own hit, record 7.
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    ++ticks;
    window.main().DownButtonClick();
  });
  ticker.start(10);
  window.main().RunSearch(QStringLiteral("r7"));
  // Stopped at once, so that no late tick can move the display before the checks.
  ticker.stop();
  QVERIFY(queriedAside);
  // A timer fires only while events are handled, so any tick at all shows that the window was
  // answering during the search.
  QVERIFY(ticks > 0);
  QCOMPARE(window.status(), QStringLiteral("Hit 1 of 1, Record 7 of 20"));
  QCOMPARE(window.main().CurrentRecordNumber(), 7u);
}

// Record 3 is a long psalm with "zeal" on its lines 150 and 280; record 5 holds it once.
void DocumentViewTest::theCurrentHitIsScrolledIntoViewAndStepsThroughTheHitsOfARecord() {
  std::vector<std::string> records = NumberedRecords(400, 30);
  // The record is built anew from 300 short lines, many more than fit in the window. Showing the
  // record's beginning would therefore not bring either of its hits into view.
  records[2].clear();
  for (int line = 1; line <= 300; ++line) {
    records[2] += "line " + std::to_string(line) + (line == 150 || line == 280 ? " zeal" : " verse") + "\n";
  }
  records[4] = "record 5 zeal\n";
  struct Step {
    const char* command;
    const char* status;
    const char* shownAt;  // the line that holds the current hit
  };
  // With a word-level index each word is a hit of its own, so the second step stays in record 3
  // and only the third goes on to record 5. Going back must pass through the same places in
  // reverse.
  const Step steps[] = {{"search", "Hit 1 of 3, Record 3 of 400", "line 150 zeal"},
                        {"next", "Hit 2 of 3, Record 3 of 400", "line 280 zeal"},
                        {"next", "Hit 3 of 3, Record 5 of 400", "record 5 zeal"},
                        {"previous", "Hit 2 of 3, Record 3 of 400", "line 280 zeal"},
                        {"previous", "Hit 1 of 3, Record 3 of 400", "line 150 zeal"}};
  for (const bool contiguous : {true, false}) {
    init();
    Window window(*program_);
    window.Open(Document(records, contiguous, WORD_MODE));
    for (const Step& step : steps) {
      const QString command = QString::fromLatin1(step.command);
      if (command == QLatin1String("search")) window.main().RunSearch(QStringLiteral("zeal"));
      if (command == QLatin1String("next")) window.button("NextHitButton")->click();
      if (command == QLatin1String("previous")) window.button("PrevHitButton")->click();
      const QString trace = command + QStringLiteral(" in mode ") + QString::number(contiguous);
      QVERIFY2(window.status() == QLatin1String(step.status), qPrintable(trace));
      const qsizetype line = window.text().indexOf(QString::fromLatin1(step.shownAt));
      QVERIFY2(line >= 0, qPrintable(trace));
      QTextCursor hit(window.display()->document());
      hit.setPosition(static_cast<int>(line + QString::fromLatin1(step.shownAt).size() - 4));
      // Both rectangles are in the viewport's coordinates, so containment means that the cursor at
      // the hit is fully visible.
      QVERIFY2(window.display()->viewport()->rect().contains(window.display()->cursorRect(hit)),
               qPrintable(trace));
      // Even when the view has been scrolled deep into a long record, the record at the top is
      // still the current one.
      if (contiguous) QCOMPARE(window.main().TopRecord(), window.main().CurrentRecordNumber());
    }
    // The walk ends at the first hit, so only the way forward is open.
    QVERIFY(!window.button("PrevHitButton")->isEnabled());
    QVERIFY(window.button("NextHitButton")->isEnabled());
  }
}

void DocumentViewTest::zeroHitsClearThePreviousHitsAndAHintEndsWithTheMessageBack() {
  std::vector<std::string> records = NumberedRecords(20, 30);
  records[2] = "apple and apple\n";
  records[8] = "apple again\n";
  Window window(*program_);
  window.Open(Document(records, false, WORD_MODE));
  window.main().RunSearch(QStringLiteral("apple"));
  QVERIFY(!window.display()->extraSelections().isEmpty());
  QVERIFY(window.button("NextHitButton")->isEnabled());

  window.main().RunSearch(QStringLiteral("zebra w/2 quagga"));
  QCOMPARE(window.status(), QStringLiteral("No matches for zebra w/2 quagga"));
  QVERIFY(window.display()->extraSelections().isEmpty());
  QVERIFY(!window.button("NextHitButton")->isEnabled());
  QVERIFY(!window.button("PrevHitButton")->isEnabled());
  // Called directly, past the disabled button: the hits of "apple" must be gone, or this would
  // move to the next one. Record 3 also shows that a search without hits stays where it was.
  window.main().NextHit();
  QCOMPARE(window.main().CurrentRecordNumber(), 3u);

  QToolButton* hinted = window.button("DownButton");
  // Sent by hand in place of the mouse: Qt reports a pointer entering a widget with its hint text,
  // and leaving it with an empty one. The empty one must bring back the search message, not a
  // blank line.
  QStatusTipEvent entering(hinted->statusTip());
  QApplication::sendEvent(hinted, &entering);
  QCOMPARE(window.status(), QStringLiteral("Go down one record"));
  QStatusTipEvent leaving{QString()};
  QApplication::sendEvent(hinted, &leaving);
  QCOMPARE(window.status(), QStringLiteral("No matches for zebra w/2 quagga"));
}

// The second document has the first one's hit words at the same places; none is marked, and
// Next Hit has nothing to step through.
void DocumentViewTest::hitMarksDoNotLeakIntoTheNextDocument() {
  const std::vector<std::string> records = {"apple one\n", "two apple\n", "three\n"};
  // Both documents have the same words at the same places, so marks or hits kept from the first
  // would fit the second perfectly and be easy to miss.
  const std::string first =
      MakeIndexedDocument(program_->scratch, "first.txt", records, WORD_MODE, true);
  const std::string second =
      MakeIndexedDocument(program_->scratch, "second.txt", records, WORD_MODE, true);
  Window window(*program_);
  window.Open(first);
  window.main().RunSearch(QStringLiteral("apple"));
  QCOMPARE(window.display()->extraSelections().size(), 2);
  window.main().Close1Click();
  window.Open(second);
  QVERIFY(window.display()->extraSelections().isEmpty());
  // Record 2 holds the word too, and moving to it must not mark it while no search has been made
  // in this document.
  window.main().ShowRecord(2);
  QVERIFY(window.display()->extraSelections().isEmpty());
  program_->Find<QAction>("NextHit1")->trigger();
  QCOMPARE(window.main().CurrentRecordNumber(), 2u);
  QVERIFY(!window.button("NextHitButton")->isEnabled());
  QVERIFY(window.messages().isEmpty());
}

// Opening a text for editing closes the indexed document; nothing that searches or moves
// through records can then replace the edited text.
void DocumentViewTest::anEditedTextSurvivesSearchAndNavigation() {
  Window window(*program_);
  window.Open(Document(NumberedRecords(20, 30), true));
  window.main().RunSearch(QStringLiteral("r5"));
  const std::string draft = program_->scratch.File("draft.txt");
  WriteWholeFile(draft, "draft\n");
  window.Open(draft, "EditTextFileButton");
  // The engine's session and index are each closed exactly once, already when the text is opened
  // for editing.
  QCOMPARE(program_->engine.calls[QStringLiteral("ixEndRetrievalSession")], 1);
  QCOMPARE(program_->engine.calls[QStringLiteral("ixCloseIndex")], 1);
  window.display()->moveCursor(QTextCursor::End);
  QTest::keyClicks(window.display(), QStringLiteral("typed"));
  const QString edited = window.text();
  QCOMPARE(edited, QStringLiteral("draft\ntyped"));

  QVERIFY(!program_->Find<QComboBox>("SearchComboBox")->isEnabled());
  for (const char* name : {"PreviousHit1", "NextHit1", "Up1", "Down1"}) {
    QVERIFY2(!program_->Find<QAction>(name)->isEnabled(), name);
  }
  for (const char* name : {"PrevHitButton", "NextHitButton", "UpButton", "DownButton"}) {
    QVERIFY2(!window.button(name)->isEnabled(), name);
  }
  // Now the handlers are called directly. Disabled buttons stop the mouse but not a shortcut or
  // another caller, so each handler must hold back by itself.
  window.main().RunSearch(QStringLiteral("r5"));
  window.main().NextHit();
  window.main().DownButtonClick();
  window.main().UpButtonClick();
  QCOMPARE(window.text(), edited);
  // Setting a new text would clear the undo history and the modified mark. Both still being there
  // shows that the text was not replaced by an equal one either.
  QVERIFY(window.display()->document()->isUndoAvailable());
  QVERIFY(window.display()->document()->isModified());

  // No answer is queued, so the question is answered Cancel, which must keep the edited text and
  // open nothing.
  window.Open(program_->scratch.File("book.txt"));
  QCOMPARE(program_->prompts.questions.size(), size_t{1});
  QCOMPARE(program_->prompts.questions[0].text, QStringLiteral("Save Text File?"));
  QCOMPARE(window.text(), edited);

  // No gives up the edited text. The indexed document then opens, and search and navigation are
  // enabled again.
  program_->prompts.answers.push_back(QMessageBox::No);
  window.Open(program_->scratch.File("book.txt"));
  QVERIFY(window.text().startsWith(QStringLiteral("record 1 r1")));
  QVERIFY(program_->Find<QComboBox>("SearchComboBox")->isEnabled());
  QVERIFY(program_->Find<QAction>("Down1")->isEnabled());
}

void DocumentViewTest::enterWithNoDocumentOpenRunsNoQuery() {
  Window window(*program_);
  QComboBox* box = window.FocusSearchBox();
  QVERIFY(box->hasFocus());
  box->setEditText(QStringLiteral("apple"));
  QTest::keyClick(box, Qt::Key_Return);
  // Enter in the search box is answered with this message and nothing else.
  QCOMPARE(window.messages(), QStringList{QStringLiteral("An Index File Must be Opened First")});
  QCOMPARE(program_->engine.calls.count(QStringLiteral("ixProcessQuery")), 0u);
}

void DocumentViewTest::bookmarksAreAddedShownInTheMenuAndRefusedPastThirty() {
  const auto records = NumberedRecords(50, 30);
  Window window(*program_);
  window.Open(Document(records, false));
  window.main().ShowRecord(12);
  program_->prompts.scripts[QStringLiteral("TAddBookmarkForm")] = [](QDialog& dialog) {
    dialog.findChild<QLineEdit*>(QStringLiteral("BookmarkTitle"))
        ->setText(QStringLiteral("Twelve"));
    dialog.findChild<QPushButton*>(QStringLiteral("BitBtn1"))->click();
  };
  window.main().AddBookmark1Click();
  QCOMPARE(window.main().DocumentBookmarks().size(), size_t{1});
  QCOMPARE(window.main().DocumentBookmarks()[0].record, 12u);
  // The title goes into the settings at once, under a number that starts at zero.
  QVERIFY(ReadWholeFile(program_->scratch.File("book.txt.set")).find("Bookmark0=Twelve") !=
          std::string::npos);

  QMenu* menu = program_->Find<QMenu>("Bookmarks1");
  // Two rebuilds in a row must leave one entry, not two: each one replaces the bookmark entries of
  // the last. The five actions are three fixed ones, the bookmark and a separator.
  for (int rebuild = 0; rebuild < 2; ++rebuild) window.main().RebuildBookmarkMenu();
  QCOMPARE(menu->actions().size(), 5);
  QAction* entry = menu->actions()[3];
  QCOMPARE(entry->text(), QStringLiteral("Twelve"));
  QVERIFY(!entry->icon().isNull());
  QVERIFY(menu->actions()[4]->isSeparator());
  window.main().ShowRecord(1);
  entry->trigger();
  QCOMPARE(window.text(), Shown(records, 12));
  QCOMPARE(window.main().CurrentRecordNumber(), 12u);

  while (window.main().DocumentBookmarks().size() < 30) window.main().AddBookmark1Click();
  // Cleared so that the empty list below proves the point: at thirty bookmarks the refusal comes
  // before the dialog is shown, and nobody types a title in vain.
  program_->prompts.dialogsShown.clear();
  window.main().AddBookmark1Click();
  QCOMPARE(window.main().DocumentBookmarks().size(), size_t{30});
  QVERIFY(program_->prompts.dialogsShown.isEmpty());
  QCOMPARE(program_->prompts.messages.back().caption, QStringLiteral("Bookmark Error"));
  QCOMPARE(program_->prompts.messages.back().text,
           QStringLiteral("All the Bookmarks are In Use.\nPlease delete a bookmark before adding "
                          "a new one."));
  window.main().RebuildBookmarkMenu();
  // Three fixed entries, thirty bookmarks and the separator.
  QCOMPARE(menu->actions().size(), 3 + 30 + 1);
}

void DocumentViewTest::deletingBookmarksKeepsTheUnselected() {
  Window window(*program_);
  window.Open(Document(NumberedRecords(50, 30), false));
  const char* titles[] = {"one", "two", "three", "four"};
  for (const char* title : titles) {
    // Each round replaces the script under the same dialog name, and the title is captured by
    // value so that the script carries its own.
    program_->prompts.scripts[QStringLiteral("TAddBookmarkForm")] = [title](QDialog& dialog) {
      dialog.findChild<QLineEdit*>(QStringLiteral("BookmarkTitle"))
          ->setText(QString::fromLatin1(title));
      dialog.accept();
    };
    window.main().AddBookmark1Click();
  }
  program_->prompts.scripts[QStringLiteral("TRemoveBookmarkForm")] = [](QDialog& dialog) {
    auto* list = dialog.findChild<QListWidget*>(QStringLiteral("BookmarkList"));
    // A failed comparison returns from this script only. The dialog would then be left open,
    // closed as a cancel by RunModal(), and the test still counted as failed.
    QCOMPARE(list->count(), 4);
    // The second and fourth entries go. Choosing two that are not neighbours shows up a deletion
    // that forgets how the indexes shift once the first is removed.
    list->item(1)->setSelected(true);
    list->item(3)->setSelected(true);
    dialog.accept();
  };
  window.main().DeleteBookmark1Click();
  QCOMPARE(window.main().DocumentBookmarks().size(), size_t{2});
  QCOMPARE(window.main().DocumentBookmarks()[0].name, std::string("one"));
  QCOMPARE(window.main().DocumentBookmarks()[1].name, std::string("three"));
}

void DocumentViewTest::theFileHistoryMovesAReopenedFileToTheTop() {
  Window window(*program_);
  const std::string a = program_->scratch.File("a.txt");
  const std::string b = program_->scratch.File("b.txt");
  WriteWholeFile(a, "alpha\n");
  WriteWholeFile(b, "beta\n");
  // Opening a, b and a again gives two entries with a on top. The repeated name moves up rather
  // than appearing twice.
  for (const std::string& name : {a, b, a}) window.Open(name, "EditTextFileButton");
  auto* box = program_->forms->OpenTextFileForm().findChild<QComboBox*>(
      QStringLiteral("FileNameEditBox"));
  QCOMPARE(box->count(), 2);
  QCOMPARE(box->itemText(0), QString::fromStdString(a));
  QCOMPARE(box->itemText(1), QString::fromStdString(b));

  // The history is written to the configuration on exit, newest first, together with its length.
  window.main().Exit1Click();
  const std::string ini = ReadWholeFile(program_->ConfigFile());
  QVERIFY(ini.find("FileHistorySize=2") != std::string::npos);
  QVERIFY(ini.find("FileName0=" + a) != std::string::npos);
}

void DocumentViewTest::onlyOkInTheFontDialogChangesTheDisplaysFont() {
  Window window(*program_);
  QFont twelve = window.display()->font();
  twelve.setPointSize(12);
  window.display()->setFont(twelve);
  // No script is set for this dialog yet, so it is closed as a cancel and the 12 points must stay.
  window.main().Options2Click();
  QCOMPARE(program_->prompts.dialogsShown.back(), window.main().FontDialog().objectName());
  QCOMPARE(window.display()->font(), twelve);
  program_->prompts.scripts[window.main().FontDialog().objectName()] = [](QDialog& dialog) {
    dialog.accept();
  };
  window.main().Options2Click();
  QCOMPARE(window.display()->font(), window.main().FontDialog().currentFont());
  // The dialog's font has to differ from the one set by hand. If they were equal, the comparison
  // before this one would pass without any change having been made.
  QVERIFY(window.display()->font() != twelve);
}

// The reading view takes no typing and has one scroll bar, the record bar, whose moves all
// say where they arrived; a text being edited has the display's own.
void DocumentViewTest::theReadingViewIsReadOnlyAndTheRecordBarSaysWhereItIs() {
  Window window(*program_);
  window.Open(Document(NumberedRecords(200, 40), true));
  const QString shown = window.text();
  window.display()->setFocus();
  QTest::keyClicks(window.display(), QStringLiteral("typed"));
  QCOMPARE(window.text(), shown);
  QCOMPARE(window.display()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  auto* bar = program_->Find<QScrollBar>("VerticalScrollBar");
  QVERIFY(bar->isVisible());
  // Together these three calls are a drag of the slider: press, move and release.
  bar->setSliderDown(true);
  bar->setSliderPosition(100);
  bar->setSliderDown(false);
  QCOMPARE(window.status(), QStringLiteral("Record %1 of 200").arg(window.main().CurrentRecordNumber()));
  // In contiguous display the drag need not end exactly at record 100, so the status is compared
  // with the record really reached, and that one only has to be near.
  QVERIFY(window.main().CurrentRecordNumber() > 90);
  bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
  QCOMPARE(window.status(), QStringLiteral("Record %1 of 200").arg(window.main().CurrentRecordNumber()));

  const std::string draft = program_->scratch.File("draft.txt");
  WriteWholeFile(draft, "draft\n");
  window.Open(draft, "EditTextFileButton");
  QVERIFY(!window.display()->isReadOnly());
  QCOMPARE(window.display()->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
  // Closing an edited text must also take back the editing state; otherwise the empty display
  // would accept typing. The title goes back to the program's bare name.
  window.main().Close1Click();
  QVERIFY(window.display()->isReadOnly());
  QCOMPARE(window.main().windowTitle(), QStringLiteral("Lumenor"));
}

// The window's place, the search history, the file history and the font come back after the
// window was closed with its close box.
void DocumentViewTest::theCloseBoxKeepsTheSessionForTheNextStart() {
  Window window(*program_);
  window.main().FormActivate();
  window.main().setGeometry(60, 50, 700, 520);
  window.main().AddSearchToHistory(QStringLiteral("moses"));
  window.main().AddSearchToHistory(QStringLiteral("aaron"));
  QFont font = window.display()->font();
  font.setPointSize(15);
  window.display()->setFont(font);
  window.main().close();
  const std::string ini = ReadWholeFile(program_->ConfigFile());
  QVERIFY(ini.find("FontSize=15") != std::string::npos);

  ProgramUnderTest next;
  // The second program has a scratch directory of its own, so the saved configuration is copied
  // into it, and the folder has to exist first. This is done before its window is shown and
  // activated.
  std::filesystem::create_directories(next.scratch.File("config"));
  WriteWholeFile(next.ConfigFile(), ini);
  next.Main().show();
  next.Main().FormActivate();
  // Only the size is compared; where a window ends up on the screen is also up to the desktop.
  QCOMPARE(next.Main().size(), QSize(700, 520));
  auto* box = next.Find<QComboBox>("SearchComboBox");
  QCOMPARE(box->count(), 2);
  QCOMPARE(box->itemText(0), QStringLiteral("aaron"));
  // The history comes back newest first, but the box itself starts empty and does not repeat the
  // last query.
  QCOMPARE(box->currentText(), QString());
  QCOMPARE(next.Find<QPlainTextEdit>("Display")->font().pointSize(), 15);
}

void DocumentViewTest::findNextSearchesFromTheStartThenAfterTheMatch() {
  Window window(*program_);
  // The matches stand at 4, 8 and 12. The cursor is put at 10, between the last two, so that a
  // search from the cursor would give 12 and one from the start gives 4.
  window.display()->setPlainText(QStringLiteral("one Two two TWO"));
  QTextCursor cursor = window.display()->textCursor();
  cursor.setPosition(10);
  window.display()->setTextCursor(cursor);
  tessel::TFindDialog& find = window.main().FindDialog();
  program_->Find<QAction>("Find1")->trigger();
  QVERIFY(find.isVisible());
  find.SetFindText(QStringLiteral("two"));
  auto* findNext = find.findChild<QPushButton*>(QStringLiteral("FindNextButton"));
  findNext->click();
  QCOMPARE(window.display()->textCursor().selectionStart(), 4);
  findNext->click();
  QCOMPARE(window.display()->textCursor().selectionStart(), 8);
  // With case observed only the match at 8 remains. The search goes on behind it, passes "TWO",
  // wraps round and arrives at 8 again.
  find.SetMatchCase(true);
  findNext->click();
  QCOMPARE(window.display()->textCursor().selectionStart(), 8);
  // From the start, the search must now pass over "Two" at 4.
  window.display()->moveCursor(QTextCursor::Start);
  findNext->click();
  QCOMPARE(window.display()->textCursor().selectionStart(), 8);
}

void DocumentViewTest::findWrapsAroundAndSaysWhenNothingIsFound() {
  Window window(*program_);
  window.display()->setPlainText(QStringLiteral("one two three two"));
  tessel::TFindDialog& find = window.main().FindDialog();
  find.SetFindText(QStringLiteral("two"));
  auto* findNext = find.findChild<QPushButton*>(QStringLiteral("FindNextButton"));
  // The third click finds nothing after 14 and goes on from the beginning, back to 4.
  for (const int expected : {4, 14, 4}) {
    findNext->click();
    QCOMPARE(window.display()->textCursor().selectionStart(), expected);
  }
  window.main().activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&window.main()));
  // F3 in the main window continues the dialog's search. A shortcut needs an active window, hence
  // the wait before it.
  QTest::keyClick(&window.main(), Qt::Key_F3);
  QCOMPARE(window.display()->textCursor().selectionStart(), 14);
  find.SetFindText(QStringLiteral("four"));
  findNext->click();
  QCOMPARE(window.status(), QStringLiteral("\"four\" not found"));
  // A search that finds nothing leaves the last match selected and tells so only in the status
  // bar.
  QCOMPARE(window.display()->textCursor().selectionStart(), 14);
}

void DocumentViewTest::replaceAllEndsWhenTheReplacementHoldsTheSearchText() {
  Window window(*program_);
  window.Edit("pets.txt", "a cat, a Cat and a dog");
  tessel::TFindDialog& replace = window.main().ReplaceDialog();
  program_->Find<QAction>("FindandReplace1")->trigger();
  replace.SetFindText(QStringLiteral("cat"));
  replace.SetReplaceText(QStringLiteral("catcat"));
  // Each match is replaced once, and the search goes on behind the inserted text. Starting again
  // inside "catcat" would find "cat" each time and never end. "Cat" is replaced too, as case is
  // not observed.
  replace.findChild<QPushButton*>(QStringLiteral("ReplaceAllButton"))->click();
  QCOMPARE(window.text(), QStringLiteral("a catcat, a catcat and a dog"));

  window.display()->moveCursor(QTextCursor::Start);
  // Nothing is selected here, so Replace has no match to change and the text stays as it is.
  replace.findChild<QPushButton*>(QStringLiteral("ReplaceButton"))->click();
  QCOMPARE(window.text(), QStringLiteral("a catcat, a catcat and a dog"));
  replace.SetFindText(QStringLiteral("dog"));
  replace.SetReplaceText(QStringLiteral("bird"));
  replace.findChild<QPushButton*>(QStringLiteral("FindNextButton"))->click();
  // Find Next has selected "dog", and Replace changes exactly that match.
  replace.findChild<QPushButton*>(QStringLiteral("ReplaceButton"))->click();
  QCOMPARE(window.text(), QStringLiteral("a catcat, a catcat and a bird"));
}

void DocumentViewTest::insertRecordDelimiterReplacesTheSelection() {
  Window window(*program_);
  window.Edit("draft.txt", "first second");
  QTextCursor cursor = window.display()->textCursor();
  // Positions 5 to 6 enclose the space between the two words, so the delimiter takes its place.
  // Five characters inserted at 5 leave the cursor at 10.
  cursor.setPosition(5);
  cursor.setPosition(6, QTextCursor::KeepAnchor);
  window.display()->setTextCursor(cursor);
  program_->Find<QAction>("InsertRecordDelimiter1")->trigger();
  QCOMPARE(window.text(), QStringLiteral("first<REC>second"));
  QCOMPARE(window.display()->textCursor().position(), 10);
}

void DocumentViewTest::theEditMenuFollowsTheSelectionAndTheClipboard() {
  Window window(*program_);
  window.Edit("draft.txt", "some text");
  // The clipboard is shared by the whole process and the desktop, so it may hold text from
  // elsewhere, which would enable Paste.
  QApplication::clipboard()->clear();
  window.main().Edit1Click();
  QVERIFY(!program_->Find<QAction>("Cut1")->isEnabled());
  QVERIFY(!program_->Find<QAction>("Copy1")->isEnabled());
  QVERIFY(!program_->Find<QAction>("Paste1")->isEnabled());

  program_->Find<QAction>("SelectAll1")->trigger();
  // The commands are brought up to date when the menu is opened, which this call does. It has to
  // be repeated after each change of selection or clipboard before the states are read.
  window.main().Edit1Click();
  QVERIFY(program_->Find<QAction>("Cut1")->isEnabled());
  QVERIFY(program_->Find<QAction>("Copy1")->isEnabled());
  program_->Find<QAction>("Copy1")->trigger();
  window.main().Edit1Click();
  QVERIFY(program_->Find<QAction>("Paste1")->isEnabled());
  program_->Find<QAction>("Delete1")->trigger();
  QCOMPARE(window.text(), QString());
}

// The Edit menu changes only a text opened for editing: on the reading view its changing
// commands are disabled, and triggered anyway (a shortcut, an open Replace dialog) they change
// nothing.
void DocumentViewTest::theEditMenuLeavesTheReadingViewAlone() {
  Window window(*program_);
  window.Open(Document(NumberedRecords(20, 5), true));
  const QString shown = window.text();
  // Selecting and copying first gives Cut, Delete and Paste something to work on. Without that
  // they could be disabled for lack of a selection or clipboard text, and the test would prove
  // nothing about the reading view.
  program_->Find<QAction>("SelectAll1")->trigger();
  program_->Find<QAction>("Copy1")->trigger();
  window.main().Edit1Click();
  QVERIFY(program_->Find<QAction>("Copy1")->isEnabled());
  for (const char* name : {"Cut1", "Paste1", "Delete1", "InsertRecordDelimiter1", "FindandReplace1"}) {
    QVERIFY2(!program_->Find<QAction>(name)->isEnabled(), name);
    program_->Find<QAction>(name)->trigger();
    QCOMPARE(window.text(), shown);
  }
  // The dialog is used without its menu command, as if it had been left open from an earlier edit.
  tessel::TFindDialog& replace = window.main().ReplaceDialog();
  replace.SetFindText(QStringLiteral("record"));
  replace.SetReplaceText(QStringLiteral("changed"));
  replace.findChild<QPushButton*>(QStringLiteral("ReplaceAllButton"))->click();
  QCOMPARE(window.text(), shown);
}

void DocumentViewTest::saveAfterOpeningForEditingAsksForAName() {
  Window window(*program_);
  const std::string text = program_->scratch.File("draft.txt");
  WriteWholeFile(text, "draft\n");
  window.Open(text, "EditTextFileButton");
  window.display()->moveCursor(QTextCursor::End);
  window.display()->insertPlainText(QStringLiteral("more"));
  const std::string saved = program_->scratch.File("saved.txt");
  program_->files.answers.push_back(QString::fromStdString(saved));
  program_->Find<QAction>("SaveTextFile1")->trigger();
  QCOMPARE(program_->files.asked.size(), size_t{1});
  QVERIFY(program_->files.asked[0].purpose == tessel::FileDialogSettings::Purpose::SAVE);
  // The typed last line had no line end, and saving adds one.
  QCOMPARE(ReadWholeFile(saved), std::string("draft\nmore\n"));

  program_->Find<QAction>("SaveTextFile1")->trigger();
  // The second save knows the name from the first, so the file dialog is not asked again.
  QCOMPARE(program_->files.asked.size(), size_t{1});
  QVERIFY(window.display()->document()->isModified());
}

// A text opened for editing and saved unedited gives back its bytes; a line typed at its end
// gets its line end and its encoding.
void DocumentViewTest::savingKeepsTheTextsLineEndsAndEncoding_data() {
  QTest::addColumn<QByteArray>("text");
  QTest::addColumn<QByteArray>("typed");  // "more" and the text's line end, as saved
  // In each row the bytes are read, shown and written again. "typed" is what one more line adds to
  // the file, and so tells which line end the text is expected to have.
  QTest::newRow("LF, UTF-8") << QByteArray("Zwei Stra\xC3\x9F" "en\n\n\xCF\x80\xCF\x81\n")
                             << QByteArray("more\n");
  QTest::newRow("CR LF, paragraphs") << QByteArray("one\r\n\r\ntwo\r\n")
                                     << QByteArray("more\r\n");
  QTest::newRow("CR") << QByteArray("one\rtwo\r") << QByteArray("more\r");
  // The mark at the beginning must be written again, although it is no part of what one reads.
  QTest::newRow("UTF-8 with a byte order mark") << QByteArray("\xEF\xBB\xBFone\n")
                                                << QByteArray("more\n");
  // A0 is a no-break space, which Qt's toPlainText() gives back as an ordinary space. A save that
  // relied on it alone would fail this row.
  QTest::newRow("Latin-1, CR LF") << QByteArray("Gr\xFC\xDF" "e, caf\xE9 5\xA0kg\r\n")
                                  << QByteArray("more\r\n");
  QTest::newRow("Windows-1252 and bytes it leaves undefined")
      << QByteArray("\x80 \x93quoted\x94 \x81\x8D\n") << QByteArray("more\n");
  // The zero byte must be saved as zero and not as the symbol that stands for it on the display.
  QTest::newRow("a zero byte") << QByteArray("a\0b\n", 4) << QByteArray("more\n");
  // The same letter é is written once in UTF-8 and once as a single byte. Each has to come back in
  // its own form, so one encoding for the whole text would not do.
  QTest::newRow("UTF-8 among invalid bytes")
      << QByteArray("\xC3\xA9 \xE9\n") << QByteArray("more\n");
}

void DocumentViewTest::savingKeepsTheTextsLineEndsAndEncoding() {
  QFETCH(QByteArray, text);
  QFETCH(QByteArray, typed);
  Window window(*program_);
  window.Edit("letter.txt", text.toStdString());
  QCOMPARE(QByteArray::fromStdString(ReadWholeFile(window.SaveAs("unedited.txt"))), text);

  QTest::keyClicks(window.display(), QStringLiteral("more"));
  // The cursor stands behind the last line end, so "more" becomes a line of its own, and the rest
  // of the file must not change by a single byte.
  QCOMPARE(QByteArray::fromStdString(ReadWholeFile(window.SaveAs("edited.txt"))), text + typed);
  // These letters exist in every encoding used here, so there is nothing to ask.
  QVERIFY(program_->prompts.questions.empty());
  QVERIFY(window.messages().isEmpty());
}

// A Windows-1252 text that is given a Greek letter asks before it is saved in UTF-8; Cancel
// writes nothing. Closing the text forgets how it was written.
void DocumentViewTest::aCharacterTheEncodingLacksIsSavedInUtf8OnlyWhenAgreed() {
  Window window(*program_);
  window.Edit("letter.txt", "caf\xE9\r\n");
  // The byte E9 makes the text Windows-1252, which has no π.
  window.display()->insertPlainText(QStringLiteral("\u03C0"));
  program_->prompts.answers.push_back(QMessageBox::Cancel);
  const std::string saved = window.SaveAs("saved.txt");
  QCOMPARE(program_->prompts.questions.size(), size_t{1});
  QVERIFY(program_->prompts.questions[0].text.contains(QStringLiteral("UTF-8")));
  QVERIFY(!std::filesystem::exists(saved));

  program_->prompts.answers.push_back(QMessageBox::Yes);
  // No file name is queued, so a file dialog would count as a cancel. The save has to use the name
  // given before the question was cancelled.
  program_->Find<QAction>("SaveTextFile1")->trigger();
  QCOMPARE(program_->prompts.questions.size(), size_t{2});
  // The whole text changes over to UTF-8, é included, while the line ends stay CR LF and the last
  // line gets one.
  QCOMPARE(ReadWholeFile(saved), std::string("caf\xC3\xA9\r\n\xCF\x80\r\n"));

  // What is shown next is saved as UTF-8 with LF, not in the closed text's way.
  program_->prompts.answers.push_back(QMessageBox::No);
  window.Open(Document({"\xCF\x80 pi\n"}, false));
  QCOMPARE(ReadWholeFile(window.SaveAs("shown.txt")), std::string("\xCF\x80 pi\n"));
  // Two questions were about the encoding and one about giving up the edited text. Saving the
  // newly opened document asked none, even though it holds the same Greek letter.
  QCOMPARE(program_->prompts.questions.size(), size_t{3});
}

// File > Print asks which records to print and previews exactly their text on pages, from
// which the printer's dialog prints; Cancel previews nothing. The text being edited is
// previewed whole.
void DocumentViewTest::printPreviewsTheCurrentRecordAChosenRangeOrTheEditedText() {
  const auto records = NumberedRecords(5, 40);
  Window window(*program_);
  window.Open(Document(records, false));
  window.main().ShowRecord(3);
  QString printed;
  int pages = 0;
  // What is to be printed is read while the preview is on display, since RunModal() closes it as
  // soon as the script returns.
  program_->prompts.scripts[QStringLiteral("PrintPreview")] = [&](QDialog& dialog) {
    printed = dialog.findChild<QTextDocument*>(QStringLiteral("Printout"))->toPlainText();
    pages = dialog.findChild<QPrintPreviewWidget*>()->pageCount();
  };
  const struct {
    const char* what;
    int first;  // 0: the range is left as it is
    int last;
    bool ok;
    QString printed;
  } cases[] = {
      {"the current record", 0, 0, true, Shown(records, 3)},
      {"records 2 to 4", 2, 4, true, Shown(records, 2) + Shown(records, 3) + Shown(records, 4)},
      {"a range typed backwards ends where it begins", 4, 1, true, Shown(records, 4)},
      {"Cancel", 2, 4, false, QString()},
  };
  for (const auto& c : cases) {
    // Emptied for every case, or the cancelled one would be judged by what the case before it had
    // left.
    printed.clear();
    pages = 0;
    // The script refers to the current row, so it is set again in every round. In the Cancel row
    // it presses nothing, and the dialog, still open, is then closed as a cancel.
    program_->prompts.scripts[QStringLiteral("TPrintRangeDialog")] = [&c](QDialog& dialog) {
      if (c.first > 0) {
        dialog.findChild<QSpinBox*>(QStringLiteral("FirstRecord"))->setValue(c.first);
        dialog.findChild<QSpinBox*>(QStringLiteral("LastRecord"))->setValue(c.last);
      }
      if (c.ok) dialog.findChild<QAbstractButton*>(QStringLiteral("OKButton"))->click();
    };
    program_->Find<QAction>("Print1")->trigger();
    QVERIFY2(printed == c.printed, c.what);
    QVERIFY2((pages > 0) == c.ok, c.what);
  }
  // Four cases but three previews: after the cancelled range no preview is shown at all.
  QCOMPARE(program_->prompts.dialogsShown.count(QStringLiteral("PrintPreview")), 3);

  window.Edit("draft.txt", "draft\n");
  // Opening the text for editing has shown a dialog as well, so the list is cleared before
  // printing. A text being edited has no records to choose from, and the preview must be the only
  // dialog.
  program_->prompts.dialogsShown.clear();
  program_->Find<QAction>("Print1")->trigger();
  QCOMPARE(program_->prompts.dialogsShown, QStringList{QStringLiteral("PrintPreview")});
  QCOMPARE(printed, QStringLiteral("draft\n"));
}

}  // namespace

// This makes the main function, with a QApplication for the widgets. As the test class is declared
// in this source and not in a header, the output of moc has to be included below it.
QTEST_MAIN(DocumentViewTest)
#include "document_view_test.moc"
