// TMainForm's bookmarks, file history and settings: the Bookmarks menu and its dialogs, the
// font command, and reading and writing the application and document settings files.
#include <QAction>
#include <QFontDialog>
#include <QIcon>
#include <QMenu>

#include "abkmrk.h"
#include "application_forms.h"
#include "demo.h"
#include "local_file_name.h"
#include "open_form.h"
#include "platform/prompt_layer.h"
#include "rbkmrk.h"
#include "ui_demo.h"

namespace tessel {

void TMainForm::AddBookmark1Click() {
  if (Bookmarks.size() >= kMaxBookmarks) {
    services_.prompts.Inform(this,
                             QStringLiteral("All the Bookmarks are In Use.\nPlease delete a "
                                            "bookmark before adding a new one."),
                             QStringLiteral("Bookmark Error"));
    return;
  }
  TAddBookmarkForm& form = forms_.AddBookmarkForm();
  if (services_.prompts.RunModal(form) != QDialog::Accepted) return;
  const uint32_t top = ContiguousMode ? TopRecord() : 0;
  Bookmarks.push_back({form.Title().toStdString(), top != 0 ? top : CurrentRecord});
  SaveDocumentSettings();
}

void TMainForm::DeleteBookmark1Click() {
  TRemoveBookmarkForm& form = forms_.RemoveBookmarkForm();
  std::vector<std::string> names;
  for (const Bookmark& bookmark : Bookmarks) names.push_back(bookmark.name);
  form.SetBookmarkNames(names);
  if (services_.prompts.RunModal(form) != QDialog::Accepted) return;
  std::vector<Bookmark> kept;
  for (size_t i = 0; i < Bookmarks.size(); ++i) {
    if (!form.IsSelected(static_cast<int>(i))) kept.push_back(Bookmarks[i]);
  }
  Bookmarks = std::move(kept);
  SaveDocumentSettings();
}

void TMainForm::Bookmarks1Click() { RebuildBookmarkMenu(); }

// Bookmark entries stand after Add, Delete and the separator, and end with a separator of
// their own.
void TMainForm::RebuildBookmarkMenu() {
  constexpr int kFirstEntry = 3;
  QMenu* menu = ui_->Bookmarks1;
  if (TrailingSeparator != nullptr) {
    const QList<QAction*> items = menu->actions();
    const qsizetype end = items.indexOf(TrailingSeparator);
    for (qsizetype i = kFirstEntry; i <= end; ++i) {
      menu->removeAction(items[i]);
      delete items[i];
    }
    TrailingSeparator = nullptr;
  }
  if (Bookmarks.empty()) return;
  QIcon mark;
  mark.addPixmap(BookmarkUncheckedBitmap, QIcon::Normal, QIcon::Off);
  mark.addPixmap(BookmarkCheckedBitmap, QIcon::Normal, QIcon::On);
  for (size_t i = 0; i < Bookmarks.size(); ++i) {
    auto* item = new QAction(QString::fromStdString(Bookmarks[i].name), menu);
    item->setIcon(mark);
    connect(item, &QAction::triggered, this, [this, item] { BookmarkClick(item); });
    menu->insertAction(menu->actions().value(kFirstEntry + static_cast<int>(i), nullptr), item);
  }
  TrailingSeparator = new QAction(QStringLiteral("-"), menu);
  TrailingSeparator->setSeparator(true);
  menu->insertAction(
      menu->actions().value(kFirstEntry + static_cast<int>(Bookmarks.size()), nullptr),
      TrailingSeparator);
}

void TMainForm::BookmarkClick(QAction* item) {
  const qsizetype i = ui_->Bookmarks1->actions().indexOf(item) - 3;
  if (i < 0 || static_cast<size_t>(i) >= Bookmarks.size()) return;
  const uint32_t record = Bookmarks[static_cast<size_t>(i)].record;
  ShowRecord(record);
  CurrentRecord = HitRecord = record;
}

// Every way of closing the dialog, Cancel included, hands its font to the display.
void TMainForm::Options2Click() {
  services_.prompts.RunModal(*FontDialog_);
  ui_->Display->setFont(FontDialog_->currentFont());
}

void TMainForm::AddFileNameToHistoryList(const QString& name) {
  appSettings_.AddFileNameToHistoryList(LocalFileName(name));
  forms_.OpenTextFileForm().SetFileHistory(appSettings_.file_history);
}

void TMainForm::LoadAppSettings() {
  appSettings_ = AppSettingsFile().Read();
  forms_.OpenTextFileForm().SetFileHistory(appSettings_.file_history);
  QFont font = ui_->Display->font();
  font.setFamily(QString::fromStdString(appSettings_.font_name));
  if (appSettings_.font_size > 0) font.setPointSize(appSettings_.font_size);
  ui_->Display->setFont(font);
}

void TMainForm::SaveAppSettings() {
  const QFont font = ui_->Display->font();
  appSettings_.font_name = font.family().toStdString();
  appSettings_.font_size = font.pointSize();
  AppSettingsFile().Write(appSettings_);
}

void TMainForm::SaveDocumentSettings() {
  if (!DocumentSettingsFile) return;
  tessel::SaveDocumentSettings(*DocumentSettingsFile, DocumentSettings{Bookmarks, ContiguousMode});
}

}  // namespace tessel
