// main_window_screenshot: takes the picture of the main window that the README shows. Builds
// the program's forms, indexes a generated text through File > Open and Open and Index Text
// File (the dialogs answered as a user would answer them), rests the mouse on the Print
// button so that its hint shows in the status bar, then grabs the window from the screen into
// the PNG file named on the command line. Meant for a real X server:
//   xvfb-run -a -s "-screen 0 1024x768x24" main_window_screenshot docs/screenshots/main-window.png
#include <QAbstractButton>
#include <QApplication>
#include <QPixmap>
#include <QRadioButton>
#include <QScreen>
#include <QTest>
#include <QToolButton>
#include <cstdio>
#include <string>

#include "program_under_test.h"

namespace {

std::string SampleText() {
  const std::string paragraph =
      "It was a clear steel-blue day. The firmaments of air and sea were hardly separable in "
      "that all-pervading azure; only, the pensive air was transparently pure and soft.\r\n\r\n";
  std::string text;
  for (int i = 0; i < 2000; ++i) text += paragraph;
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.png\n", argv[0]);
    return 2;
  }
  tessel_test::ProgramUnderTest program;
  const std::string textName = program.scratch.File("Voyage.txt");
  tessel_test::WriteWholeFile(textName, SampleText());
  program.prompts.scripts[QStringLiteral("TSplashScreen")] = [](QDialog& splash) {
    QTest::mouseClick(splash.findChild<QAbstractButton*>(QStringLiteral("BitBtn1")),
                      Qt::LeftButton);
  };
  program.ScriptOpenDialog(QString::fromStdString(textName), "IndexFileButton");
  program.prompts.scripts[QStringLiteral("TIndexFileDialog")] = [](QDialog& dialog) {
    dialog.findChild<QRadioButton*>(QStringLiteral("WordLevelRadio"))->click();
    QTest::mouseClick(dialog.findChild<QAbstractButton*>(QStringLiteral("OKButton")),
                      Qt::LeftButton);
  };

  tessel::TMainForm& window = program.Main();
  window.show();
  if (!QTest::qWaitForWindowExposed(&window)) return 1;
  window.Open2Click();
  QTest::mouseMove(program.Find<QToolButton>("PrintButton"));
  QTest::qWait(500);
  if (!program.prompts.messages.empty()) {
    std::fprintf(stderr, "%s\n", program.prompts.messages[0].text.toLocal8Bit().constData());
    return 1;
  }
  const QPixmap shot = window.screen()->grabWindow(window.winId());
  return shot.save(QString::fromLocal8Bit(argv[1]), "PNG") ? 0 : 1;
}
