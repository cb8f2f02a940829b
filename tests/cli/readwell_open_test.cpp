// readwell opens what tessel indexed, and tessel reads what readwell indexed: the record count
// readwell shows after File > Open equals the count tessel reports, both ways round.
#include <QLabel>
#include <QTest>
#include <string>
#include <utility>
#include <vector>

#include "app/indexed_document.h"
#include "app/program_under_test.h"
#include "cli/tessel_runner.h"

namespace {

using tessel_test::ProgramUnderTest;
using tessel_test::RunTessel;
using tessel_test::TesselOutput;

std::vector<std::string> Records(int count) {
  std::vector<std::string> records;
  for (int k = 1; k <= count; ++k) records.push_back("record " + std::to_string(k) + " text");
  return records;
}

// Opens text with File > Open and searches it for a word of every record; the record count
// readwell works with, and the status its search writes.
std::pair<uint32_t, QString> OpenInReadwell(ProgramUnderTest& program, const std::string& text) {
  program.ScriptOpenDialog(QString::fromStdString(text), "OpenIndexedFileButton");
  program.Main().Open2Click();
  program.Main().RunSearch(QStringLiteral("Record"));
  return {program.Main().RecordTotal(), program.Find<QLabel>("StatusPanel0")->text()};
}

}  // namespace

class ReadwellOpenTest : public QObject {
  Q_OBJECT

 private slots:
  void opensADocumentIndexedByTessel() {
    for (const char* mode : {"record", "word"}) {
      ProgramUnderTest program;
      const std::string text = program.scratch.File("Book.txt");
      tessel_test::WriteWholeFile(text, tessel_test::JoinRecords(Records(23)));
      const TesselOutput run = RunTessel({"index", text, "--mode", mode, "--break", "rec"});
      QCOMPARE(run.status, 0);
      const auto [records, status] = OpenInReadwell(program, text);
      QCOMPARE(records, 23u);
      QCOMPARE(status, QStringLiteral("Hit 1 of 23, Record 1 of 23"));
      QVERIFY(program.prompts.messages.empty());
    }
  }

  void tesselReadsADocumentIndexedByReadwellsIndexing() {
    ProgramUnderTest program;
    const std::string text =
        tessel_test::MakeIndexedDocument(program.scratch, "book.txt", Records(17), WORD_MODE, true);
    const auto [records, status] = OpenInReadwell(program, text);
    QCOMPARE(records, 17u);
    QCOMPARE(status, QStringLiteral("Hit 1 of 17, Record 1 of 17"));
    const TesselOutput info = RunTessel({"info", text});
    QCOMPARE(info.status, 0);
    QVERIFY(info.out.find("total records 17") != std::string::npos);
    const TesselOutput search = RunTessel({"search", text, "record", "--count"});
    QCOMPARE(search.out, std::string("17 hits in 17 of 17 records\n"));
  }
};

QTEST_MAIN(ReadwellOpenTest)
#include "readwell_open_test.moc"
