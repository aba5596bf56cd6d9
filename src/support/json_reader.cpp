#include "support/json_reader.h"

#include <fmt/format.h>

#include <iterator>
#include <set>

#include "support/json_writer.h"

namespace dunra {
namespace {

constexpr std::size_t kMaxDepth = 128;

// Where the lexer stands: the place of the last byte it took and of the one before (a number is
// only known to end when the byte after it has been taken).
struct Cursor {
  JsonPlace last{1, 0};
  JsonPlace before_last{1, 0};
  char last_byte = 0;

  void take(char byte) {
    before_last = last;
    if (last_byte == '\n') last = {last.line + 1, 1};
    else last.column += 1;
    last_byte = byte;
  }

  JsonPlace number_end() const {
    bool part_of_number = (last_byte >= '0' && last_byte <= '9') || last_byte == '.' || last_byte == 'e' ||
                          last_byte == 'E' || last_byte == '+' || last_byte == '-';
    return part_of_number ? last : before_last;
  }
};

// The text's bytes as the lexer takes them, one at a time, moving the cursor.
class CountingIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  CountingIterator(const char* at, Cursor* cursor) : at_(at), cursor_(cursor) {}
  reference operator*() const { return *at_; }
  CountingIterator& operator++() {
    cursor_->take(*at_);
    ++at_;
    return *this;
  }
  CountingIterator operator++(int) {
    auto old = *this;
    ++*this;
    return old;
  }
  bool operator==(const CountingIterator& other) const { return at_ == other.at_; }

 private:
  const char* at_;
  Cursor* cursor_;
};

// Builds the tree; stops at the first problem.
class TreeBuilder : public nlohmann::json_sax<nlohmann::json> {
 public:
  explicit TreeBuilder(const Cursor& cursor) : cursor_(cursor) {}

  bool null() override { return scalar(nullptr, cursor_.last); }
  bool boolean(bool v) override { return scalar(v, cursor_.last); }
  bool number_integer(number_integer_t v) override { return scalar(v, cursor_.number_end()); }
  bool number_unsigned(number_unsigned_t v) override { return scalar(v, cursor_.number_end()); }
  bool number_float(number_float_t v, const string_t&) override { return scalar(v, cursor_.number_end()); }
  bool string(string_t& v) override { return scalar(std::move(v), cursor_.last); }
  bool binary(binary_t&) override { return failure("binary values are not JSON", cursor_.last); }

  bool start_object(std::size_t) override { return open(nlohmann::json::object()); }
  bool start_array(std::size_t) override { return open(nlohmann::json::array()); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }
  bool key(string_t& name) override {
    open_.back().key = std::move(name);
    open_.back().key_place = cursor_.last;
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
    if (done_) return failure("trailing characters", cursor_.last);
    return failure(lexer_message(ex.what()), cursor_.last);
  }

  Result<JsonNode> result() {
    if (error_) return fail(*error_);
    return std::move(root_);
  }

 private:
  struct Open {
    JsonNode node;
    std::string key;
    JsonPlace key_place;
  };

  // nlohmann's text is "[json.exception...] parse error at line L, column C: problem"; the
  // problem is kept and the place given the way every other message gives it.
  // Other errors (a number out of range) are "[json.exception...] problem".
  static std::string lexer_message(std::string_view what) {
    auto column = what.find("column ");
    if (column == std::string_view::npos) {
      auto bracket = what.find("] ");
      return std::string(bracket == std::string_view::npos ? what : what.substr(bracket + 2));
    }
    auto colon = what.find(": ", column);
    return std::string(colon == std::string_view::npos ? what : what.substr(colon + 2));
  }

  bool failure(std::string_view problem, const JsonPlace& place) {
    if (!error_) error_ = fmt::format("{}{}", problem, place_suffix(place));
    return false;
  }

  bool scalar(nlohmann::json value, const JsonPlace& place) {
    JsonNode node;
    node.value = std::move(value);
    node.place = place;
    attach(std::move(node));
    return true;
  }

  bool open(nlohmann::json kind) {
    if (open_.size() >= kMaxDepth) return failure("recursion limit exceeded", cursor_.last);
    Open frame;
    frame.node.value = std::move(kind);
    frame.node.place = cursor_.last;
    open_.push_back(std::move(frame));
    return true;
  }

  bool close() {
    JsonNode node = std::move(open_.back().node);
    node.end = cursor_.last;
    open_.pop_back();
    attach(std::move(node));
    return true;
  }

  void attach(JsonNode node) {
    if (open_.empty()) {
      root_ = std::move(node);
      done_ = true;
      return;
    }
    Open& parent = open_.back();
    if (parent.node.is_array()) parent.node.elements.push_back(std::move(node));
    else parent.node.members.push_back({std::move(parent.key), parent.key_place, std::move(node)});
  }

