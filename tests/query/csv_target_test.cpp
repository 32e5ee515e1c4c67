// Alt-E to a name ending in .CSV: the matching records that are not deleted as CSV lines.
#include "query/csv_target.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "browser/browser_fixture.h"
#include "platform/key_codes.h"
#include "query/extract.h"
#include "support/child_expectations.h"
#include "support/key_script.h"

namespace tabulon::testing {
namespace {

using K = std::vector<int>;

K Named(const std::string& name) {
  return K{KeyAltE} + Keys(name) + K{KeyEnter};
}
// "Select Fields To Extract?" No, then Esc at the conditions begins: no "Add CRLF?".
const K AllFieldsAllRecords = {'N', KeyEsc};
// "Select Fields To Extract?" Yes, the first field chosen, the list kept, Esc to begin.
const K OneField = {'Y', KeyEnter, KeyEsc, KeyEsc, KeyEsc};

TEST(CsvTarget, QuotesAValueOnlyWhereItMustAndDatesAreCalendarDates) {
  const struct {
    std::string value, field;
  } fields[] = {
      {"plain", "plain"},       {"", ""},
      {"a,b", "\"a,b\""},       {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"a\r\nb", "\"a\r\nb\""}, {"a\nb", "\"a\nb\""},
      {"  lead ", "  lead "},
  };
  for (const auto& c : fields) {
    std::string out;
    query::AppendCsvField(out, c.value);
    EXPECT_EQ(out, c.field) << c.value;
  }
  const struct {
    const char* bytes;
    const char* date;
  } dates[] = {
      {"20240229", "2024-02-29"},
      {"20230229", ""},
      {"19001231", "1900-12-31"},
      {"21000229", ""},
      {"20000229", "2000-02-29"},
      {"00000000", ""},
      {"        ", ""},
      {"2024 1 1", ""},
      {"20241301", ""},
      {"20240431", ""},
      {"2024010", ""},
  };
  for (const auto& c : dates) EXPECT_EQ(query::CsvDate(c.bytes), c.date) << c.bytes;
  for (const char* name : {"OUT.CSV", "out.csv", "Out.Csv", "data/OUT.DBF.CSV"})
    EXPECT_TRUE(query::IsCsvTarget(name)) << name;
  for (const char* name : {"OUT.CSV.DBF", "OUT.CSVX", "CSV", "OUT.TXT"})
    EXPECT_FALSE(query::IsCsvTarget(name)) << name;
}

// Every type as the readers take it, a memo with a comma, quotes and a line end, empty
// values, a deleted record left out and a memo that cannot be read left empty.
TableBuilder Mixed() {
  TableBuilder b;
  b.Version(0x83);
  b.AddField("NAME", 'C', 10).AddField("QTY", 'N', 6, 2).AddField("RATE", 'F', 8, 3);
  b.AddField("SINCE", 'D', 8).AddField("PAID", 'L', 1).AddField("NOTE", 'M', 10);
  b.AddRecord({"Smith, J.", " 12.50", "   1.500", "20240229", "T", "         1"});
  b.AddRecord({"", "", "", "", "?", ""});
  b.AddRecord({"Gone", "     1", "", "20240101", "F", "         2"}, true);
  b.AddRecord({"  lead", "******", "", "20230230", "n", "         2"});
  b.AddRecord({"x\"y", "    -3", " 1.0E+03", "00000000", "Y", "        99"});
  return b;
}

const std::string MixedCsv =
    "NAME,QTY,RATE,SINCE,PAID,NOTE\r\n"
    "\"Smith, J.\",12.50,1.500,2024-02-29,T,\"line one\r\nsays \"\"hi\"\"\"\r\n"
    ",,,,,\r\n"
    "  lead,,,,F,plain\r\n"
    "\"x\"\"y\",-3,1.0E+03,,T,\r\n";

TEST(CsvTarget, WritesEveryFieldAsTheReadersTakeIt) {
  for (const char* name : {"out.csv", "OUT.DBF.CSV"}) {
    SCOPED_TRACE(name);
    BrowserRun r(Mixed());
    r.dir.Write("T.DBT", Dbase3Memo({"line one\r\nsays \"hi\"", "plain"}));
    ASSERT_FALSE(r.Run(Named(name) + AllFieldsAllRecords));
    EXPECT_EQ(r.dir.Read(name), MixedCsv);
    EXPECT_EQ(r.Messages(),
              (std::vector<std::string>{"Done ! - Found  4",
                                        "Memos Not Read: 1, Memo Block Beyond File: 99"}));
    // nothing else in the directory: the temporary name is gone
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(r.dir.path()),
                            std::filesystem::directory_iterator()),
              3);
    EXPECT_EQ(r.FileBytes(), r.original);
  }
}

