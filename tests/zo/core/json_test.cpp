/*
 * Pins down the JSON value type, its forgiving parser and its writer, mostly through tables of
 * exact texts and directly built values. Further tests send random, cut and altered documents
 * through writing and reading, and let Python read the written files as an independent check.
 * Number conversion depends on the process-wide numeric locale, so the tests that change it hold a
 * guard that puts it back. Expected values come from the small builders at the top, and equality
 * of values does the comparing.
 */
#include "zo/core/json.h"

#include "support/fuzz_entry_points.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using zo::json::kind;
using zo::json::value;

value arr(std::vector<value> elements) { return value(zo::json::array(std::move(elements))); }
value obj(std::vector<zo::json::member> members) { return value(zo::json::object(std::move(members))); }
std::string compact(const value& v) { return v.to_json(false, 0, "%g"); }

// Restores the process's numeric locale and LC_ALL when a test that changes them ends.
class locale_guard {
public:
    // The locale name is copied into a string because a later setlocale call may overwrite the
    // text behind the returned pointer.
    locale_guard()
        : had_lc_all(std::getenv("LC_ALL") != nullptr), lc_all(had_lc_all ? std::getenv("LC_ALL") : ""),
          numeric(std::setlocale(LC_NUMERIC, nullptr))
    {}
    ~locale_guard()
    {
        // An unset LC_ALL and an empty one are different states, so the flag decides between
        // setting it back and removing it.
        if (had_lc_all)
            setenv("LC_ALL", lc_all.c_str(), 1);
        else
            unsetenv("LC_ALL");
        std::setlocale(LC_NUMERIC, numeric.c_str());
    }

    // Makes de_DE.UTF-8 the environment's default; false when the locale is not installed.
    bool use_german_environment()
    {
        setenv("LC_ALL", "de_DE.UTF-8", 1);
        // An empty name makes setlocale read the environment, where LC_ALL outranks LC_NUMERIC.
        // The second call passes nullptr, which only queries, and confirms that the German locale
        // is really in force.
        return std::setlocale(LC_NUMERIC, "") != nullptr && std::string(std::setlocale(LC_NUMERIC, nullptr)) == "de_DE.UTF-8";
    }

private:
    // Must stay declared before lc_all: members are initialised in declaration order, and the
    // initialiser of lc_all reads this flag.
    bool had_lc_all;
    std::string lc_all;
    std::string numeric;
};

TEST(json_value, kinds_carry_their_fixed_numbers)
{
    // The numbers are written out here rather than taken from the enum, so reordering its entries
    // makes the test fail.
    const std::pair<kind, int> rows[] = {{kind::null, 0},   {kind::integer, 1}, {kind::real, 2},  {kind::object, 3},
                                         {kind::boolean, 4}, {kind::string, 5},  {kind::array, 6}};
    for (const auto& r : rows)
        EXPECT_EQ(static_cast<int>(r.first), r.second);
    EXPECT_EQ(value().kind, kind::null);
    EXPECT_EQ(value(7).kind, kind::integer);
    EXPECT_EQ(value(0.5).kind, kind::real);
    EXPECT_EQ(value(true).kind, kind::boolean);
    // Without a constructor of its own, a character pointer would become a bool, since that
    // built-in conversion is preferred to building a std::string.
    EXPECT_EQ(value("text").kind, kind::string);   // a character text is a string, not a boolean
}

TEST(json_value, escape_table_has_eight_rows_in_order)
{
    const std::pair<char, std::string> want[] = {{'\\', "\\\\"}, {'\'', "\\'"}, {'"', "\\\""}, {'\n', "\\n"},
                                                 {'\r', "\\r"},  {'\v', "\\v"}, {'\b', "\\b"},  {'\f', "\\f"}};
    ASSERT_EQ(zo::json::escape_table.size(), 8u);
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(zo::json::escape_table[i].first, want[i].first) << "row " << i;
        EXPECT_EQ(zo::json::escape_table[i].second, want[i].second) << "row " << i;
    }
}

