// Open and Index Text File driven through the program as a user drives it: File > Open, the
// Open Text File dialog, the Index File dialog, the status window. The document it leaves is
// checked against what the scanner itself records for the same text: the pointer file entry
// by entry, the record count as the pointer file and the engine give it, every key of the
// index with its record count, the index mode and the display mode written to the settings.
// Opening a document whose text changed since it was indexed asks first and indexes it again,
// or only what was appended, or does not open it.
#include <QAbstractButton>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTimer>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "idx_status_form.h"
#include "indexed_document.h"
#include "index_text_file.h"
#include "indexed_text.h"
#include "open_form.h"
#include "program_under_test.h"
#include "text/scan_recorder.h"
#include "tessel32.h"

using tessel_test::ProgramUnderTest;
using tessel_test::ReadWholeFile;
using tessel_test::WriteWholeFile;

namespace {

constexpr size_t kTextBytes = 3 * 1024 * 1024;

// A text with everything the scanner must tell apart: words of letters and digits in any
// case, apostrophes, hyphens and bytes above 127 inside words, CR LF and bare LF lines,
// paragraph breaks of every kind (four line ends before a letter or a space, a line end
// before a tab or five or six spaces), near misses that break nothing (an empty line before
// a quotation mark, two bare line feeds), "<REC>" delimiters, and a lower-case "<rec>".
std::string GenerateText(uint32_t seed, size_t bytes) {
  std::mt19937 random(seed);
  auto pick = [&random](size_t n) { return static_cast<size_t>(random() % n); };
  const char* syllables[] = {"wha", "le", "sea", "ship", "ma", "ri", "ner", "storm", "har",
                             "bour", "A", "Ha", "B", "cap", "tain", "o", "cean", "deep"};
  std::vector<std::string> vocabulary;
  for (int i = 0; i < 4000; ++i) {
    std::string word;
    for (size_t s = 0, n = 1 + pick(3); s < n; ++s) word += syllables[pick(std::size(syllables))];
    if (pick(20) == 0) word += std::to_string(pick(2000));
    if (pick(40) == 0) word += "'s";
    if (pick(60) == 0) word.append("-").append(syllables[pick(std::size(syllables))]);
    if (pick(80) == 0) word += "\xC3\xA9t\xC3\xA9";
    vocabulary.push_back(word);
  }
  const char* paragraphBreaks[] = {"\r\n\r\n", "\n\n\n\n", "\r\n\t", "\n\t", "\r\n     ",
                                   "\n      ", "\r\n\r\n\"", "\n\n", "\r\n\r\n("};
  std::string text;
  size_t line = 0;
  while (text.size() < bytes) {
    // Zipf-like: a few words are very common, most are rare.
    const double uniform = random() / 4294967296.0;
    const size_t rank = static_cast<size_t>(vocabulary.size() * std::pow(uniform, 3));
    text += vocabulary[rank];
    line += vocabulary[rank].size();
    const size_t next = pick(100);
    if (next < 3) {
      text += ".";
      text += paragraphBreaks[pick(std::size(paragraphBreaks))];
      line = 0;
    } else if (next < 4) {
      text += pick(4) == 0 ? " <rec> " : "\r\n<REC>";
    } else if (line > 66) {
      text += pick(3) == 0 ? "\n" : "\r\n";
      line = 0;
    } else {
      text += next < 10 ? ", " : " ";
    }
  }
  return text;
}

struct DictionaryEntry {
  uint32_t records = 0;
  uint32_t hits = 0;
  bool operator==(const DictionaryEntry&) const = default;
};
using Dictionary = std::map<std::string, DictionaryEntry>;

// What the index must hold for the records a scanner recorded: each word with the number of
// records it occurs in and the number of its occurrences.
Dictionary ExpectedDictionary(const tessel_test::Corpus& records) {
  Dictionary expected;
  for (const tessel_test::Record& record : records) {
    std::set<std::string> seen;
    for (const std::string& word : record) {
      DictionaryEntry& entry = expected[word];
      if (seen.insert(word).second) ++entry.records;
      ++entry.hits;
    }
  }
  return expected;
}

// The engine's own view of a finished index: its record count and every key of its
// dictionary, read through a manager of the test's own.
struct EngineView {
  int32_t status = 0;
  uint32_t records = 0;
  Dictionary dictionary;
};

EngineView ReadThroughTheEngine(const std::string& indexName) {
  EngineView view;
  int32_t status = 0;
  void* manager = ixCreateIndexManager(&status);
  ixOpenIndex(manager, indexName.c_str(), &view.status);
  if (view.status >= 0) ixStartRetrievalSession(manager, &view.status);
  if (view.status >= 0) ixNumberOfRecordsInIndex(manager, &view.records, &view.status);
  KeyRecord cursor{};
  const unsigned char first[1] = {0};
  int32_t found = 0;
  uint32_t records = 0;
  uint32_t hits = 0;
  if (view.status >= 0) {
    ixFindKey(manager, &cursor, first, &found, &records, &hits, &status);
    unsigned char key[256];
    while (status == IX_OK) {
      const std::string word(reinterpret_cast<const char*>(cursor.key + 1), cursor.key[0]);
      view.dictionary[word] = {records, hits};
      ixNextKey(manager, &cursor, key, &records, &hits, &status);
    }
    if (status != IX_ERR_END_OF_WORDLIST) view.status = status;
  }
  ixEndRetrievalSession(manager, &status);
  ixCloseIndex(manager, &status);
  ixDestroyIndexManager(manager, &status);
  return view;
}

uint32_t IndexModeOfFile(const std::string& indexName) {
  // The file header's index mode: big-endian, 36 bytes into the header at offset 4100.
  const std::string bytes = ReadWholeFile(indexName);
  if (bytes.size() < 4140) return 0;
  const auto* mode = reinterpret_cast<const unsigned char*>(bytes.data() + 4136);
  return static_cast<uint32_t>(mode[0]) << 24 | mode[1] << 16 | mode[2] << 8 | mode[3];
}

// Records whether the status window was shown and hidden again.
class VisibilityLog : public QObject {
 public:
  QStringList events;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Show) events << QStringLiteral("shown");
    if (event->type() == QEvent::Hide) events << QStringLiteral("hidden");
    return false;
  }
};

