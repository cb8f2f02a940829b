/*
 * Centres a window by its outer frame, leaving it where it is when there is no screen.
 */
#include "platform/window_placement.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QWidget>

namespace tessel {

void CenterOnScreen(QWidget& window) {
  const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  QRect frame = window.frameGeometry();
  frame.moveCenter(screen->availableGeometry().center());
  // With an available area of 1920 by 1080 at the origin, a 400 by 300 frame goes to (760, 390).
  window.move(frame.topLeft());
}

}  // namespace tessel
