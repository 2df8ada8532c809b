/*
 * Turns a value tree into JSON text, appended piece by piece to one string. to_json() settles the
 * number format, keeps two locale objects alive while it works and starts a writer at the
 * requested level. The writer's write() picks the output by kind and recurses through arrays
 * directly and through objects by way of write_object(), which alone adds line breaks and
 * indentation.
 */
#include "zo/core/json.h"
#include "zo/core/json_p.h"

#include "zo/core/text.h"

#include <QDebug>
#include <QString>

#include <cmath>
#include <new>

namespace zo::json {

// The locale object is made on the first call and shared by later ones; it isn't freed. If making
// it throws, the static stays uninitialised and the next call tries again.
locale_t c_numeric_locale()
{
    static const locale_t c = [] {
        const locale_t made = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
        if (!made)
            throw std::bad_alloc();
        return made;
    }();
    return c;
}

namespace {

// True when format holds exactly one conversion that takes a double: '%', flags, width and
// precision as digits (no '*'), an optional 'l', and one of f F e E g G; "%%" is literal.
bool is_one_double_conversion(const char* format)
{
    int conversions = 0;
    for (const char* p = format; *p; ++p) {
        if (*p != '%')
            continue;
        ++p;
        if (*p == '%')
            continue;
        while (*p == '-' || *p == '+' || *p == ' ' || *p == '#' || *p == '0')
            ++p;
        while (*p >= '0' && *p <= '9')
            ++p;
        if (*p == '.') {
            ++p;
            while (*p >= '0' && *p <= '9')
                ++p;
        }
        // printf ignores an 'l' before these conversions, so "%lf" takes the same double as "%f".
        if (*p == 'l')
            ++p;
        switch (*p) {
        case 'f': case 'F': case 'e': case 'E': case 'g': case 'G': ++conversions; break;
        // Returning here also keeps the loop's increment from stepping past the terminator after a
        // lone '%'.
        default: return false;   // '*', a length for another type, %s, %n, a lone '%' at the end ...
        }
    }
    // The format is later used with a single double, so the count must be exactly one: "%.3f"
    // passes, "%f %f" counts two and "100%%" counts none.
    return conversions == 1;
}

struct writer {
    std::string& out;
    bool pretty;
    // Must already have passed is_one_double_conversion(); write_real() uses it unchecked.
    const char* number_format;

    void indent(std::int64_t level) { out.append(std::size_t(level) * 4, ' '); }

    void write_real(double v)
    {
        if (!std::isfinite(v)) {   // no JSON number expresses it, and "-inf" would read back as 0
            out += "null";
            return;
        }
        std::string text = zo::format_string(100, number_format, v);
        // Turns a decimal comma into a point, "1,5" into "1.5". A literal comma in the format is
        // changed as well.
        for (char& c : text) {
            if (c == ',')
                c = '.';
        }
        out += text;
    }

    void write_string(const std::string& bytes)
    {
        out += '"';
        for (const char c : bytes) {
            bool escaped = false;
            // The first row for the byte supplies its replacement; a byte without a row is copied
            // unchanged.
            for (const auto& row : escape_table) {
                if (row.first == c) {
                    out += row.second;
                    escaped = true;
                    break;
                }
            }
            if (!escaped)
                out += c;
        }
        out += '"';
    }

    void write(const value& v, std::int64_t level)
    {
        switch (v.kind) {
        case json::kind::null: out += "null"; break;
        case json::kind::boolean: out += v.payload.boolean ? "true" : "false"; break;
        case json::kind::integer: out += std::to_string(v.payload.integer); break;
        case json::kind::real: write_real(v.payload.real); break;
        case json::kind::string: write_string(v.payload.string); break;
        case json::kind::array: {
            out += '[';
            bool first = true;
            for (const value& element : v.payload.array) {
                if (!first)
                    out += pretty ? ", " : ",";
                first = false;
                write(element, level);   // arrays keep their level; only objects indent
            }
            out += ']';
            break;
        }
        case json::kind::object: write_object(v.payload.object, level); break;
        default: break;   // no known kind: nothing
        }
    }

    void write_object(const json::object& members, std::int64_t level)
    {
        if (!pretty) {
            out += '{';
            for (std::size_t i = 0; i < members.size(); ++i) {
                out += '"';
                out += members[i].first;   // keys are written as they are
                out += "\":";
                // The level has no effect in compact output, where nothing is indented.
                write(members[i].second, level + 1);
                if (i + 1 < members.size())
                    out += ',';
            }
            out += '}';
            return;
        }
        // Depends on the level, not on real nesting: an object in a top-level array stays at level
        // 0 and gets no line break, while a starting level of 1 puts one before the outermost
        // object.
        if (level != 0)
            out += '\n';   // a nested object starts on a line of its own
        indent(level);
        out += "{\n";
        // For {"a":{"b":1}} from level 0, "a" is indented by 4 spaces, its object's braces by 4 on
        // lines of their own, and "b" by 8. An empty object gives "{", a line break and "}".
        for (std::size_t i = 0; i < members.size(); ++i) {
            indent(level + 1);
            out += '"';
            out += members[i].first;
            out += "\": ";
            write(members[i].second, level + 1);
            if (i + 1 < members.size())
                out += ',';
            out += '\n';
        }
        indent(level);
        out += '}';
    }
};

} // namespace

std::string value::to_json(bool pretty, int level, const char* number_format) const
{
    const numeric_locale_reset reset;
    // A rejected format doesn't fail the call: a warning is logged and "%f" takes over, which
    // writes 0.1 as 0.100000.
    if (!number_format || !is_one_double_conversion(number_format)) {
        const QString shown = number_format ? QString::fromUtf8(number_format) : QStringLiteral("(null)");
        qWarning().noquote() << QString("%1 number format \"%2\" is not one conversion of a double; using \"%f\"")
                                    .arg(Q_FUNC_INFO, shown);
        number_format = "%f";
    }
    const thread_c_locale c_locale;
    std::string out;
    // A negative level would become a huge count in indent(), so it is raised to 0. The 64-bit
    // type lets level + 1 pass the largest int without overflow.
    writer{out, pretty, number_format}.write(*this, level < 0 ? 0 : std::int64_t(level));
    return out;
}

} // namespace zo::json