void ScriptIndexFileDialog(ProgramUnderTest& program, const QStringList& choices) {
  program.prompts.scripts[QStringLiteral("TIndexFileDialog")] = [choices](QDialog& dialog) {
    for (const QString& choice : choices) dialog.findChild<QRadioButton*>(choice)->click();
    QTest::mouseClick(dialog.findChild<QAbstractButton*>(QStringLiteral("OKButton")),
                      Qt::LeftButton);
  };
}

bool AnyOfTheFileSetExists(const std::string& textName) {
  const tessel::DocumentFileSet files = tessel::DocumentFilesFor(textName);
  return std::filesystem::exists(files.index) || std::filesystem::exists(files.pointers) ||
         std::filesystem::exists(files.settings);
}

}  // namespace

class IndexingTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void indexesThroughTheProgram_data();
  void indexesThroughTheProgram();
  void reindexingKeepsTheBookmarksOfTheSettingsFile();
  void missingTextIsReportedAndNothingIsCreated();
  void failedIndexingIsReportedAndTheProgramGoesOn();
  void escapeInTheIndexFileDialogEndsTheCommand();
  void theWindowAnswersWhileATextIsIndexed();
  void theStatusWindowShowsTheRunAndSaysWhenItStops();
  void cancelStopsTheRunAndLeavesNothing_data();
  void cancelStopsTheRunAndLeavesNothing();
  void aChangedTextIsIndexedAgainOrNotOpened_data();
  void aChangedTextIsIndexedAgainOrNotOpened();

 private:
  std::string text_;
};

