// TMainForm's bookmarks, file history and settings: the Bookmarks menu and its dialogs, the
// font command, and reading and writing the application and document settings files.
#include <QAction>
#include <QFontDialog>
#include <QIcon>
#include <QComboBox>
#include <QMenu>
#include <algorithm>
#include <string>

#include "abkmrk.h"
#include "application_forms.h"
#include "demo.h"
#include "ini_file.h"
#include "local_file_name.h"
#include "open_form.h"
#include "platform/prompt_layer.h"
#include "rbkmrk.h"
#include "ui_demo.h"

namespace tessel {

namespace {

// Beside the file history and the font, "Vantor.ini" keeps the window's place and the search
// history of the last session:
//   [Window]          Left, Top, Width, Height (the unmaximised frame), Maximized
//   [SearchHistory]   Count, Query0 (the latest), Query1, ...
constexpr char kWindowSection[] = "Window";
constexpr char kSearchSection[] = "SearchHistory";
// Limits both reading and writing, so a damaged or oversized Count cannot make the load loop run
// on.
constexpr int kMostSavedSearches = 100;

std::string QueryKey(int i) { return "Query" + std::to_string(i); }

}  // namespace

void TMainForm::AddBookmark1Click() {
  // The limit is checked before the dialog opens, so the user does not type a title that cannot be
  // kept.
  if (Bookmarks.size() >= kMaxBookmarks) {
    services_.prompts.Inform(this,
                             QStringLiteral("All the Bookmarks are In Use.\nPlease delete a "
                                            "bookmark before adding a new one."),
                             QStringLiteral("Bookmark Error"));
    return;
  }
  TAddBookmarkForm& form = forms_.AddBookmarkForm();
  if (services_.prompts.RunModal(form) != QDialog::Accepted) return;
  // In contiguous mode the bookmark takes the record at the top of the display. 0 stands for no
  // such record and falls back to the current one: top 12 stores 12, while top 0 with
  // CurrentRecord 7 stores 7.
  const uint32_t top = ContiguousMode ? TopRecord() : 0;
  Bookmarks.push_back({form.Title().toStdString(), top != 0 ? top : CurrentRecord});
  SaveDocumentSettings();
}

// The names are handed over in the order of Bookmarks, so row i of the dialog is Bookmarks[i].
// With A, B and C listed and row 1 selected, A and C are kept in order. The menu catches up when
// it is next opened.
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
    // This is a copy of the action list, so its positions hold while the menu shrinks. With two
    // old bookmarks the loop takes positions 3, 4 and the separator at 5.
    const QList<QAction*> items = menu->actions();
    const qsizetype end = items.indexOf(TrailingSeparator);
    for (qsizetype i = kFirstEntry; i <= end; ++i) {
      menu->removeAction(items[i]);
      delete items[i];
    }
    // Null means the menu holds no bookmark entries; with an empty list it stays null, and the
    // next rebuild removes nothing.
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
    // Bookmark i goes to position 3 + i. Past the end of the menu value() gives null, and
    // insertAction then appends.
    menu->insertAction(menu->actions().value(kFirstEntry + static_cast<int>(i), nullptr), item);
  }
  TrailingSeparator = new QAction(QStringLiteral("-"), menu);
  TrailingSeparator->setSeparator(true);
  menu->insertAction(
      menu->actions().value(kFirstEntry + static_cast<int>(Bookmarks.size()), nullptr),
      TrailingSeparator);
}

void TMainForm::BookmarkClick(QAction* item) {
  // Turns the menu position back into an index: position 4 is bookmark 1. The 3 must match
  // kFirstEntry above. An item not found gives -1 - 3 = -4, which the range test refuses.
  const qsizetype i = ui_->Bookmarks1->actions().indexOf(item) - 3;
  if (i < 0 || static_cast<size_t>(i) >= Bookmarks.size()) return;
  const uint32_t record = Bookmarks[static_cast<size_t>(i)].record;
  ShowRecord(record);
  CurrentRecord = HitRecord = record;
}

// Only OK changes the display's font; Cancel leaves it as it was.
void TMainForm::Options2Click() {
  if (services_.prompts.RunModal(*FontDialog_) != QDialog::Accepted) return;
  ui_->Display->setFont(FontDialog_->currentFont());
}

