#include "rbkmrk.h"

#include "ui_rbkmrk.h"

namespace tessel {

TRemoveBookmarkForm::TRemoveBookmarkForm(QWidget* parent)
    : CenteredDialog(parent), ui_(std::make_unique<Ui::TRemoveBookmarkForm>()) {
  ui_->setupUi(this);
  connect(ui_->BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
  connect(ui_->RemoveBookmarksForm, &QPushButton::clicked, this, &QDialog::reject);
}

TRemoveBookmarkForm::~TRemoveBookmarkForm() = default;

}  // namespace tessel
