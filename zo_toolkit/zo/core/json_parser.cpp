// The lenient reader. Every reader leaves the position on the first character after what it read
// and never moves it backwards; the array and object readers step over one character between
// values, so every parse ends. Any index may lie beyond the text: each read checks it first.

#include "zo/core/json.h"
#include "zo/core/json_p.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <stdlib.h>

namespace zo::json {

namespace {

using position_t = std::uint64_t;

char at(std::string_view text, position_t i) { return i < text.size() ? text[i] : '\0'; }

bool is_number_character(char c) { return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'; }
bool is_trimmed_by_detection(char c) { return c == ' ' || c == '\n' || c == '\r'; }

// Index of the first double quote at or after `from` that no backslash escapes; text.size() when
// there is none.
position_t closing_quote(std::string_view text, position_t from)
{
    for (position_t i = from; i < text.size(); ++i) {
        if (text[i] == '\\')
            ++i;
        else if (text[i] == '"')
            return i;
    }
    return text.size();
}

// The index of the bracket that closes the one at `open`, skipping quoted sections and escaped
// characters; text.size() when the text ends first.
position_t closing_index(std::string_view text, position_t open, char opening, char closing)
{
    int nested = 0;
    char quote = 0;
    for (position_t i = open + 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\') {
            ++i;
        } else if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == opening) {
            ++nested;
        } else if (c == closing) {
            if (nested == 0)
                return i;
            --nested;
        }
    }
    return text.size();
}

// atoi on the digits after an optional sign, saturated to the 32-bit range.
std::int32_t read_integer(std::string_view text, position_t i)
{
    bool negative = false;
    if (at(text, i) == '-' || at(text, i) == '+') {
        negative = at(text, i) == '-';
        ++i;
    }
    std::int64_t magnitude = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        if (magnitude <= std::int64_t(INT_MAX) + 1)
            magnitude = magnitude * 10 + (text[i] - '0');
    }
    const std::int64_t signed_value = negative ? -magnitude : magnitude;
    if (signed_value > INT_MAX)
        return INT_MAX;
    if (signed_value < INT_MIN)
        return INT_MIN;
    return static_cast<std::int32_t>(signed_value);
}

// strtod in the "C" convention from `start`. It may run past the token into an exponent, which is
// the only thing it can take beyond it (the token starts with a sign or digit, so no "inf",
// "nan" or hex form can follow); that part is copied along so the conversion never reads outside
// the text.
double read_real(std::string_view text, position_t start, position_t token_end)
{
    position_t end = token_end;
    if (at(text, end) == 'e' || at(text, end) == 'E') {
        ++end;
        while (end < text.size() && (text[end] == '+' || text[end] == '-' || (text[end] >= '0' && text[end] <= '9')))
            ++end;
    }
    const std::string number(text.substr(start, end - start));
    return ::strtod_l(number.c_str(), nullptr, c_numeric_locale());
}

struct reader {
    std::string_view text;

    value parse_value(position_t& position, int depth) const;
    value parse_array(position_t& position, position_t closing, int depth) const;
    value parse_object(position_t& position, position_t closing, int depth) const;
};

value reader::parse_value(position_t& position, int depth) const
{
    if (position >= text.size()) {
        position += 4;
        return value();
    }
    std::string_view first = text.substr(position, 5);
    const json::kind k = value::detect_kind(first);
    // Skip what detection disregarded, so every reader starts on the character it was chosen by.
    while (k != json::kind::null && is_trimmed_by_detection(text[position]))
        ++position;

    switch (k) {
    case json::kind::string: return value::parse_string(text, position);
    case json::kind::integer: return value::parse_number(text, position);
    case json::kind::boolean: return value::parse_bool(text, position);
    case json::kind::array:
    case json::kind::object: {
        const bool is_array = k == json::kind::array;
        const position_t closing = is_array ? closing_index(text, position, '[', ']') : closing_index(text, position, '{', '}');
        if (depth >= value::max_depth) {
            position = closing + 1;
            return value();
        }
        return is_array ? parse_array(position, closing, depth + 1) : parse_object(position, closing, depth + 1);
    }
    default:
        position += 4;
        return value();
    }
}

value reader::parse_array(position_t& position, position_t closing, int depth) const
{
    value result(json::kind::array);
    for (;;) {
        ++position;   // the bracket, then whatever follows an element (normally a comma)
        if (position >= closing)
            break;
        result.payload.array.push_back(parse_value(position, depth));
    }
    position = closing + 1;
    return result;
}

