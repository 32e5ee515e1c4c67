/*
 * Turns the text of an index's key expression into a tree of nodes, then runs that tree over raw
 * record bytes to make keys in the form an index stores. KeyMaker::For checks the layout, has the
 * expression parsed and picks one key form; Make then fills a key for a record by that form. Types
 * and argument counts are settled while parsing, so evaluation reads the tree without checking it
 * again. A parse or layout that cannot be handled gives an empty result and a reason in words. For
 * NDX numbers, ToSortable and FromSortable change a key to bytes that compare in numeric order and
 * back.
 */
#include "index/key_expression.h"

#include <bit>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dbf/format.h"
#include "platform/text.h"

namespace tabulon::index {

// One step of the parsed expression, owning its arguments. Join and the functions have at least
// args[0], and a function's later arguments are Literal nodes; Eval depends on both.
struct KeyExpression::Node {
  enum class Op {
    Field,
    Literal,
    Join,
    Upper,
    Str,
    Dtos,
    Substr,
    Left,
    Right,
    Trim,
    LTrim,
    AllTrim
  };
  Op op = Op::Field;
  // Sum leaves this default in place for a Join, so it has to stay Character.
  ValueType type = ValueType::Character;
  // a field: its bytes in the record (the flag being byte 0), type letter and decimals
  size_t start = 0;
  size_t length = 0;
  uint8_t fieldType = 0;
  int decimals = 0;
  // Counted from 1; 0 means the node is no field, which loneField passes on.
  int field = 0;
  int64_t literal = 0;
  std::vector<std::unique_ptr<Node>> args;
};

namespace {

using Node = KeyExpression::Node;
using Op = Node::Op;

std::string Capitals(std::string_view text) {
  return platform::Upper(text);
}

struct Token {
  enum class Kind { Name, Number, Open, Close, Comma, Plus, End, Other } kind = Kind::End;
  std::string text;
};

// A recursive descent parser with one token of lookahead. A method that fails sets reason and
// returns null; one that succeeds leaves token_ on the first token it did not use. The text and
// the names are only referred to, so both must outlive the parser.
class Parser {
 public:
  Parser(std::string_view text, const KeyFieldNames& names) : text_(text), names_(names) {
    Advance();
  }

  std::unique_ptr<Node> Expression(std::string& reason) {
    std::unique_ptr<Node> node = Sum(reason);
    // Sum stops at the first token it cannot use, so without this test "NAME CITY" would pass as
    // NAME alone.
    if (node && token_.kind != Token::Kind::End) {
      reason = "\"" + token_.text + "\" where the expression should end";
      return nullptr;
    }
    return node;
  }

