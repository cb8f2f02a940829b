/*
 * Centres a dialog from its show event rather than its constructor, so the size it has by then is
 * used.
 */
#include "platform/centered_dialog.h"

#include "platform/window_placement.h"

namespace tessel {

CenteredDialog::CenteredDialog(QWidget* parent, Qt::WindowFlags extraFlags)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | extraFlags) {}

void CenteredDialog::showEvent(QShowEvent* event) {
  CenterOnScreen(*this);
  QDialog::showEvent(event);
}

}  // namespace tessel