TEST(json_value, copy_is_deep_and_keeps_order_and_repeated_keys)
{
    value source = obj({{"b", value(1)}, {"a", arr({value("x"), obj({})})}, {"b", value(2)}});
    value copy(source);
    ASSERT_EQ(copy, source);
    // Changes a string two containers down, in the array under "a". A copy that shared any level
    // on the way there would show "changed" as well.
    source.payload.object[1].second.payload.array[0].payload.string = "changed";
    EXPECT_EQ(copy.payload.object[1].second.payload.array[0].payload.string, "x");
    EXPECT_EQ(copy.payload.object[0].first, "b");
    EXPECT_EQ(copy.payload.object[2].first, "b");
    // A value built from a kind alone equals an empty container of that kind, not null.
    EXPECT_EQ(value(value(kind::array)), arr({}));
    EXPECT_EQ(value(value(kind::object)), obj({}));
}

TEST(json_value, move_keeps_the_kind_and_empties_containers)
{
    value s("bytes"), o = obj({{"k", value(1)}}), a = arr({value(1)}), i(5), r(0.25), b(true);
    const value ms(std::move(s)), mo(std::move(o)), ma(std::move(a)), mi(std::move(i)), mr(std::move(r)), mb(std::move(b));
    // A moved-from string, object or array is compared with an empty value of the same kind, while
    // integers, reals and booleans keep their content.
    EXPECT_EQ(s, value(kind::string));
    EXPECT_EQ(o, value(kind::object));
    EXPECT_EQ(a, value(kind::array));
    EXPECT_EQ(i, value(5));
    EXPECT_EQ(r, value(0.25));
    EXPECT_EQ(b, value(true));
    EXPECT_EQ(ms, value("bytes"));
    EXPECT_EQ(mo.payload.object.size(), 1u);
    EXPECT_EQ(ma.payload.array.size(), 1u);
}

// The source lives inside the target, so it has to be secured before the target's old content is
// released. The value goes from [[1,2],3] to [1,2] by copy, then to 2 by move.
TEST(json_value, assignment_from_a_part_of_itself)
{
    value v = arr({arr({value(1), value(2)}), value(3)});
    v = v.payload.array[0];
    EXPECT_EQ(v, arr({value(1), value(2)}));
    v = std::move(v.payload.array[1]);
    EXPECT_EQ(v, value(2));
}

TEST(json_value, make_object_keeps_argument_order_and_repeated_keys)
{
    const std::string first = "name";
    // Arguments alternate between key and value. The second "name" must be appended, not replace
    // the first.
    const value v = zo::json::make_object(first, std::string("a"), "edge_length", 32, "name", std::string("b"));
    EXPECT_EQ(v, obj({{"name", value("a")}, {"edge_length", value(32)}, {"name", value("b")}}));
}

// Each input is the exact text; the expected value is built directly.
struct parse_row {
    const char* name;
    std::string input;
    value want;
};