void IndexingTest::initTestCase() {
  text_ = GenerateText(20261218, kTextBytes);
  QVERIFY(text_.size() >= kTextBytes);
}

void IndexingTest::indexesThroughTheProgram_data() {
  QTest::addColumn<QString>("parsing");
  QTest::addColumn<QString>("index");
  QTest::addColumn<QString>("display");
  QTest::addColumn<int>("breakMode");
  QTest::addColumn<int>("indexMode");
  QTest::newRow("paragraphs, record level") << "ParBreak" << "RecordLevelRadio"
                                            << "ContiguousRadio" << 2 << 1;
  QTest::newRow("paragraphs, word level") << "ParBreak" << "WordLevelRadio" << "IndivRadio" << 2
                                          << 2;
  QTest::newRow("<REC>, record level") << "BBreak" << "RecordLevelRadio" << "IndivRadio" << 1
                                       << 1;
  QTest::newRow("<REC>, word level") << "BBreak" << "WordLevelRadio" << "ContiguousRadio" << 1
                                     << 2;
}

void IndexingTest::indexesThroughTheProgram() {
  QFETCH(QString, parsing);
  QFETCH(QString, index);
  QFETCH(QString, display);
  QFETCH(int, breakMode);
  QFETCH(int, indexMode);
  ProgramUnderTest program;
  const std::string textName = program.scratch.File("Sea Stories.TXT");
  WriteWholeFile(textName, text_);
  const tessel::DocumentFileSet files = tessel::DocumentFilesFor(textName);
  QCOMPARE(files.index, program.scratch.File("sea stories.txt.ix"));

  tessel_test::ScanRecorder recorder;
  const tessel_test::ScanOutcome scanned =
      tessel_test::ScanFile(textName, program.scratch.File("expected.ptr"),
                            static_cast<tessel::BreakMode>(breakMode), &recorder);
  QCOMPARE(scanned.status, 0);
  QVERIFY2(scanned.entries.size() > 1000, "the text divides into many records");

  VisibilityLog statusWindow;
  program.forms->IndexingStatus().installEventFilter(&statusWindow);
  program.ScriptOpenDialog(QString::fromStdString(textName), "IndexFileButton");
  ScriptIndexFileDialog(program, {parsing, index, display});
  program.Main().show();
  program.Main().Open2Click();

  QCOMPARE(program.prompts.dialogsShown.mid(1),
           (QStringList{QStringLiteral("TOpenTextFileForm"), QStringLiteral("TIndexFileDialog")}));
  QVERIFY(program.prompts.messages.empty());
  QCOMPARE(statusWindow.events, (QStringList{QStringLiteral("shown"), QStringLiteral("hidden")}));

  std::vector<uint32_t> entries;
  QVERIFY(tessel::ReadRecordPointers(files.pointers, &entries));
  QCOMPARE(entries, scanned.entries);
  const uint64_t pointerBytes = std::filesystem::file_size(files.pointers);
  QCOMPARE(static_cast<size_t>(tessel::RecordCountOfPointerFile(pointerBytes)), entries.size());
  QCOMPARE(recorder.records.size(), entries.size());

  const EngineView engine = ReadThroughTheEngine(files.index);
  QCOMPARE(engine.status, 0);
  QCOMPARE(static_cast<size_t>(engine.records), entries.size());
  QCOMPARE(IndexModeOfFile(files.index), static_cast<uint32_t>(indexMode));
  const Dictionary expected = ExpectedDictionary(recorder.records);
  QCOMPARE(engine.dictionary.size(), expected.size());
  QVERIFY2(engine.dictionary == expected, "every key with its record and hit counts");

  const std::string settings = ReadWholeFile(files.settings);
  const bool contiguous = display == QLatin1String("ContiguousRadio");
  const std::string displayMode =
      std::string("[Display Options]\nContiguousText=") + (contiguous ? "1" : "0");
  QVERIFY(settings.find(displayMode) != std::string::npos);
  QCOMPARE(ReadWholeFile(textName), text_);
  QVERIFY(program.Find<QToolButton>("CloseButton")->isEnabled());
  QCOMPARE(program.forms->OpenTextFileForm().findChild<QComboBox*>("FileNameEditBox")->itemText(0),
           QString::fromStdString(textName));
  QCOMPARE(program.engine.Total(), 1);
}

