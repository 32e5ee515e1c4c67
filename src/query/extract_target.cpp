/*
 * Writes extracted records either as text lines or as a new table with its own memo file. Both
 * targets build on PlacedFile, which buffers bytes, writes them in blocks to a temporary file and
 * gives that file its real name only in Place. The order of calls is Create, then Add for each
 * record, then Finish; a target dropped before it is placed discards its temporaries. The helpers
 * at the top turn what the user typed into a path and a field list, and the path decides which
 * kind of target is made.
 */
#include "query/extract_target.h"

#include <algorithm>
#include <cerrno>

#include "dbf/format.h"
#include "dbf/record_access.h"
#include "platform/text.h"

namespace tabulon::query {

std::string ExtractTargetPath(const std::string& directory, const std::string& typedName) {
  // only the name itself is looked at: a directory typed before it keeps its dots
  const size_t slash = typedName.rfind('/');
  const std::string_view name =
      std::string_view(typedName).substr(slash == std::string::npos ? 0 : slash + 1);
  // A name with a dot is kept as typed, so OUT.TXT stays as it is, while OUT becomes OUT.DBF.
  if (name.find('.') != std::string_view::npos) return directory + typedName;
  return directory + platform::WithExtensionIfNone(platform::Trim(typedName), ".DBF");
}

// Looks for ".DBF" anywhere in the last part of the path, not just at its end: OUT.DBF.BAK counts
// as a table, but x.dbf/out.txt does not. OUT.DBF.CSV matches too, so callers must test
// IsCsvTarget first.
bool IsTableTarget(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return platform::Upper(name).find(".DBF") != std::string::npos;
}

// Gives field numbers in the order of the text, repeats included. Names must match exactly, and
// one the table does not have is dropped. An empty result stands for the whole record in
// AppendExtracted.
std::vector<int> ParseFieldList(const dbf::Table& table, std::string_view text) {
  std::vector<int> fields;
  const std::string list = platform::TrimRight(text);
  size_t start = 0;
  while (start <= list.size()) {
    size_t plus = list.find('+', start);
    if (plus == std::string::npos) plus = list.size();
    const std::string name = list.substr(start, plus - start);
    // An empty name ends the list, so "A++B" gives only A. This is also how an empty text or a
    // trailing "+" ends: for "A+", start reaches 2, the size of the list, and the name found there
    // is empty.
    if (name.empty()) break;
    for (int i = 1; i <= table.fieldCount(); ++i) {
      if (dbf::FieldName(table, i) == name) {
        fields.push_back(i);
        break;
      }
    }
    start = plus + 1;
  }
  return fields;
}

void AppendExtracted(const dbf::Table& table, const ExtractLayout& layout, std::string_view record,
                     std::string& out) {
  // Without a field list the record goes out as stored, with its flag byte in front.
  if (layout.fields.empty()) {
    out.append(record);
  } else {
    for (int f : layout.fields) {
      const size_t offset = table.field(f).recordOffset();
      // A field that starts outside the record adds nothing, not even blanks, so the line gets
      // shorter by its width.
      if (offset < 1 || offset > record.size()) continue;
      out.append(record.substr(offset - 1, table.field(f).displayWidth()));
    }
  }
  if (layout.lineEnd) out.append("\r\n");
}

PlacedFile::PlacedFile(const platform::Files& files, std::string path, bool replace)
    : files_(files), path_(std::move(path)), replace_(replace), writer_(file_) {}

// Covers each way of giving up: a stopped pass, a failed write, or a factory that drops its target
// after Create failed.
PlacedFile::~PlacedFile() {
  if (created_ && !placed_) files_.DiscardTemporary(file_.handle);
}

bool PlacedFile::Create(int* error) {
  std::optional<platform::File> made = files_.CreateTemporary(path_, 0666, error);
  if (!made) return false;
  file_.handle = std::move(*made);
  created_ = true;
  return true;
}

// True means the bytes were accepted, not that they are in the file: they may wait in buffer_, and
// their write error then shows in a later call. After a failure nothing more is taken.
bool PlacedFile::Append(std::string_view bytes) {
  if (failed_) return false;
  buffer_.append(bytes);
  return buffer_.size() < BlockBytes || Flush();
}

bool PlacedFile::Flush() {
  if (failed_ || buffer_.empty()) return !failed_;
  if (writer_.WriteAt(flushed_, buffer_) != dbf::ChangeCheck::Allowed) {
    failed_ = true;
    return false;
  }
  // flushed_ is the offset of the next block and moves only after a successful write. With
  // flushed_ at 1000 and 24 bytes buffered, the write goes to 1000 and flushed_ becomes 1024.
  flushed_ += static_cast<int64_t>(buffer_.size());
  buffer_.clear();
  return true;
}

// Writes at a given offset, outside the run of appended bytes. The buffer goes out first, so this
// write lands after everything appended so far; flushed_ does not move, and later appends carry on
// where they were.
bool PlacedFile::WriteAt(int64_t fileOffset, std::string_view bytes) {
  if (!Flush()) return false;
  failed_ = writer_.WriteAt(fileOffset, bytes) != dbf::ChangeCheck::Allowed;
  return !failed_;
}

bool PlacedFile::WriteCount(int64_t count) {
  if (!Flush()) return false;
  failed_ = writer_.WriteCount(count) != dbf::ChangeCheck::Allowed;
  return !failed_;
}

// Returns 0 or an errno value, which PlacedEnd translates. The last partial block is still in the
// buffer, so it must be flushed before the file gets its name. If placing fails, the handle stays
// open for the destructor, which needs it to discard the temporary.
int PlacedFile::Place() {
  if (!created_) return EBADF;
  if (!Flush()) return EIO;
  const int placed = files_.PlaceTemporary(file_.handle, path_, replace_);
  placed_ = placed == 0;
  if (placed_) file_.handle.Close();
  return placed;
}

TargetEnd PlacedEnd(int placed) {
  if (placed == 0) return TargetEnd::Placed;
  // EEXIST is kept apart so that the user hears the name is taken and not that writing failed.
  return placed == EEXIST ? TargetEnd::NameTaken : TargetEnd::Failed;
}

namespace {

class TextTarget : public ExtractTarget {
 public:
  TextTarget(const platform::Files& files, const dbf::Table& table, const std::string& path,
             bool replace, ExtractLayout layout)
      : table_(table), layout_(std::move(layout)), file_(files, path, replace) {}

