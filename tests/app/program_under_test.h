// ProgramUnderTest: readwell's forms as the program builds them, on the fakes of
// desktop_fakes.h, with the per-user configuration folder (and so "Vantor.ini") in a scratch
// directory of the test. Helpers find controls by their component names and script the Open
// Text File dialog the way a user fills it in.
#pragma once

#include <QAbstractButton>
#include <QComboBox>
#include <QString>
#include <QTest>
#include <memory>
#include <string>

#include "application_forms.h"
#include "demo.h"
#include "desktop_fakes.h"
#include "support/scratch_dir.h"

namespace tessel_test {

class ProgramUnderTest {
 public:
  ProgramUnderTest() {
    const std::string config = scratch.File("config");
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(config));
    forms = std::make_unique<tessel::ApplicationForms>(
        tessel::DesktopServices{prompts, files, help, urls}, engine);
  }
  ~ProgramUnderTest() { forms.reset(); }

  tessel::TMainForm& Main() { return forms->MainForm(); }
  std::string ConfigFile() const { return scratch.File("config/Vantor.ini"); }

  template <typename T>
  T* Find(const char* name) {
    return Main().findChild<T*>(QString::fromLatin1(name));
  }

  // The next File > Open fills in name, checks the option button and presses OK.
  void ScriptOpenDialog(const QString& name, const char* optionButton) {
    const QString option = QString::fromLatin1(optionButton);
    prompts.scripts[QStringLiteral("TOpenTextFileForm")] = [name, option](QDialog& dialog) {
      auto* box = dialog.findChild<QComboBox*>(QStringLiteral("FileNameEditBox"));
      box->setEditText(name);
      dialog.findChild<QAbstractButton*>(option)->click();
      QTest::mouseClick(dialog.findChild<QAbstractButton*>(QStringLiteral("OKButton")),
                        Qt::LeftButton);
    };
  }

  ScratchDir scratch;
  ScriptedPrompts prompts;
  ScriptedFiles files;
  RecordingHelp help{prompts};
  RecordingUrls urls;
  CountingEngine engine;
  std::unique_ptr<tessel::ApplicationForms> forms;
};

}  // namespace tessel_test
