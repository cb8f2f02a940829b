// reader_session: a whole reading session on a real book, for the pictures the README shows.
// Not a test of ctest: it needs a real X server and a text, and is run as
//   xvfb-run -a -s "-screen 0 1024x768x24" reader_session BOOK.txt CONFIG_DIR SHOTS_DIR
// (tests/app/reader_session.sh makes the book and runs it). The program's own forms answer a
// scripted user: File > Open and Open and Index Text File, a search for a word and one for a
// phrase, Next Hit twice, Add Bookmark, File > Exit; then the program starts again on the same
// settings folder, and the file history of the Open dialog, the Bookmarks menu and the
// bookmark's record are looked at. Every step is checked; the exit status says whether all
// held, and a screenshot of each step is saved as SHOTS_DIR/session-N-what.png. Given a large
// text as well, the session begins by indexing it, saves SHOTS_DIR/indexing-progress.png and
// prints the time it took and how the window answered meanwhile; and given a UTF-8 text, it
// searches that for a non-ASCII word and saves SHOTS_DIR/utf8-hit.png.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMouseEvent>
#include <QProgressBar>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cstdio>
#include <memory>

#include "application_forms.h"
#include "demo.h"
#include "desktop_fakes.h"
#include "idx_status_form.h"
#include "open_form.h"

namespace {

struct Program {
  tessel_test::ScriptedPrompts prompts;
  tessel_test::ScriptedFiles files;
  tessel_test::RecordingHelp help{prompts};
  tessel_test::RecordingUrls urls;
  tessel_test::CountingEngine engine;
  std::unique_ptr<tessel::ApplicationForms> forms;

  Program() {
    forms = std::make_unique<tessel::ApplicationForms>(
        tessel::DesktopServices{prompts, files, help, urls}, engine);
  }
  tessel::TMainForm& Main() { return forms->MainForm(); }
  template <typename T>
  T* Find(const char* name) {
    return Main().findChild<T*>(QString::fromLatin1(name));
  }
  QString Status() { return Find<QLabel>("StatusPanel0")->text(); }
};

// Posts mouse clicks through the event queue, as the window system delivers them, and notes
// how long each waited until the display handled it.
class ClickTimer : public QObject {
 public:
  qint64 lastPosted = 0;
  int answered = 0;
  qint64 slowest = 0;