void TMainForm::AddFileNameToHistoryList(const QString& name) {
  appSettings_.AddFileNameToHistoryList(LocalFileName(name));
  // The dialog has its own list, so it is given the new one after every change.
  forms_.OpenTextFileForm().SetFileHistory(appSettings_.file_history);
}

void TMainForm::LoadAppSettings() {
  appSettings_ = AppSettingsFile().Read();
  forms_.OpenTextFileForm().SetFileHistory(appSettings_.file_history);
  // Starts from the display's present font, so attributes other than family and size stay as they
  // are.
  QFont font = ui_->Display->font();
  font.setFamily(QString::fromStdString(appSettings_.font_name));
  // Qt reports -1 as the point size of a font sized in pixels, and setPointSize needs a positive
  // value, so such a setting leaves the size alone.
  if (appSettings_.font_size > 0) font.setPointSize(appSettings_.font_size);
  ui_->Display->setFont(font);
  LoadWindowAndSearches(IniFile(AppSettingsFile().file_name()));
}

// A window place only counts when it has a size; the window manager keeps it on a screen.
void TMainForm::LoadWindowAndSearches(const IniFile& ini) {
  const auto read = [&ini](const char* key) {
    // The 64-bit value is clamped before it is narrowed to int: 5000000000 becomes 100000 and does
    // not wrap. A missing key reads as 0.
    return static_cast<int>(std::clamp<int64_t>(ini.ReadInteger(kWindowSection, key, 0),
                                                -100000, 100000));
  };
  const int width = read("Width");
  const int height = read("Height");
  // The place is set before maximising, so that it is the one the window returns to when restored.
  if (width > 0 && height > 0) setGeometry(read("Left"), read("Top"), width, height);
  if (ini.ReadBool(kWindowSection, "Maximized", false)) showMaximized();
  const int count = static_cast<int>(
      std::clamp<int64_t>(ini.ReadInteger(kSearchSection, "Count", 0), 0, kMostSavedSearches));
  QComboBox* box = ui_->SearchComboBox;
  box->clear();
  for (int i = 0; i < count; ++i) {
    box->addItem(QString::fromStdString(ini.ReadString(kSearchSection, QueryKey(i), "")));
  }
  // Adding the first item to an empty combo box selects it and puts it in the edit line; this
  // leaves the line blank for a new search.
  box->clearEditText();
}

void TMainForm::SaveWindowAndSearches(IniFile& ini) const {
  // normalGeometry() gives the unmaximised place even while the window is maximised, when the
  // plain geometry would be the whole screen.
  const QRect frame = normalGeometry();
  ini.WriteInteger(kWindowSection, "Left", frame.x());
  ini.WriteInteger(kWindowSection, "Top", frame.y());
  ini.WriteInteger(kWindowSection, "Width", frame.width());
  ini.WriteInteger(kWindowSection, "Height", frame.height());
  ini.WriteBool(kWindowSection, "Maximized", isMaximized());
  const QComboBox* box = ui_->SearchComboBox;
  // Items are saved from the top of the list, where the latest search stands: of 130 entries the
  // first 100 are kept.
  const int count = std::min(box->count(), kMostSavedSearches);
  ini.WriteInteger(kSearchSection, "Count", count);
  for (int i = 0; i < count; ++i) {
    ini.WriteString(kSearchSection, QueryKey(i), box->itemText(i).toStdString());
  }
}

void TMainForm::SaveAppSettings() {
  const QFont font = ui_->Display->font();
  appSettings_.font_name = font.family().toStdString();
  appSettings_.font_size = font.pointSize();
  const AppSettingsFile file;
  if (!file.Write(appSettings_)) return;
  // Opened after Write, so it starts from the file just written and adds its sections beside the
  // font and file history. If Write failed, nothing more is attempted.
  IniFile ini(file.file_name());
  SaveWindowAndSearches(ini);
  ini.Save();
}

void TMainForm::SaveDocumentSettings() {
  // Without an open indexed document there is no file name, and the call does nothing.
  if (!DocumentSettingsFile) return;
  // The qualified name reaches the namespace function; unqualified, it would find this member,
  // which takes no arguments.
  tessel::SaveDocumentSettings(*DocumentSettingsFile, DocumentSettings{Bookmarks, ContiguousMode});
}

}  // namespace tessel
