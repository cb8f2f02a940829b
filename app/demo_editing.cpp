// TMainForm's editing: opening a text for editing, the Edit menu, find and replace in the
// display, and saving.
#include <QClipboard>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QTextCursor>
#include <QTextDocument>

#include "demo.h"
#include "find_dialog.h"
#include "platform/file_chooser.h"
#include "platform/prompt_layer.h"
#include "text_file_format.h"
#include "ui_demo.h"

namespace tessel {

void TMainForm::OpenTextFileForEditing(const QString& name) {
  QFile file(name);
  if (!file.open(QIODevice::ReadOnly)) {
    services_.prompts.Inform(this, QStringLiteral("Cannot open file \"%1\".").arg(name),
                             QCoreApplication::applicationName());
    return;
  }
  RecordWindow.Clear();
  ui_->Display->setUndoRedoEnabled(true);
  const QByteArray bytes = file.readAll();
  EditedFormat = TextFileFormat::Of(bytes);
  ui_->Display->setPlainText(EditedFormat.Decode(bytes));
  ui_->Display->document()->setModified(false);
  EditMode = true;
  ui_->Display->setReadOnly(false);
  ShowIndexedDocumentControls(false);
  EnableSearchAndNavigation(false);
}

// Only a text opened for editing changes: the reading view shows records that the index maps,
// and changes made through the text cursor would pass by its read-only flag.
void TMainForm::Edit1Click() {
  const bool selected = ui_->Display->textCursor().hasSelection();
  ui_->Cut1->setEnabled(EditMode && selected);
  ui_->Copy1->setEnabled(selected);
  ui_->Paste1->setEnabled(EditMode && !QGuiApplication::clipboard()->text().isEmpty());
  ui_->Delete1->setEnabled(EditMode && selected);
  ui_->InsertRecordDelimiter1->setEnabled(EditMode);
  ui_->FindandReplace1->setEnabled(EditMode);
}

void TMainForm::Cut1Click() {
  if (EditMode) ui_->Display->cut();
}
void TMainForm::Copy1Click() { ui_->Display->copy(); }
void TMainForm::Paste1Click() {
  if (EditMode) ui_->Display->paste();
}

void TMainForm::Delete1Click() {
  if (EditMode) ui_->Display->textCursor().removeSelectedText();
}

void TMainForm::SelectAll1Click() { ui_->Display->selectAll(); }

void TMainForm::InsertRecordDelimiter1Click() {
  if (!EditMode) return;
  QTextCursor cursor = ui_->Display->textCursor();
  cursor.insertText(QStringLiteral("<REC>"));
  ui_->Display->setTextCursor(cursor);
}

void TMainForm::Find1Click() {
  FindDialog_->show();
  FindDialog_->raise();
}

void TMainForm::FindandReplace1Click() {
  if (!EditMode) return;
  ReplaceDialog_->show();
  ReplaceDialog_->raise();
}

bool TMainForm::FindInDisplay(const TFindDialog& dialog, int from) {
  if (dialog.FindText().isEmpty()) return false;
  QTextDocument::FindFlags flags;
  if (dialog.MatchCase()) flags |= QTextDocument::FindCaseSensitively;
  if (dialog.WholeWord()) flags |= QTextDocument::FindWholeWords;
  const QTextCursor found = ui_->Display->document()->find(dialog.FindText(), from, flags);
  if (found.isNull()) return false;
  ui_->Display->setFocus();
  ui_->Display->setTextCursor(found);
  return true;
}

// The search runs forward from the end of the selection (or from the start) and goes on from
// the start when the end is reached; a text that is nowhere is said in the status bar.
void TMainForm::FindDialogFind() {
  const auto* sent = qobject_cast<const TFindDialog*>(sender());
  const TFindDialog& dialog = sent != nullptr ? *sent : *FindDialog_;
  if (dialog.FindText().isEmpty()) return;
  const QTextCursor cursor = ui_->Display->textCursor();
  const int from = cursor.hasSelection() ? cursor.selectionEnd() : 0;
  if (FindInDisplay(dialog, from) || (from > 0 && FindInDisplay(dialog, 0))) return;
  ShowStatus(QStringLiteral("\"%1\" not found").arg(dialog.FindText()));
}

// Each search of Replace All goes on after the text just inserted, so a replacement holding
// the search text ends.
void TMainForm::ReplaceDialogReplace(bool replaceAll) {
  if (!EditMode) return;
  const TFindDialog& dialog = *ReplaceDialog_;
  if (!replaceAll) {
    QTextCursor cursor = ui_->Display->textCursor();
    if (!cursor.hasSelection()) return;
    cursor.insertText(dialog.ReplaceText());
    ui_->Display->setTextCursor(cursor);
    return;
  }
  int from = 0;
  while (FindInDisplay(dialog, from)) {
    QTextCursor cursor = ui_->Display->textCursor();
    cursor.insertText(dialog.ReplaceText());
    ui_->Display->setTextCursor(cursor);
    from = cursor.position();
  }
}

void TMainForm::SaveTextFile1Click() {
  if (SaveFileName.isEmpty()) {
    SaveTextFileAs1Click();
    return;
  }
  WriteDisplayTo(SaveFileName);
}

void TMainForm::SaveTextFileAs1Click() {
  const FileDialogSettings SaveDialog{FileDialogSettings::Purpose::SAVE, QString(),
                                      QString::fromLatin1(kTextFileFilter),
                                      QStringLiteral("txt"), QString()};
  QString name;
  if (!services_.files.Choose(this, SaveDialog, &name)) return;
  SaveFileName = name;
  SaveTextFile1Click();
}

// Every line of the display, each ended by the text's own line end, in the encoding it was
// read in, so that an opened text saves back as it was. The raw text keeps what the plain
// text would change (a no-break space stays one). A character the encoding has no byte for
// is saved only in UTF-8, when the user agrees.
void TMainForm::WriteDisplayTo(const QString& fileName) {
  const QString text = ui_->Display->document()->toRawText();
  QByteArray bytes;
  if (!EditedFormat.Encode(text, &bytes)) {
    if (services_.prompts.Ask(this,
                              QStringLiteral("The text holds characters that Windows-1252, the "
                                             "encoding it was read in, cannot hold.\n"
                                             "Save it in UTF-8?"),
                              QStringLiteral("Save Text File"),
                              QMessageBox::Yes | QMessageBox::Cancel) != QMessageBox::Yes) {
      return;
    }
    EditedFormat.SetEncoding(TextFileFormat::Encoding::UTF8);
    EditedFormat.Encode(text, &bytes);
  }
  QFile file(fileName);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
    ShowError(QStringLiteral("Unable to save the text file\n%1").arg(fileName));
  }
}

}  // namespace tessel