  void Post(QWidget* target, qint64 now, const QElapsedTimer* clock) {
    clock_ = clock;
    lastPosted = now;
    const QPointF at(10, 10);
    QCoreApplication::postEvent(target, new QMouseEvent(QEvent::MouseButtonPress, at,
                                                        target->mapToGlobal(at), Qt::LeftButton,
                                                        Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(target, new QMouseEvent(QEvent::MouseButtonRelease, at,
                                                        target->mapToGlobal(at), Qt::LeftButton,
                                                        Qt::NoButton, Qt::NoModifier));
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::MouseButtonPress || clock_ == nullptr) return false;
    ++answered;
    slowest = std::max(slowest, clock_->elapsed() - lastPosted);
    return false;
  }

 private:
  const QElapsedTimer* clock_ = nullptr;
};

int failures = 0;
QString shots;
int shotNumber = 0;

void Check(bool held, const char* what) {
  std::printf("%s %s\n", held ? "ok  " : "FAIL", what);
  if (!held) ++failures;
}

void Shoot(const char* what) {
  QTest::qWait(300);
  const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
  const QString name = QStringLiteral("%1/session-%2-%3.png").arg(shots).arg(++shotNumber).arg(
      QString::fromLatin1(what));
  Check(shot.save(name, "PNG"), qPrintable(QStringLiteral("screenshot ") + name));
}

void Start(Program& program) {
  program.prompts.scripts[QStringLiteral("TSplashScreen")] = [](QDialog& splash) {
    QTest::mouseClick(splash.findChild<QAbstractButton*>(QStringLiteral("BitBtn1")),
                      Qt::LeftButton);
  };
  tessel::TMainForm& window = program.Main();
  window.resize(900, 640);
  window.show();
  Check(QTest::qWaitForWindowExposed(&window), "the main window is shown");
  window.activateWindow();
  Check(QTest::qWaitForWindowActive(&window), "the main window is active");
}

// The next File > Open indexes text word by word, records broken as breakButton says.
void ScriptIndexing(Program& program, const QString& text, const char* breakButton) {
  program.prompts.scripts[QStringLiteral("TOpenTextFileForm")] = [text](QDialog& dialog) {
    dialog.findChild<QComboBox*>(QStringLiteral("FileNameEditBox"))->setEditText(text);
    dialog.findChild<QAbstractButton*>(QStringLiteral("IndexFileButton"))->click();
    QTest::mouseClick(dialog.findChild<QAbstractButton*>(QStringLiteral("OKButton")),
                      Qt::LeftButton);
  };
  const QString breaks = QString::fromLatin1(breakButton);
  program.prompts.scripts[QStringLiteral("TIndexFileDialog")] = [breaks](QDialog& dialog) {
    dialog.findChild<QRadioButton*>(breaks)->click();
    dialog.findChild<QRadioButton*>(QStringLiteral("WordLevelRadio"))->click();
    QTest::mouseClick(dialog.findChild<QAbstractButton*>(QStringLiteral("OKButton")),
                      Qt::LeftButton);
  };
}

void Search(Program& program, const QString& query) {
  auto* box = program.Find<QComboBox>("SearchComboBox");
  box->setFocus();
  QTest::qWait(50);
  box->setEditText(query);
  QTest::keyClick(box, Qt::Key_Return);
}

// Indexes a large text through the dialogs and measures how the window answers meanwhile: a
// timer of the window's thread notes the longest pause between its ticks, and a click posted
// to the display every half second notes how long it waited to be handled. The indexing
// window is photographed once its bar has moved.
void IndexLargeText(const QString& text) {
  Program program;
  Start(program);
  ScriptIndexing(program, text, "ParBreak");
  QWidget* status = &program.forms->IndexingStatus();
  auto* bar = status->findChild<QProgressBar*>(QStringLiteral("IndexingProgress"));
  auto* display = program.Find<QPlainTextEdit>("Display");
  ClickTimer clicks;
  display->viewport()->installEventFilter(&clicks);
  QElapsedTimer clock;
  qint64 lastTick = 0;
  qint64 longestPause = 0;
  bool shot = false;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    if (!status->isVisible()) return;
    const qint64 now = clock.elapsed();
    if (lastTick > 0) longestPause = std::max(longestPause, now - lastTick);
    lastTick = now;
    if (now - clicks.lastPosted >= 500) clicks.Post(display->viewport(), now, &clock);
    if (!shot && bar->value() >= 300) {
      shot = true;
      const QPixmap picture = QGuiApplication::primaryScreen()->grabWindow(0);
      Check(picture.save(shots + QStringLiteral("/indexing-progress.png"), "PNG"),
            "screenshot of the indexing window");
    }
  });
  clock.start();
  ticker.start(10);
  program.Main().Open2Click();
  const double seconds = static_cast<double>(clock.elapsed()) / 1000;
  ticker.stop();
  Check(program.prompts.messages.empty(), "the large text is indexed without a message");
  Check(shot, "the indexing window was photographed with its bar moving");
  Check(clicks.answered > 0, "clicks on the window are answered while it indexes");
  std::printf("     indexed %.1f MB in %.1f s (%u records); longest pause of the window %lld ms; "
              "%d clicks answered, the slowest after %lld ms\n",
              static_cast<double>(QFileInfo(text).size()) / 1e6, seconds,
              program.Main().RecordTotal(), static_cast<long long>(longestPause),
              clicks.answered, static_cast<long long>(clicks.slowest));
  program.Main().Exit1Click();
}

// A text in German, French, Greek and Russian: a search for a word with a non-ASCII letter,
// typed in upper case, finds it deep in a long paragraph, marked and scrolled into view.
void Utf8Session(const QString& text) {
  Program program;
  Start(program);
  ScriptIndexing(program, text, "ParBreak");
  program.Main().Open2Click();
  Check(program.prompts.messages.empty(), "the UTF-8 text is indexed and opened");
  Search(program, QStringLiteral("MÜLLER"));
  Check(program.Status().startsWith(QStringLiteral("Hit 1 of ")), "müller is found");
  Check(!program.Find<QPlainTextEdit>("Display")->extraSelections().isEmpty(),
        "the hit is marked");
  QTest::qWait(300);
  const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
  Check(shot.save(shots + QStringLiteral("/utf8-hit.png"), "PNG"), "screenshot of the hit");
  program.Main().Exit1Click();
}

