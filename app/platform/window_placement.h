// Placing the program's windows: every form opens centred on the screen that holds it (the
// primary screen before it is first shown). Called by the forms when they are shown.
#pragma once

class QWidget;

namespace tessel {

// Moves window so that its frame is centred on its screen's available area.
void CenterOnScreen(QWidget& window);

}  // namespace tessel
