// open_bench: how long the reader takes from opening an indexed text until its first record is
// shown, and what the contiguous display holds while the whole text is paged through. Writes
// the text of --mb MiB (100 unless told), a book of paragraph records made from it, and
// indexes the book into a record-level index once, the way Open and Index Text File does;
// then, on the offscreen platform, opens it through the main window several times, timing
// OpenIndexedDocument and ShowRecord(1), and finally pages down through the document to its
// last record (or for 20000 pages), noting the most records and characters the display ever
// held. Nothing here waits for a person: no dialog is shown.
#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "application_forms.h"
#include "bench_workspace.h"
#include "demo.h"
#include "engine_calls.h"
#include "index_text_file.h"
#include "platform/file_chooser.h"
#include "platform/help_system.h"
#include "platform/prompt_layer.h"
#include "platform/url_opener.h"
#include "tessel32.h"

namespace tessel {
namespace {

constexpr int kOpenings = 5;
// Paging stops after this many pages: enough to pass the record window many times over.
constexpr uint32_t kMostPages = 20000;
constexpr uint32_t kDefaultBenchMegabytes = 100;

// Showing the main window shows the splash screen modally; here nobody would close it.
class NoPrompts : public PromptLayer {
 public:
  QMessageBox::StandardButton Ask(QWidget*, const QString&, const QString&,
                                  QMessageBox::StandardButtons, const ButtonTexts&) override {
    return QMessageBox::Cancel;
  }
  void Inform(QWidget*, const QString& text, const QString&) override {
    std::fprintf(stderr, "open_bench: %s\n", qPrintable(text));
  }
  int RunModal(QDialog&) override { return QDialog::Rejected; }
};

bool HasMegabytes(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--mb") return true;
  }
  return false;
}

// The generated text parts its paragraphs by one empty line; the reader's paragraph records
// begin after four line ends, so the book it opens doubles each paragraph break.
std::string WriteBook(const BenchWorkspace& workspace) {
  const std::filesystem::path text = workspace.TextPath();
  const std::string book = (text.parent_path() / ("book-" + text.filename().string())).string();
  if (std::filesystem::exists(book)) return book;
  std::FILE* in = std::fopen(text.c_str(), "rb");
  std::FILE* out = std::fopen(book.c_str(), "wb");
  if (in == nullptr || out == nullptr) {
    if (in != nullptr) std::fclose(in);
    if (out != nullptr) std::fclose(out);
    return std::string();
  }
  int previous = 0;
  for (int c = std::fgetc(in); c != EOF; c = std::fgetc(in)) {
    if (c == '\n' && previous == '\n') std::fputs("\n\n", out);
    std::fputc(c, out);
    previous = c;
  }
  std::fclose(in);
  std::fclose(out);
  return book;
}

bool IndexOnce(const std::string& text) {
  if (text.empty()) return false;
  const DocumentFileSet files = DocumentFilesFor(text);
  if (std::filesystem::exists(files.index) && std::filesystem::exists(files.pointers)) return true;
  int32_t status = 0;
  void* manager = ixCreateIndexManager(&status);
  std::string failure;
  IndexTextFile(manager, text, RECORD_MODE, BreakMode::PARAGRAPHS, &status, &failure);
  ixDestroyIndexManager(manager, &status);
  if (status < 0) std::fprintf(stderr, "open_bench: indexing failed: %s\n", failure.c_str());
  return status >= 0;
}

// Milliseconds from opening to the first record shown, including the repaint it causes.
double TimeOneOpening(TMainForm& window, const QString& text) {
  QElapsedTimer timer;
  timer.start();
  window.OpenIndexedDocument(text);
  window.ShowRecord(1);
  QCoreApplication::processEvents();
  return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

struct Paging {
  uint32_t pages = 0;
  uint32_t mostRecords = 0;
  uint64_t mostCharacters = 0;
  uint32_t lastRecord = 0;
};

Paging PageThrough(TMainForm& window, QPlainTextEdit& display) {
  Paging paging;
  window.ShowRecord(1);
  while (window.CurrentRecordNumber() < window.RecordTotal() && paging.pages < kMostPages) {
    const uint32_t before = window.CurrentRecordNumber();
    window.VerticalScrollBarScroll(QAbstractSlider::SliderPageStepAdd);
    ++paging.pages;
    paging.mostRecords = std::max(paging.mostRecords, window.DisplayedRecords().Count());
    paging.mostCharacters = std::max<uint64_t>(
        paging.mostCharacters, static_cast<uint64_t>(display.document()->characterCount()));
    if (window.CurrentRecordNumber() <= before) break;
  }
  paging.lastRecord = window.CurrentRecordNumber();
  return paging;
}

int Main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen"
                                                                   : qgetenv("QT_QPA_PLATFORM"));
  std::vector<std::string> arguments(argv, argv + argc);
  if (!HasMegabytes(argc, argv)) {
    arguments.push_back("--mb");
    arguments.push_back(std::to_string(kDefaultBenchMegabytes));
  }
  std::vector<char*> pointers;
  for (std::string& argument : arguments) pointers.push_back(argument.data());
  BenchWorkspace workspace;
  if (!workspace.ParseArguments(static_cast<int>(pointers.size()), pointers.data()) ||
      !workspace.Prepare()) {
    return 2;
  }
  const std::string book = WriteBook(workspace);
  if (!IndexOnce(book)) return 2;

  int qtArgc = 1;
  QApplication application(qtArgc, argv);
  NoPrompts prompts;
  FileChooser files;
  HelpSystem help(prompts);
  UrlOpener urls;
  EngineCalls engine;
  ApplicationForms forms(DesktopServices{prompts, files, help, urls}, engine);
  TMainForm& window = forms.MainForm();
  window.resize(800, 600);
  window.show();

  const QString text = QString::fromStdString(book);
  std::vector<double> times;
  for (int i = 0; i < kOpenings; ++i) times.push_back(TimeOneOpening(window, text));
  std::sort(times.begin(), times.end());
  std::printf("open_bench text=%llu MiB records=%u open-to-first-record ms: first=%.2f "
              "median=%.2f max=%.2f\n",
              static_cast<unsigned long long>(workspace.TextBytes() >> 20), window.RecordTotal(),
              times.front(), times[times.size() / 2], times.back());

  auto* display = window.findChild<QPlainTextEdit*>(QStringLiteral("Display"));
  QElapsedTimer timer;
  timer.start();
  const Paging paging = PageThrough(window, *display);
  std::printf("open_bench paged %u pages to record %u of %u in %.1f s; display held at most "
              "%u records (window %u) and %llu characters\n",
              paging.pages, paging.lastRecord, window.RecordTotal(),
              static_cast<double>(timer.elapsed()) / 1e3, paging.mostRecords,
              RecordWindowSpan::kCapacity, static_cast<unsigned long long>(paging.mostCharacters));
  return paging.mostRecords <= RecordWindowSpan::kCapacity ? 0 : 1;
}

}  // namespace
}  // namespace tessel

int main(int argc, char** argv) { return tessel::Main(argc, argv); }
