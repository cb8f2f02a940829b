#include "platform/prompt_layer.h"

#include <QAbstractButton>
#include <QDialog>
#include <QGridLayout>
#include <QSpacerItem>

namespace tessel {

namespace {

// Room that a title bar takes besides its caption: the window's icon and buttons.
constexpr int kTitleBarFrame = 160;

// A message box is as wide as its text; one with a short text gets wide enough that the
// window manager shows its whole caption.
void FitCaption(QMessageBox& box) {
  auto* grid = qobject_cast<QGridLayout*>(box.layout());
  if (grid == nullptr) return;
  const int width = box.fontMetrics().horizontalAdvance(box.windowTitle()) + kTitleBarFrame;
  grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                grid->rowCount(), 0, 1, grid->columnCount());
}

}  // namespace

QMessageBox::StandardButton PromptLayer::Ask(QWidget* owner, const QString& text,
                                             const QString& caption,
                                             QMessageBox::StandardButtons buttons,
                                             const ButtonTexts& texts) {
  QMessageBox box(QMessageBox::Question, caption, text, buttons, owner);
  box.setWindowFlag(Qt::WindowStaysOnTopHint);
  for (const auto& [button, words] : texts) {
    if (QAbstractButton* shown = box.button(button)) shown->setText(words);
  }
  if (buttons.testFlag(QMessageBox::Cancel)) box.setEscapeButton(QMessageBox::Cancel);
  FitCaption(box);
  const int pressed = box.exec();
  return static_cast<QMessageBox::StandardButton>(pressed);
}

void PromptLayer::Inform(QWidget* owner, const QString& text, const QString& caption) {
  QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok, owner);
  box.setWindowFlag(Qt::WindowStaysOnTopHint);
  FitCaption(box);
  box.exec();
}

int PromptLayer::RunModal(QDialog& dialog) { return dialog.exec(); }

}  // namespace tessel