// Malformed text never counts as an error here: each row states which value remains. An element
// that cannot be read becomes null and ends its array, so "[1,,2]" gives [1,null]. Blanks outside
// strings vanish before numbers are read, so "[1 2]" gives [12].
TEST(json_parser, reads_the_lenient_dialect)
{
    const value one(1), two(2);
    // A decimal point makes a number real: "1-2.5" is the real 1.0, while "12-3" is the integer
    // 12. Exponents count only for reals, and their digits are read again as a further element:
    // "[1.5e3,2]" gives 1500.0, 3 and 2, and "[1e5,2]" gives 1, 5 and 2. Escapes pair up from the
    // left, so an escaped backslash followed by n stays a backslash and an n instead of turning
    // into a line feed. Keys keep their escapes undecoded, unlike string values.
    const parse_row rows[] = {
        {"empty", "", value()},
        {"whitespace only", " \t\r\n ", value()},
        {"null", "null", value()},
        {"nul", "nul", value()},
        {"xyz", "xyz", value()},
        {"True", "True", value()},
        {"truex", "truex", value(true)},
        {"falsey", "falsey", value(false)},
        {"42", "42", value(42)},
        {"-17", "-17", value(-17)},
        {"007", "007", value(7)},
        {"lone minus", "-", value(0)},
        {"two minus", "--5", value(0)},
        {"minus nan", "-nan", value(0)},
        {"+5", "+5", value()},
        {".5", ".5", value()},
        {"nan", "nan", value()},
        {"inf", "inf", value()},
        {"1.5", "1.5", value(1.5)},
        {"1.500000", "1.500000", value(1.5)},
        {"1.", "1.", value(1.0)},
        {"-.5", "-.5", value(-0.5)},
        {"1.2.3", "1.2.3", value(1.2)},
        {"12-3", "12-3", value(12)},
        {"1-2.5", "1-2.5", value(1.0)},
        {"1e5", "1e5", value(1)},
        {"[1e5,2]", "[1e5,2]", arr({value(1), value(5), value(2)})},
        {"[1.5e3,2]", "[1.5e3,2]", arr({value(1500.0), value(3), value(2)})},
        {"space inside a string", "\"a b\"", value("a b")},
        {"escaped quote", R"("a\"b")", value("a\"b")},
        {"escaped backslash", R"("a\\")", value("a\\")},
        {"no BS from \\\\b", R"("C:\\boot")", value("C:\\boot")},
        {"no LF from \\\\n", R"("a\\nb")", value("a\\nb")},
        {"LF from \\n", R"("a\nb")", value("a\nb")},
        {"other escapes stay", R"("\t\u0041\/")", value(R"(\t\u0041\/)")},
        {"unclosed string", "\"abc", value("")},
        {"empty array", "[]", arr({})},
        {"empty object", "{}", obj({})},
        {"trailing comma", "[1,2,]", arr({one, two})},
        {"semicolon", "[1;2]", arr({one, two})},
        {"spaces", "[ 1 , 2 ]", arr({one, two})},
        {"unclosed array", "[1,2", arr({one, two})},
        {"no separator", "[1 2]", arr({value(12)})},
        {"leading comma", "[,1]", arr({value()})},
        {"two commas", "[1,,2]", arr({one, value()})},
        {"strings without separator", R"(["x""y"])", arr({value("x"), value()})},
        {"tru", "[tru,1]", arr({value()})},
        {"bracket in a string", R"(["a]",1])", arr({value("a]"), one})},
        {"repeated key", R"({"a":1,"a":2})", obj({{"a", one}, {"a", two}})},
        {"empty key", R"({"":1})", obj({{"", one}})},
        {"trailing comma in object", R"({"a":1,})", obj({{"a", one}})},
        {"members without separator", R"({"a":1"b":2})", obj({{"a", one}, {"b", two}})},
        {"equals sign ends the object", R"({"a":1,"b"=2,"c":3})", obj({{"a", one}})},
        {"key without quotes", "{a:1}", obj({})},
        {"unclosed object", R"({"a":1)", obj({{"a", one}})},
        {"nothing after the colon", R"({"a":)", obj({{"a", value()}})},
        {"key undecoded", R"({"k\"x":1})", obj({{R"(k\"x)", one}})},
        {"key without closing quote", R"({"a\":1})", obj({})},
        {"brace in a string", R"({"a":"}","b":1})", obj({{"a", value("}")}, {"b", one}})},
        {"single quotes", "['a b',1]", arr({value(), value()})},
        {"rest ignored", "[1]x", arr({one})},
        {"indented form", "{\n    \"s\": \"x y\",\n    \"r\": 1.500000\n}", obj({{"s", value("x y")}, {"r", value(1.5)}})},
        // Beyond 32 bits an integer saturates.
        {"INT_MAX", "2147483647", value(INT_MAX)},
        {"above INT_MAX", "2147483648", value(INT_MAX)},
        {"INT_MIN", "-2147483648", value(INT_MIN)},
        {"far below INT_MIN", "-99999999999999999999999", value(INT_MIN)},
        {"real overflow", "1.5e999", value(std::numeric_limits<double>::infinity())},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const value got = value::from_json(r.input);
        EXPECT_EQ(got, r.want) << "got " << compact(got) << ", want " << compact(r.want);
    }
}

// For example, 3 levels give "[[[]]]", whose innermost array is empty.
std::string nested_arrays(int levels) { return std::string(levels, '[') + std::string(levels, ']'); }

