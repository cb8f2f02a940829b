// TMainForm's Open and Index Text File: the indexing choices, the status window with its
// progress, and the run of the indexing driver on a worker thread.
#include <QFile>
#include <QMenu>

#include "application_forms.h"
#include "demo.h"
#include "idx_status_form.h"
#include "index_file_dlg.h"
#include "index_text_file.h"
#include "worker_run.h"
#include "local_file_name.h"
#include "platform/prompt_layer.h"
#include "ui_demo.h"

namespace tessel {

// The text is checked first so that a missing file gets its own message before anything is
// created. The index manager belongs to the worker while it indexes: the commands that would
// use it are unavailable until the run ends, while the window goes on answering.
bool TMainForm::OpenAndIndexTextFile(const QString& name) {
  TIndexFileDialog& choices = forms_.IndexFileDialog();
  services_.prompts.RunModal(choices);
  if (!choices.Accepted()) return false;
  QFile text(name);
  if (!text.open(QIODevice::ReadOnly)) {
    ShowError(QStringLiteral("Unable to open file\nto be indexed"));
    return false;
  }
  text.close();

  const std::string textName = LocalFileName(name);
  const int32_t indexMode = choices.IndexMode();
  const BreakMode breakMode = choices.BreakMode();
  int32_t status = 0;
  std::string failure;
  WorkerRun run([&](const IndexingProgress& progress, const std::atomic<bool>& cancel) {
    IndexTextFile(IndexManager, textName, indexMode, breakMode, &status, &failure,
                  IndexingControl{progress, nullptr, &cancel});
  });
  TIndexingStatus& window = forms_.IndexingStatus();
  connect(&run, &WorkerRun::Progress, &window, &TIndexingStatus::ShowProgress);
  const QMetaObject::Connection cancel =
      connect(&window, &TIndexingStatus::CancelClicked, &run, [&run] { run.Cancel(); });
  window.Restart();
  window.show();
  EnableDocumentCommands(false);
  Busy = &run;
  run.Run();
  Busy = nullptr;
  EnableDocumentCommands(true);
  disconnect(cancel);
  window.hide();
  EngineStatus = status;
  // A cancelled run changed nothing and the user knows why: no message, nothing recorded.
  if (run.Cancelled()) return false;

  ContiguousMode = choices.DisplayContiguously();
  SaveContiguousText(DocumentFilesFor(textName).settings, ContiguousMode);
  if (EngineStatus < 0) {
    ShowError(QStringLiteral("Unable to index the text file\n%1")
                  .arg(QString::fromLocal8Bit(failure.c_str())));
    return false;
  }
  return true;
}

// Help and the web links stay available while a text is indexed.
void TMainForm::EnableDocumentCommands(bool enabled) {
  for (QMenu* menu : {ui_->File1, ui_->Edit1, ui_->Search1, ui_->Bookmarks1, ui_->Options1}) {
    menu->menuAction()->setEnabled(enabled);
  }
  ui_->Panel2->setEnabled(enabled);
  ui_->Panel3->setEnabled(enabled);
}

}  // namespace tessel