  bool Create(int* error) { return file_.Create(error); }

  bool Add(std::string_view record) override {
    line_.clear();
    AppendExtracted(table_, layout_, record, line_);
    return file_.Append(line_);
  }

  TargetEnd Finish(bool stopped) override {
    if (stopped) return TargetEnd::Stopped;
    return file_.failed() ? TargetEnd::Failed : PlacedEnd(file_.Place());
  }

 private:
  const dbf::Table& table_;
  ExtractLayout layout_;
  PlacedFile file_;
  std::string line_;
};

// A field whose values name memo blocks, as it lies in the record.
struct MemoField {
  size_t start = 0;  // the flag is 0
  size_t length = 0;
};

// Copies the source's header area and records, and moves the memos into a new memo file, so block
// numbers in the copied records are rewritten. An empty memoPath_ means the table has no memo
// fields; memo_ and memoFile_ then stay unset, and records pass through unchanged.
class TableTarget : public ExtractTarget {
 public:
  TableTarget(const platform::Files& files, dbf::Table& table, const std::string& path,
              bool replace, bool replaceMemo)
      : files_(files),
        table_(table),
        format_(dbf::MemoFormatOf(table.header.version())),
        file_(files, path, replace),
        memoPath_(MemoTargetPath(table, path)),
        replaceMemo_(replaceMemo) {}

  bool Create(int* error) {
    // the header area as the file stores it, counting no record yet
    const int64_t headerLength = table_.header.headerLength();
    std::string head(static_cast<size_t>(headerLength), '\0');
    if (table_.handle.ReadAt(0, head.data(), headerLength) != headerLength) {
      if (error) *error = EIO;
      return false;
    }
    // Zeroes the four count bytes in place, so the header keeps its length. Finish writes the real
    // count once it is known.
    head.replace(static_cast<size_t>(dbf::RecordCountOffset), 4, 4, '\0');
    if (!file_.Create(error) || !file_.Append(head)) return false;
    if (memoPath_.empty()) return true;

    const size_t length = table_.record.size();
    for (int f = 1; f <= table_.fieldCount(); ++f) {
      const dbf::FieldDescriptor& field = table_.field(f);
      // For a recordOffset of 0 this wraps to a huge value; the test below rejects such a field
      // before start is used.
      const size_t start = field.recordOffset() - size_t{1};
      if (!dbf::NamesMemoBlocks(field.type(), format_) || field.recordOffset() < 1 ||
          start >= length)
        continue;
      // The length is cut at the end of the record: in a record of 100 bytes, a field of 10
      // starting at 95 is kept as 5.
      memoFields_.push_back({start, std::min<size_t>(field.Length(), length - start)});
    }
    // the source's header keeps its block size; without a source, the format's usual one
    std::string header;
    dbf::MemoFileFound found = dbf::OpenMemoFile(files_, table_.path, format_);
    if (found.file) {
      source_ = std::move(found.file);
      header.resize(static_cast<size_t>(dbf::MemoHeaderSize));
      const int64_t got = source_->ReadAt(0, header.data(), dbf::MemoHeaderSize);
      // A short read keeps just the bytes that arrived, and a negative result counts as none.
      header.resize(static_cast<size_t>(std::max<int64_t>(got, 0)));
    }
    memo_.emplace(format_, header);
    memoFile_.emplace(files_, memoPath_, replaceMemo_);
    return memoFile_->Create(error);
  }