void IndexingTest::reindexingKeepsTheBookmarksOfTheSettingsFile() {
  ProgramUnderTest program;
  const std::string textName = program.scratch.File("letters.txt");
  WriteWholeFile(textName, "Dear Ann,\r\n\r\nThe ship is in.\r\n\r\nYours, Ben\r\n");
  const std::string settingsName = tessel::DocumentFilesFor(textName).settings;
  WriteWholeFile(settingsName,
                 "[Bookmarks]\nNumBookmarks=1\nBookmark0=News\nPosition0=2\n"
                 "[Display Options]\nContiguousText=1\n");
  program.ScriptOpenDialog(QString::fromStdString(textName), "IndexFileButton");
  ScriptIndexFileDialog(program, {QStringLiteral("IndivRadio")});
  program.Main().Open2Click();

  // Then the record of the indexed text, which the driver adds.
  const std::string kept("[Bookmarks]\nNumBookmarks=1\nBookmark0=News\nPosition0=2\n"
                         "[Display Options]\nContiguousText=0\n");
  QCOMPARE(ReadWholeFile(settingsName).substr(0, kept.size()), kept);
  QVERIFY(tessel::LoadIndexedText(settingsName).has_value());
  std::vector<uint32_t> entries;
  QVERIFY(tessel::ReadRecordPointers(tessel::DocumentFilesFor(textName).pointers, &entries));
  QCOMPARE(entries, (std::vector<uint32_t>{0, 9, 28}));
}

void IndexingTest::missingTextIsReportedAndNothingIsCreated() {
  ProgramUnderTest program;
  const std::string textName = program.scratch.File("absent.txt");
  VisibilityLog statusWindow;
  program.forms->IndexingStatus().installEventFilter(&statusWindow);
  program.ScriptOpenDialog(QString::fromStdString(textName), "IndexFileButton");
  ScriptIndexFileDialog(program, {});
  program.Main().Open2Click();

  QCOMPARE(program.prompts.messages.size(), size_t{1});
  QCOMPARE(program.prompts.messages[0].text, QStringLiteral("Unable to open file\nto be indexed"));
  QCOMPARE(program.prompts.messages[0].caption, QStringLiteral("Error Message"));
  QVERIFY(statusWindow.events.isEmpty());
  QVERIFY(!AnyOfTheFileSetExists(textName));
}

// A pointer file that cannot be created fails the indexing; the window says so and stays
// usable for the next command.
void IndexingTest::failedIndexingIsReportedAndTheProgramGoesOn() {
  ProgramUnderTest program;
  const std::string textName = program.scratch.File("diary.txt");
  WriteWholeFile(textName, "Monday.\n");
  std::filesystem::create_directory(tessel::DocumentFilesFor(textName).pointers);
  VisibilityLog statusWindow;
  program.forms->IndexingStatus().installEventFilter(&statusWindow);
  program.ScriptOpenDialog(QString::fromStdString(textName), "IndexFileButton");
  ScriptIndexFileDialog(program, {});
  program.Main().Open2Click();

  QCOMPARE(program.prompts.messages.size(), size_t{1});
  QVERIFY(program.prompts.messages[0].text.startsWith(
      QStringLiteral("Unable to index the text file\n")));
  QVERIFY(program.prompts.messages[0].text.contains(QStringLiteral("diary.txt.ptr")));
  QCOMPARE(program.prompts.messages[0].caption, QStringLiteral("Error Message"));
  QCOMPARE(statusWindow.events, (QStringList{QStringLiteral("shown"), QStringLiteral("hidden")}));

  std::filesystem::remove(tessel::DocumentFilesFor(textName).pointers);
  program.prompts.messages.clear();
  program.Main().Open2Click();
  QVERIFY(program.prompts.messages.empty());
  std::vector<uint32_t> entries;
  QVERIFY(tessel::ReadRecordPointers(tessel::DocumentFilesFor(textName).pointers, &entries));
  QCOMPARE(entries, std::vector<uint32_t>{0});
}

