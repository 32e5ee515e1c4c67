/*
 * Checks one table file by weighing its header, field descriptors, size and records against one
 * another, and returns what disagrees as findings. TableChecker::Run fixes the order, and later
 * steps lean on state left by earlier ones: ReadHead fills table_ and start_, CheckRecordLength
 * lays out the fields, and CheckFileSize measures area_, which bounds the record pass and supplies
 * the new count of a count fix. A header or record length that contradicts the descriptors clears
 * layoutTrusted_, and no count fix is offered then. The record pass may run on several threads,
 * each with tallies of its own that are merged after all have ended. A failed read is told in
 * report_.unreadable and ends the check.
 */
#include "check/table_check.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <span>
#include <string_view>
#include <thread>

#include "check/finding_text.h"
#include "check/index_check.h"
#include "check/memo_check.h"
#include "dbf/code_page.h"
#include "dbf/format.h"
#include "dbf/memo.h"
#include "dbf/number_text.h"
#include "platform/text.h"

namespace tabulon::check {

namespace {

// The record pass of a large table uses up to this many workers, one per this many blocks.
constexpr int64_t MaxWorkers = 16;
// Below 32 blocks a table stays on one thread; 32 blocks allow two workers and 256 the full 16.
constexpr int64_t BlocksPerWorker = 16;
// The largest header an unsigned 16-bit header length can give, and one slot after it.
constexpr int64_t LargestHead = 65535 + dbf::DescriptorSize;
// Some writers end the descriptors with this byte instead of the terminator 0x0D.
constexpr uint8_t LineFeed = 0x0A;

// Value fields are tested against their type's rule, Memo fields are parsed as a reference to a
// memo block.
enum class Pass { Value, Memo };

// A field whose every value is looked at in the record pass.
struct FieldCheck {
  int field = 0;     // 1..n
  size_t start = 0;  // index in the record, the flag being 0
  size_t width = 0;  // cut where the record ends
  Pass pass = Pass::Value;
  dbf::ValueRule rule = dbf::ValueRule::None;
  Tally bad;                // values against the rule, or memo values naming no block
  Tally nulls;              // numbers stored as a field of "*"
  Tally beyond;             // memo blocks beyond the memo file's end
  int64_t referencing = 0;  // records naming a memo block
};

// Checks one table, once: Run moves report_ out. It keeps references to the file access and the
// progress hook, so both must outlive it; CheckTable meets this by using a temporary within one
// call.
class TableChecker {
 public:
  TableChecker(const platform::Files& files, const std::string& path, const ProgressHook& progress)
      : files_(files), progress_(progress) {
    report_.path = path;
  }

  TableReport Run();

 private:
  void Add(const FindingCode& code, std::string text, std::vector<int64_t> records = {},
           std::vector<int64_t> offsets = {}) {
    AddFinding(report_.findings, code, std::move(text), std::move(records), std::move(offsets));
  }
  // False ends the check; the report then already holds the reason, as a finding or in unreadable.
  bool ReadHead();
  void CheckVersion();
  void CheckHeaderLength();
  void CheckRecordLength();
  // False when the records start elsewhere than the header length says (reported).
  bool CheckRecordStart();
  void CheckFileSize();
  void PrepareFieldChecks();
  void RecordPass(int64_t records);
  void ReportFieldChecks();
  void OfferCountFix();