  bool Add(std::string_view record) override {
    if (memoFields_.empty()) {
      ++records_;
      return file_.Append(record);
    }
    // The record is a read-only view, so the new block numbers go into a copy.
    copy_.assign(record);
    for (const MemoField& field : memoFields_) {
      const std::string_view value = std::string_view(copy_).substr(field.start, field.length);
      const dbf::MemoReference reference = dbf::ParseMemoReference(value);
      if (reference.kind == dbf::MemoReference::Kind::Empty) continue;
      std::optional<std::string> stored;
      // stored stays empty when the reference is not a valid block, when there is no source memo
      // file, or when the read fails. All three count as unreadable, and none of them fails the
      // record.
      if (reference.kind == dbf::MemoReference::Kind::Block && source_)
        stored = dbf::StoredMemo(*source_, format_, reference);
      // a memo that cannot be read becomes an empty one, said once at the end
      const int64_t block = stored ? memo_->Add(*stored) : 0;
      if (!stored) ++unreadable_;
      copy_.replace(field.start, field.length, dbf::MemoFieldBytes(field.length, block));
    }
    // Memos collect in memory until they fill a block, which limits how much is held between
    // writes.
    if (memo_->pending().size() >= PlacedFile::BlockBytes && !TakeMemos()) return false;
    ++records_;
    return file_.Append(copy_);
  }

  TargetEnd Finish(bool stopped) override {
    if (stopped) return TargetEnd::Stopped;
    // the records, the marker after them, then the count that covers them
    const char marker = static_cast<char>(dbf::EndOfFileMarker);
    // WriteCount flushes first, so the records and the marker are in the file before the count
    // that covers them.
    if (!file_.Append(std::string_view(&marker, 1)) || !file_.WriteCount(records_))
      return TargetEnd::Failed;
    if (memo_) {
      // The last memos go out before the header at offset 0. The memo file is then placed ahead of
      // the table, so a failure here leaves no table under its name pointing at missing memos.
      if (!TakeMemos() || !memoFile_->WriteAt(0, memo_->Header())) return TargetEnd::Failed;
      if (const TargetEnd placed = PlacedEnd(memoFile_->Place()); placed != TargetEnd::Placed)
        return placed;
    }
    const TargetEnd placed = PlacedEnd(file_.Place());
    // a memo file without its table would be taken for another one's
    if (placed != TargetEnd::Placed && memo_) files_.Remove(memoPath_);
    return placed;
  }

  std::string Afterword() const override { return UnreadableMemosText(unreadable_); }

 private:
  // Needs memo_ and memoFile_ to be set. Taken is called only after the write succeeded, as it
  // tells memo_ that its pending bytes are in the file.
  bool TakeMemos() {
    if (!memoFile_->WriteAt(memo_->pendingOffset(), memo_->pending())) return false;
    memo_->Taken();
    return true;
  }

  const platform::Files& files_;
  dbf::Table& table_;
  dbf::MemoFormat format_;
  PlacedFile file_;
  std::string memoPath_;
  bool replaceMemo_;
  std::vector<MemoField> memoFields_;
  std::optional<platform::File> source_;
  std::optional<dbf::MemoFileWriter> memo_;
  std::optional<PlacedFile> memoFile_;
  std::string copy_;
  int64_t records_ = 0;
  int64_t unreadable_ = 0;
};

}  // namespace

std::unique_ptr<ExtractTarget> MakeTextTarget(const platform::Files& files, const dbf::Table& table,
                                              const std::string& path, bool replace,
                                              ExtractLayout layout, int* error) {
  auto target = std::make_unique<TextTarget>(files, table, path, replace, std::move(layout));
  if (!target->Create(error)) return nullptr;
  return target;
}

std::unique_ptr<ExtractTarget> MakeTableTarget(const platform::Files& files, dbf::Table& table,
                                               const std::string& path, bool replace,
                                               bool replaceMemo, int* error) {
  auto target = std::make_unique<TableTarget>(files, table, path, replace, replaceMemo);
  if (!target->Create(error)) return nullptr;
  return target;
}

// The first field that names memo blocks settles the answer; an empty string means no memo file is
// needed. Extract asks about overwriting the same path that TableTarget later writes, because both
// get it here.
std::string MemoTargetPath(const dbf::Table& table, const std::string& path) {
  const dbf::MemoFormat format = dbf::MemoFormatOf(table.header.version());
  for (int f = 1; f <= table.fieldCount(); ++f) {
    if (dbf::NamesMemoBlocks(table.field(f).type(), format))
      return dbf::MemoPathCandidates(path, format).front();
  }
  return "";
}

// Gives "1 Memo Block Unreadable" for 1, "3 Memo Blocks Unreadable" for 3, and nothing for 0, so
// that no message is shown.
std::string UnreadableMemosText(int64_t count) {
  if (count <= 0) return "";
  return std::to_string(count) +
         (count == 1 ? " Memo Block Unreadable" : " Memo Blocks Unreadable");
}

}  // namespace tabulon::query