void IndexingTest::escapeInTheIndexFileDialogEndsTheCommand() {
  ProgramUnderTest program;
  const std::string textName = program.scratch.File("book.txt");
  WriteWholeFile(textName, "Call me Ishmael.\n");
  VisibilityLog statusWindow;
  program.forms->IndexingStatus().installEventFilter(&statusWindow);
  program.ScriptOpenDialog(QString::fromStdString(textName), "IndexFileButton");
  program.prompts.scripts[QStringLiteral("TIndexFileDialog")] = [](QDialog& dialog) {
    QTest::keyClick(&dialog, Qt::Key_Escape);
  };
  program.Main().Open2Click();

  QCOMPARE(program.prompts.dialogsShown,
           (QStringList{QStringLiteral("TOpenTextFileForm"), QStringLiteral("TIndexFileDialog")}));
  QVERIFY(program.prompts.messages.empty());
  QVERIFY(statusWindow.events.isEmpty());
  QVERIFY(!AnyOfTheFileSetExists(textName));
}

// A timer of the main window's thread keeps firing while the text is indexed: the window
// answers, shows the progress and keeps the document commands away from the busy index
// manager until the run has ended.
void IndexingTest::theWindowAnswersWhileATextIsIndexed() {
  ProgramUnderTest program;
  const std::string textName = program.scratch.File("big.txt");
  std::string text;
  while (text.size() < 4 * kTextBytes) text += text_;
  WriteWholeFile(textName, text);
  program.ScriptOpenDialog(QString::fromStdString(textName), "IndexFileButton");
  ScriptIndexFileDialog(program, {QStringLiteral("ParBreak"), QStringLiteral("WordLevelRadio")});
  program.Main().show();
  auto* status = &program.forms->IndexingStatus();
  auto* bar = status->findChild<QProgressBar*>(QStringLiteral("IndexingProgress"));
  auto* label = status->findChild<QLabel*>(QStringLiteral("Label1"));
  int ticksWhileIndexing = 0;
  bool commandsOffWhileIndexing = true;
  QList<int> barValues;
  bool movedWhileMerging = false;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    if (!status->isVisible()) return;
    ++ticksWhileIndexing;
    commandsOffWhileIndexing = commandsOffWhileIndexing &&
                               !program.Find<QMenu>("File1")->menuAction()->isEnabled() &&
                               !program.Find<QToolButton>("OpenButton")->isEnabled();
    movedWhileMerging = movedWhileMerging ||
                        (label->text() == QStringLiteral("Merging ....") && bar->value() > 0 &&
                         bar->value() < bar->maximum());
    barValues.append(bar->value());
  });
  ticker.start(5);
  program.Main().Open2Click();
  ticker.stop();

  QVERIFY(ticksWhileIndexing > 0);
  QVERIFY(commandsOffWhileIndexing);
  // One bar over the whole run, full only once the index is written.
  QVERIFY(std::is_sorted(barValues.begin(), barValues.end()));
  QVERIFY(movedWhileMerging);
  QCOMPARE(bar->value(), bar->maximum());
  QVERIFY(program.Main().isVisible());
  QVERIFY(program.Find<QMenu>("File1")->menuAction()->isEnabled());
  QVERIFY(program.prompts.messages.empty());
  QCOMPARE(program.Main().RecordTotal(),
           tessel::RecordCountOfPointerFile(
               std::filesystem::file_size(tessel::DocumentFilesFor(textName).pointers)));
  QVERIFY(program.Main().RecordTotal() > 1000);
}

