/*
 * Builds the box from its form alone; no signal is connected here.
 */
#include "about.h"

#include "ui_about.h"

namespace tessel {

TAboutBox::TAboutBox(QWidget* parent)
    : CenteredDialog(parent), ui_(std::make_unique<Ui::TAboutBox>()) {
  ui_->setupUi(this);
}

TAboutBox::~TAboutBox() = default;

}  // namespace tessel