 private:
  void Advance() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t')) ++at_;
    // The reset makes the kind End and the text empty: the return below relies on the first, the
    // appending loops on the second.
    token_ = {};
    if (at_ >= text_.size()) return;
    const char c = text_[at_];
    auto isName = [](char k) { return std::isalnum(static_cast<unsigned char>(k)) || k == '_'; };
    // Tested before isName, which takes digits too: "2ND" is read as the number 2 and then the
    // name ND.
    if (std::isdigit(static_cast<unsigned char>(c))) {
      token_.kind = Token::Kind::Number;
      while (at_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[at_])))
        token_.text += text_[at_++];
      return;
    }
    if (isName(c)) {
      token_.kind = Token::Kind::Name;
      while (at_ < text_.size() && isName(text_[at_])) token_.text += text_[at_++];
      return;
    }
    // Quotes, minus signs and points end up as Other, which no rule accepts, so string constants
    // and negative or fractional numbers are refused.
    token_.text = std::string(1, c);
    ++at_;
    switch (c) {
      case '(':
        token_.kind = Token::Kind::Open;
        break;
      case ')':
        token_.kind = Token::Kind::Close;
        break;
      case ',':
        token_.kind = Token::Kind::Comma;
        break;
      case '+':
        token_.kind = Token::Kind::Plus;
        break;
      default:
        token_.kind = Token::Kind::Other;
        break;
    }
  }

  std::unique_ptr<Node> Sum(std::string& reason) {
    std::unique_ptr<Node> first = Term(reason);
    if (!first) return nullptr;
    // A single term goes back unwrapped. A numeric or date field thus keeps its type, and
    // loneField can still see it at the root.
    if (token_.kind != Token::Kind::Plus) return first;
    auto join = std::make_unique<Node>();
    join->op = Op::Join;
    join->args.push_back(std::move(first));
    while (token_.kind == Token::Kind::Plus) {
      Advance();
      std::unique_ptr<Node> next = Term(reason);
      if (!next) return nullptr;
      join->args.push_back(std::move(next));
    }
    // Checked once all parts are read. Numbers and dates must first go through STR() or DTOS(), as
    // in STR(QTY,5)+DTOS(DAY).
    for (const auto& part : join->args) {
      if (part->type != ValueType::Character || part->op == Op::Literal) {
        reason = "\"+\" of parts that are not all character values";
        return nullptr;
      }
    }
    return join;
  }

  std::unique_ptr<Node> Term(std::string& reason) {
    if (token_.kind == Token::Kind::Number) {
      auto node = std::make_unique<Node>();
      node->op = Op::Literal;
      node->type = ValueType::Numeric;
      // More than nine digits count as 999999999, which keeps the conversion in range. Eval and
      // StrText cut such a length down to what the value or the text allows.
      node->literal = token_.text.size() > 9 ? 999999999 : std::atoll(token_.text.c_str());
      Advance();
      return node;
    }
    if (token_.kind != Token::Kind::Name) {
      reason = token_.kind == Token::Kind::End ? "the expression ends too soon"
                                               : "\"" + token_.text + "\" is not read here";
      return nullptr;
    }
    // Copied because Advance replaces token_.
    const std::string name = token_.text;
    Advance();
    // Only a parenthesis makes a name a function, so a field called LEFT can still be used by its
    // bare name.
    if (token_.kind == Token::Kind::Open) {
      Advance();
      return Function(Capitals(name), reason);
    }
    return Field(name, reason);
  }

  std::unique_ptr<Node> Field(const std::string& name, std::string& reason) {
    const int i = FieldOfName(names_, name);
    if (i == 0) {
      reason = "no field named " + name;
      return nullptr;
    }
    const dbf::Table& table = names_.table;
    auto node = std::make_unique<Node>();
    node->op = Op::Field;
    node->field = i;
    // Fields follow one another after the flag byte. With lengths 8 and 10 for the first two
    // fields, the third starts at 1 + 8 + 10 = 19.
    node->start = 1;
    for (int k = 1; k < i; ++k) node->start += static_cast<size_t>(table.field(k).Length());
    node->length = static_cast<size_t>(table.field(i).Length());
    node->fieldType = table.field(i).type();
    node->decimals = table.field(i).Decimals();
    switch (node->fieldType) {
      case 'C':
        node->type = ValueType::Character;
        break;
      case 'N':
      case 'F':
        node->type = ValueType::Numeric;
        break;
      case 'I':
        if (node->length != 4) {
          reason = "field " + name + " of type I is not 4 bytes long";
          return nullptr;
        }
        node->type = ValueType::Numeric;
        break;
      case 'D':
        // DTOS() copies these bytes as they are and JulianDay takes only eight digits, so another
        // length could not give a date key.
        if (node->length != 8) {
          reason = "field " + name + " of type D is not 8 bytes long";
          return nullptr;
        }
        node->type = ValueType::Date;
        break;
      default:
        reason = "field " + name + " is of type " +
                 std::string(1, static_cast<char>(node->fieldType)) +
                 ", whose keys are not made here";
        return nullptr;
    }
    return node;
  }

  // Called with the opening parenthesis already consumed; consumes the closing one. Arguments go
  // through Sum, so calls and joins may nest, as in UPPER(LEFT(NAME,3)+CITY).
  std::unique_ptr<Node> Function(const std::string& name, std::string& reason) {
    struct Known {
      const char* name;
      Op op;
      size_t least, most;
    };
    static constexpr Known Functions[] = {
        {"UPPER", Op::Upper, 1, 1},     {"STR", Op::Str, 1, 3},    {"DTOS", Op::Dtos, 1, 1},
        {"SUBSTR", Op::Substr, 2, 3},   {"LEFT", Op::Left, 2, 2},  {"RIGHT", Op::Right, 2, 2},
        {"TRIM", Op::Trim, 1, 1},       {"RTRIM", Op::Trim, 1, 1}, {"LTRIM", Op::LTrim, 1, 1},
        {"ALLTRIM", Op::AllTrim, 1, 1},
    };
    const Known* known = nullptr;
    for (const Known& k : Functions)
      if (name == k.name) known = &k;
    if (!known) {
      reason = "the function " + name + "() is not read here";
      return nullptr;
    }
    auto node = std::make_unique<Node>();
    node->op = known->op;
    // Empty parentheses skip the loop and are refused by the count check below.
    if (token_.kind != Token::Kind::Close) {
      for (;;) {
        std::unique_ptr<Node> arg = Sum(reason);
        if (!arg) return nullptr;
        node->args.push_back(std::move(arg));
        if (token_.kind != Token::Kind::Comma) break;
        Advance();
      }
    }
    if (token_.kind != Token::Kind::Close) {
      reason = name + "( without its \")\"";
      return nullptr;
    }
    Advance();
    // Has to come before args[0] is read. Each function in the table needs at least one argument,
    // so past this point args[0] exists, here and in Eval.
    if (node->args.size() < known->least || node->args.size() > known->most) {
      reason = name + "() with " + std::to_string(node->args.size()) + " arguments";
      return nullptr;
    }
    // The first argument's type, the rest whole numbers written out.
    const ValueType wanted = node->op == Op::Str    ? ValueType::Numeric
                             : node->op == Op::Dtos ? ValueType::Date
                                                    : ValueType::Character;
    const Node& first = *node->args[0];
    // Functions and joins yield character values, so a numeric or date argument that passes here
    // is a field itself. That is why Eval may hand the argument of STR() straight to FieldNumber.
    // STR(5) is refused.
    if (first.type != wanted || first.op == Op::Literal) {
      reason = name + "() of a value of another type";
      return nullptr;
    }
    // LiteralOr reads the literal member without looking at op, so anything but a number must be
    // stopped here.
    for (size_t i = 1; i < node->args.size(); ++i) {
      if (node->args[i]->op != Op::Literal) {
        reason = name + "() with a length or position that is not a number";
        return nullptr;
      }
    }
    node->type = ValueType::Character;
    return node;
  }

  std::string_view text_;
  const KeyFieldNames& names_;
  size_t at_ = 0;
  Token token_;
};

