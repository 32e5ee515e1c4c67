#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dbf/table.h"
#include "index/index_keys.h"

namespace tabulon::index {

// The names a key expression may use for a table's fields: the descriptors' names and,
// for a table in a database container, the container's long names (entry i for field i).
struct KeyFieldNames {
  const dbf::Table& table;
  const std::vector<std::string>& longNames;  // empty, or one per field from entry 1
};

// The field a name stands for (letters of either case), 0 when none.
int FieldOfName(const KeyFieldNames& names, std::string_view name);

enum class ValueType { Character, Numeric, Date };

// A parsed key expression: field names, "+" of character parts, UPPER(), STR(n[,len[,dec]]),
// DTOS(), SUBSTR(), LEFT(), RIGHT(), TRIM(), RTRIM(), LTRIM(), ALLTRIM(); and a lone
// numeric or date field.
class KeyExpression {
 public:
  struct Node;
  // nullopt with the reason when the expression is outside that set or names no field.
  static std::optional<KeyExpression> Parse(std::string_view text, const KeyFieldNames& names,
                                            std::string& reason);
  KeyExpression(KeyExpression&&) noexcept;
  KeyExpression& operator=(KeyExpression&&) noexcept;
  ~KeyExpression();

  ValueType type() const;
  // The field of an expression that is a field name alone, else 0.
  int loneField() const;
  // The value on a record (its bytes, the flag being byte 0) as text: character values as
  // they come out, dates as YYYYMMDD or 8 blanks, numbers as their field's bytes.
  void Text(std::string_view record, std::string& out) const;
  // The value of a numeric expression.
  double Number(std::string_view record) const;

 private:
  explicit KeyExpression(std::unique_ptr<Node> root);
  std::unique_ptr<Node> root_;
};

// How an index keeps the keys it is made of; the same bytes a record's key must have.
enum class KeyForm {
  Text,            // character bytes, padded with blanks to the key length
  NulText,         // text padded with NULs (a number's stored text, NUL-ended)
  ClipperNumber,   // STR() with leading zeros, negative numbers' digits turned about
  NdxDouble,       // 8-byte little-endian double
  CompactDouble,   // 8-byte big-endian double, sign bit set or all bits turned about
  CompactInteger,  // 4-byte big-endian integer with its sign bit turned about
};

// Makes the keys of one index from records.
class KeyMaker {
 public:
  // nullopt with the reason when this index's keys cannot be made here: an expression
  // outside the set, a FOR condition, descending order, or a key form the index's values
  // do not name.
  static std::optional<KeyMaker> For(const KeyLayout& layout, const KeyFieldNames& names,
                                     std::string& reason);

  KeyForm form() const { return form_; }
  int keyLength() const { return keyLength_; }
  // The byte compact leaves fill a key's trailing bytes with.
  char trailByte() const { return form_ == KeyForm::Text ? ' ' : '\0'; }
  const KeyExpression& expression() const { return expression_; }

  // The key of a record as the index stores it, keyLength bytes.
  void Make(std::string_view record, std::string& key) const;
  // The stored key turned into bytes whose byte order is the index's order, and back.
  void ToSortable(std::string& key) const;
  void FromSortable(std::string& key) const;

 private:
  KeyMaker(KeyExpression expression, KeyForm form, int keyLength, int decimals)
      : expression_(std::move(expression)),
        form_(form),
        keyLength_(keyLength),
        decimals_(decimals) {}
  KeyExpression expression_;
  KeyForm form_;
  int keyLength_;
  int decimals_;  // of a lone numeric field
};

// The Julian day number of a date given as YYYYMMDD; 0 for blanks or no date.
int64_t JulianDay(std::string_view yyyymmdd);

}  // namespace tabulon::index
