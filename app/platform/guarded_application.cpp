/*
 * Wraps event delivery so that a std::exception thrown by a handler is reported instead of ending
 * the program; exceptions of other types still pass through.
 */
#include "platform/guarded_application.h"

#include <QString>
#include <cstdio>

#include "platform/prompt_layer.h"

namespace tessel {

GuardedApplication::GuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {}

void GuardedApplication::ShowException(const std::exception& error) {
  const QString text = QString::fromLocal8Bit(error.what());
  if (prompts_ == nullptr) {
    std::fprintf(stderr, "%s\n", error.what());
    return;
  }
  prompts_->Inform(activeWindow(), text, applicationDisplayName());
}

bool GuardedApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& error) {
    ShowException(error);
    // False tells the sender that the event was not handled, since its handler never finished.
    return false;
  }
}

}  // namespace tessel