  const platform::Files& files_;
  const ProgressHook& progress_;
  TableReport report_;
  dbf::Table table_;
  std::vector<uint8_t> start_;  // the file's first bytes, the whole header area at most
  // Measured by CheckFileSize, and measured again without the tail when the file ends in one.
  dbf::RecordArea area_;
  bool layoutTrusted_ = true;  // header and record length agree with the descriptors
  std::vector<FieldCheck> checks_;
  MemoLookup memo_;
  Tally flags_;
};

// Reads the file's start twice over: raw into start_, where CheckHeaderLength looks for the
// terminator itself, and through ReadTableHead into table_. A file that cannot be read becomes
// unreadable, while one that can be read but makes no sense as a table gets a finding.
bool TableChecker::ReadHead() {
  int error = 0;
  std::optional<platform::File> file = files_.Open(report_.path, platform::OpenMode::Read, &error);
  if (!file) {
    report_.unreadable = std::strerror(error);
    return false;
  }
  table_.path = report_.path;
  table_.handle = std::move(*file);
  report_.fileSize = table_.handle.Length();
  if (report_.fileSize < 0) {
    // A negative length carries a negated errno value, as a negative result of ReadAt does below.
    report_.unreadable = std::strerror(static_cast<int>(-report_.fileSize));
    return false;
  }
  // A small file gives a start_ shorter than the header area, so later steps must test its size
  // before indexing it.
  start_.resize(static_cast<size_t>(std::min(report_.fileSize, LargestHead)));
  const int64_t got = table_.handle.ReadAt(0, start_.data(), static_cast<int64_t>(start_.size()));
  // The length was measured just before, so fewer bytes than asked for mean the file changed
  // meanwhile.
  if (got != static_cast<int64_t>(start_.size())) {
    report_.unreadable =
        got < 0 ? std::strerror(static_cast<int>(-got)) : "the file got shorter while read";
    return false;
  }
  // An empty file also ends here: zero bytes asked for and zero got pass the test above.
  if (report_.fileSize < dbf::HeaderSize) {
    Add(Code("not-a-table"), "the file holds " + Plural(report_.fileSize, "byte", "bytes") +
                                 ", fewer than the 32 of a table header");
    return false;
  }

  const dbf::HeadResult result = dbf::ReadTableHead(table_.handle, table_);
  // Set for refused heads too, so that the report can still show the header values that led to the
  // refusal.
  report_.headerRead = result != dbf::HeadResult::HeaderFailure;
  report_.header = table_.header;
  const dbf::TableHeader& header = table_.header;
  if (result == dbf::HeadResult::HeaderFailure) {
    report_.unreadable = "the header could not be read";
    return false;
  }
  if (result == dbf::HeadResult::Refused) {
    const std::string refusal = dbf::RefusalText(table_);
    // A level-7 descriptor with a type letter the layout does not define: its records'
    // layout would be a guess.
    if (!table_.descriptorRefusal.empty()) {
      Add(Code("unsupported-version"),
          "version byte " + Hex(header.version()) +
              ": a dBASE 7 table with a field this program does not read (\"" + refusal + "\")");
      return false;
    }
    // The refusal decides which header value is blamed. None shares the header length's case, so a
    // refusal without a reason of its own still leaves a finding.
    switch (dbf::RefusalOf(table_)) {
      case dbf::Refusal::OtherLayout:
        Add(Code("unsupported-version"),
            "version byte 0x02 with values that cannot fit the file: a dBASE II table, a "
            "format this program does not read (\"" +
                refusal + "\")");
        break;
      case dbf::Refusal::RecordLength:
        Add(Code("bad-record-length"),
            "record length " + Number(header.recordLength()) +
                " leaves no room for the deletion flag (\"" + refusal + "\")",
            {}, {dbf::RecordLengthOffset});
        break;
      case dbf::Refusal::HeaderLength:
      case dbf::Refusal::None:
        Add(Code("bad-header-length"),
            "header length " + Number(header.headerLength()) +
                (header.headerLength() < dbf::HeaderSize ? " puts the records over the header"
                 : dbf::IsLevel7(header)
                     ? " puts the records over the 68-byte header, the descriptors or their "
                       "terminator"
                     : " puts the records over the descriptors or their terminator") +
                " (\"" + refusal + "\")",
            {}, {dbf::HeaderLengthOffset});
        break;
    }
    return false;
  }
  if (result == dbf::HeadResult::FieldsFailure) {
    Add(Code("descriptors-cut"), "the file ends at offset " + Number(report_.fileSize) +
                                     ", inside the field descriptors the header length " +
                                     Number(header.headerLength()) + " makes room for");
    return false;
  }
  // Fields are numbered from 1. The closing 0 is the record offset, which CheckRecordLength fills
  // in once the layout is computed.
  for (int i = 1; i <= table_.fieldCount(); ++i) {
    const dbf::FieldDescriptor& field = table_.field(i);
    report_.fields.push_back(
        {dbf::FieldName(table_, i), field.type(), field.Length(), field.Decimals(), 0});
  }
  return true;
}

void TableChecker::CheckVersion() {
  // The test compares with the default text of VersionMeaning, so the two strings must stay the
  // same. An unknown version is reported and the check goes on.
  const uint8_t version = table_.header.version();
  if (VersionMeaning(version) == "unknown")
    Add(Code("unknown-version"), "version byte " + Hex(version) + " is none this program knows", {},
        {0});
  const uint8_t driver = table_.header.bytes[dbf::LanguageDriverOffset];
  // A zero byte gives no finding. Any other value is reported even when its code page is known,
  // with one of three texts: driver unknown, page shown, or meaning known without a page to show.
  if (driver != 0) {
    const dbf::LanguageDriver* known = dbf::FindLanguageDriver(driver);
    Add(Code("language-driver"),
        "language driver " + Hex(driver) + ": " +
            (!known ? std::string("a code page this program does not know")
             : known->page
                 ? std::string(known->meaning)
                 : std::string(known->meaning) + ", a code page this program does not show"),
        {}, {29});
  }
}

// Works out where the records should start from the terminator's place and compares that with the
// stored header length. The result decides whether layoutTrusted_ holds.
void TableChecker::CheckHeaderLength() {
  // ReadTableHead has found the terminator of a level-7 table right after its 48-byte
  // descriptors and refused a header length that leaves no room for it; the bytes after it
  // hold the field properties, so a longer header length is no mismatch.
  if (dbf::IsLevel7(table_.header)) return;
  const int64_t headerLength = table_.header.headerLength();
  // The slot at the header length itself is looked at too: a header length one short of
  // the terminator leaves it as the first record's flag byte.
  const size_t span = std::min(start_.size(), static_cast<size_t>(headerLength) + 1);
  // The search looks at start_ up to and including the byte at the header length, cut to what the
  // file holds.
  const std::optional<int64_t> terminator = dbf::TerminatorOffset(std::span(start_.data(), span));
  if (!terminator) {
    // Some writers end the descriptors with a line feed: where the header length puts the
    // terminator, its slot holds 0x0A, and the table reads as the header says.
    const int64_t slot =
        headerLength - 1 - (dbf::HasBacklink(table_.header.version()) ? dbf::BacklinkSize : 0);
    // The slot must lie past the header, on a descriptor boundary and within the bytes read. With
    // header length 129 and no backlink it is 128, and (128 - 32) / 32 = 3 descriptors stand
    // before it. layoutTrusted_ stays true in this case.
    if (slot >= dbf::HeaderSize && (slot - dbf::HeaderSize) % dbf::DescriptorSize == 0 &&
        slot < static_cast<int64_t>(start_.size()) &&
        start_[static_cast<size_t>(slot)] == LineFeed) {
      Add(Code("terminator-0a"),
          "0x0A instead of the descriptor terminator 0x0D at offset " + Number(slot) + ", after " +
              Plural((slot - dbf::HeaderSize) / dbf::DescriptorSize, "descriptor", "descriptors") +
              ", where the header length " + Number(headerLength) + " puts it",
          {}, {slot});
      return;
    }
    // Without a terminator the number of descriptors cannot be confirmed, so the layout built on
    // them must not lead to a count fix.
    layoutTrusted_ = false;
    Add(Code("terminator-missing"),
        "no descriptor terminator (0x0D) starts a descriptor slot from offset 32 to the header "
        "length " +
            Number(headerLength) + "; " + Plural(table_.fieldCount(), "descriptor", "descriptors") +
            " read",
        {}, {dbf::HeaderLengthOffset});
    return;
  }
  const int64_t descriptors = (*terminator - dbf::HeaderSize) / dbf::DescriptorSize;
  const bool backlink = dbf::HasBacklink(table_.header.version());
  // The records follow the terminator directly, or the backlink after it. A terminator at 128
  // expects 129, or 128 + 1 + 263 = 392 with a backlink.
  const int64_t expected = *terminator + 1 + (backlink ? dbf::BacklinkSize : 0);
  if (expected == headerLength) return;
  std::string text = "header length " + Number(headerLength) +
                     ", but the terminator stands at offset " + Number(*terminator) + " after " +
                     Plural(descriptors, "descriptor", "descriptors") + ": " +
                     (backlink ? Number(*terminator + 1) + " + 263 bytes kept after it = " : "") +
                     Number(expected) + " expected";
  // Too short a header length puts the first record on header bytes. If it is at or before the
  // terminator, it misses it; otherwise the records begin within the backlink, the one area that
  // can lie between the terminator and the expected start.
  if (headerLength < expected) {
    layoutTrusted_ = false;
    text += *terminator >= headerLength ? " (the header length misses the terminator)"
                                        : " (the records start inside the header area)";
    Add(Code("header-length-mismatch"), text, {}, {dbf::HeaderLengthOffset, *terminator});
  } else {
    // A gap leaves the layout trusted, since the records can still start where the header length
    // says; the finding is given in its milder form.
    text += " (" + Plural(headerLength - expected, "byte", "bytes") +
            " between the header and the records)";
    Add(Code("header-length-mismatch").Milder(), text, {}, {dbf::HeaderLengthOffset, *terminator});
  }
}

// Compares the stored record length with the sum of the field widths. The computed offsets go into
// the report before the comparison, so they are shown even when it fails.
void TableChecker::CheckRecordLength() {
  const int sum = dbf::ComputeLayout(table_);
  for (int i = 1; i <= table_.fieldCount(); ++i)
    report_.fields[static_cast<size_t>(i - 1)].recordOffset = table_.field(i).recordOffset();
  if (dbf::CheckRecordLength(table_, sum)) return;
  layoutTrusted_ = false;
  // The sum leaves out the deletion flag: fields of 10 and 5 bytes need a record length of 16. It
  // is widened before the 1 is added so that the addition cannot overflow an int.
  Add(Code("record-length-mismatch"),
      "record length " + Number(table_.header.recordLength()) + ", but the " +
          Plural(table_.fieldCount(), "field takes ", "fields take ") + Number(sum) +
          " bytes + 1 for the deletion flag = " + Number(int64_t{sum} + 1) + " (\"" +
          dbf::RecordLengthWrongText + "\")",
      {}, {dbf::RecordLengthOffset});
}

// Compares the record count with what the file has room for. The cases are tried from the most to
// the least specific, and those that settle the matter return early, so the size comparison at the
// end sees neither a cut header area nor a recognised tail.
void TableChecker::CheckFileSize() {
  const int64_t size = report_.fileSize;
  const int64_t headerLength = table_.header.headerLength();
  const int64_t recordLength = table_.header.recordLength();
  const int64_t count = table_.header.recordCount();
  uint8_t last = 0;
  // A last byte that cannot be read counts as no marker.
  const bool lastIsMarker =
      size > 0 && table_.handle.ReadAt(size - 1, &last, 1) == 1 && last == dbf::EndOfFileMarker;
  area_ = dbf::MeasureRecordArea(size, headerLength, recordLength, lastIsMarker);
  // Where the counted records end, in 64 bits so that a large count times the record length cannot
  // overflow. Header length 129 with 10 records of 50 bytes gives 629.
  const int64_t dataEnd = headerLength + count * recordLength;

  if (size < headerLength) {
    Add(Code("header-area-cut"),
        "the file ends at offset " + Number(size) + ", before the header length " +
            Number(headerLength) + "; header says " + Plural(count, "record", "records"),
        {}, {size});
    return;
  }
  // One marker right after the counted records agrees with the count even where the size
  // check counts it as a record of its own (a record length of 1).
  if (lastIsMarker && size - 1 == dataEnd) return;
  // Zero bytes and markers in whole records' worth at the end are no records: the count
  // is weighed against the records before them.
  if (const std::optional<dbf::GarbageTail> tail =
          dbf::FindGarbageTail(table_.handle, headerLength, recordLength, count, size)) {
    Add(Code("garbage-tail"),
        Plural(tail->length, "byte", "bytes") + " at offset " + Number(tail->offset) +
            ", after the last record, are only 0x00 and 0x1A (" +
            Plural(tail->length / recordLength, "whole record's worth", "whole records' worth") +
            "): a tail, not records",
        {}, {tail->offset});
    report_.tailFix = TailFix{tail->offset, tail->length};
    // Measured again up to the tail, so that the record pass does not read it as records and a
    // count fix does not count it.
    area_ = dbf::MeasureRecordArea(tail->offset, headerLength, recordLength, false);
    if (area_.records > count) {
      Add(Code("count-below-file"),
          "header says " + Plural(count, "record", "records") + ", the file holds " +
              Number(area_.records) + " before the tail",
          {count + 1}, {dataEnd});
    }
    return;
  }
  const int64_t held = area_.records;
  const std::string parts =
      " and " + Plural(area_.partBytes, "byte", "bytes") + " of " + WithOrdinal(held + 1);
  // With header length 129, 50-byte records, a count of 10 and 8 held, record 9 is the first one
  // missing, at 129 + 8 * 50 = 529.
  if (count > held) {
    Add(Code("count-exceeds-file"),
        "header says " + Plural(count, "record", "records") + ", the file holds " + Number(held) +
            parts,
        {held + 1}, {headerLength + held * recordLength});
  } else if (count < held) {
    // The first record the count leaves out starts where the counted ones end, hence count + 1 and
    // dataEnd.
    Add(Code("count-below-file"),
        "header says " + Plural(count, "record", "records") + ", the file holds " + Number(held) +
            (area_.partBytes > 0 ? parts : ""),
        {count + 1}, {dataEnd});
  } else if (area_.partBytes > 0) {
    // Count and file agree on whole records here, and partBytes above zero means there is a byte
    // at dataEnd to look at. Its value picks the wording.
    uint8_t first = 0;
    (void)table_.handle.ReadAt(dataEnd, &first, 1);
    // a marker in its place with bytes after it is named as such, not as missing
    const std::string what =
        area_.markerTaken ? " (the first is " + Hex(first) + "), before the end-of-file marker"
        : first == 0x1A
            ? ": the end-of-file marker, then " + Plural(area_.partBytes - 1, "byte", "bytes")
            : " (the first is " + Hex(first) + "), and no end-of-file marker";
    Add(Code("bytes-after-data"),
        Plural(area_.partBytes, "byte", "bytes") + " after the last record at offset " +
            Number(dataEnd) + what,
        {}, {dataEnd});
  } else if (!area_.markerTaken) {
    Add(Code("no-end-marker"),
        "no end-of-file marker (0x1A) after the last record, at offset " + Number(dataEnd), {},
        {dataEnd});
  }
}

// Chooses the fields the record pass looks at and bounds each one to the record, so that
// ScanBlocks can slice values without testing lengths again. CheckRecordLength must have run, as
// the offsets come from its layout.
void TableChecker::PrepareFieldChecks() {
  const size_t recordLength = static_cast<size_t>(table_.header.recordLength());
  bool memoFields = false;
  for (int i = 1; i <= table_.fieldCount(); ++i) {
    const dbf::FieldDescriptor& field = table_.field(i);
    FieldCheck check;
    check.field = i;
    // Record offsets count from 1 with the flag at 1, so the first field has offset 2 and start 1.
    check.start = static_cast<size_t>(field.recordOffset()) - 1;
    // Descriptors may claim more than the record holds. A field starting past its end is skipped,
    // and one crossing it is cut: start 15 and length 10 in a 20-byte record leave a width of 5.
    if (check.start >= recordLength) continue;
    check.width = std::min(static_cast<size_t>(field.Length()), recordLength - check.start);
    check.rule = dbf::RuleOf(field.type());
    if (field.type() == 'M') {
      check.pass = Pass::Memo;
      memoFields = true;
    } else if (check.rule == dbf::ValueRule::None) {
      continue;
    }
    checks_.push_back(check);
  }
  // The memo file is looked for when at least one memo field is checked; otherwise memo_ keeps its
  // default state.
  if (memoFields) memo_ = FindMemoFile(files_, report_.path, table_.header.version());
}

// What one worker of the record pass found in its blocks.
struct ScanPart {
  // A copy of the checker's list in the same order, so tallies can be filled without a lock and
  // merged by index.
  std::vector<FieldCheck> checks;
  Tally flags;
  int64_t failedAt = -1;  // the offset of a block that could not be read
  int64_t failure = 0;    // what the read gave there
};

// What all workers share; it is set before they start and only read by them.
struct ScanLayout {
  int64_t headerLength = 0;
  int64_t recordLength = 0;
  int64_t records = 0;
  int64_t perBlock = 0;
  const dbf::MemoGeometry* memo = nullptr;  // without a memo file, nullptr
};

// Blocks first, first + step, ... of the record area, each read once with one call.
void ScanBlocks(platform::File& file, const ScanLayout& layout, int64_t first, int64_t step,
                ScanPart& part, std::atomic<int64_t>& checked, const ProgressHook* progress) {
  const int64_t recordLength = layout.recordLength;
  // One buffer serves all blocks of this worker. A table smaller than a block gets one just large
  // enough for its records.
  std::vector<char> block(
      static_cast<size_t>(std::min(layout.perBlock, layout.records) * recordLength));
  // Worker 1 of 3 takes blocks 1, 4, 7 and so on, so the workers together cover each block once. A
  // worker whose first block lies past the end does nothing.
  for (int64_t blockIndex = first; blockIndex * layout.perBlock < layout.records;
       blockIndex += step) {
    // Blocks count from 0, records from 1. With 100 per block and 250 records, block 2 starts at
    // record 201 and holds min(100, 250 - 201 + 1) = 50.
    const int64_t firstRecord = blockIndex * layout.perBlock + 1;
    const int64_t inBlock = std::min(layout.perBlock, layout.records - firstRecord + 1);
    const int64_t fileOffset = layout.headerLength + (firstRecord - 1) * recordLength;
    const int64_t want = inBlock * recordLength;
    const int64_t got = file.ReadAt(fileOffset, block.data(), want);
    // A short read stops this worker and records how much came; the others carry on with their own
    // blocks.
    if (got != want) {
      part.failedAt = fileOffset;
      part.failure = got;
      return;
    }
    for (int64_t k = 0; k < inBlock; ++k) {
      const char* record = block.data() + k * recordLength;
      const int64_t recordNumber = firstRecord + k;
      const int64_t recordOffset = fileOffset + k * recordLength;
      if (record[0] != ' ' && record[0] != '*') part.flags.Add(recordNumber, recordOffset);
      for (FieldCheck& check : part.checks) {
        const std::string_view value(record + check.start, check.width);
        if (check.pass == Pass::Value) {
          // Null numbers break the number rule as well, so they are told apart after it fails and
          // tallied on their own.
          if (!dbf::FollowsRule(check.rule, value)) {
            Tally& tally = check.rule == dbf::ValueRule::Number && dbf::IsNullNumber(value)
                               ? check.nulls
                               : check.bad;
            tally.Add(recordNumber, recordOffset + static_cast<int64_t>(check.start));
          }
          continue;
        }
        const dbf::MemoReference reference = dbf::ParseMemoReference(value);
        switch (reference.kind) {
          case dbf::MemoReference::Kind::Empty:
            break;
          case dbf::MemoReference::Kind::Bad:
            check.bad.Add(recordNumber, recordOffset + static_cast<int64_t>(check.start));
            break;
          case dbf::MemoReference::Kind::Block:
            // References are counted even without a memo file, since ReportMemoFile is given their
            // number; whether a block lies beyond the end can be tested only with the file's
            // geometry.
            ++check.referencing;
            if (layout.memo &&
                dbf::BlockProblem(*layout.memo, reference.block) == dbf::MemoStatus::BeyondFile)
              check.beyond.Add(recordNumber, recordOffset + static_cast<int64_t>(check.start));
            break;
        }
      }
    }
    // fetch_add returns the sum before the addition, so want is added again. The total includes
    // other workers' blocks, and the hook's last call may come before they have finished.
    const int64_t total = checked.fetch_add(want) + want;
    if (progress && *progress) (*progress)(total);
  }
}

void TableChecker::RecordPass(int64_t records) {
  ScanLayout layout;
  layout.headerLength = table_.header.headerLength();
  layout.recordLength = table_.header.recordLength();
  layout.records = records;
  // At least one record per block, even when a record is longer than BlockSize. The division
  // relies on ReadHead having turned away a record length without room for the flag.
  layout.perBlock = std::max<int64_t>(1, BlockSize / layout.recordLength);
  if (memo_.state == MemoLookup::State::Found) layout.memo = &memo_.geometry;
  if (records <= 0) return;

  // Large tables are checked by several workers, each taking every n-th block: the checks
  // cost more than reading the blocks from the cache. Each block is still read once.
  const int64_t blocks = (records + layout.perBlock - 1) / layout.perBlock;
  // hardware_concurrency may return 0, which the clamp raises to 1. The inner max keeps the upper
  // bound from falling below the lower one. A table of 80 blocks gets at most 5 workers.
  const int64_t workers =
      std::clamp<int64_t>(std::min<int64_t>(std::thread::hardware_concurrency(), MaxWorkers), 1,
                          std::max<int64_t>(1, blocks / BlocksPerWorker));
  // Sized before any thread starts and not resized afterwards, because the workers hold references
  // to its elements.
  std::vector<ScanPart> parts(static_cast<size_t>(workers));
  for (ScanPart& part : parts) part.checks = checks_;
  std::atomic<int64_t> checked{0};
  {
    // The threads are joined when this block closes, so the merge below reads finished parts. What
    // the workers refer to is declared outside it and outlives them.
    std::vector<std::jthread> threads;
    for (int64_t w = 1; w < workers; ++w) {
      // w is captured by value, as the loop changes it while the threads run.
      threads.emplace_back([&, w] {
        ScanBlocks(table_.handle, layout, w, workers, parts[static_cast<size_t>(w)], checked,
                   nullptr);
      });
    }
    // the progress hook runs on this thread only
    ScanBlocks(table_.handle, layout, 0, workers, parts[0], checked, &progress_);
  }

  int64_t failedAt = -1;
  int64_t failure = 0;
  for (const ScanPart& part : parts) {
    flags_.Merge(part.flags);
    for (size_t i = 0; i < checks_.size(); ++i) {
      checks_[i].bad.Merge(part.checks[i].bad);
      checks_[i].nulls.Merge(part.checks[i].nulls);
      checks_[i].beyond.Merge(part.checks[i].beyond);
      checks_[i].referencing += part.checks[i].referencing;
    }
    // Several workers may fail. The lowest offset is reported, whichever thread failed first.
    if (part.failedAt >= 0 && (failedAt < 0 || part.failedAt < failedAt)) {
      failedAt = part.failedAt;
      failure = part.failure;
    }
  }
  if (failedAt >= 0) {
    // A negative failure is a negated errno value. Otherwise it is the number of bytes that came,
    // and the file ended that far into the block: 300 bytes of a block at 10000 give offset 10300.
    report_.unreadable = failure < 0 ? "read error at offset " + Number(failedAt) + ": " +
                                           std::strerror(static_cast<int>(-failure))
                                     : "the file got shorter while read, at offset " +
                                           Number(failedAt + std::max<int64_t>(failure, 0));
  }
}

// Turns the merged tallies into findings: the flags first, then each field's bad, null and
// out-of-range values, then the memo file as a whole.
void TableChecker::ReportFieldChecks() {
  if (flags_.count > 0) {
    Add(Code("bad-deletion-flag"),
        Plural(flags_.count, "record has a deletion flag", "records have deletion flags") +
            " neither blank nor \"*\": " + RecordList(flags_.records, flags_.count),
        flags_.records, flags_.offsets);
  }
  int64_t referencing = 0;
  std::vector<std::string> memoNames;
  for (const FieldCheck& check : checks_) {
    const std::string name = dbf::FieldName(table_, check.field);
    const std::string type(1, static_cast<char>(table_.field(check.field).type()));
    if (check.pass == Pass::Memo) {
      referencing += check.referencing;
      memoNames.push_back(name);
    }
    if (check.bad.count > 0) {
      // The first two values serve memo fields. PrepareFieldChecks skips other fields without a
      // rule, so the None case below is reached by memo fields alone.
      const FindingCode* code = &Code("memo-value-bad");
      std::string what = "no memo block number";
      switch (check.rule) {
        case dbf::ValueRule::Number:
          code = &Code("bad-number");
          what = "no number";
          break;
        case dbf::ValueRule::Date:
          code = &Code("bad-date");
          what = "no date (8 digits or blanks)";
          break;
        case dbf::ValueRule::Logical:
          code = &Code("bad-logical");
          what = "no logical (T, F, Y, N, ? or a blank)";
          break;
        case dbf::ValueRule::None:
          break;
      }
      Add(*code,
          "field " + name + " (" + type +
              "): " + Plural(check.bad.count, "record holds ", "records hold ") + what + ": " +
              RecordList(check.bad.records, check.bad.count),
          check.bad.records, check.bad.offsets);
    }
    if (check.nulls.count > 0) {
      Add(Code("null-number"),
          "field " + name + " (" + type +
              "): " + Plural(check.nulls.count, "record holds", "records hold") +
              " a null value, a field of \"*\": " +
              RecordList(check.nulls.records, check.nulls.count),
          check.nulls.records, check.nulls.offsets);
    }
    if (check.beyond.count > 0) ReportBlocksBeyondEnd(report_.findings, name, check.beyond, memo_);
  }
  // Called even without memo fields; the list of names is empty then and the version still goes
  // in.
  ReportMemoFile(report_.findings, memo_, memoNames, referencing, table_.header.version());
}

// Puts together a proposal for the header's count and writes nothing; the table was opened for
// reading. It needs a trusted layout and a complete header area, because the new count is derived
// from both lengths.
void TableChecker::OfferCountFix() {
  const int64_t count = table_.header.recordCount();
  if (!layoutTrusted_ || report_.fileSize < table_.header.headerLength()) return;
  if (area_.records == count || area_.records > dbf::MaxRecordCount) return;
  // With a record length of 1 the end marker measures as a record. Header length 33, a count of 10
  // and a size of 44 give 11 records, but 43 = 33 + 10 shows that the count is right.
  if (area_.records == count + 1 &&
      report_.fileSize - 1 == table_.header.headerLength() + count * table_.header.recordLength())
    return;
  CountFix fix;
  fix.oldCount = count;
  fix.newCount = area_.records;
  // The old bytes are kept next to the new ones, which are the count as a little-endian 32-bit
  // number.
  std::copy_n(table_.header.bytes.begin() + CountOffset, 4, fix.oldBytes.begin());
  platform::WriteLe32(fix.newBytes, 0, static_cast<uint32_t>(fix.newCount));
  fix.headerLength = table_.header.headerLength();
  report_.countFix = fix;
}

// The flags are compared with the layout only when the lengths agree with the descriptors;
// otherwise this returns true and the later checks run on the layout as it stands.
bool TableChecker::CheckRecordStart() {
  if (!layoutTrusted_) return true;
  const std::optional<int64_t> start =
      dbf::ShiftedRecordStart(table_.handle, table_, report_.fileSize);
  if (!start) return true;
  const int64_t headerLength = table_.header.headerLength();
  // Negative when the records start before the header length; the text gives the distance without
  // its sign.
  const int64_t shift = *start - headerLength;
  Add(Code("records-shifted"),
      "the records start at offset " + Number(*start) + ", " +
          Plural(shift < 0 ? -shift : shift, "byte", "bytes") + (shift < 0 ? " before" : " after") +
          " the header length " + Number(headerLength) +
          ": the deletion flags line up there and not at the header length",
      {}, {dbf::HeaderLengthOffset, *start});
  return false;
}

// A member is not moved implicitly on return, so report_ is moved by hand; Run cannot be called
// twice on one object.
TableReport TableChecker::Run() {
  if (!ReadHead()) return std::move(report_);
  CheckVersion();
  CheckHeaderLength();
  CheckRecordLength();
  // Values, flags and sizes read from records that start elsewhere would only repeat it.
  if (!CheckRecordStart()) return std::move(report_);
  CheckFileSize();
  PrepareFieldChecks();
  // The smaller of the two numbers, so the pass reads neither past the records the file holds nor
  // past those the header counts.
  const int64_t records = std::min<int64_t>(table_.header.recordCount(), area_.records);
  RecordPass(records);
  // After a read error the partial tallies are dropped, but findings about the header and the size
  // stay in the report.
  if (!report_.unreadable.empty()) return std::move(report_);
  ReportFieldChecks();
  CheckIndexFiles(files_, table_, report_.findings);
  OfferCountFix();
  return std::move(report_);
}

}  // namespace

// False for a report without findings.
bool TableReport::Has(Level level) const {
  return std::any_of(findings.begin(), findings.end(),
                     [level](const Finding& finding) { return finding.level == level; });
}

// The text goes into the JSON report as well as into the test in CheckVersion, so a new version
// byte needs its case here to stop being reported as unknown.
std::string VersionMeaning(uint8_t version) {
  switch (version) {
    case 0x02:
      return "dBASE II or FoxBASE";
    case 0x03:
      return "dBASE III without memo";
    case 0x04:
      return "dBASE 7 without memo";
    case 0x05:
      return "dBASE V without memo";
    case 0x30:
      return "Visual FoxPro";
    case 0x31:
      return "Visual FoxPro with autoincrement";
    case 0x32:
      return "Visual FoxPro with Varchar or Varbinary";
    case 0x43:
      return "dBASE IV SQL table";
    case 0x63:
      return "dBASE IV SQL system";
    case 0x83:
      return "dBASE III with memo";
    case 0x8B:
      return "dBASE IV with memo";
    case 0x8C:
      return "dBASE 7 with memo";
    case 0x8E:
      return "dBASE IV with SQL table";
    case 0xF5:
      return "FoxPro with memo";
    case 0xFB:
      return "FoxBASE";
    default:
      return "unknown";
  }
}

TableReport CheckTable(const platform::Files& files, const std::string& path,
                       const ProgressHook& progress) {
  return TableChecker(files, path, progress).Run();
}

}  // namespace tabulon::check