TEST(json_parser, depth_is_capped)
{
    // max_depth levels read whole; one more level reads as null in place.
    for (const int levels : {value::max_depth, value::max_depth + 1}) {
        const value v = value::from_json(nested_arrays(levels));
        const value* inner = &v;
        // Starts on level 1 and steps down max_depth - 1 times, so inner ends on level max_depth,
        // the deepest one that is read. It is empty when the text stops there and holds a single
        // null when the text goes one level further.
        for (int i = 1; i < value::max_depth; ++i) {
            ASSERT_EQ(inner->kind, kind::array);
            ASSERT_EQ(inner->payload.array.size(), 1u);
            inner = &inner->payload.array[0];
        }
        EXPECT_EQ(*inner, levels == value::max_depth ? arr({}) : arr({value()}));
    }
    // Reading goes on after a container too deep to read.
    const value after = value::from_json("[" + nested_arrays(5000) + ",7]");
    ASSERT_EQ(after.kind, kind::array);
    // The first element is whatever was kept of the deep nest. Finding 7 as the second one shows
    // that all the skipped closing brackets were passed over, not taken as the end of the outer
    // array.
    ASSERT_EQ(after.payload.array.size(), 2u);
    EXPECT_EQ(after.payload.array[1], value(7));
    // Deep unclosed and mixed nesting end quickly and leave values that copy and write.
    for (const std::string& text : {std::string(200000, '['), std::string(100000, '{') + "\"a\":" + std::string(100000, '['),
                                    [] { std::string s; for (int i = 0; i < 50000; ++i) s += "{\"k\":["; return s; }()}) {
        const value deep = value::from_json(text);
        // Copying, writing and destroying must cope with the nesting as well, not just parsing.
        const value copy(deep);
        EXPECT_FALSE(copy.to_json(true, 0, "%f").empty());
    }
}

TEST(json_parser, readers_stay_inside_their_text)
{
    // The readers take the position by reference: it says where to start and is moved on past what
    // was read. The checks on it matter because a caller's loop ends only if the position keeps
    // advancing.
    std::uint64_t position = 0;
    EXPECT_EQ(value::parse_array("", position), arr({}));
    position = 0;
    EXPECT_EQ(value::parse_object("", position), obj({}));
    // The closing index may equal the length: the object reader looks at the character there.
    position = 0;
    // The text has 6 characters, so closing index 6 is one past the last of them. The position
    // ends at 7, beyond that index, just as it would after a real brace.
    EXPECT_EQ(value::parse_object(R"({"a":1)", position, 6), obj({{"a", value(1)}}));
    EXPECT_EQ(position, 7u);
    position = 0;
    // With 0 as the closing index the whole object is still read.
    EXPECT_EQ(value::parse_object(R"({"a":1})", position, 0), obj({{"a", value(1)}}));
    position = 0;
    EXPECT_EQ(value::parse_string("\"ab", position), value(""));
    // An unclosed string moves the position to the end of the 3 characters or beyond, so a caller
    // does not meet the same quote again.
    EXPECT_GE(position, 3u);
    // Starting beyond the end yields null and still advances by four, from 10 to 14.
    position = 10;
    EXPECT_EQ(value::parse_value("12", position), value());
    EXPECT_EQ(position, 14u);
    position = 2;
    // Only "fals" is left from index 2, one character short of the full word.
    EXPECT_EQ(value::parse_bool("xxfals", position), value(false));
    // A number's exponent is read only as far as the view reaches.
    const std::string text = "[1.5e3]";
    position = 1;
    // The view ends after "[1.5e", but the digit 3 follows in the memory behind it. A conversion
    // that ran past the view would return 1500 instead of 1.5.
    EXPECT_EQ(value::parse_number(std::string_view(text).substr(0, 5), position), value(1.5));
    // The kind is judged from the first five characters, leading blanks included. " true" just
    // fits, while one more blank pushes the final e out of reach.
    EXPECT_EQ(value::detect_kind(" \n tr"), kind::null);
    EXPECT_EQ(value::detect_kind("\r true"), kind::null);   // five characters: only "tru" is left
    EXPECT_EQ(value::detect_kind(" true"), kind::boolean);
}

