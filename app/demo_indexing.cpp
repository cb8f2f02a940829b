// TMainForm's indexing: Open and Index Text File with its choices, bringing the index of a
// text changed since it was indexed up to date before it is opened, and the status window
// with its progress while the indexing driver runs on a worker thread.
#include <QFile>
#include <QMenu>

#include "application_forms.h"
#include "demo.h"
#include "idx_status_form.h"
#include "index_file_dlg.h"
#include "index_text_file.h"
#include "indexed_text.h"
#include "worker_run.h"
#include "local_file_name.h"
#include "platform/prompt_layer.h"
#include "ui_demo.h"

namespace tessel {

namespace {

const QString kStaleIndexCaption = QStringLiteral("Text Changed");
const QString kReindex = QStringLiteral("Re-index");

}  // namespace

// The text is checked first so that a missing file gets its own message before anything is
// created.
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
  const bool ran = RunIndexing([&](const IndexingControl& control) {
    IndexTextFile(IndexManager, textName, indexMode, breakMode, &status, &failure, control);
  });
  EngineStatus = status;
  // A cancelled run changed nothing and the user knows why: no message, nothing recorded.
  if (!ran) return false;

  ContiguousMode = choices.DisplayContiguously();
  SaveContiguousText(DocumentFilesFor(textName).settings, ContiguousMode);
  if (EngineStatus < 0) {
    ShowError(QStringLiteral("Unable to index the text file\n%1")
                  .arg(QString::fromLocal8Bit(failure.c_str())));
    return false;
  }
  return true;
}

// An index of other bytes than the text's would show records at wrong places and cut
// characters apart, so a changed text is indexed again, or only what was appended to it, or
// not opened at all. A text that cannot be read gets its message when it is opened.
bool TMainForm::BringIndexUpToDate(const QString& name) {
  const DocumentFileSet files = DocumentFilesFor(LocalFileName(name));
  switch (CompareWithIndexedText(files.text, files.settings)) {
    case TextChange::UNCHANGED:
    case TextChange::UNKNOWN:
    case TextChange::MISSING:
      return true;
    case TextChange::CHANGED:
      if (services_.prompts.Ask(this,
                                QStringLiteral("The text file has changed since it was indexed:\n"
                                               "%1\n\nIndex it again before it is opened?")
                                    .arg(name),
                                kStaleIndexCaption, QMessageBox::Yes | QMessageBox::Cancel,
                                {{QMessageBox::Yes, kReindex}}) != QMessageBox::Yes) {
        return false;
      }
      return IndexTextAgain(name);
    case TextChange::APPENDED:
      switch (services_.prompts.Ask(
          this,
          QStringLiteral("Text has been added to the end of the text file since it was "
                         "indexed:\n%1\n\nIndex only the added text, or the whole text again?")
              .arg(name),
          kStaleIndexCaption, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
          {{QMessageBox::Yes, QStringLiteral("Index Added Text")}, {QMessageBox::No, kReindex}})) {
        case QMessageBox::Yes:
          return IndexAppendedTextOf(name);
        case QMessageBox::No:
          return IndexTextAgain(name);
        default:
          return false;
      }
  }
  return false;
}

// The Index File dialog offers the choices the text was indexed and shown with.
bool TMainForm::IndexTextAgain(const QString& name) {
  const std::string settings = DocumentFilesFor(LocalFileName(name)).settings;
  if (const std::optional<IndexedText> indexed = LoadIndexedText(settings)) {
    forms_.IndexFileDialog().OfferChoicesOf(indexed->break_mode,
                                            LoadDocumentSettings(settings).contiguous_text);
  }
  return OpenAndIndexTextFile(name);
}

bool TMainForm::IndexAppendedTextOf(const QString& name) {
  const std::string textName = LocalFileName(name);
  int32_t status = 0;
  std::string failure;
  uint32_t added = 0;
  const bool ran = RunIndexing([&](const IndexingControl& control) {
    IndexAppendedText(IndexManager, textName, &status, &failure, &added, control);
  });
  EngineStatus = status;
  if (!ran) return false;
  if (EngineStatus < 0) {
    ShowError(QStringLiteral("Unable to index the added text\n%1")
                  .arg(QString::fromLocal8Bit(failure.c_str())));
    return false;
  }
  return true;
}

// The index manager belongs to the worker while it indexes: the commands that would use it
// are unavailable until the run ends, while the window goes on answering.
bool TMainForm::RunIndexing(const std::function<void(const IndexingControl&)>& job) {
  WorkerRun run([&job](const IndexingReportCallback& report, const std::atomic<bool>& cancel) {
    IndexingControl control;
    control.report = report;
    control.cancel = &cancel;
    job(control);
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
  return !run.Cancelled();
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
