// readwell: the Lumenor reader. Builds the desktop services and every form, shows the main
// window and runs the message loop until the main window closes. A text named on the command
// line that has been indexed is opened once the window is up.
#include <QStringList>
#include <QTimer>

#include <exception>

#include "application_forms.h"
#include "demo.h"
#include "engine_calls.h"
#include "platform/file_chooser.h"
#include "platform/guarded_application.h"
#include "platform/help_system.h"
#include "platform/prompt_layer.h"
#include "platform/url_opener.h"

namespace {

int RunLumenor(tessel::GuardedApplication& application, const QString& document) {
  tessel::PromptLayer prompts;
  tessel::FileChooser files;
  tessel::HelpSystem help(prompts);
  tessel::UrlOpener urls;
  tessel::EngineCalls engine;
  application.SetPrompts(&prompts);
  help.SetHelpFile(QStringLiteral("LUMENOR.HLP"));
  help.WatchForF1();
  int result = 1;
  try {
    tessel::ApplicationForms forms(tessel::DesktopServices{prompts, files, help, urls}, engine);
    tessel::TMainForm& mainForm = forms.MainForm();
    mainForm.show();
    if (!document.isEmpty()) {
      QTimer::singleShot(0, &mainForm, [&mainForm, document] {
        mainForm.OpenIndexedDocument(document);
      });
    }
    result = tessel::GuardedApplication::exec();
  } catch (const std::exception& error) {
    application.ShowException(error);
  }
  application.SetPrompts(nullptr);
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  tessel::GuardedApplication application(argc, argv);
  tessel::GuardedApplication::setApplicationName(QStringLiteral("Lumenor"));
  const QStringList arguments = tessel::GuardedApplication::arguments();
  return RunLumenor(application, arguments.size() > 1 ? arguments.at(1) : QString());
}
