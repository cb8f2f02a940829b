// TRemoveBookmarkForm: the Remove Bookmarks dialog, a list of the document's bookmark titles
// in which the user selects those to delete. Created once at start-up by ApplicationForms;
// filled and shown modally by Bookmarks > Delete Bookmark.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/centered_dialog.h"

namespace Ui {
class TRemoveBookmarkForm;
}

namespace tessel {

class TRemoveBookmarkForm : public CenteredDialog {
  Q_OBJECT

 public:
  explicit TRemoveBookmarkForm(QWidget* parent = nullptr);
  ~TRemoveBookmarkForm() override;

  // Empties the list and fills it with names, in order, none selected.
  void SetBookmarkNames(const std::vector<std::string>& names);
  // Whether list entry i is selected.
  bool IsSelected(int i) const;

 private:
  std::unique_ptr<Ui::TRemoveBookmarkForm> ui_;
};

}  // namespace tessel
