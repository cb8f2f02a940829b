// CenteredDialog: the kind of window every dialog of the program is: it stays above the
// program's other windows and opens centred on the screen each time it is shown. The
// program's dialog forms derive from it.
#pragma once

#include <QDialog>

namespace tessel {

class CenteredDialog : public QDialog {
  Q_OBJECT

 public:
  // extraFlags are added to those of an always-on-top dialog window.
  explicit CenteredDialog(QWidget* parent = nullptr, Qt::WindowFlags extraFlags = {});

 protected:
  void showEvent(QShowEvent* event) override;
};

}  // namespace tessel