int64_t LiteralOr(const Node& node, size_t arg, int64_t otherwise) {
  return arg < node.args.size() ? node.args[arg]->literal : otherwise;
}

// The result points into the record and lives no longer than it. A record that ends early gives a
// shorter piece, or an empty one.
std::string_view FieldBytes(const Node& node, std::string_view record) {
  if (node.start >= record.size()) return {};
  return record.substr(node.start, std::min(node.length, record.size() - node.start));
}

double FieldNumber(const Node& node, std::string_view record) {
  const std::string_view bytes = FieldBytes(node, record);
  if (node.fieldType == 'I') {
    if (bytes.size() < 4) return 0;
    uint32_t value = 0;
    for (int k = 3; k >= 0; --k)
      value = value << 8 | static_cast<uint8_t>(bytes[static_cast<size_t>(k)]);
    return static_cast<int32_t>(value);
  }
  char text[64];
  const size_t n = std::min(bytes.size(), sizeof text - 1);
  std::memcpy(text, bytes.data(), n);
  text[n] = '\0';
  // blanks, or anything that is no number, count as 0 as the writers take them
  return std::strtod(text, nullptr) + 0.0;
}

// Appends exactly length bytes, once length is brought into 1 to 64: the number right-justified,
// or asterisks when it does not fit.
void StrText(double value, int64_t length, int64_t decimals, std::string& out) {
  if (length < 1) length = 1;
  if (length > 64) length = 64;
  if (decimals < 0) decimals = 0;
  if (decimals > length) decimals = length;
  // halves round away from zero, as the writers' STR() does; the nudge keeps a value
  // stored as 2.675 (a binary fraction just below it) from rounding down
  const double scale = std::pow(10.0, static_cast<double>(decimals));
  const double scaled = value * scale;
  // For 2.675 with 2 decimals, scaled is just under 267.5; the nudge lifts it over and the result
  // is 2.68. copysign moves negative values the other way, so -2.675 gives -2.68.
  const double rounded = std::round(scaled + std::copysign(1e-7, scaled)) / scale;
  // Room for the longest case: a double can have 309 digits before the point, and a sign, the
  // point and up to 64 decimals are added.
  char text[400];
  // Adding 0.0 turns a negative zero into a plain one, so -0.4 with no decimals prints as 0 and
  // not as -0.
  std::snprintf(text, sizeof text, "%*.*f", static_cast<int>(length), static_cast<int>(decimals),
                rounded + 0.0);
  const size_t n = std::strlen(text);
  // The format's width is only a minimum: 12345 in 4 places prints five characters and becomes
  // "****".
  if (static_cast<int64_t>(n) > length) {
    out.append(static_cast<size_t>(length), '*');
  } else {
    out.append(text, n);
  }
}