value reader::parse_object(position_t& position, position_t closing, int depth) const
{
    value result(json::kind::object);
    if (at(text, position) != '{' && at(text, closing) != '}') {
        position = closing + 1;
        return result;
    }
    for (;;) {
        const char stepped_over = at(text, position);   // the brace, then normally a comma
        ++position;
        if (position >= closing)
            break;
        position_t key_start;
        if (text[position] == '"')
            key_start = position + 1;
        else if (stepped_over == '"')   // a member right after a string value, no separator
            key_start = position;
        else
            break;
        const position_t key_end = closing_quote(text, key_start);
        if (key_end >= text.size() || at(text, key_end + 1) != ':')
            break;
        std::string key(text.substr(key_start, key_end - key_start));
        position = key_end + 2;
        value member_value = parse_value(position, depth);
        result.payload.object.emplace_back(std::move(key), std::move(member_value));
    }
    position = closing + 1;
    return result;
}

// The last character's index, for the forms without a closing index; 0 for an empty text.
position_t last_index(std::string_view text) { return text.empty() ? 0 : text.size() - 1; }

} // namespace

value value::from_json(std::string text)
{
    // Whitespace goes outside quoted sections; a backslash escapes the character after it
    // everywhere, so an escaped quote neither opens nor closes a section.
    std::string prepared;
    prepared.reserve(text.size());
    char quote = 0;
    bool escaped = false;
    for (const char c : text) {
        if (escaped) {
            escaped = false;
        } else if (c == '\\') {
            escaped = true;
        } else if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            continue;
        } else if (c == '"' || c == '\'') {
            quote = c;
        }
        prepared.push_back(c);
    }
    text.clear();
    text.shrink_to_fit();

    const numeric_locale_reset reset;
    position_t position = 0;
    return reader{prepared}.parse_value(position, 0);
}

value value::parse_value(std::string_view text, std::uint64_t& position)
{
    return reader{text}.parse_value(position, 0);
}

json::kind value::detect_kind(std::string_view first_characters)
{
    std::string_view s = first_characters.substr(0, 5);
    while (!s.empty() && is_trimmed_by_detection(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && is_trimmed_by_detection(s.back()))
        s.remove_suffix(1);
    if (s.empty())
        return json::kind::null;
    const char c = s.front();
    if (c == '"')
        return json::kind::string;
    if (c == '-' || (c >= '0' && c <= '9'))
        return json::kind::integer;
    if (c == '[')
        return json::kind::array;
    if (c == '{')
        return json::kind::object;
    if (s.substr(0, 4) == "true" || s == "false")
        return json::kind::boolean;
    return json::kind::null;
}

value value::parse_string(std::string_view text, std::uint64_t& position)
{
    const position_t start = position + 1;
    const position_t end = closing_quote(text, start);
    if (start > text.size() || end >= text.size()) {
        // No closing quote: empty, and reading goes on at the end of the text.
        position = std::max<position_t>(position, text.size());
        return value(json::kind::string);
    }
    std::string bytes;
    bytes.reserve(end - start);
    for (position_t i = start; i < end; ++i) {
        const char c = text[i];
        if (c != '\\' || i + 1 >= end) {
            bytes.push_back(c);
            continue;
        }
        const char escape = text[i + 1];
        bool decoded = false;
        for (const auto& row : escape_table) {
            if (row.second[1] == escape) {
                bytes.push_back(row.first);
                decoded = true;
                break;
            }
        }
        if (!decoded) {
            bytes.push_back(c);
            bytes.push_back(escape);
        }
        ++i;
    }
    position = end + 1;
    return value(std::move(bytes));
}

value value::parse_number(std::string_view text, std::uint64_t& position)
{
    const position_t start = position;
    bool has_point = false;
    while (position < text.size() && is_number_character(text[position])) {
        has_point = has_point || text[position] == '.';
        ++position;
    }
    if (has_point)
        return value(read_real(text, start, position));
    return value(read_integer(text, start));
}

value value::parse_bool(std::string_view text, std::uint64_t& position)
{
    if (position < text.size() && text.substr(position, 4) == "true") {
        position += 4;
        return value(true);
    }
    position += 5;
    return value(false);
}

value value::parse_array(std::string_view text, std::uint64_t& position, std::uint64_t closing_index)
{
    return reader{text}.parse_array(position, closing_index, 1);
}

value value::parse_array(std::string_view text, std::uint64_t& position)
{
    if (text.empty())
        return value(json::kind::array);
    return parse_array(text, position, last_index(text));
}

value value::parse_object(std::string_view text, std::uint64_t& position, std::uint64_t closing_index)
{
    if (closing_index == 0)
        closing_index = last_index(text);
    return reader{text}.parse_object(position, closing_index, 1);
}

value value::parse_object(std::string_view text, std::uint64_t& position)
{
    if (text.empty())
        return value(json::kind::object);
    return parse_object(text, position, last_index(text));
}

} // namespace zo::json