TEST(CsvTarget, ChosenFieldsInTheirOrderAndTheHelpLine) {
  BrowserRun r(Mixed());
  r.dir.Write("T.DBT", Dbase3Memo({"one", "two"}));
  ASSERT_FALSE(r.Run(K{KeyAltE}));
  EXPECT_EQ(r.Text(25), query::ExtractHelp);
  BrowserRun chosen(Mixed());
  chosen.dir.Write("T.DBT", Dbase3Memo({"one", "two"}));
  ASSERT_FALSE(chosen.Run(Named("Out.Csv") + K{'Y', KeyEsc} + Keys("PAID+NAME") +
                          K{KeyEnter, KeyEsc, KeyEsc, KeyEsc}));
  EXPECT_EQ(chosen.dir.Read("Out.Csv"),
            "PAID,NAME\r\nT,\"Smith, J.\"\r\n,\r\nF,  lead\r\nT,\"x\"\"y\"\r\n");
  EXPECT_NE(chosen.Text(25).find("Search:"), std::string::npos) << chosen.Text(25);
  // one field: an empty value is quoted, or its line would be an empty line that readers
  // skip, and the record would be lost
  BrowserRun one(Mixed());
  one.dir.Write("T.DBT", Dbase3Memo({"one", "two"}));
  ASSERT_FALSE(one.Run(Named("one.csv") + OneField));
  EXPECT_EQ(one.dir.Read("one.csv"), "NAME\r\n\"Smith, J.\"\r\n\"\"\r\n  lead\r\n\"x\"\"y\"\r\n");
}

// Fields picked from the list one after another: each name goes into the list whole.
TEST(CsvTarget, FieldsPickedFromTheListAreExtracted) {
  BrowserRun r(Mixed());
  r.dir.Write("T.DBT", Dbase3Memo({"one", "two"}));
  ASSERT_FALSE(r.Run(Named("two.csv") + K{'Y', KeyEnter, KeyEnter, KeyEsc, KeyEsc, KeyEsc}));
  const std::string csv = r.dir.Read("two.csv");
  EXPECT_EQ(csv.substr(0, csv.find('\r')), "NAME,QTY");
}

// The target takes its name only when the file is whole: a failed write leaves the old
// target, and a target another program made meanwhile is not written over.
TEST(CsvTarget, TheTargetIsReplacedOnlyByAWholeFile) {
  {
    BrowserRun r(Numbered(2));
    r.dir.Write("out.csv", "old");
    ASSERT_FALSE(r.Run(Named("out.csv") + K{'Y'} + AllFieldsAllRecords));
    EXPECT_EQ(r.dir.Read("out.csv"), "NAME\r\nR1\r\nR2\r\n");
  }
  {
    BrowserRun r(Numbered(3));
    r.dir.Write("out.csv", "old");
    r.files.SetFaultHook([&](platform::FileCall call, const std::string& path) {
      return call == platform::FileCall::Write && path != r.Path() ? ENOSPC : 0;
    });
    ASSERT_FALSE(r.Run(Named("out.csv") + K{'Y'} + AllFieldsAllRecords));
    EXPECT_EQ(r.dir.Read("out.csv"), "old");
    EXPECT_EQ(r.Messages(), std::vector<std::string>{"Write Error On: " + (r.dir / "out.csv")});
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(r.dir.path()),
                            std::filesystem::directory_iterator()),
              2);
  }
  {
    BrowserRun r(Mixed());
    r.dir.Write("T.DBT", Dbase3Memo({"one", "two"}));
    r.files.SetFaultHook([&](platform::FileCall call, const std::string&) {
      if ((call == platform::FileCall::Link || call == platform::FileCall::Rename) &&
          !r.dir.Exists("out.csv"))
        r.dir.Write("out.csv", "theirs");
      return 0;
    });
    ASSERT_FALSE(r.Run(Named("out.csv") + AllFieldsAllRecords));
    EXPECT_EQ(r.dir.Read("out.csv"), "theirs");
    EXPECT_EQ(r.Messages(), std::vector<std::string>{(r.dir / "out.csv") + " Exists, Not Written"});
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(r.dir.path()),
                            std::filesystem::directory_iterator()),
              3);
  }
}

bool Installed(const std::string& path) {
  return std::filesystem::exists(path);
}

