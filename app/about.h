// TAboutBox: the About box: the program's name and version, who wrote it and the engine that
// indexes for it. Has no buttons; it closes with its close box and changes nothing. Created
// once at start-up by ApplicationForms; shown modally by Help > About.
#pragma once

#include <memory>

#include "platform/centered_dialog.h"

namespace Ui {
class TAboutBox;
}

namespace tessel {

class TAboutBox : public CenteredDialog {
  Q_OBJECT

 public:
  explicit TAboutBox(QWidget* parent = nullptr);
  ~TAboutBox() override;

 private:
  std::unique_ptr<Ui::TAboutBox> ui_;
};

}  // namespace tessel
