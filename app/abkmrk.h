// TAddBookmarkForm: the Add Bookmark dialog, which asks for the title of a new bookmark; the
// title box keeps its text between uses. Created once at start-up by ApplicationForms; shown
// modally by Bookmarks > Add Bookmark.
#pragma once

#include <QString>
#include <memory>

#include "platform/centered_dialog.h"

namespace Ui {
class TAddBookmarkForm;
}

namespace tessel {

class TAddBookmarkForm : public CenteredDialog {
  Q_OBJECT

 public:
  explicit TAddBookmarkForm(QWidget* parent = nullptr);
  ~TAddBookmarkForm() override;

  // The title typed; kept between uses.
  QString Title() const;

 private:
  std::unique_ptr<Ui::TAddBookmarkForm> ui_;
};

}  // namespace tessel