// The status window's bar is the share of the whole run, rounded down so that it is full only
// at the end; its label names the step, and after Cancel says that the run stops, which it
// does once the engine has finished merging.
void IndexingTest::theStatusWindowShowsTheRunAndSaysWhenItStops() {
  tessel::TIndexingStatus status;
  auto* label = status.findChild<QLabel*>(QStringLiteral("Label1"));
  auto* bar = status.findChild<QProgressBar*>(QStringLiteral("IndexingProgress"));
  auto* cancel = status.findChild<QAbstractButton*>(QStringLiteral("CancelButton"));
  status.Restart();
  const struct {
    double share;
    bool finishing;
    const char* label;
    int value;
  } steps[] = {{0.4, false, "Indexing ....", 400},
               {0.9999, true, "Merging ....", 999},
               {1.0, true, "Merging ....", 1000}};
  for (const auto& step : steps) {
    status.ShowProgress(step.share, step.finishing);
    QCOMPARE(label->text(), QString::fromLatin1(step.label));
    QCOMPARE(bar->value(), step.value);
  }

  status.Restart();
  QCOMPARE(bar->value(), 0);
  status.ShowProgress(0.7, true);
  QSignalSpy cancelled(&status, &tessel::TIndexingStatus::CancelClicked);
  QTest::mouseClick(cancel, Qt::LeftButton);
  QCOMPARE(cancelled.count(), 1);
  QVERIFY(!cancel->isEnabled());
  status.ShowProgress(0.8, true);
  QCOMPARE(label->text(), QStringLiteral("Stopping ...."));
  QCOMPARE(bar->value(), 800);
  status.Restart();
  QCOMPARE(label->text(), QStringLiteral("Indexing ...."));
  QVERIFY(cancel->isEnabled());
}

// Cancel in the status window, or the main window's close box (the window stays), stops the
// run: no index or pointer file is put in place, no temporary file stays beside the text, and
// nothing is reported as a failure.
void IndexingTest::cancelStopsTheRunAndLeavesNothing_data() {
  QTest::addColumn<bool>("closeBox");
  QTest::newRow("Cancel button") << false;
  QTest::newRow("close box") << true;
}

void IndexingTest::cancelStopsTheRunAndLeavesNothing() {
  QFETCH(bool, closeBox);
  ProgramUnderTest program;
  const std::string textName = program.scratch.File("big.txt");
  std::string text;
  while (text.size() < 4 * kTextBytes) text += text_;
  WriteWholeFile(textName, text);
  program.ScriptOpenDialog(QString::fromStdString(textName), "IndexFileButton");
  ScriptIndexFileDialog(program, {QStringLiteral("ParBreak"), QStringLiteral("WordLevelRadio")});
  auto* status = &program.forms->IndexingStatus();
  auto* cancel = status->findChild<QAbstractButton*>(QStringLiteral("CancelButton"));
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    if (!status->isVisible() || !cancel->isEnabled()) return;
    if (closeBox) {
      program.Main().close();
    } else {
      cancel->click();
    }
  });
  program.Main().show();
  ticker.start(1);
  program.Main().Open2Click();
  ticker.stop();

  QVERIFY(program.Main().isVisible());
  QVERIFY(program.prompts.messages.empty());
  QVERIFY(!AnyOfTheFileSetExists(textName));
  const std::filesystem::path folder = std::filesystem::path(textName).parent_path();
  QCOMPARE(std::distance(std::filesystem::directory_iterator(folder),
                         std::filesystem::directory_iterator()),
           1);
}