std::string read_golden(const QString& name)
{
    QFile f(QStringLiteral(ZO_TEST_SOURCE_DIR "/golden/") + name);
    // A file that cannot be opened gives an empty string, so callers that need the text must check
    // for that.
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
}

value worked_example()
{
    return obj({{"edge_length", value(32)},
                {"values", arr({value(0.5), value(-1), value(true), value()})},
                {"title", obj({{"name", value(false)}})},
                {"author_name", arr({obj({{"uuid", value(7)}})})}});
}

TEST(json_writer, worked_example_in_both_forms)
{
    const std::pair<bool, const char*> forms[] = {{true, "worked_example_pretty.json"}, {false, "worked_example_compact.json"}};
    for (const auto& [pretty, golden] : forms) {
        SCOPED_TRACE(golden);
        const std::string got = worked_example().to_json(pretty, 0, "%f");
        const std::string want = read_golden(golden);
        // Separates a golden file that was not found from a real difference in the output.
        ASSERT_FALSE(want.empty());
        EXPECT_EQ(got, want);
    }
}

struct write_row {
    const char* name;
    value v;
    bool pretty;
    // Nesting level to start from. It sets the indentation of the pretty form, four spaces for
    // each level.
    int level;
    const char* format;
    std::string want;
};

TEST(json_writer, writes_the_dialect)
{
    const value half(0.5);
    // Embedded NULs need explicit lengths. The row with all escapes takes 9 bytes and writes 17:
    // two quotes, six escapes of 2 bytes each, 2 bytes of UTF-8 and the NUL. The comma replacement
    // covers the whole formatted text, so "%.1f," turns 0.5 into "0.5,", then "0.5.". Formats such
    // as "%s", "%n" or "%*f" would make printf look for arguments of another type, hence the
    // fallback. "%+08.3e" shows no zero padding because its 10 characters already exceed the width
    // of 8.
    const write_row rows[] = {
        {"empty object, pretty", obj({}), true, 0, "%f", "{\n}"},
        {"empty object, compact", obj({}), false, 0, "%f", "{}"},
        {"empty array, pretty", arr({}), true, 0, "%f", "[]"},
        {"empty object at level 1", obj({}), true, 1, "%f", "\n    {\n    }"},
        {"negative level counts as 0", obj({}), true, -3, "%f", "{\n}"},
        {"LF escaped", value("a\nb"), true, 0, "%f", "\"a\\nb\""},
        {"tab raw, apostrophe escaped", value("\t'"), true, 0, "%f", "\"\t\\'\""},
        {"all escapes, UTF-8 and NUL", value(std::string("\\\"\r\v\b\f\xc3\xa9\0", 9)), false, 0, "%f",
         std::string("\"\\\\\\\"\\r\\v\\b\\f\xc3\xa9\0\"", 17)},
        {"keys unescaped", obj({{"a\\\"b", value(1)}}), false, 0, "%f", "{\"a\\\"b\":1}"},
        {"format at every depth", arr({half, arr({half}), obj({{"x", half}})}), false, 0, "%.2f", "[0.50,[0.50],{\"x\":0.50}]"},
        {"top-level real with a format", half, false, 0, "%.2f", "0.50"},
        {"comma of the format becomes a point", half, false, 0, "%.1f,", "0.5."},
        {"percent sign and text", half, false, 0, "x%%%gy", "x%0.5y"},
        {"INT_MIN", value(INT_MIN), false, 0, "%f", "-2147483648"},
        {"zero", value(0), false, 0, "%f", "0"},
        {"infinity as null", arr({value(HUGE_VAL), value(-HUGE_VAL), value(std::nan(""))}), false, 0, "%f", "[null,null,null]"},
        // Formats other than one conversion of a double fall back to "%f".
        {"%s", half, false, 0, "%s", "0.500000"},
        {"%n", half, false, 0, "%n", "0.500000"},
        {"%d", half, false, 0, "%d", "0.500000"},
        {"two conversions", half, false, 0, "%f%f", "0.500000"},
        {"no conversion", half, false, 0, "abc", "0.500000"},
        {"star width", half, false, 0, "%*f", "0.500000"},
        {"long double", half, false, 0, "%Lf", "0.500000"},
        {"lone percent", half, false, 0, "%", "0.500000"},
        {"null format", half, false, 0, nullptr, "0.500000"},
        {"flags, width and precision", half, false, 0, "%+08.3e", "+5.000e-01"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.v.to_json(r.pretty, r.level, r.format), r.want);
    }
    // A value of no known kind writes nothing.
    value unknown;
    // The kinds run from 0 to 6, so 9 matches none of them.
    unknown.kind = static_cast<kind>(9);
    EXPECT_EQ(unknown.to_json(true, 0, "%f"), "");
}

