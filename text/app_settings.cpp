/*
 * Moves an AppSettings to and from an ini file, with the section names, keys and default addresses
 * held once so that both directions agree. Read starts from a default-constructed AppSettings and
 * replaces its fields one by one; Write makes the folder, sets the entries in an IniFile and ends
 * with Save. One table, indexed by WebLink, serves the lookups, the constructor, Read and Write.
 * IsOpenableAddress stands apart: neither Read nor Write calls it.
 */
#include "app_settings.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "ini_file.h"

namespace tessel {
namespace {

// These names are the file format: after renaming one, entries stored under the old name are no
// longer found and their defaults apply.
constexpr char kFileHistory[] = "FileHistory";
constexpr char kFileHistorySize[] = "FileHistorySize";
constexpr char kFontInformation[] = "FontInformation";
constexpr char kFontName[] = "FontName";
constexpr char kFontSize[] = "FontSize";
constexpr char kWebLinks[] = "WebLinks";
constexpr char kFileName[] = "Vantor.ini";
// A guard against a damaged count, far above any history a person builds: each entry costs a
// look through the file when it is read and written, so the count bounds that work too.
constexpr int64_t kMaxHistoryEntries = 1000;

// Rows of the table below must follow the order of WebLink, because EntryOf uses the enum value as
// the index. A row too few still compiles and leaves an empty entry at the end.
struct WebLinkEntry {
  std::string_view key;
  std::string_view address;
};

// Placeholders on a reserved domain, to be replaced by the addresses a distribution serves.
constexpr WebLinkEntry kWebLinkTable[kWebLinkCount] = {
    {"LiteratureSite", "https://lumenor.example/etexts/literature/"},
    {"LiteratureList", "https://lumenor.example/etexts/literature/list.html"},
    {"LiteratureFileArchive", "ftp://ftp.lumenor.example/etexts/literature/"},
    {"OnlineBookArchive", "ftp://ftp.lumenor.example/etexts/online-books/"},
    {"ChristianWorksLibrary", "https://lumenor.example/etexts/christian-works/"},
    {"ChristianHistoryArchive", "ftp://ftp.lumenor.example/etexts/christian-history/"},
    {"MedievalSourcebook", "https://lumenor.example/etexts/medieval/"},
    {"ETextArchive", "https://lumenor.example/etexts/archive/"},
    {"ClassicalReligiousTexts", "ftp://ftp.lumenor.example/etexts/classical-religious/"},
    {"SuggestionsMail", "mailto:comments@lumenor.example"},
    {"HomePage", "https://lumenor.example/"},
};

const WebLinkEntry& EntryOf(WebLink link) { return kWebLinkTable[static_cast<size_t>(link)]; }

std::string FileNameKey(size_t i) { return "FileName" + std::to_string(i); }

// Falls back to the password database when HOME is unset or empty, and yields an empty string when
// that has no folder either.
std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home != '\0') return home;
  const passwd* user = getpwuid(getuid());
  return user != nullptr && user->pw_dir != nullptr ? user->pw_dir : "";
}

std::string LowerCase(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return lower;
}

}  // namespace

std::string_view WebLinkKey(WebLink link) { return EntryOf(link).key; }

std::string_view DefaultWebLinkAddress(WebLink link) { return EntryOf(link).address; }

bool IsOpenableAddress(std::string_view address) {
  const bool printable = std::none_of(address.begin(), address.end(), [](char c) {
    // Where char is signed, bytes from 0x80 up are negative and would count as control bytes; the
    // cast lets UTF-8 addresses through.
    const auto byte = static_cast<unsigned char>(c);
    return byte <= ' ' || byte == 0x7F;
  });
  const size_t colon = address.find(':');
  if (!printable || colon == std::string_view::npos) return false;
  const std::string scheme = LowerCase(address.substr(0, colon));
  const std::string_view rest = address.substr(colon + 1);
  if (scheme == "mailto") return !rest.empty();
  if (scheme != "http" && scheme != "https" && scheme != "ftp") return false;
  return rest.size() > 2 && rest.starts_with("//") && rest[2] != '/';
}

AppSettings::AppSettings() {
  for (size_t i = 0; i < kWebLinkCount; ++i) web_links[i] = kWebLinkTable[i].address;
}

const std::string& AppSettings::Address(WebLink link) const {
  return web_links[static_cast<size_t>(link)];
}

void AppSettings::SetAddress(WebLink link, std::string address) {
  web_links[static_cast<size_t>(link)] = std::move(address);
}

void AppSettings::AddFileNameToHistoryList(const std::string& name) {
  // Erasing must come before inserting, or the new entry would go too. Adding c to a, b, c gives
  // c, a, b.
  std::erase(file_history, name);
  file_history.insert(file_history.begin(), name);
}

std::string AppSettingsFile::DefaultFileName() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config != nullptr && config[0] == '/') return std::string(config) + "/" + kFileName;
  return HomeFolder() + "/.config/" + kFileName;
}

AppSettingsFile::AppSettingsFile(std::string file_name) : file_name_(std::move(file_name)) {}

AppSettings AppSettingsFile::Read() const {
  try {
    const IniFile file(file_name_);
    AppSettings settings;
    // Clamped while still signed: a count of -1 becomes 0, whereas cast to size_t first it would
    // be an enormous loop bound.
    const int64_t count = std::clamp<int64_t>(
        file.ReadInteger(kFileHistory, kFileHistorySize, 0), 0, kMaxHistoryEntries);
    for (size_t i = 0; i < static_cast<size_t>(count); ++i) {
      settings.file_history.push_back(file.ReadString(kFileHistory, FileNameKey(i), ""));
    }
    settings.font_name = file.ReadString(kFontInformation, kFontName, settings.font_name);
    const int64_t size = file.ReadInteger(kFontInformation, kFontSize, settings.font_size);
    // Checked before narrowing: 3000000000 exceeds INT32_MAX, so the default size stays instead of
    // a wrapped number.
    if (size >= INT32_MIN && size <= INT32_MAX) settings.font_size = static_cast<int32_t>(size);
    for (size_t i = 0; i < kWebLinkCount; ++i) {
      settings.web_links[i] = file.ReadString(kWebLinks, kWebLinkTable[i].key, kWebLinkTable[i].address);
    }
    return settings;
  } catch (...) {
    return AppSettings();
  }
}

bool AppSettingsFile::Write(const AppSettings& settings) const {
  try {
    const std::filesystem::path folder = std::filesystem::path(file_name_).parent_path();
    std::error_code ignored;
    // A bare file name has no parent folder and skips this. With the error_code, a folder that
    // cannot be made does not throw, and the steps below decide the result.
    if (!folder.empty()) std::filesystem::create_directories(folder, ignored);
    IniFile file(file_name_);
    bool written = file.WriteInteger(kFileHistory, kFileHistorySize,
                                     static_cast<int64_t>(settings.file_history.size()));
    for (size_t i = 0; i < settings.file_history.size(); ++i) {
      // &= does not short-circuit, so the remaining entries are still written after one fails.
      written &= file.WriteString(kFileHistory, FileNameKey(i), settings.file_history[i]);
    }
    written &= file.WriteString(kFontInformation, kFontName, settings.font_name);
    written &= file.WriteInteger(kFontInformation, kFontSize, settings.font_size);
    for (size_t i = 0; i < kWebLinkCount; ++i) {
      written &= file.WriteString(kWebLinks, kWebLinkTable[i].key, settings.web_links[i]);
    }
    // Save stands first so that it runs even when an entry failed; the result is then still false.
    return file.Save() && written;
  } catch (...) {
    return false;
  }
}

}  // namespace tessel