void Eval(const Node& node, std::string_view record, std::string& out);

// Evaluates the first argument into a string of its own, for functions that must know the whole
// value before cutting it.
std::string Inner(const Node& node, std::string_view record) {
  std::string value;
  Eval(*node.args[0], record, value);
  return value;
}

// Appends to out and never clears it, which is how a Join strings its parts together.
void Eval(const Node& node, std::string_view record, std::string& out) {
  switch (node.op) {
    case Op::Field:
      out.append(FieldBytes(node, record));
      return;
    case Op::Literal:
      out += std::to_string(node.literal);
      return;
    case Op::Join:
      for (const auto& part : node.args) Eval(*part, record, out);
      return;
    case Op::Upper: {
      // Marks where this node's own bytes begin, so in NAME+UPPER(CITY) the bytes of NAME keep
      // their case.
      const size_t from = out.size();
      Eval(*node.args[0], record, out);
      for (size_t i = from; i < out.size(); ++i) out[i] = platform::UpperChar(out[i]);
      return;
    }
    case Op::Str:
      // STR() defaults to 10 places and no decimals: 12.5 becomes "13" behind eight blanks.
      StrText(FieldNumber(*node.args[0], record), LiteralOr(node, 1, 10), LiteralOr(node, 2, 0),
              out);
      return;
    case Op::Dtos:
      // A date field already holds its text as YYYYMMDD, so its bytes are the result.
      Eval(*node.args[0], record, out);
      return;
    case Op::Substr:
    case Op::Left:
    case Op::Right: {
      const std::string value = Inner(node, record);
      const int64_t size = static_cast<int64_t>(value.size());
      int64_t from = 0, count = 0;
      if (node.op == Op::Substr) {
        // Positions count from 1, and 0 is taken as 1. SUBSTR(NAME,3,2) of "ABCDE" has from 2 and
        // count 2, giving "CD".
        from = std::max<int64_t>(LiteralOr(node, 1, 1), 1) - 1;
        count = LiteralOr(node, 2, size);
      } else if (node.op == Op::Left) {
        count = LiteralOr(node, 1, 0);
      } else {
        // Clipped before the subtraction, or from would be negative when more is asked for than
        // the value holds.
        count = std::min(LiteralOr(node, 1, 0), size);
        from = size - count;
      }
      // A start past the end gives nothing; without this test append would throw for it.
      if (from < size && count > 0)
        out.append(value, static_cast<size_t>(from),
                   static_cast<size_t>(std::min(count, size - from)));
      return;
    }
    case Op::Trim:
    case Op::LTrim:
    case Op::AllTrim: {
      // The result's length varies with the record, so in a Join the later parts move up. Make
      // pads the finished key, not the single parts.
      const std::string value = Inner(node, record);
      size_t begin = 0, end = value.size();
      if (node.op != Op::Trim)
        while (begin < end && value[begin] == ' ') ++begin;
      if (node.op != Op::LTrim)
        while (end > begin && value[end - 1] == ' ') --end;
      out.append(value, begin, end - begin);
      return;
    }
  }
}

