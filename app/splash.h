// TSplashScreen: the window without a title bar that greets the user when the main window is
// first shown, until its OK button is pressed. Created once at start-up by ApplicationForms;
// shown modally by the main window.
#pragma once

#include <memory>

#include "platform/centered_dialog.h"

namespace Ui {
class TSplashScreen;
}

namespace tessel {

class TSplashScreen : public CenteredDialog {
  Q_OBJECT

 public:
  explicit TSplashScreen(QWidget* parent = nullptr);
  ~TSplashScreen() override;

 public slots:
  void BitBtn1Click();

 private:
  std::unique_ptr<Ui::TSplashScreen> ui_;
};

}  // namespace tessel
