#include "platform/prompt_layer.h"

#include <QDialog>

namespace tessel {

QMessageBox::StandardButton PromptLayer::Ask(QWidget* owner, const QString& text,
                                             const QString& caption,
                                             QMessageBox::StandardButtons buttons) {
  QMessageBox box(QMessageBox::Question, caption, text, buttons, owner);
  box.setWindowFlag(Qt::WindowStaysOnTopHint);
  if (buttons.testFlag(QMessageBox::Cancel)) box.setEscapeButton(QMessageBox::Cancel);
  const int pressed = box.exec();
  return static_cast<QMessageBox::StandardButton>(pressed);
}

void PromptLayer::Inform(QWidget* owner, const QString& text, const QString& caption) {
  QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok, owner);
  box.setWindowFlag(Qt::WindowStaysOnTopHint);
  box.exec();
}

int PromptLayer::RunModal(QDialog& dialog) { return dialog.exec(); }

}  // namespace tessel
