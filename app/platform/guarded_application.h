// GuardedApplication: the program's application object. Besides what QApplication does, it
// catches a C++ exception that escapes an event handler, shows it in the standard exception
// box (captioned with the application's title) and lets the message loop go on. Created
// first by main(); the prompt layer it reports through is attached once it exists.
#pragma once

#include <QApplication>
#include <exception>

namespace tessel {

class PromptLayer;

class GuardedApplication : public QApplication {
  Q_OBJECT

 public:
  GuardedApplication(int& argc, char** argv);

  // REQUIRES: prompts outlives the message loop, or is detached with nullptr before it ends.
  void SetPrompts(PromptLayer* prompts) { prompts_ = prompts; }
  // Shows error in the standard exception box; on standard error when no prompt layer is set.
  void ShowException(const std::exception& error);

  bool notify(QObject* receiver, QEvent* event) override;

 private:
  PromptLayer* prompts_ = nullptr;
};

}  // namespace tessel
