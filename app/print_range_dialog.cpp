/*
 * Offers a choice between one fixed record and a typed range, and answers either through the same
 * pair of getters. Signal connections keep the two spin boxes in order and select the range when a
 * number changes, so the getters need only look at the radio button.
 */
#include "print_range_dialog.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QGridLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace tessel {

namespace {

QSpinBox* RecordBox(const char* name, uint32_t value, uint32_t records) {
  auto* box = new QSpinBox;
  box->setObjectName(QString::fromLatin1(name));
  // The range must come before the value: a new QSpinBox ends at 99 and would cut record 150 down
  // to that.
  box->setRange(1, static_cast<int>(records));
  box->setValue(static_cast<int>(value));
  return box;
}

}  // namespace

TPrintRangeDialog::TPrintRangeDialog(uint32_t current, uint32_t records, QWidget* parent)
    : CenteredDialog(parent),
      current_(current),
      currentRecord_(new QRadioButton(QStringLiteral("The &current record (%1)").arg(current))),
      range_(new QRadioButton(QStringLiteral("&Records"))),
      first_(RecordBox("FirstRecord", current, records)),
      last_(RecordBox("LastRecord", current, records)) {
  setObjectName(QStringLiteral("TPrintRangeDialog"));
  setWindowTitle(QStringLiteral("Print"));
  currentRecord_->setObjectName(QStringLiteral("CurrentRecordRadio"));
  range_->setObjectName(QStringLiteral("RangeRadio"));
  currentRecord_->setChecked(true);
  // A range never ends before it begins.
  connect(first_, &QSpinBox::valueChanged, last_, [this](int first) {
    // A higher minimum lifts a smaller last value with it: from 5 to 5, entering 8 first gives 8
    // to 8, and going back to 3 gives 3 to 8.
    last_->setMinimum(first);
    range_->setChecked(true);
  });
  // Connected after the boxes got their starting values, so filling them does not deselect the
  // current record.
  connect(last_, &QSpinBox::valueChanged, range_, [this] { range_->setChecked(true); });

  auto* choices = new QGridLayout;
  choices->addWidget(currentRecord_, 0, 0, 1, 4);
  choices->addWidget(range_, 1, 0);
  choices->addWidget(first_, 1, 1);
  choices->addWidget(new QLabel(QStringLiteral("to")), 1, 2);
  choices->addWidget(last_, 1, 3);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("OKButton"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(choices);
  layout->addWidget(buttons);
}

// The boxes keep their numbers while the current record is chosen, so they are ignored then.
uint32_t TPrintRangeDialog::FirstRecord() const {
  return range_->isChecked() ? static_cast<uint32_t>(first_->value()) : current_;
}

uint32_t TPrintRangeDialog::LastRecord() const {
  return range_->isChecked() ? static_cast<uint32_t>(last_->value()) : current_;
}

}  // namespace tessel
