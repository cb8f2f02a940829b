/*
 * Fills a list with bookmark titles and answers by row which are selected. Rows follow the order
 * of the names given, so an index into that vector is also the row to ask IsSelected about.
 */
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

void TRemoveBookmarkForm::SetBookmarkNames(const std::vector<std::string>& names) {
  ui_->BookmarkList->clear();
  for (const std::string& name : names) ui_->BookmarkList->addItem(QString::fromStdString(name));
}

bool TRemoveBookmarkForm::IsSelected(int i) const {
  // item() gives null for a row outside the list, which then counts as not selected.
  const QListWidgetItem* item = ui_->BookmarkList->item(i);
  return item != nullptr && item->isSelected();
}

}  // namespace tessel