// A text of "<REC>" records, changed after indexing (shortened: its records moved) or grown by
// one record, is opened with each answer to the question about it. Only an index brought up to
// date is opened, and then its new words are found where they are. Indexing again offers the
// text's own break and display modes.
void IndexingTest::aChangedTextIsIndexedAgainOrNotOpened_data() {
  QTest::addColumn<bool>("appended");
  QTest::addColumn<int>("answer");
  QTest::addColumn<bool>("reindexed");  // the Index File dialog was shown and the text indexed
  // Of the document opened, the last holding the new word; 0: none was opened.
  QTest::addColumn<uint32_t>("records");
  QTest::newRow("changed, Cancel") << false << int{QMessageBox::Cancel} << false << 0u;
  QTest::newRow("changed, Re-index") << false << int{QMessageBox::Yes} << true << 2u;
  QTest::newRow("appended, Cancel") << true << int{QMessageBox::Cancel} << false << 0u;
  QTest::newRow("appended, Index Added Text") << true << int{QMessageBox::Yes} << false << 3u;
  QTest::newRow("appended, Re-index") << true << int{QMessageBox::No} << true << 3u;
}

void IndexingTest::aChangedTextIsIndexedAgainOrNotOpened() {
  QFETCH(bool, appended);
  QFETCH(int, answer);
  QFETCH(bool, reindexed);
  QFETCH(uint32_t, records);
  ProgramUnderTest program;
  const std::string textName =
      tessel_test::IndexDocument(program.scratch, "notes.txt", "alpha beta\n<REC>gamma delta\n",
                                 RECORD_MODE, tessel::BreakMode::REC_DELIMITER, false);
  const tessel::DocumentFileSet files = tessel::DocumentFilesFor(textName);
  const std::string oldPointers = ReadWholeFile(files.pointers);
  const std::string newWord = appended ? "omega" : "zeta";
  WriteWholeFile(textName, appended ? "alpha beta\n<REC>gamma delta\n<REC>omega psi\n"
                                    : "alpha\n<REC>zeta\n");
  program.prompts.answers.push_back(static_cast<QMessageBox::StandardButton>(answer));
  ScriptIndexFileDialog(program, {});
  program.ScriptOpenDialog(QString::fromStdString(textName), "OpenIndexedFileButton");
  program.Main().Open2Click();

  QCOMPARE(program.prompts.questions.size(), size_t{1});
  const auto& question = program.prompts.questions[0];
  QCOMPARE(question.caption, QStringLiteral("Text Changed"));
  QVERIFY(question.text.contains(QString::fromStdString(textName)));
  if (appended) {
    QCOMPARE(question.buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    QCOMPARE(question.texts.at(QMessageBox::Yes), QStringLiteral("Index Added Text"));
    QCOMPARE(question.texts.at(QMessageBox::No), QStringLiteral("Re-index"));
  } else {
    QCOMPARE(question.buttons, QMessageBox::Yes | QMessageBox::Cancel);
    QCOMPARE(question.texts.at(QMessageBox::Yes), QStringLiteral("Re-index"));
  }
  QCOMPARE(program.prompts.dialogsShown.contains(QStringLiteral("TIndexFileDialog")), reindexed);
  QVERIFY(program.prompts.messages.empty());
  if (records == 0) {
    QCOMPARE(program.Main().windowTitle(), QStringLiteral("Lumenor"));
    QCOMPARE(program.Find<QPlainTextEdit>("Display")->toPlainText(), QString());
    QCOMPARE(ReadWholeFile(files.pointers), oldPointers);
    return;
  }
  QCOMPARE(program.Main().RecordTotal(), records);
  QVERIFY(!tessel::LoadDocumentSettings(files.settings).contiguous_text);
  QVERIFY(tessel::CompareWithIndexedText(files.text, files.settings) ==
          tessel::TextChange::UNCHANGED);
  program.Main().RunSearch(QString::fromStdString(newWord));
  QCOMPARE(program.Main().CurrentRecordNumber(), records);
  QVERIFY(program.Find<QPlainTextEdit>("Display")->toPlainText().contains(
      QString::fromStdString(newWord)));
}

QTEST_MAIN(IndexingTest)
#include "indexing_test.moc"
