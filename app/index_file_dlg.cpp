/*
 * Copies the record-break and index choices from the radio buttons into fields only on OK, so
 * after a cancel the getters still give the last confirmed values. The contiguous display choice
 * is read straight from its button and has no such protection.
 */
#include "index_file_dlg.h"

#include <QEvent>

#include "ui_index_file_dlg.h"

namespace tessel {

TIndexFileDialog::TIndexFileDialog(QWidget* parent)
    : CenteredDialog(parent), ui_(std::make_unique<Ui::TIndexFileDialog>()) {
  ui_->setupUi(this);
  connect(ui_->OKButton, &QPushButton::clicked, this, &TIndexFileDialog::OKButtonClick);
  connect(ui_->CancelButton, &QPushButton::clicked, this, &TIndexFileDialog::CancelButtonClick);
  // Mouse events of a scrolling text widget arrive at its viewport, not at the widget itself.
  ui_->Memo1->viewport()->installEventFilter(this);
}

TIndexFileDialog::~TIndexFileDialog() = default;

bool TIndexFileDialog::DisplayContiguously() const { return ui_->ContiguousRadio->isChecked(); }

void TIndexFileDialog::OfferChoicesOf(tessel::BreakMode breakMode, bool contiguous) {
  (breakMode == tessel::BreakMode::REC_DELIMITER ? ui_->BBreak : ui_->ParBreak)->setChecked(true);
  (contiguous ? ui_->ContiguousRadio : ui_->IndivRadio)->setChecked(true);
}

void TIndexFileDialog::OKButtonClick() {
  if (ui_->ParBreak->isChecked()) {
    breakMode_ = tessel::BreakMode::PARAGRAPHS;
  } else if (ui_->BBreak->isChecked()) {
    breakMode_ = tessel::BreakMode::REC_DELIMITER;
  }
  if (ui_->RecordLevelRadio->isChecked()) {
    indexMode_ = RECORD_MODE;
  } else if (ui_->WordLevelRadio->isChecked()) {
    indexMode_ = WORD_MODE;
  }
  accepted_ = true;
  accept();
}

void TIndexFileDialog::CancelButtonClick() { reject(); }

void TIndexFileDialog::Memo1Click() { ui_->OKButton->setFocus(Qt::OtherFocusReason); }

// Clears the flag an earlier OK may have left set.
void TIndexFileDialog::reject() {
  accepted_ = false;
  QDialog::reject();
}

bool TIndexFileDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ui_->Memo1->viewport() && event->type() == QEvent::MouseButtonRelease) {
    Memo1Click();
  }
  // The release is passed on, so the memo still handles it.
  return QDialog::eventFilter(watched, event);
}

}  // namespace tessel
