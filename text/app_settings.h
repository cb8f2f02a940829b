// AppSettingsFile: the program's own settings file, "Vantor.ini" in the user's configuration
// folder: the history of opened files, the display font and the addresses behind the web-link
// menu entries. Reads and writes an AppSettings, plain data, through IniFile; keeps whatever
// else the file holds. Used by readwell's main window when it loads and saves its settings,
// and by tests with files of their own. Never throws.
//
//   [FileHistory]
//   FileHistorySize=2           entries, most recent first
//   FileName0=/home/ann/b.txt
//   FileName1=/home/ann/a.txt
//   [FontInformation]
//   FontName=MS Sans Serif      the defaults
//   FontSize=10
//   [WebLinks]
//   HomePage=https://lumenor.example/    one entry per WebLink, each with a built-in default
//
// Entries numbered at or beyond the count stay in the file and are ignored.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tessel {

// The web-link menu entries: the nine of the eTexts menu in menu order, then the Help menu's
// mail link and home page.
enum class WebLink : size_t {
  LITERATURE_SITE,
  LITERATURE_LIST,
  LITERATURE_FILE_ARCHIVE,
  ONLINE_BOOK_ARCHIVE,
  CHRISTIAN_WORKS_LIBRARY,
  CHRISTIAN_HISTORY_ARCHIVE,
  MEDIEVAL_SOURCEBOOK,
  ETEXT_ARCHIVE,
  CLASSICAL_RELIGIOUS_TEXTS,
  SUGGESTIONS_MAIL,
  HOME_PAGE,
};
inline constexpr size_t kWebLinkCount = 11;

// The key of link in section WebLinks, and the address it has when the file names none.
std::string_view WebLinkKey(WebLink link);
std::string_view DefaultWebLinkAddress(WebLink link);

// Whether address may be handed to the desktop to open: an http, https or ftp address with a
// host, or a mailto address with a recipient; scheme letters in any case; no spaces or
// control bytes anywhere.
bool IsOpenableAddress(std::string_view address);

struct AppSettings {
  AppSettings();

  // The address of link, as loaded or as its default.
  const std::string& Address(WebLink link) const;
  void SetAddress(WebLink link, std::string address);
  // Puts name at the top of the file history, removing an equal entry (exact comparison).
  void AddFileNameToHistoryList(const std::string& name);

  std::vector<std::string> file_history;  // most recent first
  std::string font_name = "MS Sans Serif";
  int32_t font_size = 10;
  std::array<std::string, kWebLinkCount> web_links;  // indexed by WebLink
};

class AppSettingsFile {
 public:
  // $XDG_CONFIG_HOME/Vantor.ini, or ~/.config/Vantor.ini when that variable is unset, empty
  // or not an absolute path.
  static std::string DefaultFileName();

  explicit AppSettingsFile(std::string file_name = DefaultFileName());

  const std::string& file_name() const { return file_name_; }
  // The settings in the file; the defaults where it, a section or a key is missing or it
  // cannot be read. A history count is taken as 0 when negative and as 1000 above 1000;
  // entries missing below the count read as empty names.
  AppSettings Read() const;
  // Writes every setting, making the file's folder when it is missing. 1/0.
  bool Write(const AppSettings& settings) const;

 private:
  std::string file_name_;
};

}  // namespace tessel
