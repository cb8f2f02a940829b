// The --json output of search, keys and info: always valid JSON, whatever bytes the text,
// its file name or the query hold.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/tessel_runner.h"
#include "json_text.h"
#include "support/scratch_dir.h"

namespace {

using namespace tessel_test;

TEST(CliJsonText, EscapesEveryByteThatIsNotWellFormedUtf8) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string json;
  };
  const Case cases[] = {
      {"quotes and backslashes", "a\"b\\c", "\"a\\\"b\\\\c\""},
      {"control bytes and zero", std::string("\x00\x01\x1f\x7f", 4),
       "\"\\u0000\\u0001\\u001f\\u007f\""},
      {"two-byte letter", "caf\xc3\xa9", "\"caf\xc3\xa9\""},
      {"last code point before the surrogates", "\xed\x9f\xbf", "\"\xed\x9f\xbf\""},
      {"four-byte sequence", "\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\""},
      {"overlong two-byte slash", "\xc0\xaf", "\"\\u00c0\\u00af\""},
      {"overlong three-byte form", "\xe0\x82\xaa", "\"\\u00e0\\u0082\\u00aa\""},
      {"overlong four-byte form", "\xf0\x8f\xbf\xbf", "\"\\u00f0\\u008f\\u00bf\\u00bf\""},
      {"surrogate", "\xed\xa0\x80", "\"\\u00ed\\u00a0\\u0080\""},
      {"past U+10FFFF", "\xf4\x90\x80\x80", "\"\\u00f4\\u0090\\u0080\\u0080\""},
      {"stray continuation bytes", "a\x80\xbf", "\"a\\u0080\\u00bf\""},
      {"sequence cut by the end", "x\xe2\x82", "\"x\\u00e2\\u0082\""},
      {"lead byte before a plain byte", "\xc3z", "\"\\u00c3z\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tessel::JsonText(c.bytes), c.json) << c.name;
  }
}

// Python's json module is strict about UTF-8: it refuses the raw bytes of an overlong form
// or a surrogate, so a parse of each command's output shows that all of them were escaped.
TEST(CliJsonText, SearchKeysAndInfoParseOnATextOfBadBytes) {
  ScratchDir dir;
  const std::string text = dir.File("bad\xed\xa0\x80name.txt");
  const char bad[] = "over\xe0\x82\xaalong sur\xed\xa0\x80rogate stray\x80\xbf ctrl\x01\x1b "
                     "zero\x00 top\xf4\x90\x80\x80 cut\xe2\x82";
  const std::string bad_bytes(bad, sizeof bad - 1);
  WriteWholeFile(text, "Target " + bad_bytes + "\n\nplain target record\n");
  ASSERT_EQ(RunTessel({"index", text, "--mode", "word"}).status, 0);
  const std::vector<std::vector<std::string>> commands = {
      {"search", text, "target | \xe0\x82\xaa", "--json"},
      {"keys", text, "--json"},
      {"info", text, "--json"},
  };
  for (const auto& args : commands) {
    const TesselOutput run = RunTessel(args);
    ASSERT_EQ(run.status, 0) << args[0] << ": " << run.err;
    const TesselOutput parsed =
        RunPython("import json, sys\njson.loads(sys.stdin.buffer.read().decode('utf-8'))\n",
                  run.out);
    EXPECT_EQ(parsed.status, 0) << args[0] << ": " << run.out << parsed.err;
  }
  const TesselOutput search = RunTessel(commands[0]);
  EXPECT_NE(search.out.find("over\\u00e0\\u0082\\u00aalong sur\\u00ed\\u00a0\\u0080rogate "
                            "stray\\u0080\\u00bf"),
            std::string::npos)
      << search.out;
}

}  // namespace
