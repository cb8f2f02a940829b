// TMainForm's Open and Index Text File: the indexing choices, the status window and the run
// of the indexing driver.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include "application_forms.h"
#include "demo.h"
#include "idx_status_form.h"
#include "index_file_dlg.h"
#include "index_text_file.h"
#include "local_file_name.h"
#include "platform/prompt_layer.h"

namespace tessel {

namespace {

// The status window is repainted at most this often while a text is being indexed, so that
// it stays drawn when other windows pass over it.
constexpr qint64 kIndexingRepaintMilliseconds = 100;

}  // namespace

// Indexing runs to completion here; the status window only says that it runs. The text is
// checked first so that a missing file gets its own message before anything is created.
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

  ShowIndexingStatus();
  QElapsedTimer sinceRepaint;
  sinceRepaint.start();
  const IndexingProgress repaint = [&sinceRepaint](uint64_t, uint64_t) {
    if (sinceRepaint.elapsed() < kIndexingRepaintMilliseconds) return;
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    sinceRepaint.restart();
  };
  std::string failure;
  IndexTextFile(IndexManager, LocalFileName(name), choices.IndexMode(), choices.BreakMode(),
                &EngineStatus, &failure, repaint);
  ContiguousMode = choices.DisplayContiguously();
  SaveContiguousText(DocumentFilesFor(LocalFileName(name)).settings, ContiguousMode);
  forms_.IndexingStatus().hide();
  if (EngineStatus < 0) {
    ShowError(QStringLiteral("Unable to index the text file\n%1")
                  .arg(QString::fromLocal8Bit(failure.c_str())));
    return false;
  }
  return true;
}

void TMainForm::ShowIndexingStatus() {
  TIndexingStatus& status = forms_.IndexingStatus();
  status.show();
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  status.repaint();
  repaint();
}

}  // namespace tessel