TEST(json_writer, reals_too_long_for_the_buffer_come_out_whole)
{
    const std::string text = value(1e300).to_json(false, 0, "%f");
    // 1e300 has 301 digits before the point, and "%f" adds the point and six decimals, which makes
    // 7 more. Since "%f" prints the digits of the stored number in full, reading them back gives
    // the same double.
    EXPECT_EQ(text.size(), 301u + 7u);
    EXPECT_EQ(value::from_json(text), value(1e300));
}

TEST(json_locale, points_under_a_comma_locale_and_default_afterwards)
{
    locale_guard guard;
    if (!guard.use_german_environment())
        GTEST_SKIP() << "de_DE.UTF-8 is not installed (Debian: locales-all)";
    // Starts from "C" so that a change made by the call is visible. Writing a real is expected to
    // leave the process on the environment's default, here German, and not on the locale in force
    // before the call. The parsing half below repeats this with a real in an array.
    std::setlocale(LC_NUMERIC, "C");
    EXPECT_EQ(value(1.25).to_json(false, 0, "%f"), "1.250000");
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "de_DE.UTF-8");
    std::setlocale(LC_NUMERIC, "C");
    EXPECT_EQ(value::from_json("[1.25]"), arr({value(1.25)}));
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "de_DE.UTF-8");
}

TEST(json_locale, parallel_parses_beside_a_thread_that_switches_the_locale)
{
    locale_guard guard;
    // Without the German locale the test still runs: the switcher thread then only writes numbers
    // beside the parsers.
    const bool german = guard.use_german_environment();
    const std::string text = R"({"values": [0.125, -2.5, 3, "a\nb"], "n": {"x": 1e3, "y": 7.75e-1}})";
    // The reference is produced by the same parser before any thread starts, so the test compares
    // parallel with single-threaded results, whatever the dialect makes of "1e3".
    const value want = value::from_json(text);
    const std::string want_text = want.to_json(true, 0, "%.4f");
    std::atomic<bool> stop{false};
    std::atomic<int> mismatches{0};
    std::thread switcher([&] {
        for (int i = 0; !stop; ++i) {
            if (german)
                std::setlocale(LC_NUMERIC, i % 2 ? "C" : "de_DE.UTF-8");
            if (value(0.5).to_json(false, 0, "%f") != "0.500000")
                ++mismatches;
        }
    });
    std::vector<std::thread> parsers;
    for (int t = 0; t < 4; ++t) {
        parsers.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                const value v = value::from_json(text);
                // Both the parsed value and its written text are compared, because a wrong decimal
                // sign could slip in while reading or while writing.
                if (v != want || v.to_json(true, 0, "%.4f") != want_text)
                    ++mismatches;
            }
        });
    }
    // The parsers are joined before stop is set, so the locale keeps switching for as long as any
    // of them is working.
    for (auto& t : parsers)
        t.join();
    stop = true;
    switcher.join();
    EXPECT_EQ(mismatches, 0);
}

// Random values of every kind. Reals are k/64, which "%f" writes exactly. Strings mix the
// escaped characters, tab, NUL and UTF-8; keys avoid the quote and the backslash, which keys
// cannot carry unescaped. plain: no apostrophe and no VT, which standard JSON readers lack.
class value_generator {
public:
    explicit value_generator(unsigned seed, bool plain) : random(seed), plain(plain) {}

