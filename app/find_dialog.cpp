/*
 * Builds either form from one class; the replacement field and its two buttons exist only in the
 * replace form. The widgets themselves hold the state: the getters read them at the moment of the
 * call and the setters write straight into them. A button press therefore carries no text in its
 * signal, and the receiver asks the getters for the current values. Cancel merely hides the
 * dialog, so the entries are still there when it is shown again.
 */
#include "find_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tessel {

TFindDialog::TFindDialog(Form form, QWidget* parent)
    : QDialog(parent),
      findText_(new QLineEdit),
      matchCase_(new QCheckBox(QStringLiteral("Match &case"))),
      wholeWord_(new QCheckBox(QStringLiteral("Match &whole word only"))) {
  const bool replacing = form == Form::REPLACE;
  setObjectName(replacing ? QStringLiteral("ReplaceDialog") : QStringLiteral("FindDialog"));
  setWindowTitle(replacing ? QStringLiteral("Replace") : QStringLiteral("Find"));
  setModal(false);
  findText_->setObjectName(QStringLiteral("FindText"));
  matchCase_->setObjectName(QStringLiteral("MatchCase"));
  wholeWord_->setObjectName(QStringLiteral("WholeWord"));

  auto* fields = new QFormLayout;
  // Given a string, addRow makes a label whose buddy is the field, so the letter after the
  // ampersand moves the focus to it.
  fields->addRow(QStringLiteral("Fi&nd what:"), findText_);
  if (replacing) {
    replaceText_ = new QLineEdit;
    replaceText_->setObjectName(QStringLiteral("ReplaceText"));
    fields->addRow(QStringLiteral("Re&place with:"), replaceText_);
  }
  auto* buttons = new QDialogButtonBox;
  QPushButton* findNext = buttons->addButton(QStringLiteral("&Find Next"),
                                             QDialogButtonBox::ActionRole);
  findNext->setObjectName(QStringLiteral("FindNextButton"));
  // As the default button it also answers Enter pressed in a text field.
  findNext->setDefault(true);
  connect(findNext, &QPushButton::clicked, this, &TFindDialog::Find);
  if (replacing) {
    QPushButton* replace = buttons->addButton(QStringLiteral("&Replace"),
                                              QDialogButtonBox::ActionRole);
    replace->setObjectName(QStringLiteral("ReplaceButton"));
    // Both replace buttons share one signal and differ only in its flag; the lambda also drops the
    // checked state that clicked carries.
    connect(replace, &QPushButton::clicked, this, [this] { emit Replace(false); });
    QPushButton* all = buttons->addButton(QStringLiteral("Replace &All"),
                                          QDialogButtonBox::ActionRole);
    all->setObjectName(QStringLiteral("ReplaceAllButton"));
    connect(all, &QPushButton::clicked, this, [this] { emit Replace(true); });
  }
  QPushButton* cancel = buttons->addButton(QDialogButtonBox::Cancel);
  // Hiding directly bypasses reject(), so Cancel emits neither rejected nor finished.
  connect(cancel, &QPushButton::clicked, this, &QDialog::hide);

  // The widgets were created without a parent; placing them in the dialog's layout makes the
  // dialog their owner, which deletes them with itself.
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(fields);
  layout->addWidget(matchCase_);
  layout->addWidget(wholeWord_);
  layout->addWidget(buttons);
}

QString TFindDialog::FindText() const { return findText_->text(); }

// The find form has no replacement field and yields an empty string, which a caller cannot tell
// from a field left empty.
QString TFindDialog::ReplaceText() const {
  return replaceText_ != nullptr ? replaceText_->text() : QString();
}

bool TFindDialog::MatchCase() const { return matchCase_->isChecked(); }

bool TFindDialog::WholeWord() const { return wholeWord_->isChecked(); }

void TFindDialog::SetFindText(const QString& text) { findText_->setText(text); }

// Ignored in the find form, so a caller may set both forms alike.
void TFindDialog::SetReplaceText(const QString& text) {
  if (replaceText_ != nullptr) replaceText_->setText(text);
}

void TFindDialog::SetMatchCase(bool on) { matchCase_->setChecked(on); }

void TFindDialog::SetWholeWord(bool on) { wholeWord_->setChecked(on); }

}  // namespace tessel