void FirstSession(const QString& book) {
  Program program;
  Start(program);
  ScriptIndexing(program, book, "BBreak");
  program.Main().Open2Click();
  Check(program.prompts.messages.empty(), "the book is indexed and opened without a message");
  Check(program.Main().RecordTotal() > 1000, "the book has one record per chapter");
  Shoot("opened");

  Search(program, QStringLiteral("Jerusalem"));
  Check(program.Status().startsWith(QStringLiteral("Hit 1 of ")), "a word search finds hits");
  Shoot("word-search");
  program.Find<QToolButton>("NextHitButton")->click();
  program.Find<QToolButton>("NextHitButton")->click();
  Check(program.Status().startsWith(QStringLiteral("Hit 3 of ")), "Next Hit steps twice");
  Shoot("next-hit");

  Search(program, QStringLiteral("\"living water\""));
  Check(program.Status().startsWith(QStringLiteral("Hit 1 of ")), "a phrase search finds hits");
  const uint32_t phraseRecord = program.Main().CurrentRecordNumber();
  Check(program.Find<QPlainTextEdit>("Display")->toPlainText().contains(
            QStringLiteral("living water")),
        "the record with the phrase is shown");
  Shoot("phrase-search");

  program.prompts.scripts[QStringLiteral("TAddBookmarkForm")] = [](QDialog& dialog) {
    dialog.findChild<QLineEdit*>(QStringLiteral("BookmarkTitle"))
        ->setText(QStringLiteral("Living water"));
    dialog.findChild<QPushButton*>(QStringLiteral("BitBtn1"))->click();
  };
  program.Main().AddBookmark1Click();
  Check(program.Main().DocumentBookmarks().size() == 1 &&
            program.Main().DocumentBookmarks()[0].record == program.Main().TopRecord(),
        "the bookmark points at the top record");
  std::printf("     phrase record %u, bookmark record %u\n", phraseRecord,
              program.Main().DocumentBookmarks()[0].record);
  program.Main().Exit1Click();
}

void SecondSession(const QString& book) {
  Program program;
  Start(program);
  bool historyShown = false;
  program.prompts.scripts[QStringLiteral("TOpenTextFileForm")] = [&](QDialog& dialog) {
    auto* box = dialog.findChild<QComboBox*>(QStringLiteral("FileNameEditBox"));
    historyShown = box->count() >= 1 && box->itemText(0) == book;
    box->showPopup();
    Shoot("file-history");
    box->hidePopup();
    box->setEditText(book);
    dialog.findChild<QAbstractButton*>(QStringLiteral("OpenIndexedFileButton"))->click();
    QTest::mouseClick(dialog.findChild<QAbstractButton*>(QStringLiteral("OKButton")),
                      Qt::LeftButton);
  };
  program.Main().Open2Click();
  Check(historyShown, "the reopened program lists the book in its file history");
  const bool bookmarked = program.Main().DocumentBookmarks().size() == 1;
  Check(bookmarked, "the reopened document has its bookmark");
  if (!bookmarked) return;
  const uint32_t record = program.Main().DocumentBookmarks()[0].record;

  auto* menu = program.Find<QMenu>("Bookmarks1");
  QTimer::singleShot(400, [&] {
    Shoot("bookmarks-menu");
    QAction* entry = menu->actions().value(3);
    Check(entry != nullptr && entry->text() == QStringLiteral("Living water"),
          "the Bookmarks menu lists the bookmark");
    if (entry != nullptr) menu->setActiveAction(entry);
    QTest::keyClick(menu, Qt::Key_Return);
  });
  menu->exec(program.Main().mapToGlobal(QPoint(260, 40)));
  QTest::qWait(100);
  Check(program.Main().CurrentRecordNumber() == record && program.Main().TopRecord() == record,
        "choosing the bookmark shows its record at the top");
  Shoot("bookmark-shown");
  program.Main().Exit1Click();
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  if (argc != 4 && argc != 6) {
    std::fprintf(stderr, "usage: %s BOOK.txt CONFIG_DIR SHOTS_DIR [LARGE.txt UTF8.txt]\n",
                 argv[0]);
    return 2;
  }
  qputenv("XDG_CONFIG_HOME", argv[2]);
  shots = QString::fromLocal8Bit(argv[3]);
  const QString book = QString::fromLocal8Bit(argv[1]);
  if (argc == 6) {
    IndexLargeText(QString::fromLocal8Bit(argv[4]));
    Utf8Session(QString::fromLocal8Bit(argv[5]));
  }
  FirstSession(book);
  SecondSession(book);
  std::printf("%d failed\n", failures);
  return failures == 0 ? 0 : 1;
}