    // An object or an array at the top, anything below.
    value make_document() { return make(0, 5 + pick(2)); }

    // From depth 4 on only kinds 0 to 4 can be picked, which are null, integer, real, boolean and
    // string. This is what ends the recursion: containers occur at depths 0 to 3 only.
    value make(int depth) { return make(depth, pick(depth < 4 ? 7 : 5)); }

    value make(int depth, int k)
    {
        switch (k) {
        case 0: return value();
        // The generator returns 32 random bits, so the cast covers the whole integer range,
        // negative numbers included.
        case 1: return value(static_cast<std::int32_t>(random()));
        // The numerator runs from -100000 to 100000, giving -1562.5 to 1562.5. The smallest step,
        // 1/64, is 0.015625 and fits the six decimals of "%f" exactly.
        case 2: return value(static_cast<double>(static_cast<int>(random() % 200001) - 100000) / 64.0);
        case 3: return value(pick(2) == 1);
        case 4: return value(text(false));
        case 5: {
            zo::json::array a;
            for (int i = pick(4); i > 0; --i)
                a.push_back(make(depth + 1));
            return value(std::move(a));
        }
        default: {
            zo::json::object o;
            // One key in three is "dup", so that repeated keys turn up often enough to be tested.
            for (int i = pick(4); i > 0; --i)
                o.emplace_back(pick(3) == 0 ? std::string("dup") : text(true), make(depth + 1));
            return value(std::move(o));
        }
        }
    }

private:
    // Returns 0 to n - 1, so n must be positive.
    int pick(int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); }

    std::string text(bool key)
    {
        // The order matters: the quote and the backslash are entries 18 and 19, and keys draw from
        // the first 18 only. A new piece has to go before these two, with both counts below
        // raised.
        static const char* const pieces[] = {"a", "Z", " ", "\t", "{", "]", ",", ":", "/", "\xc3\xa9", "\xe2\x82\xac",
                                             "\xf0\x9f\x98\x80", "\n", "\r", "\b", "\f", "'", "\v", "\"", "\\"};
        const int usable = key ? 18 : 20;   // keys: no quote, no backslash
        std::string s;
        for (int i = pick(6); i > 0; --i) {
            const char* p = pieces[pick(usable)];
            // A rejected piece is dropped rather than drawn again, so plain texts may come out
            // shorter.
            if (plain && (*p == '\'' || *p == '\v'))
                continue;
            s += p;
        }
        // The NUL is appended separately because the pieces are C strings, which end at a NUL and
        // cannot contain one.
        if (!key && !plain && pick(4) == 0)
            s.push_back('\0');
        return s;
    }

    std::mt19937 random;
    bool plain;
};

TEST(json_round_trip, random_values_read_back_equal)
{
    value_generator gen(20261217, false);
    std::size_t written = 0;
    for (int i = 0; i < 500; ++i) {
        const value v = gen.make_document();
        // The same value goes through both layouts, so indentation and line breaks must not change
        // what is read back.
        for (const bool pretty : {true, false}) {
            const std::string text = v.to_json(pretty, 0, "%f");
            written += text.size();
            const value back = value::from_json(text);
            ASSERT_EQ(back, v) << "pretty " << pretty << ":\n" << text;
        }
    }
    EXPECT_GT(written, 20000u);   // the values are not all trivial
}

// The fuzz entry point over a fixture cut at every length and with bytes changed at random: it
// aborts when a text written from a parsed value does not read back to the same text.
TEST(json_round_trip, cut_and_mutated_texts_stay_stable)
{
    const std::string fixture = read_golden("worked_example_pretty.json") + R"([{"k\"x":"a\u0041\n'b'","e":1.5e3,"f":-0.0}])";
    const auto run = [](const std::string& text) {
        zo_fuzz::json_round_trip(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    };
    // Runs from the empty text up to and including the complete fixture.
    for (std::size_t n = 0; n <= fixture.size(); ++n)
        run(fixture.substr(0, n));
    std::mt19937 random(5);
    const char replacements[] = "{}[]\"',:.-1e \n";
    for (int i = 0; i < 3000; ++i) {
        std::string text = fixture;
        // Makes one to four changes. The replacements are mostly characters with a meaning in the
        // syntax, and the - 1 leaves out the NUL that ends the literal.
        for (int changes = 1 + static_cast<int>(random() % 4); changes > 0; --changes)
            text[random() % text.size()] = replacements[random() % (sizeof replacements - 1)];
        run(text);
    }
}

