// TIndexFileDialog: the Index File dialog, asked before a text is indexed: how the text will
// be displayed, where its records break and what the index stores. Keeps its last choices
// while the program runs. Created once at start-up by ApplicationForms; shown modally by the
// main window's Open and Index Text File command, which then reads the choices.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/centered_dialog.h"
#include "text_scanner.h"

namespace Ui {
class TIndexFileDialog;
}

namespace tessel {

class TIndexFileDialog : public CenteredDialog {
  Q_OBJECT

 public:
  explicit TIndexFileDialog(QWidget* parent = nullptr);
  ~TIndexFileDialog() override;

  // The choices recorded by the last OK; paragraphs and a record-level index until then.
  tessel::BreakMode BreakMode() const { return breakMode_; }
  int32_t IndexMode() const { return indexMode_; }
  // Whether the dialog was last closed with OK.
  bool Accepted() const { return accepted_; }
  // Whether "Display text contiguously" is checked.
  bool DisplayContiguously() const;
  // Checks the record break and display options of a text indexed before, for indexing it
  // again; the index options stay as they were last chosen.
  void OfferChoicesOf(tessel::BreakMode breakMode, bool contiguous);

 public slots:
  void OKButtonClick();
  void CancelButtonClick();
  void Memo1Click();
  // Every way of closing but OK ends here: Cancel, Escape, the close box.
  void reject() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::unique_ptr<Ui::TIndexFileDialog> ui_;
  tessel::BreakMode breakMode_ = tessel::BreakMode::PARAGRAPHS;
  int32_t indexMode_ = RECORD_MODE;
  bool accepted_ = false;
};

}  // namespace tessel
