/*
 * Checks how ini text is read, edited and saved, and how two kinds of settings are kept in it: a
 * document's bookmarks and display mode, and the application's file history, font and web links.
 * Tests feed hand-written files to the loaders or compare the saved bytes, so reading and writing
 * are checked apart as well as in round trips. Edits to an ini object change its text in memory
 * and reach the disk with Save.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app_settings.h"
#include "document_settings.h"
#include "ini_file.h"
#include "support/scratch_dir.h"

namespace {

using tessel::AppSettings;
using tessel::AppSettingsFile;
using tessel::Bookmark;
using tessel::DocumentSettings;
using tessel::IniFile;
using tessel::WebLink;
using tessel_test::ReadWholeFile;
using tessel_test::ScratchDir;
using tessel_test::WriteWholeFile;

// The first match decides: seven stays 7 although a later line says 8, and late is missing because
// the second [Numbers] section is not merged into the first. Section names are compared with their
// case, and a key ahead of the first section cannot be reached even through an empty section name.
TEST(IniFile, ReadsValuesExactlyAndFallsBackWhereTheyAreMissingOrNotNumbers) {
  ScratchDir dir;
  WriteWholeFile(dir.File("a.ini"),
                 "orphan=1\r\n"
                 "; a comment=with an equals sign\r\n"
                 "[Numbers]\r\n"
                 "seven=7\r\n"
                 "negative=-12\r\n"
                 "zero=0\r\n"
                 "trailing=12x\r\n"
                 "spaced= 5\r\n"
                 "empty=\r\n"
                 "huge=99999999999999999999\r\n"
                 "seven=8\r\n"
                 "\r\n"
                 "[Texts]\r\n"
                 "equation=a=b\r\n"
                 " padded = kept as is \r\n"
                 "[Numbers]\r\n"
                 "late=3\r\n");
  const IniFile file(dir.File("a.ini"));
  struct IntegerCase {
    const char* section;
    const char* key;
    int64_t value;
  };
  // The fallback passed below is -1, which no entry holds, so -1 here means refused or not found.
  // A number has to fill the whole value: 12x, a leading space and a number too big for 64 bits
  // are refused, not read in part.
  const IntegerCase integers[] = {
      {"Numbers", "seven", 7},     {"Numbers", "negative", -12}, {"Numbers", "zero", 0},
      {"Numbers", "trailing", -1}, {"Numbers", "spaced", -1},    {"Numbers", "empty", -1},
      {"Numbers", "huge", -1},     {"Numbers", "late", -1},      {"Numbers", "missing", -1},
      {"Missing", "seven", -1},    {"numbers", "seven", -1},     {"", "orphan", -1},
  };
  for (const IntegerCase& c : integers) {
    EXPECT_EQ(file.ReadInteger(c.section, c.key, -1), c.value) << c.section << "/" << c.key;
  }
  // The first equals sign splits the line, so a=b survives as a value, and spaces around key and
  // value belong to them.
  EXPECT_EQ(file.ReadString("Texts", "equation", "-"), "a=b");
  EXPECT_EQ(file.ReadString("Texts", " padded ", "-"), " kept as is ");
  EXPECT_EQ(file.ReadString("Texts", "padded", "-"), "-");
  EXPECT_EQ(file.ReadString("Numbers", "empty", "-"), "");
  // A flag is an integer read as zero or not zero, so 7 counts as true; 12x is no number and gives
  // back the fallback.
  EXPECT_TRUE(file.ReadBool("Numbers", "seven", false));
  EXPECT_FALSE(file.ReadBool("Numbers", "zero", true));
  EXPECT_TRUE(file.ReadBool("Numbers", "trailing", true));
  EXPECT_FALSE(file.ReadBool("Numbers", "missing", false));
}

TEST(IniFile, WritesInPlaceAtTheEndOfItsSectionOrInANewSection) {
  ScratchDir dir;
  WriteWholeFile(dir.File("a.ini"),
                 "; settings\n"
                 "[One]\n"
                 "a=1\n"
                 "b=2\n"
                 "\n"
                 "[Two]\n"
                 "c=3\n");
  IniFile file(dir.File("a.ini"));
  EXPECT_TRUE(file.WriteInteger("One", "a", -10));
  // A new key goes after the last entry of its section, ahead of the blank line. The carriage
  // return and the line feed each become a space, hence two in the expected text; left alone, they
  // would split the entry over two lines.
  EXPECT_TRUE(file.WriteString("One", "new", "line\r\nends"));
  EXPECT_TRUE(file.WriteBool("Three", "flag", true));
  EXPECT_TRUE(file.WriteString("Two", "c", ""));
  // Names that could not be read back are refused: an equals sign would end the key early, and a
  // leading bracket or semicolon would make the line a section or a comment. The expected text
  // shows that refused writes leave nothing behind.
  EXPECT_FALSE(file.WriteString("One", "bad=key", "x"));
  EXPECT_FALSE(file.WriteString("One", "", "x"));
  EXPECT_FALSE(file.WriteString("One", "[key", "x"));
  EXPECT_FALSE(file.WriteString("One", ";key", "x"));
  EXPECT_FALSE(file.WriteString("One", "two\nlines", "x"));
  EXPECT_FALSE(file.WriteString("Bad]Section", "key", "x"));
  const std::string expected =
      "; settings\n"
      "[One]\n"
      "a=-10\n"
      "b=2\n"
      "new=line  ends\n"
      "\n"
      "[Two]\n"
      "c=\n"
      "[Three]\n"
      "flag=1\n";
  EXPECT_EQ(file.Text(), expected);
  ASSERT_TRUE(file.Save());
  EXPECT_EQ(ReadWholeFile(dir.File("a.ini")), expected);
  const IniFile again(dir.File("a.ini"));
  EXPECT_EQ(again.Text(), expected);
  EXPECT_EQ(again.ReadString("One", "new", "-"), "line  ends");
}

// Whatever line ends a file came with, what is saved reads back as it was written and saving
// that again changes nothing.
TEST(IniFile, CarriageReturnsBeforeALineFeedEndTheLine) {
  ScratchDir dir;
  // Carriage returns in front of "other" are content and stay, while those at the end of a line
  // go. The last two have no line feed after them, yet count as a line end too and are saved as an
  // empty line.
  WriteWholeFile(dir.File("a.ini"), "[S]\r\r\nk=v\r\r\n\r\rother\r\n\r\r");
  IniFile file(dir.File("a.ini"));
  EXPECT_EQ(file.ReadString("S", "k", "-"), "v");
  ASSERT_TRUE(file.WriteString("S", "k", "w"));
  ASSERT_TRUE(file.Save());
  const std::string saved = ReadWholeFile(dir.File("a.ini"));
  EXPECT_EQ(saved, "[S]\nk=w\n\r\rother\n\n");
  // Had the first save kept the closing carriage returns and added a line feed, this second one
  // would read them as a line end and write different bytes.
  ASSERT_TRUE(IniFile(dir.File("a.ini")).Save());
  EXPECT_EQ(ReadWholeFile(dir.File("a.ini")), saved);
}

TEST(IniFile, RoundTripsValuesThroughTheFile) {
  ScratchDir dir;
  // A value starts right after the first equals sign, so a bracket, a semicolon or a further
  // equals sign in it has no special meaning.
  const std::vector<std::string> values = {"", " spaced ", "a=b=c", "[not a section]",
                                           "; not a comment", "\xc3\xa9t\xc3\xa9", "tab\there"};
  {
    IniFile file(dir.File("r.ini"));
    for (size_t i = 0; i < values.size(); ++i) {
      ASSERT_TRUE(file.WriteString("S", std::string("k").append(std::to_string(i)), values[i]));
    }
    // The lowest value has no positive counterpart in int64_t, so a parser that reads the digits
    // first and then negates would fail here.
    ASSERT_TRUE(file.WriteInteger("S", "min", INT64_MIN));
    ASSERT_TRUE(file.WriteInteger("S", "max", INT64_MAX));
    ASSERT_TRUE(file.Save());
  }
  const IniFile file(dir.File("r.ini"));
  for (size_t i = 0; i < values.size(); ++i) {
    EXPECT_EQ(file.ReadString("S", std::string("k").append(std::to_string(i)), "-"), values[i]);
  }
  EXPECT_EQ(file.ReadInteger("S", "min", 0), INT64_MIN);
  EXPECT_EQ(file.ReadInteger("S", "max", 0), INT64_MAX);
}

TEST(IniFile, UnreadableFileReadsAsEmptyAndIsNotReplaced) {
  ScratchDir dir;
  // A folder under the file's name exists but cannot be read as text. Edits still succeed in
  // memory; Save reports the failure and leaves the folder in place.
  std::filesystem::create_directory(dir.File("folder.ini"));
  IniFile file(dir.File("folder.ini"));
  EXPECT_EQ(file.ReadInteger("S", "k", 5), 5);
  EXPECT_TRUE(file.WriteInteger("S", "k", 1));
  EXPECT_FALSE(file.Save());
  EXPECT_TRUE(std::filesystem::is_directory(dir.File("folder.ini")));
}

TEST(DocumentSettings, NewDocumentOpensContiguouslyWithoutBookmarks) {
  ScratchDir dir;
  const DocumentSettings settings = tessel::LoadDocumentSettings(dir.File("book.txt.set"));
  EXPECT_TRUE(settings.bookmarks.empty());
  EXPECT_TRUE(settings.contiguous_text);
}

TEST(DocumentSettings, FirstBookmarkIsWrittenWithCountAndDisplayMode) {
  ScratchDir dir;
  const std::string name = dir.File("book.txt.set");
  ASSERT_TRUE(tessel::SaveDocumentSettings(name, {{{"Chapter One", 17}}, true}));
  EXPECT_EQ(ReadWholeFile(name),
            "[Bookmarks]\n"
            "NumBookmarks=1\n"
            "Bookmark0=Chapter One\n"
            "Position0=17\n"
            "[Display Options]\n"
            "ContiguousText=1\n");
}

// Saving overwrites entries by index and does not remove surplus ones. At first "three" is entry
// 2; after the deletion it is written as entry 1 and the count drops to 2, while the old entry 2
// stays in the file. The loader stops at the count, which keeps the leftover out.
TEST(DocumentSettings, DeletingTheSecondOfThreeLeavesAStaleEntryThatIsIgnored) {
  ScratchDir dir;
  const std::string name = dir.File("book.txt.set");
  ASSERT_TRUE(
      tessel::SaveDocumentSettings(name, {{{"one", 1}, {"two", 20}, {"three", 300}}, false}));
  ASSERT_TRUE(tessel::SaveDocumentSettings(name, {{{"one", 1}, {"three", 300}}, false}));
  EXPECT_EQ(ReadWholeFile(name),
            "[Bookmarks]\n"
            "NumBookmarks=2\n"
            "Bookmark0=one\n"
            "Position0=1\n"
            "Bookmark1=three\n"
            "Position1=300\n"
            "Bookmark2=three\n"
            "Position2=300\n"
            "[Display Options]\n"
            "ContiguousText=0\n");
  const DocumentSettings loaded = tessel::LoadDocumentSettings(name);
  ASSERT_EQ(loaded.bookmarks.size(), 2u);
  EXPECT_EQ(loaded.bookmarks[0].name, "one");
  EXPECT_EQ(loaded.bookmarks[1].name, "three");
  EXPECT_EQ(loaded.bookmarks[1].record, 300u);
  EXPECT_FALSE(loaded.contiguous_text);
}

// A count of 45 is cut to 30, so the last bookmark is number 29 with position 100 + 29 = 129; a
// count of -3 becomes 0 even though an entry exists.
TEST(DocumentSettings, CountIsHeldToZeroThroughThirty) {
  ScratchDir dir;
  const std::string name = dir.File("book.txt.set");
  std::string many = "[Bookmarks]\nNumBookmarks=45\n";
  for (int i = 0; i < 45; ++i) {
    many += "Bookmark" + std::to_string(i) + "=mark " + std::to_string(i) + "\n";
    many += "Position" + std::to_string(i) + "=" + std::to_string(100 + i) + "\n";
  }
  WriteWholeFile(name, many);
  const DocumentSettings loaded = tessel::LoadDocumentSettings(name);
  ASSERT_EQ(loaded.bookmarks.size(), 30u);
  EXPECT_EQ(loaded.bookmarks[29].name, "mark 29");
  EXPECT_EQ(loaded.bookmarks[29].record, 129u);

  WriteWholeFile(name, "[Bookmarks]\nNumBookmarks=-3\nBookmark0=x\n");
  EXPECT_TRUE(tessel::LoadDocumentSettings(name).bookmarks.empty());
}

TEST(DocumentSettings, MissingOrDamagedValuesReadAsDefaults) {
  ScratchDir dir;
  const std::string name = dir.File("book.txt.set");
  WriteWholeFile(name,
                 "[Bookmarks]\nNumBookmarks=5\nBookmark0=a\nPosition0=x\n"
                 "Position1=-1\nPosition2=4294967296\nBookmark3=d\nPosition3=4294967295\n"
                 "Position4=0\n[Display Options]\nContiguousText=yes\n");
  const DocumentSettings loaded = tessel::LoadDocumentSettings(name);
  // A position outside 1 to 4294967295 reads as 1: that covers x, -1, 0 and 4294967296, which is
  // one more than 32 bits hold. A missing name reads as empty and does not drop the bookmark, so
  // later ones keep their index.
  const std::vector<Bookmark> expected = {
      {"a", 1}, {"", 1}, {"", 1}, {"d", 4294967295u}, {"", 1}};
  ASSERT_EQ(loaded.bookmarks.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(loaded.bookmarks[i].name, expected[i].name) << i;
    EXPECT_EQ(loaded.bookmarks[i].record, expected[i].record) << i;
  }
  EXPECT_TRUE(loaded.contiguous_text);
}

TEST(DocumentSettings, SavingTheDisplayModeKeepsTheBookmarks) {
  ScratchDir dir;
  const std::string name = dir.File("book.txt.set");
  ASSERT_TRUE(tessel::SaveDocumentSettings(name, {{{"kept", 9}}, true}));
  // The bookmarks are not passed in, so they must survive from the earlier save.
  ASSERT_TRUE(tessel::SaveContiguousText(name, false));
  const DocumentSettings loaded = tessel::LoadDocumentSettings(name);
  ASSERT_EQ(loaded.bookmarks.size(), 1u);
  EXPECT_EQ(loaded.bookmarks[0].name, "kept");
  EXPECT_FALSE(loaded.contiguous_text);
}

// Sets an environment variable for one scope and puts the old value back.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const char* value) : name_(name) {
    // The old value is copied before the change, since setenv may alter the storage that getenv's
    // pointer refers to.
    if (const char* old = getenv(name)) old_ = old;
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnvironment() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  // Used again by the destructor, so the name has to outlive the object; the literals passed here
  // do.
  const char* name_;
  // Without a value when the variable was not set, which differs from being set to the empty text;
  // the destructor then removes the variable again.
  std::optional<std::string> old_;
};

TEST(AppSettings, FileLivesInTheUsersConfigurationFolder) {
  struct Case {
    const char* config_home;
    const char* expected;
  };
  // An empty or relative XDG_CONFIG_HOME counts as unset, as the XDG Base Directory rules ask, and
  // .config under HOME takes its place.
  const Case cases[] = {
      {"/cfg", "/cfg/Vantor.ini"},
      {nullptr, "/home/reader/.config/Vantor.ini"},
      {"", "/home/reader/.config/Vantor.ini"},
      {"relative", "/home/reader/.config/Vantor.ini"},
  };
  const ScopedEnvironment home("HOME", "/home/reader");
  for (const Case& c : cases) {
    const ScopedEnvironment config("XDG_CONFIG_HOME", c.config_home);
    EXPECT_EQ(AppSettingsFile::DefaultFileName(), c.expected);
    EXPECT_EQ(AppSettingsFile().file_name(), c.expected);
  }
}

TEST(AppSettings, MissingFileGivesTheDefaults) {
  ScratchDir dir;
  const AppSettings settings = AppSettingsFile(dir.File("Vantor.ini")).Read();
  EXPECT_TRUE(settings.file_history.empty());
  EXPECT_EQ(settings.font_name, "MS Sans Serif");
  EXPECT_EQ(settings.font_size, 10);
  for (size_t i = 0; i < tessel::kWebLinkCount; ++i) {
    const auto link = static_cast<WebLink>(i);
    EXPECT_EQ(settings.Address(link), tessel::DefaultWebLinkAddress(link));
  }
}

TEST(AppSettings, RoundTripsThroughTheFileKeepingStaleEntries) {
  ScratchDir dir;
  const std::string name = dir.File("config/lumenor/Vantor.ini");
  const AppSettingsFile file(name);
  AppSettings settings;
  settings.file_history = {"/a/one.txt", "/b/two.txt", "/c/three.txt"};
  settings.font_name = "Serif";
  settings.font_size = 14;
  settings.SetAddress(WebLink::HOME_PAGE, "https://home.lumenor.example/");
  ASSERT_TRUE(file.Write(settings));
  // The history shrinks to two names; FileName2 from the first write stays in the file, where the
  // size keeps Read from using it.
  settings.file_history.pop_back();
  ASSERT_TRUE(file.Write(settings));

  const std::string text = ReadWholeFile(name);
  EXPECT_EQ(text.substr(0, text.find("[WebLinks]")),
            "[FileHistory]\n"
            "FileHistorySize=2\n"
            "FileName0=/a/one.txt\n"
            "FileName1=/b/two.txt\n"
            "FileName2=/c/three.txt\n"
            "[FontInformation]\n"
            "FontName=Serif\n"
            "FontSize=14\n");
  EXPECT_NE(text.find("\nHomePage=https://home.lumenor.example/\n"), std::string::npos);
  const AppSettings loaded = file.Read();
  EXPECT_EQ(loaded.file_history, settings.file_history);
  EXPECT_EQ(loaded.font_name, "Serif");
  EXPECT_EQ(loaded.font_size, 14);
  EXPECT_EQ(loaded.web_links, settings.web_links);
}

TEST(AppSettings, DamagedValuesReadAsDefaults) {
  ScratchDir dir;
  WriteWholeFile(dir.File("Vantor.ini"),
                 "[FileHistory]\nFileHistorySize=2\nFileName1=/only/second\n"
                 "[FontInformation]\nFontSize=big\n"
                 "[WebLinks]\nHomePage=\n");
  const AppSettings loaded = AppSettingsFile(dir.File("Vantor.ini")).Read();
  EXPECT_EQ(loaded.file_history, (std::vector<std::string>{"", "/only/second"}));
  EXPECT_EQ(loaded.font_name, "MS Sans Serif");
  EXPECT_EQ(loaded.font_size, 10);
  // A link that is present but empty stays empty, whereas a missing one gets its default.
  EXPECT_EQ(loaded.Address(WebLink::HOME_PAGE), "");
  EXPECT_EQ(loaded.Address(WebLink::SUGGESTIONS_MAIL),
            tessel::DefaultWebLinkAddress(WebLink::SUGGESTIONS_MAIL));

  WriteWholeFile(dir.File("Vantor.ini"), "[FileHistory]\nFileHistorySize=-4\n");
  EXPECT_TRUE(AppSettingsFile(dir.File("Vantor.ini")).Read().file_history.empty());
  // The size is held to 0 through 1000; without the upper limit this one would make the reader
  // build nearly a hundred million empty names.
  WriteWholeFile(dir.File("Vantor.ini"), "[FileHistory]\nFileHistorySize=99999999\n");
  EXPECT_EQ(AppSettingsFile(dir.File("Vantor.ini")).Read().file_history.size(), 1000u);
}

// A name already listed is moved, not added again: /b goes from second to first and the list stays
// at three. Names are compared with their case, so /A is a new entry beside /a.
TEST(AppSettings, OpeningAFileMovesItToTheTopOfTheHistory) {
  AppSettings settings;
  settings.file_history = {"/a", "/b", "/c"};
  settings.AddFileNameToHistoryList("/b");
  EXPECT_EQ(settings.file_history, (std::vector<std::string>{"/b", "/a", "/c"}));
  settings.AddFileNameToHistoryList("/A");
  EXPECT_EQ(settings.file_history, (std::vector<std::string>{"/A", "/b", "/a", "/c"}));
}

TEST(AppSettings, OnlyWebAndMailAddressesMayBeOpened) {
  struct Case {
    const char* address;
    bool openable;
  };
  const Case cases[] = {
      {"https://lumenor.example/", true},
      {"HTTP://lumenor.example", true},
      {"ftp://ftp.lumenor.example/pub/", true},
      {"mailto:someone@lumenor.example", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"/usr/bin/xterm", false},
      {"https:lumenor.example", false},
      {"https://", false},
      {"https:///path", false},
      {"mailto:", false},
      {"https://lumenor.example/a b", false},
      {"https://lumenor.example/\n", false},
      {"", false},
      {"smb://server/share", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tessel::IsOpenableAddress(c.address), c.openable) << c.address;
  }
  for (size_t i = 0; i < tessel::kWebLinkCount; ++i) {
    const auto link = static_cast<WebLink>(i);
    const std::string_view address = tessel::DefaultWebLinkAddress(link);
    EXPECT_TRUE(tessel::IsOpenableAddress(address)) << address;
    EXPECT_NE(address.find("lumenor.example"), std::string_view::npos) << address;
    // Compares with the earlier links, so each pair is checked once. Two links sharing a key would
    // overwrite each other's address in the file.
    for (size_t j = 0; j < i; ++j) {
      EXPECT_NE(tessel::WebLinkKey(static_cast<WebLink>(j)), tessel::WebLinkKey(link));
    }
  }
}

}  // namespace
