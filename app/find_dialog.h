// TFindDialog: the small modeless Find and Find and Replace dialogs of the main window. Holds
// the search text, the replacement text (replace form only) and the options; it only reports
// the user's requests as signals, and the main window does the searching in its display. The
// main window owns one of each form for its whole life.
#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace tessel {

class TFindDialog : public QDialog {
  Q_OBJECT

 public:
  enum class Form { FIND, REPLACE };

  explicit TFindDialog(Form form, QWidget* parent = nullptr);

  QString FindText() const;
  QString ReplaceText() const;
  bool MatchCase() const;
  bool WholeWord() const;
  void SetFindText(const QString& text);
  void SetReplaceText(const QString& text);
  void SetMatchCase(bool on);
  void SetWholeWord(bool on);

 signals:
  void Find();
  // replaceAll: the Replace All button, otherwise Replace.
  void Replace(bool replaceAll);

 private:
  QLineEdit* findText_;
  QLineEdit* replaceText_ = nullptr;
  QCheckBox* matchCase_;
  QCheckBox* wholeWord_;
};

}  // namespace tessel
