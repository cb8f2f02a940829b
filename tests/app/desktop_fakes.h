// Stand-ins for the desktop services and the engine seam, for the Qt Test suites of readwell.
// Each answers at once from what the test queued and records what the program asked, so that
// no test ever waits for a person:
//   ScriptedPrompts  questions and messages; modal dialogs are shown, driven by a script of
//                    the test (clicks, keys) and closed
//   ScriptedFiles    file dialogs answer a queued name or a cancel
//   RecordingHelp    help topics asked for; nothing is shown
//   RecordingUrls    addresses handed to the desktop; nothing is opened
//   CountingEngine   the main window's engine calls that open and close things, counted by
//                    name, then made; a query can be held up to look at the program meanwhile
#pragma once

#include <QDialog>
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "engine_calls.h"
#include "platform/file_chooser.h"
#include "platform/help_system.h"
#include "platform/prompt_layer.h"
#include "platform/url_opener.h"

namespace tessel_test {

class ScriptedPrompts : public tessel::PromptLayer {
 public:
  struct Question {
    QString text;
    QString caption;
    QMessageBox::StandardButtons buttons;
    ButtonTexts texts;
  };
  struct Message {
    QString text;
    QString caption;
  };
  using DialogScript = std::function<void(QDialog&)>;

  // Questions take their answers from here in order; an unexpected one is answered Cancel.
  std::deque<QMessageBox::StandardButton> answers;
  std::vector<Question> questions;
  // Called with every question before it is answered, to look at the program at that moment.
  std::function<void(const Question&)> whenAsked;
  std::vector<Message> messages;
  // The object names of the dialogs shown modally, in order.
  QStringList dialogsShown;
  // What to do with a dialog while it is shown, by its object name; a dialog the script
  // leaves open (or without a script) is closed as Escape closes it.
  std::map<QString, DialogScript> scripts;

  using tessel::PromptLayer::Ask;
  QMessageBox::StandardButton Ask(QWidget*, const QString& text, const QString& caption,
                                  QMessageBox::StandardButtons buttons,
                                  const ButtonTexts& texts) override {
    questions.push_back({text, caption, buttons, texts});
    if (whenAsked) whenAsked(questions.back());
    if (answers.empty()) return QMessageBox::Cancel;
    const QMessageBox::StandardButton answer = answers.front();
    answers.pop_front();
    return answer;
  }

  void Inform(QWidget*, const QString& text, const QString& caption) override {
    messages.push_back({text, caption});
  }

  int RunModal(QDialog& dialog) override {
    dialogsShown << dialog.objectName();
    dialog.setResult(QDialog::Rejected);
    dialog.show();
    const auto script = scripts.find(dialog.objectName());
    if (script != scripts.end()) script->second(dialog);
    if (dialog.isVisible()) dialog.reject();
    return dialog.result();
  }
};

class ScriptedFiles : public tessel::FileChooser {
 public:
  // Names to answer in order; nullopt answers a cancel, as does an empty queue.
  std::deque<std::optional<QString>> answers;
  std::vector<tessel::FileDialogSettings> asked;

  bool Choose(QWidget*, const tessel::FileDialogSettings& settings, QString* fileName) override {
    asked.push_back(settings);
    if (answers.empty()) return false;
    const std::optional<QString> answer = answers.front();
    answers.pop_front();
    if (!answer) return false;
    *fileName = *answer;
    return true;
  }
};

class RecordingHelp : public tessel::HelpSystem {
 public:
  using tessel::HelpSystem::HelpSystem;
  QStringList topics;

  bool JumpToTopic(const QString& topic) override {
    topics << topic;
    return true;
  }
};

class RecordingUrls : public tessel::UrlOpener {
 public:
  std::vector<QUrl> launched;

 protected:
  void Launch(const QUrl& url) override { launched.push_back(url); }
};

class CountingEngine : public tessel::EngineCalls {
 public:
  std::map<QString, int> calls;
  // Called on the thread of every query before the engine evaluates it.
  std::function<void()> whileQuerying;

  int Total() const {
    int total = 0;
    for (const auto& [name, count] : calls) total += count;
    return total;
  }

  void* CreateIndexManager(int32_t* status) override {
    ++calls[QStringLiteral("ixCreateIndexManager")];
    return EngineCalls::CreateIndexManager(status);
  }
  void DestroyIndexManager(void* manager, int32_t* status) override {
    ++calls[QStringLiteral("ixDestroyIndexManager")];
    EngineCalls::DestroyIndexManager(manager, status);
  }
  void CloseIndex(void* manager, int32_t* status) override {
    ++calls[QStringLiteral("ixCloseIndex")];
    EngineCalls::CloseIndex(manager, status);
  }
  void EndRetrievalSession(void* manager, int32_t* status) override {
    ++calls[QStringLiteral("ixEndRetrievalSession")];
    EngineCalls::EndRetrievalSession(manager, status);
  }
  void* ProcessQuery(void* manager, const char* operators, const char* query,
                     int32_t* status) override {
    if (whileQuerying) whileQuerying();
    return EngineCalls::ProcessQuery(manager, operators, query, status);
  }
  void GetStatusMessage(const int32_t* status, char* output) override {
    ++calls[QStringLiteral("ixGetStatusMessage")];
    EngineCalls::GetStatusMessage(status, output);
  }
};

}  // namespace tessel_test