// Replaces the whole key. With the high byte first, comparing keys byte by byte gives the order of
// the unsigned values.
void PutBe(uint64_t value, int bytes, std::string& key) {
  key.resize(static_cast<size_t>(bytes));
  for (int i = bytes - 1; i >= 0; --i) {
    key[static_cast<size_t>(i)] = static_cast<char>(value & 0xFF);
    value >>= 8;
  }
}

uint64_t GetBe(std::string_view key) {
  uint64_t value = 0;
  for (char c : key) value = value << 8 | static_cast<uint8_t>(c);
  return value;
}

// Doubles as compact indexes order them: the sign bit set on numbers not below 0, every
// bit turned about on negative ones, high byte first.
uint64_t OrderedBits(double value) {
  // Adding 0.0 folds -0 into 0, which would otherwise get different keys. 1.0 goes from 3FF0... to
  // BFF0..., and -1.0 from BFF0... to 400F..., so -1.0 comes first.
  const uint64_t bits = std::bit_cast<uint64_t>(value + 0.0);
  return (bits >> 63) ? ~bits : bits | (uint64_t{1} << 63);
}

// A set top bit now marks a number not below 0, the reverse of a double's own sign bit.
double FromOrderedBits(uint64_t bits) {
  return std::bit_cast<double>((bits >> 63) ? bits & ~(uint64_t{1} << 63) : ~bits);
}

}  // namespace

// Ignores case and returns the number of the first field whose table name or long name matches, or
// 0. longNames is indexed by field number too and may be shorter than the field list.
int FieldOfName(const KeyFieldNames& names, std::string_view name) {
  const std::string wanted = Capitals(name);
  for (int i = 1; i <= names.table.fieldCount(); ++i) {
    if (Capitals(dbf::FieldName(names.table, i)) == wanted) return i;
    if (static_cast<size_t>(i) < names.longNames.size() &&
        Capitals(names.longNames[static_cast<size_t>(i)]) == wanted)
      return i;
  }
  return 0;
}

KeyExpression::KeyExpression(std::unique_ptr<Node> root) : root_(std::move(root)) {}
// These defaults stand here because Node is complete only in this file, and a unique_ptr needs the
// complete type to destroy it.
KeyExpression::KeyExpression(KeyExpression&&) noexcept = default;
KeyExpression& KeyExpression::operator=(KeyExpression&&) noexcept = default;
KeyExpression::~KeyExpression() = default;

std::optional<KeyExpression> KeyExpression::Parse(std::string_view text, const KeyFieldNames& names,
                                                  std::string& reason) {
  Parser parser(text, names);
  std::unique_ptr<Node> root = parser.Expression(reason);
  if (!root) return std::nullopt;
  // With a bare number refused, a numeric or date root is always a field, which Number and
  // KeyMaker::For count on.
  if (root->op == Op::Literal) {
    reason = "a number alone";
    return std::nullopt;
  }
  return KeyExpression(std::move(root));
}

ValueType KeyExpression::type() const {
  return root_->type;
}

int KeyExpression::loneField() const {
  return root_->op == Op::Field ? root_->field : 0;
}

