/*
 * Builds the dialog from its form and maps its two buttons to accept and reject, so the modal
 * result tells the caller whether to use the title.
 */
#include "abkmrk.h"

#include "ui_abkmrk.h"

namespace tessel {

TAddBookmarkForm::TAddBookmarkForm(QWidget* parent)
    : CenteredDialog(parent), ui_(std::make_unique<Ui::TAddBookmarkForm>()) {
  ui_->setupUi(this);
  connect(ui_->BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
  connect(ui_->BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

TAddBookmarkForm::~TAddBookmarkForm() = default;

QString TAddBookmarkForm::Title() const { return ui_->BookmarkTitle->text(); }

}  // namespace tessel
