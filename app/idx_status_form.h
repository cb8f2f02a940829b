// TIndexingStatus: the small "Indexing ...." window that stays on top while a text is being
// indexed, with a progress bar (the share of the text scanned, then a busy bar while the
// index is being finished) and a Cancel button. Created once at start-up by ApplicationForms;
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
  // bytesDone of bytesTotal scanned; all of them scanned means the index is being finished.
  void ShowProgress(quint64 bytesDone, quint64 bytesTotal);

 signals:
  void CancelClicked();

 private:
  std::unique_ptr<Ui::TIndexingStatus> ui_;
};

}  // namespace tessel
