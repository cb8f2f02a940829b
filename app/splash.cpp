/*
 * Builds a frameless dialog whose button BitBtn1 accepts it, which ends the modal run; setupUi
 * must create the button before it is connected.
 */
#include "splash.h"

#include "ui_splash.h"

namespace tessel {

TSplashScreen::TSplashScreen(QWidget* parent)
    : CenteredDialog(parent, Qt::FramelessWindowHint),
      ui_(std::make_unique<Ui::TSplashScreen>()) {
  ui_->setupUi(this);
  connect(ui_->BitBtn1, &QPushButton::clicked, this, &TSplashScreen::BitBtn1Click);
}

TSplashScreen::~TSplashScreen() = default;

void TSplashScreen::BitBtn1Click() { accept(); }

}  // namespace tessel
