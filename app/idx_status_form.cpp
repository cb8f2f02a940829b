#include "idx_status_form.h"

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
    emit CancelClicked();
  });
}

TIndexingStatus::~TIndexingStatus() = default;

void TIndexingStatus::Restart() {
  ui_->Label1->setText(QStringLiteral("Indexing ...."));
  ui_->IndexingProgress->setRange(0, kProgressSteps);
  ui_->IndexingProgress->setValue(0);
  ui_->CancelButton->setEnabled(true);
}

// Finishing an index (merging its sorted runs) reports nothing on the way, so the bar only
// shows that work goes on.
void TIndexingStatus::ShowProgress(quint64 bytesDone, quint64 bytesTotal) {
  if (bytesTotal == 0 || bytesDone >= bytesTotal) {
    ui_->Label1->setText(QStringLiteral("Merging ...."));
    ui_->IndexingProgress->setRange(0, 0);
    return;
  }
  ui_->IndexingProgress->setValue(
      static_cast<int>(static_cast<double>(bytesDone) / static_cast<double>(bytesTotal) *
                       kProgressSteps));
}

}  // namespace tessel