// The structure as one line, the same in C++ and in the Python script below: objects as pairs so
// order and repeated keys count, strings and keys as hex of their UTF-8 bytes.
std::string hex(const std::string& s)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    // The bytes are taken as unsigned, since a negative char would give a negative index. The two
    // bytes of "é" become "c3a9".
    for (const unsigned char c : s) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Builds a text in which each element stands in parentheses and each container ends with a point,
// so different nestings cannot look alike. [1,true] becomes "a(i1)(t).", and {"a":null} becomes
// "o(61:n).".
std::string canonical(const value& v)
{
    switch (v.kind) {
    case kind::null: return "n";
    case kind::boolean: return v.payload.boolean ? "t" : "f";
    case kind::integer: return "i" + std::to_string(v.payload.integer);
    case kind::real: {
        char buffer[64];
        // Seventeen significant digits identify a double uniquely, and Python's "%.17g" prints the
        // same digits.
        std::snprintf(buffer, sizeof buffer, "r%.17g", v.payload.real);
        return buffer;
    }
    case kind::string: return "s" + hex(v.payload.string);
    case kind::array: {
        std::string out = "a";
        for (const value& e : v.payload.array)
            out += "(" + canonical(e) + ")";
        return out + ".";
    }
    default: {
        std::string out = "o";
        for (const auto& m : v.payload.object)
            out += "(" + hex(m.first) + ":" + canonical(m.second) + ")";
        return out + ".";
    }
    }
}

// The hook turns each object into a tuple of its pairs, which tells it apart from a list and keeps
// repeated keys that a dict would merge. True and False are tested before int because bool is a
// subclass of int in Python. strict=False accepts raw control characters inside strings, which is
// needed because the writer leaves tabs unescaped. Any change here must be matched in canonical
// above, since the two outputs are compared as text.
const char* const python_canonical = R"PY(
import json, sys
def c(v):
    if v is None: return 'n'
    if v is True: return 't'
    if v is False: return 'f'
    if isinstance(v, int): return 'i%d' % v
    if isinstance(v, float): return 'r%.17g' % v
    if isinstance(v, str): return 's' + v.encode('utf-8').hex()
    if isinstance(v, tuple): return 'o' + ''.join('(' + k.encode('utf-8').hex() + ':' + c(x) + ')' for k, x in v[1]) + '.'
    return 'a' + ''.join('(' + c(x) + ')' for x in v) + '.'
for path in sys.argv[1:]:
    with open(path, 'rb') as f:
        v = json.loads(f.read().decode('utf-8'), strict=False, object_pairs_hook=lambda p: ('o', p))
    print(c(v))
)PY";

TEST(json_round_trip, python_reads_the_same_structure)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    value_generator gen(7, true);
    // With -c, Python stores "-c" itself in sys.argv[0], so the file paths added below start at
    // index 1.
    QStringList args{"-c", python_canonical};
    std::string want;
    for (int i = 0; i < 200; ++i) {
        const value v = gen.make_document();
        const bool pretty = i % 2 == 0;
        const QString path = dir.filePath(QString("v%1.json").arg(i));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const std::string text = v.to_json(pretty, 0, "%f");
        f.write(text.data(), static_cast<qint64>(text.size()));
        // Closing flushes the buffered text to disk before Python opens the file.
        f.close();
        args << path;
        want += canonical(v) + "\n";
    }
    QProcess python;
    python.start("python3", args);
    // Also fails when python3 cannot be started, not only after 60 seconds.
    ASSERT_TRUE(python.waitForFinished(60000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    // The script prints one line per file in argument order, the order in which want was put
    // together.
    EXPECT_EQ(python.readAllStandardOutput().toStdString(), want);
}

} // namespace
