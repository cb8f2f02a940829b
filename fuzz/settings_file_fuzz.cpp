// libFuzzer target for the settings files: the input is the text of an INI file, read both as
// a document settings file and as the application settings file. Aborts when a load gives more
// than 30 bookmarks or a bookmark record below 1, when saving what was loaded and loading
// again does not give the same settings (save turns line-end bytes of a value into spaces, so
// the comparison does too), when saving the reloaded settings changes the file again, or when
// saving only the display mode changes the bookmarks.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app_settings.h"
#include "document_settings.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// A scratch folder of this process, removed at exit.
class ScratchFolder {
 public:
  ScratchFolder() {
    char name[] = "/tmp/settings_file_fuzz.XXXXXX";
    Check(mkdtemp(name) != nullptr);
    folder_ = name;
  }
  ~ScratchFolder() {
    std::remove(File("book.txt.set").c_str());
    std::remove(File("Vantor.ini").c_str());
    rmdir(folder_.c_str());
  }
  std::string File(const char* name) const { return folder_ + "/" + name; }

 private:
  std::string folder_;
};

void WriteFile(const std::string& name, const std::string& text) {
  std::FILE* file = std::fopen(name.c_str(), "wb");
  Check(file != nullptr);
  Check(std::fwrite(text.data(), 1, text.size(), file) == text.size());
  Check(std::fclose(file) == 0);
}

std::string ReadFile(const std::string& name) {
  std::FILE* file = std::fopen(name.c_str(), "rb");
  Check(file != nullptr);
  std::string text;
  char block[4096];
  size_t got;
  while ((got = std::fread(block, 1, sizeof block, file)) > 0) text.append(block, got);
  std::fclose(file);
  return text;
}

// A value as a settings file keeps it: one line.
std::string AsSaved(std::string value) {
  for (char& c : value) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  return value;
}

bool SameAsSaved(const tessel::DocumentSettings& loaded, const tessel::DocumentSettings& saved) {
  if (loaded.contiguous_text != saved.contiguous_text) return false;
  if (loaded.bookmarks.size() != saved.bookmarks.size()) return false;
  for (size_t i = 0; i < loaded.bookmarks.size(); ++i) {
    if (loaded.bookmarks[i].name != AsSaved(saved.bookmarks[i].name) ||
        loaded.bookmarks[i].record != saved.bookmarks[i].record) {
      return false;
    }
  }
  return true;
}

bool SameAsSaved(const tessel::AppSettings& loaded, const tessel::AppSettings& saved) {
  if (loaded.file_history.size() != saved.file_history.size()) return false;
  for (size_t i = 0; i < loaded.file_history.size(); ++i) {
    if (loaded.file_history[i] != AsSaved(saved.file_history[i])) return false;
  }
  for (size_t i = 0; i < tessel::kWebLinkCount; ++i) {
    if (loaded.web_links[i] != AsSaved(saved.web_links[i])) return false;
  }
  return loaded.font_name == AsSaved(saved.font_name) && loaded.font_size == saved.font_size;
}

void CheckDocumentSettings(const std::string& name, const std::string& text) {
  WriteFile(name, text);
  const tessel::DocumentSettings first = tessel::LoadDocumentSettings(name);
  Check(first.bookmarks.size() <= tessel::kMaxBookmarks);
  for (const tessel::Bookmark& bookmark : first.bookmarks) Check(bookmark.record >= 1);

  Check(tessel::SaveDocumentSettings(name, first));
  const tessel::DocumentSettings second = tessel::LoadDocumentSettings(name);
  Check(SameAsSaved(second, first));
  const std::string saved = ReadFile(name);
  Check(tessel::SaveDocumentSettings(name, second));
  Check(ReadFile(name) == saved);

  Check(tessel::SaveContiguousText(name, !second.contiguous_text));
  tessel::DocumentSettings flipped = second;
  flipped.contiguous_text = !second.contiguous_text;
  Check(SameAsSaved(tessel::LoadDocumentSettings(name), flipped));
}

void CheckAppSettings(const std::string& name, const std::string& text) {
  WriteFile(name, text);
  const tessel::AppSettingsFile file(name);
  const tessel::AppSettings first = file.Read();
  Check(file.Write(first));
  const tessel::AppSettings second = file.Read();
  Check(SameAsSaved(second, first));
  const std::string saved = ReadFile(name);
  Check(file.Write(second));
  Check(ReadFile(name) == saved);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const ScratchFolder scratch;
  const std::string text(reinterpret_cast<const char*>(data), size);
  CheckDocumentSettings(scratch.File("book.txt.set"), text);
  CheckAppSettings(scratch.File("Vantor.ini"), text);
  return 0;
}
