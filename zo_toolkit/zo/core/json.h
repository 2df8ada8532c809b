#pragma once

// The toolkit's JSON value with its reader and writer. The dialect is the toolkit's own: eight
// escapes (escape_table), keys written and read without escapes, reals through a printf-style
// format with a point as decimal separator, and a lenient reader that never reports an error:
// whatever it does not recognise reads as null. Text is bytes; UTF-8 passes through unchanged.
//
// Numbers are read and written in the "C" convention on the calling thread only, so calls may run
// on several threads at once. After every from_json and to_json the process's LC_NUMERIC is ""
// (the environment's default), whatever it was before.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zo::json {

// The numbers are fixed: detect_kind yields the same ones.
enum class kind : std::uint8_t {
    null = 0,
    integer = 1,   // signed 32-bit
    real = 2,      // double
    object = 3,
    boolean = 4,
    string = 5,    // any bytes, NUL included
    array = 6,
};

class value;
// Key first. Keys are not unique: every occurrence is a member of its own, kept in place.
using member = std::pair<std::string, value>;
using object = std::vector<member>;   // insertion order, no index
using array = std::vector<value>;

// Character and its two-character escape text, in the order the writer tries them. Tab, the
// other control characters and bytes from 0x80 up have none; there is no \u form.
inline constexpr std::array<std::pair<char, std::string_view>, 8> escape_table{{
    {'\\', "\\\\"},
    {'\'', "\\'"},
    {'"', "\\\""},
    {'\n', "\\n"},
    {'\r', "\\r"},
    {'\v', "\\v"},
    {'\b', "\\b"},
    {'\f', "\\f"},
}};

// One value of one kind; objects and arrays own further values. Read `kind`, then the payload
// member of that kind. A copy is deep; a move leaves the source with its kind and, for string,
// object and array, an empty payload that stays valid.
class value {
public:
    // Containers nested deeper than this read as null (the reader's recursion stays bounded, and
    // so do copying, writing and destroying what it returns).
    static constexpr int max_depth = 512;

    value() noexcept {}
    explicit value(json::kind k);   // the empty payload of that kind: 0, 0.0, false, "", {}, []
    value(std::int32_t v) noexcept;
    value(double v) noexcept;
    value(bool v) noexcept;
    value(std::string v) noexcept;
    value(const char* v);           // a string, never a boolean
    value(const void*) = delete;    // any other pointer would quietly become a boolean
    value(json::object v) noexcept;
    value(json::array v) noexcept;

    value(const value& other);
    value(value&& other) noexcept;
    value& operator=(const value& other);
    value& operator=(value&& other) noexcept;
    ~value();

    // Same kind and equal payloads; members compare in order, keys included. Reals compare as
    // doubles (NaN is unequal to itself).
    friend bool operator==(const value& a, const value& b);
    friend bool operator!=(const value& a, const value& b) { return !(a == b); }

    // Reads the first value of text; the rest of the text is ignored. Never fails: unrecognised
    // text reads as null, an unclosed container ends at the end of the text, an unclosed string is
    // empty. Spaces, tabs, LF and CR outside double- or single-quoted sections are removed first.
    static value from_json(std::string text);

    // The readers below work on text already stripped of whitespace. position is advanced past
    // what was read; it may end beyond the text, and no reader reads outside it.
    static value parse_value(std::string_view text, std::uint64_t& position);
    // The kind that begins with these characters (at most the first five are looked at; spaces,
    // LF and CR at either end are disregarded). integer stands for any number.
    static json::kind detect_kind(std::string_view first_characters);
    // position on the opening double quote.
    static value parse_string(std::string_view text, std::uint64_t& position);
    // A real when the run of digits, signs and points holds a point, else a 32-bit integer
    // (saturated beyond its range).
    static value parse_number(std::string_view text, std::uint64_t& position);
    static value parse_bool(std::string_view text, std::uint64_t& position);
    // position on the opening bracket; closing_index is the index of the matching closing one or
    // the length of the text. Without it, the last character of the text is taken.
    static value parse_array(std::string_view text, std::uint64_t& position, std::uint64_t closing_index);
    static value parse_array(std::string_view text, std::uint64_t& position);
    // As parse_array; a closing_index of 0 stands for the last character.
    static value parse_object(std::string_view text, std::uint64_t& position, std::uint64_t closing_index);
    static value parse_object(std::string_view text, std::uint64_t& position);

    // pretty: objects over lines indented by 4 × level spaces, ", " between array elements;
    // otherwise no space or line break at all. number_format: one printf conversion of a double
    // (flags, width, precision; f F e E g G) with literal text and %% around it; anything else
    // is replaced by "%f" with a warning. Commas the format writes become points. Non-finite
    // reals are written as null. A negative level counts as 0. No line break at the end.
    std::string to_json(bool pretty, int level, const char* number_format) const;

    union payload_storage {
        payload_storage() noexcept {}
        ~payload_storage() {}
        std::int32_t integer;
        double real;
        bool boolean;
        std::string string;
        json::object object;
        json::array array;
    } payload;
    json::kind kind = json::kind::null;

private:
    void destroy() noexcept;
    void take(value& other) noexcept;   // other must not own *this
};

namespace detail {
inline void append_members(json::object&) {}

template <typename K, typename V, typename... Rest>
void append_members(json::object& members, K&& key, V&& v, Rest&&... rest)
{
    members.emplace_back(std::string(std::forward<K>(key)), value(std::forward<V>(v)));
    append_members(members, std::forward<Rest>(rest)...);
}
} // namespace detail

// An object of the given key and value pairs in argument order; a repeated key gives a second
// member. Each value becomes a value of its type: text a string, a 32-bit integer an integer.
template <typename V, typename... Rest>
value make_object(const std::string& key, V&& v, Rest&&... rest)
{
    static_assert(sizeof...(Rest) % 2 == 0, "make_object takes key and value pairs");
    json::object members;
    members.reserve(1 + sizeof...(Rest) / 2);
    members.emplace_back(key, value(std::forward<V>(v)));
    detail::append_members(members, std::forward<Rest>(rest)...);
    return value(std::move(members));
}

} // namespace zo::json