// Tables python3-dbf writes in 437, 1251 and UTF-8, with memos, extracted to CSV and read
// back by Python's csv module and GDAL's CSV driver: every value as dbfread reads it from
// the table (GDAL reads a CR LF inside quotes as LF), the deleted record left out.
TEST(CsvTarget, ReadBackByTheCsvModuleAndGdalAsDbfreadReadsTheTable) {
  for (const char* module : {"dbf", "dbfread", "osgeo"})
    if (!Installed(std::string("/usr/lib/python3/dist-packages/") + module))
      GTEST_SKIP() << "python3-dbf, python3-dbfread or python3-gdal is not installed";
  const std::string write = R"(
import sys, dbf, datetime
path, kind, page, text = sys.argv[1:5]
t = dbf.Table(path, 'name C(20); qty N(8,2); since D; paid L; note M', dbf_type=kind,
              codepage=page)
t.open(dbf.READ_WRITE)
t.append(('Smith, J.', 12.5, datetime.date(2024, 2, 29), True, 'line one\r\nsays "hi", ok'))
t.append(('', None, None, None, ''))
t.append(('Gone', 1, None, False, 'x'))
dbf.delete(t[-1])
t.append((text, -3, datetime.date(1999, 12, 31), False, text + '\n' + text))
t.close()
)";
  const std::string check = R"(
import sys, csv, datetime, dbfread
from osgeo import ogr
ogr.UseExceptions()
table, encoding, path, chosen = sys.argv[1:5]
t = dbfread.DBF(table, encoding=encoding)
names = chosen.split('+') if chosen else t.field_names
def shown(v):
    if v is None: return ''
    if isinstance(v, bool): return 'T' if v else 'F'
    if isinstance(v, datetime.date): return v.isoformat()
    return v
expected = [[shown(r[f]) for f in names] for r in t]
# GDAL's CSV driver reads a CR LF inside quotes as LF: the file holds the memo's CR LF
def gdal_form(value):
    return value.replace('\r\n', '\n') if isinstance(value, str) else value
def same(got, want):
    if isinstance(want, (int, float)): return got != '' and float(got) == want
    return got == want
rows = list(csv.reader(open(path, newline='', encoding='utf-8')))
problems = []
if rows[0] != names:
    problems.append(('names', rows[0], names))
readers = [('csv', rows[1:], expected)]
# GDAL 3.6's CSV driver opens no file of a single column
if len(names) > 1:
    source = ogr.Open(path)  # the layer lives only as long as its source
    layer = source.GetLayer(0)
    gdal = [[f.GetField(i) or '' for i in range(f.GetFieldCount())] for f in layer]
    defn = layer.GetLayerDefn()
    gdal_names = [defn.GetFieldDefn(i).GetName() for i in range(defn.GetFieldCount())]
    if gdal_names != names:
        problems.append(('gdal names', gdal_names, names))
    readers.append(('gdal', gdal, [[gdal_form(v) for v in r] for r in expected]))
for reader, got, want in readers:
    if len(got) != len(want): problems.append((reader, 'records', len(got), len(want)))
    for g, w in zip(got, want):
        if len(g) != len(w) or not all(same(a, b) for a, b in zip(g, w)):
            problems.append((reader, g, w))
if problems:
    print(problems)
    sys.exit(1)
)";
  const struct {
    const char* kind;
    const char* page;
    const char* text;
    const char* cpg;  // for TABULON, where the language byte names no code page it knows
    const char* encoding;
    const char* fields = "";  // the fields chosen, joined by "+"; empty: every field
  } cases[] = {
      {"db3", "cp437", "Müller, café", "", "cp437"},
      {"db3", "cp1251", "Ёлка, \"ель\"", "", "cp1251"},
      {"vfp", "utf8", "Besançon 東京, é", "UTF-8", "utf-8"},
      // NAME alone, the first field: the second record's empty name alone on its line
      {"db3", "cp1251", "Ёлка, \"ель\"", "", "cp1251", "NAME"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.page) + " " + c.fields);
    Scenario s;
    const std::string table = s.dir / "t.dbf";
    ASSERT_TRUE(
        ExitedWithZero(RunChild({"/usr/bin/python3", "-c", write, table, c.kind, c.page, c.text})));
    if (*c.cpg) s.dir.Write("t.cpg", c.cpg);
    ASSERT_FALSE(s.Run(table, K{KeyEnter, KeyEnter} + Named("out.csv") +
                                  (*c.fields ? OneField : AllFieldsAllRecords)));
    EXPECT_TRUE(s.Shown("Done ! - Found  3")) << s.console.grid().Dump();
    EXPECT_TRUE(ExitedWithZero(RunChild(
        {"/usr/bin/python3", "-c", check, table, c.encoding, s.dir / "out.csv", c.fields})));
  }
}

}  // namespace
}  // namespace tabulon::testing
