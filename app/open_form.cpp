/*
 * Collects a file name and a choice of what to do with it, leaving both for the caller to act on.
 * Typing, picking from the history and browsing all end in the edit box, whose change signal keeps
 * fileName_ in step. OK accepts without looking at the name. The memos are only explanatory
 * surfaces: clicking one passes the focus to the OK button.
 */
#include "open_form.h"

#include <QEvent>
#include <QFile>

#include "platform/help_system.h"
#include "ui_open_form.h"

namespace tessel {

TOpenTextFileForm::TOpenTextFileForm(const DesktopServices& services, QWidget* parent)
    : CenteredDialog(parent),
      services_(services),
      ui_(std::make_unique<Ui::TOpenTextFileForm>()),
      TextFileOpenDialog{FileDialogSettings::Purpose::OPEN, QStringLiteral("Open Text File"),
                         QString::fromLatin1(kTextFileFilter), QStringLiteral("txt"), QString()} {
  ui_->setupUi(this);
  connect(ui_->FileNameEditBox, &QComboBox::editTextChanged, this,
          &TOpenTextFileForm::FileNameEditBoxChange);
  connect(ui_->BrowseButton, &QPushButton::clicked, this, &TOpenTextFileForm::BrowseButtonClick);
  connect(ui_->OKButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(ui_->BitBtn2, &QPushButton::clicked, this, &TOpenTextFileForm::BitBtn2Click);
  connect(ui_->BitBtn4, &QPushButton::clicked, this, &TOpenTextFileForm::BitBtn4Click);
  for (QWidget* memo : {ui_->Memo1->viewport(), ui_->Memo2->viewport(), ui_->Memo3->viewport()}) {
    memo->installEventFilter(this);
  }
  // Memo1 is watched twice: mouse events reach its viewport, but focus events reach the widget
  // itself.
  ui_->Memo1->installEventFilter(this);
}

// Defined here, where the Ui class is complete, because unique_ptr needs that to delete it.
TOpenTextFileForm::~TOpenTextFileForm() = default;

// Opening an indexed text is the fallback when neither of the other two buttons is checked.
TOpenTextFileForm::Option TOpenTextFileForm::ChosenOption() const {
  if (ui_->IndexFileButton->isChecked()) return Option::INDEX;
  if (ui_->EditTextFileButton->isChecked()) return Option::EDIT;
  return Option::OPEN_INDEXED;
}

// Clearing the list empties the edit box, and adding the first name can put that name into it. The
// text is therefore saved first and restored last: with "a.txt" typed, the box and fileName_ end
// at "a.txt" again, whatever the history holds.
void TOpenTextFileForm::SetFileHistory(const std::vector<std::string>& names) {
  const QString text = ui_->FileNameEditBox->currentText();
  ui_->FileNameEditBox->clear();
  for (const std::string& name : names) {
    // The names are in the local file name encoding, the reverse of what LocalFileName produces.
    ui_->FileNameEditBox->addItem(QFile::decodeName(name.c_str()));
  }
  ui_->FileNameEditBox->setEditText(text);
}

void TOpenTextFileForm::FileNameEditBoxChange(const QString& text) { fileName_ = text; }

void TOpenTextFileForm::BrowseButtonClick() {
  QString chosen;
  if (services_.files.Choose(this, TextFileOpenDialog, &chosen)) {
    ui_->FileNameEditBox->setEditText(chosen);
  }
  // Read back whether or not a file was chosen; a cancelled chooser leaves the typed name in
  // force.
  fileName_ = ui_->FileNameEditBox->currentText();
}

void TOpenTextFileForm::Memo1Click() { FocusOK(); }

void TOpenTextFileForm::Memo2Click() { FocusOK(); }

void TOpenTextFileForm::Memo3Click() { FocusOK(); }

void TOpenTextFileForm::Memo1Enter() { FocusOK(); }

void TOpenTextFileForm::BitBtn2Click() { reject(); }

void TOpenTextFileForm::BitBtn4Click() {
  services_.help.ShowContext(HelpSystem::ContextOf(ui_->BitBtn4));
}

// The events are only observed: the base class's answer is returned, so the memos still handle
// them.
bool TOpenTextFileForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonRelease) {
    if (watched == ui_->Memo1->viewport()) Memo1Click();
    if (watched == ui_->Memo2->viewport()) Memo2Click();
    if (watched == ui_->Memo3->viewport()) Memo3Click();
  }
  if (watched == ui_->Memo1 && event->type() == QEvent::FocusIn) Memo1Enter();
  return QDialog::eventFilter(watched, event);
}

void TOpenTextFileForm::FocusOK() { ui_->OKButton->setFocus(Qt::OtherFocusReason); }

}  // namespace tessel
