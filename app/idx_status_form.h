// TIndexingStatus: the small "Indexing ...." window that stays on top while a text is being
// indexed, with a progress bar (the share of the whole run, reading the text and then
// "Merging ...." while the index is finished, as IndexingEstimate judges it) and a Cancel
// button, after which it says "Stopping ....". Created once at start-up by ApplicationForms;
// shown and hidden, without waiting, by the main window's Open and Index Text File command,
// which also feeds it the progress of the run.
#pragma once

#include <QtGlobal>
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

  // Back to the start of a run: nothing scanned, Cancel offered.
  void Restart();

 public slots:
  // share of the whole run done, from 0 to 1; finishing once the text is read.
  void ShowProgress(double share, bool finishing);

 signals:
  void CancelClicked();

 private:
  std::unique_ptr<Ui::TIndexingStatus> ui_;
  bool stopping_ = false;
};

}  // namespace tessel
