// TPrintRangeDialog: asked by File > Print while an indexed document is open: print the
// current record, or the records from one number to another. Made by the main window for one
// Print command and shown modally through the prompt layer; the main window then reads the
// choice and prints only those records.
#pragma once

#include <cstdint>

#include "platform/centered_dialog.h"

class QRadioButton;
class QSpinBox;

namespace tessel {

class TPrintRangeDialog : public CenteredDialog {
  Q_OBJECT

 public:
  // REQUIRES: 1 <= current <= records.
  TPrintRangeDialog(uint32_t current, uint32_t records, QWidget* parent = nullptr);

  // The records chosen, first <= last: the current record, or the range typed.
  uint32_t FirstRecord() const;
  uint32_t LastRecord() const;

 private:
  uint32_t current_;
  QRadioButton* currentRecord_;
  QRadioButton* range_;
  QSpinBox* first_;
  QSpinBox* last_;
};

}  // namespace tessel