void KeyExpression::Text(std::string_view record, std::string& out) const {
  out.clear();
  Eval(*root_, record, out);
}

double KeyExpression::Number(std::string_view record) const {
  return root_->op == Op::Field ? FieldNumber(*root_, record) : 0;
}

// Gives 0 for blanks, non-digits or a month or day out of range, so such dates sort before every
// real one.
int64_t JulianDay(std::string_view yyyymmdd) {
  if (yyyymmdd.size() != 8) return 0;
  int64_t digits[8];
  for (size_t i = 0; i < 8; ++i) {
    if (yyyymmdd[i] < '0' || yyyymmdd[i] > '9') return 0;
    digits[i] = yyyymmdd[i] - '0';
  }
  const int64_t year = digits[0] * 1000 + digits[1] * 100 + digits[2] * 10 + digits[3];
  const int64_t month = digits[4] * 10 + digits[5];
  const int64_t day = digits[6] * 10 + digits[7];
  if (month < 1 || month > 12 || day < 1 || day > 31) return 0;
  // the Gregorian calendar's day count from 24 November 4714 BC
  const int64_t a = (14 - month) / 12;
  // Years are counted from March, which puts the leap day last. For 20000101, a is 1, y is 6799
  // and m is 10, and the day number comes to 2451545.
  const int64_t y = year + 4800 - a;
  const int64_t m = month + 12 * a - 3;
  return day + (153 * m + 2) / 5 + 365 * y + y / 4 - y / 100 + y / 400 - 32045;
}

std::optional<KeyMaker> KeyMaker::For(const KeyLayout& layout, const KeyFieldNames& names,
                                      std::string& reason) {
  if (!layout.forExpression.empty()) {
    reason = "it has a FOR condition (" + layout.forExpression + ")";
    return std::nullopt;
  }
  if (layout.descending) {
    reason = "its keys are in descending order";
    return std::nullopt;
  }
  std::optional<KeyExpression> expression = KeyExpression::Parse(layout.expression, names, reason);
  if (!expression) return std::nullopt;
  const int keyLength = layout.keyLength;
  const bool compact = layout.kind == IndexKind::Idx || layout.kind == IndexKind::Cdx;
  const int lone = expression->loneField();
  const int decimals = lone ? names.table.field(lone).Decimals() : 0;
  // Moves the expression out, so it may run only once; each call is part of a return.
  auto make = [&](KeyForm form) {
    return KeyMaker(std::move(*expression), form, keyLength, decimals);
  };
  auto refuse = [&](std::string why) {
    reason = std::move(why);
    return std::nullopt;
  };
  const std::string length = std::to_string(keyLength);
  switch (expression->type()) {
    case ValueType::Character:
      // The numeric flag of an NDX must agree with the expression's type, here and in the numeric
      // case.
      if (layout.kind == IndexKind::Ndx && layout.numeric)
        return refuse("a character expression in a numeric index");
      return make(KeyForm::Text);
    case ValueType::Numeric: {
      // loneField is not 0 here, since a numeric root is a field.
      const dbf::FieldDescriptor& field = names.table.field(expression->loneField());
      if (layout.kind == IndexKind::Ndx) {
        if (!layout.numeric) return refuse("a numeric field in a character index");
        return make(KeyForm::NdxDouble);
      }
      if (layout.kind == IndexKind::Ntx && field.type() != 'I') {
        // Clipper keeps a number as STR() of the field's width; a writer that keeps the
        // field's text ends it with a NUL, one byte longer
        if (keyLength == field.Length()) return make(KeyForm::ClipperNumber);
        if (keyLength == field.Length() + 1) return make(KeyForm::NulText);
        return refuse("a numeric key of " + length + " bytes for a field of " +
                      std::to_string(field.Length()));
      }
      if (compact && field.type() == 'I' && keyLength == 4) return make(KeyForm::CompactInteger);
      if (compact && field.type() != 'I' && keyLength == 8) return make(KeyForm::CompactDouble);
      return refuse("a numeric key of " + length + " bytes");
    }
    case ValueType::Date:
      // A numeric NDX stores a date as its day number. Elsewhere the key must be 8 bytes, either
      // YYYYMMDD text or, in the compact kinds, a double of the day number.
      if (layout.kind == IndexKind::Ndx && layout.numeric) return make(KeyForm::NdxDouble);
      if (keyLength != 8) return refuse("a date key of " + length + " bytes");
      return make(compact ? KeyForm::CompactDouble : KeyForm::Text);
  }
  return refuse("an expression of no known type");
}

