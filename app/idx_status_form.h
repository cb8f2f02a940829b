// TIndexingStatus: the small "Indexing ...." window that stays on top while a text is being
// indexed. Shows no progress. Created once at start-up by ApplicationForms; shown and hidden,
// without waiting, by the main window's Open and Index Text File command.
#pragma once

#include <memory>

#include "platform/centered_dialog.h"

namespace Ui {
class TIndexingStatus;
}

namespace tessel {

class TIndexingStatus : public CenteredDialog {
  Q_OBJECT

 public:
  explicit TIndexingStatus(QWidget* parent = nullptr);
  ~TIndexingStatus() override;

 private:
  std::unique_ptr<Ui::TIndexingStatus> ui_;
};

}  // namespace tessel
