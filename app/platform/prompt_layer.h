// PromptLayer: the one road by which the program asks the user something and waits: modal
// message boxes and the modal showing of its own dialogs. The program holds one for its whole
// run; every form that prompts is handed it. The default answers come from real modal boxes;
// tests derive from it and answer at once, so that nothing ever blocks.
#pragma once

#include <QMessageBox>
#include <QString>
#include <map>

class QDialog;
class QWidget;

namespace tessel {

class PromptLayer {
 public:
  PromptLayer() = default;
  virtual ~PromptLayer() = default;
  PromptLayer(const PromptLayer&) = delete;
  PromptLayer& operator=(const PromptLayer&) = delete;

  // Words shown on buttons of a question in place of their standard ones, by button.
  using ButtonTexts = std::map<QMessageBox::StandardButton, QString>;

  // Asks text under caption with the given buttons and returns the one pressed; closing the
  // box with Escape or its close box counts as Cancel where Cancel is offered.
  virtual QMessageBox::StandardButton Ask(QWidget* owner, const QString& text,
                                          const QString& caption,
                                          QMessageBox::StandardButtons buttons,
                                          const ButtonTexts& texts);
  QMessageBox::StandardButton Ask(QWidget* owner, const QString& text, const QString& caption,
                                  QMessageBox::StandardButtons buttons) {
    return Ask(owner, text, caption, buttons, ButtonTexts());
  }
  // Shows text under caption with an OK button and waits until it is closed.
  virtual void Inform(QWidget* owner, const QString& text, const QString& caption);
  // Shows dialog modally and returns its result (QDialog::Accepted or QDialog::Rejected).
  virtual int RunModal(QDialog& dialog);
};

}  // namespace tessel
