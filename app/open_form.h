// TOpenTextFileForm: the Open Text File dialog of File > Open: the name of a text file (typed,
// picked from the file history or browsed for) and what to do with it: open it as an indexed
// document, index it and open it, or open it for editing. Keeps the file-name text and the
// option between uses. Created once at start-up by ApplicationForms; shown modally by the main
// window, which also hands it the file history.
#pragma once

#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "platform/centered_dialog.h"
#include "platform/desktop_services.h"
#include "platform/file_chooser.h"

namespace Ui {
class TOpenTextFileForm;
}

namespace tessel {

class TOpenTextFileForm : public CenteredDialog {
  Q_OBJECT

 public:
  enum class Option { OPEN_INDEXED, INDEX, EDIT };

  explicit TOpenTextFileForm(const DesktopServices& services, QWidget* parent = nullptr);
  ~TOpenTextFileForm() override;

  // The file-name text: the whole text of the file-name box after its last change.
  const QString& FileName() const { return fileName_; }
  // The option checked.
  Option ChosenOption() const;
  // Replaces the drop-down list of the file-name box, leaving the text in the box as it is.
  void SetFileHistory(const std::vector<std::string>& names);

 public slots:
  void FileNameEditBoxChange(const QString& text);
  void BrowseButtonClick();
  void Memo1Click();
  void Memo2Click();
  void Memo3Click();
  void Memo1Enter();
  void BitBtn2Click();
  void BitBtn4Click();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FocusOK();

  const DesktopServices services_;
  std::unique_ptr<Ui::TOpenTextFileForm> ui_;
  const FileDialogSettings TextFileOpenDialog;
  QString fileName_;
};

}  // namespace tessel
