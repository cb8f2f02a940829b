#include "idx_status_form.h"

#include <algorithm>

#include "ui_idx_status_form.h"

namespace tessel {

namespace {

constexpr int kProgressSteps = 1000;

}  // namespace

TIndexingStatus::TIndexingStatus(QWidget* parent)
    : CenteredDialog(parent), ui_(std::make_unique<Ui::TIndexingStatus>()) {
  ui_->setupUi(this);
  connect(ui_->CancelButton, &QPushButton::clicked, this, [this] {
    ui_->CancelButton->setEnabled(false);
    stopping_ = true;
    ui_->Label1->setText(QStringLiteral("Stopping ...."));
    emit CancelClicked();
  });
}

TIndexingStatus::~TIndexingStatus() = default;

void TIndexingStatus::Restart() {
  ui_->Label1->setText(QStringLiteral("Indexing ...."));
  ui_->IndexingProgress->setRange(0, kProgressSteps);
  ui_->IndexingProgress->setValue(0);
  ui_->CancelButton->setEnabled(true);
  stopping_ = false;
}

// A cancel while the index is finished takes effect when the engine is done: the window
// goes on saying that it stops, and the bar goes on moving meanwhile. The bar is rounded
// down, so that it is full only once the run is done.
void TIndexingStatus::ShowProgress(double share, bool finishing) {
  if (!stopping_) {
    ui_->Label1->setText(finishing ? QStringLiteral("Merging ....")
                                   : QStringLiteral("Indexing ...."));
  }
  ui_->IndexingProgress->setValue(static_cast<int>(std::clamp(share, 0.0, 1.0) * kProgressSteps));
}

}  // namespace tessel