void KeyMaker::Make(std::string_view record, std::string& key) const {
  const size_t length = static_cast<size_t>(keyLength_);
  switch (form_) {
    case KeyForm::Text:
    case KeyForm::NulText:
      expression_.Text(record, key);
      // Cuts a long value and pads a short one. For NulText the key is one byte longer than the
      // field, so this adds the closing NUL.
      key.resize(length, form_ == KeyForm::Text ? ' ' : '\0');
      return;
    case KeyForm::ClipperNumber: {
      key.clear();
      const double value = expression_.Number(record);
      const int decimals = decimals_;
      StrText(value, keyLength_, decimals, key);
      size_t i = 0;
      // Leading blanks become zeros: 12.5 in 6 places with 1 decimal is "0012.5".
      for (; i < key.size() && key[i] == ' '; ++i) key[i] = '0';
      if (i < key.size() && key[i] == '-') {
        key[i] = '0';
        for (char& c : key)
          if (c >= '0' && c <= '9') c = static_cast<char>('\\' - c);
      }
      key.resize(length, '0');
      return;
    }
    case KeyForm::NdxDouble:
    case KeyForm::CompactDouble: {
      double value = 0;
      if (expression_.type() == ValueType::Date) {
        std::string date;
        expression_.Text(record, date);
        value = static_cast<double>(JulianDay(date));
      } else {
        value = expression_.Number(record);
      }
      if (form_ == KeyForm::CompactDouble) {
        PutBe(OrderedBits(value), 8, key);
        return;
      }
      // An NDX keeps the double low byte first, so these bytes do not compare in numeric order
      // until ToSortable has changed them.
      uint64_t bits = std::bit_cast<uint64_t>(value + 0.0);
      key.resize(8);
      for (size_t i = 0; i < 8; ++i, bits >>= 8) key[i] = static_cast<char>(bits & 0xFF);
      return;
    }
    case KeyForm::CompactInteger: {
      const auto value = static_cast<int32_t>(expression_.Number(record));
      // Flipping the top bit puts negative values first: -1 becomes 7FFFFFFF, 0 becomes 80000000
      // and 1 becomes 80000001.
      PutBe(static_cast<uint32_t>(value) ^ 0x80000000u, 4, key);
      return;
    }
  }
}

// Changes NdxDouble keys only and leaves the other forms alone, so it can be called whatever the
// form.
void KeyMaker::ToSortable(std::string& key) const {
  if (form_ != KeyForm::NdxDouble || key.size() != 8) return;
  uint64_t bits = 0;
  for (int i = 7; i >= 0; --i) bits = bits << 8 | static_cast<uint8_t>(key[static_cast<size_t>(i)]);
  PutBe(OrderedBits(std::bit_cast<double>(bits)), 8, key);
}

// The exact reverse of ToSortable under the same condition. Make never produces a negative zero,
// so its keys come back byte for byte.
void KeyMaker::FromSortable(std::string& key) const {
  if (form_ != KeyForm::NdxDouble || key.size() != 8) return;
  uint64_t bits = std::bit_cast<uint64_t>(FromOrderedBits(GetBe(key)));
  for (size_t i = 0; i < 8; ++i, bits >>= 8) key[i] = static_cast<char>(bits & 0xFF);
}

}  // namespace tabulon::index