  const Cursor& cursor_;
  std::vector<Open> open_;
  JsonNode root_;
  bool done_ = false;
  std::optional<std::string> error_;
};

JsonPlace place_of(std::string_view text, std::size_t offset) {
  JsonPlace place{1, 0};
  for (std::size_t i = 0; i <= offset; ++i) {
    if (i > 0 && text[i - 1] == '\n') place = {place.line + 1, 1};
    else place.column += 1;
  }
  return place;
}

// Deeper than the reader's bound, found without recursion: the value may come from outside.
bool deeper_than_bound(const nlohmann::json& value) {
  std::vector<std::pair<const nlohmann::json*, std::size_t>> pending{{&value, 1}};
  while (!pending.empty()) {
    auto [at, depth] = pending.back();
    pending.pop_back();
    if (!at->is_structured()) continue;
    if (depth > kMaxDepth) return true;
    for (const auto& inner : *at) pending.emplace_back(&inner, depth + 1);
  }
  return false;
}

std::optional<std::string> first_repeated_name(const JsonNode& node) {
  std::set<std::string_view> names;
  for (const auto& member : node.members) {
    if (!names.insert(member.name).second) {
      return fmt::format("duplicate field `{}`{}", member.name, place_suffix(*member.place));
    }
    if (auto inner = first_repeated_name(member.value)) return inner;
  }
  for (const auto& element : node.elements) {
    if (auto inner = first_repeated_name(element)) return inner;
  }
  return std::nullopt;
}

}  // namespace

std::string place_suffix(const JsonPlace& place) {
  return fmt::format(" at line {} column {}", place.line, place.column);
}

Result<JsonNode> read_json_tree(std::string_view text) {
  // nlohmann skips a byte-order mark silently; a settings file must not start with one.
  if (text.starts_with("\xEF\xBB\xBF")) return fail("expected value" + place_suffix({1, 1}));
  Cursor cursor;
  TreeBuilder builder(cursor);
  nlohmann::json::sax_parse(CountingIterator(text.data(), &cursor), CountingIterator(text.data() + text.size(), &cursor),
                            &builder);
  auto tree = builder.result();
  // The lexer takes a NUL byte for the end of the input. Inside a string it is refused; so a
  // value that was read whole has the NUL after it, where only white space may stand.
  if (tree) {
    if (auto nul = text.find('\0'); nul != std::string_view::npos) return fail("trailing characters" + place_suffix(place_of(text, nul)));
  }
  return tree;
}

Result<nlohmann::json> read_json_value(std::string_view text) {
  auto tree = read_json_tree(text);
  if (!tree) return fail(tree.error());
  return node_to_value(*tree);
}

Result<nlohmann::json> read_json(std::string_view text) {
  auto tree = read_json_tree(text);
  if (!tree) return fail(tree.error());
  if (auto repeated = first_repeated_name(*tree)) return fail(*repeated);
  return node_to_value(*tree);
}

namespace {

JsonNode node_of(const nlohmann::json& value) {
  JsonNode node;
  if (value.is_array()) {
    node.value = nlohmann::json::array();
    for (const auto& element : value) node.elements.push_back(node_of(element));
  } else if (value.is_object()) {
    node.value = nlohmann::json::object();
    for (const auto& [name, member] : value.items()) node.members.push_back({name, std::nullopt, node_of(member)});
  } else {
    node.value = value;
  }
  return node;
}

}  // namespace

Result<JsonNode> node_from_value(const nlohmann::json& value) {
  if (deeper_than_bound(value)) return fail("recursion limit exceeded");
  return node_of(value);
}

nlohmann::json node_to_value(const JsonNode& node) {
  if (node.is_array()) {
    auto array = nlohmann::json::array();
    for (const auto& element : node.elements) array.push_back(node_to_value(element));
    return array;
  }
  if (node.is_object()) {
    auto object = nlohmann::json::object();
    for (const auto& member : node.members) object[member.name] = node_to_value(member.value);
    return object;
  }
  return node.value;
}

std::string describe_json_value(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null: return "null";
    case nlohmann::json::value_t::boolean: return fmt::format("boolean `{}`", value.get<bool>());
    case nlohmann::json::value_t::number_integer: return fmt::format("integer `{}`", value.get<std::int64_t>());
    case nlohmann::json::value_t::number_unsigned: return fmt::format("integer `{}`", value.get<std::uint64_t>());
    case nlohmann::json::value_t::number_float:
      return fmt::format("floating point `{}`", format_json_float(value.get<double>()));
    case nlohmann::json::value_t::string: return "string " + json_quote(value.get_ref<const std::string&>());
    case nlohmann::json::value_t::array: return "sequence";
    case nlohmann::json::value_t::object: return "map";
    default: return "binary";
  }
}

}  // namespace dunra
