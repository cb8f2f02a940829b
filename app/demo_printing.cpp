// TMainForm's printing: the text being edited, or the records of the indexed document that
// the user chooses, laid out on pages in a preview from which they are printed. Each record
// is read and decoded as the display shows it.
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTextDocument>
#include <algorithm>

#include "demo.h"
#include "display_text.h"
#include "platform/prompt_layer.h"
#include "print_range_dialog.h"
#include "ui_demo.h"

namespace tessel {

namespace {

// A printout is laid out in memory: the records of one are at most this long.
constexpr qsizetype kMostPrintedBytes = 16 * 1024 * 1024;

}  // namespace

// The preview lays out the pages and prints them through the printer's own dialog.
void TMainForm::Print1Click() {
  if (Busy != nullptr) return;
  if (!EditMode && !IndexOpen) {
    ShowStatus(QStringLiteral("Open a text to print it"));
    return;
  }
  QString text;
  if (EditMode) {
    text = ui_->Display->toPlainText();
  } else if (!TextOfRecordsToPrint(&text)) {
    return;
  }
  QPrinter printer;
  QPrintPreviewDialog preview(&printer, this);
  preview.setObjectName(QStringLiteral("PrintPreview"));
  auto* printout = new QTextDocument(&preview);
  printout->setObjectName(QStringLiteral("Printout"));
  printout->setDefaultFont(ui_->Display->font());
  printout->setPlainText(text);
  connect(&preview, &QPrintPreviewDialog::paintRequested, printout,
          [printout](QPrinter* target) { printout->print(target); });
  services_.prompts.RunModal(preview);
}

void TMainForm::PrintButtonClick() { Print1Click(); }

bool TMainForm::TextOfRecordsToPrint(QString* text) {
  const uint32_t records = std::max<uint32_t>(RecordCount, 1);
  TPrintRangeDialog range(std::clamp<uint32_t>(CurrentRecord, 1, records), records, this);
  if (services_.prompts.RunModal(range) != QDialog::Accepted) return false;
  text->clear();
  qsizetype total = 0;
  for (uint32_t k = range.FirstRecord(); k <= range.LastRecord(); ++k) {
    QByteArray record;
    uint32_t length = 0;
    if (!ReadRecord(k, &record, &length)) return false;
    total += record.size();
    if (total > kMostPrintedBytes) {
      ShowError(QStringLiteral("Records %1 to %2 are too long to print at once.\n"
                               "Print fewer of them at a time.")
                    .arg(range.FirstRecord())
                    .arg(range.LastRecord()));
      return false;
    }
    text->append(DecodeDisplayText(record));
  }
  return true;
}

}  // namespace tessel
