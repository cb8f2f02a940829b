#include "idx_status_form.h"

#include "ui_idx_status_form.h"

namespace tessel {

TIndexingStatus::TIndexingStatus(QWidget* parent)
    : CenteredDialog(parent), ui_(std::make_unique<Ui::TIndexingStatus>()) {
  ui_->setupUi(this);
}

TIndexingStatus::~TIndexingStatus() = default;

}  // namespace tessel
