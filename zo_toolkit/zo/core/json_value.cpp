/*
 * Manages the life of a JSON value: a kind tag and a payload in which only the member named by the
 * tag is alive. Constructors start strings, objects and arrays with placement new, and destroy()
 * ends them with explicit destructor calls. Both assignments build a temporary, call destroy(),
 * then take() the temporary's content, so the tag and the payload change together. Equality
 * compares tags first, then the live member.
 */
#include "zo/core/json.h"

#include <new>

namespace zo::json {

value::value(json::kind k)
{
    switch (k) {
    case json::kind::integer: payload.integer = 0; break;
    case json::kind::real: payload.real = 0.0; break;
    case json::kind::boolean: payload.boolean = false; break;
    case json::kind::string: new (&payload.string) std::string(); break;
    case json::kind::object: new (&payload.object) json::object(); break;
    case json::kind::array: new (&payload.array) json::array(); break;
    case json::kind::null: break;
    default: return;   // no such kind: stays null
    }
    kind = k;
}

value::value(std::int32_t v) noexcept : kind(json::kind::integer) { payload.integer = v; }
value::value(double v) noexcept : kind(json::kind::real) { payload.real = v; }
value::value(bool v) noexcept : kind(json::kind::boolean) { payload.boolean = v; }

// The text comes by value, so an allocation for a copy happens at the call, outside this noexcept
// body, which only moves.
value::value(std::string v) noexcept : kind(json::kind::string)
{
    new (&payload.string) std::string(std::move(v));
}

// A null pointer gives an empty string, not a null value. Without this overload a string literal
// would convert to bool, a standard conversion that outranks the one to std::string.
value::value(const char* v) : value(std::string(v ? v : "")) {}

value::value(json::object v) noexcept : kind(json::kind::object)
{
    new (&payload.object) json::object(std::move(v));
}

value::value(json::array v) noexcept : kind(json::kind::array)
{
    new (&payload.array) json::array(std::move(v));
}

value::value(const value& other)
{
    // The vectors' own copies reserve exactly the source's size and, should an element fail to
    // copy, destroy the ones already made before the failure leaves; kind is set last, so a
    // failed copy leaves nothing to destroy here.
    switch (other.kind) {
    case json::kind::integer: payload.integer = other.payload.integer; break;
    case json::kind::real: payload.real = other.payload.real; break;
    case json::kind::boolean: payload.boolean = other.payload.boolean; break;
    case json::kind::string: new (&payload.string) std::string(other.payload.string); break;
    case json::kind::object: new (&payload.object) json::object(other.payload.object); break;
    case json::kind::array: new (&payload.array) json::array(other.payload.array); break;
    default: break;
    }
    kind = other.kind;
}

value::value(value&& other) noexcept { take(other); }

value& value::operator=(const value& other)
{
    if (this != &other) {
        // If this copy throws, *this still holds its old content, because nothing has been
        // destroyed yet.
        value copy(other);   // other may live inside *this
        destroy();
        take(copy);
    }
    return *this;
}

value& value::operator=(value&& other) noexcept
{
    if (this != &other) {
        value moved(std::move(other));   // other may live inside *this
        destroy();
        take(moved);
    }
    return *this;
}

value::~value() { destroy(); }

// Numbers and booleans need no destructor. Resetting the tag to null makes a second call harmless
// and leaves the payload free for take().
void value::destroy() noexcept
{
    switch (kind) {
    case json::kind::string: payload.string.~basic_string(); break;
    case json::kind::object: payload.object.~vector(); break;
    case json::kind::array: payload.array.~vector(); break;
    default: break;
    }
    kind = json::kind::null;
}

// Requires that *this holds no live string, object or array: the payload is constructed over
// without destroying what was there. The source keeps its kind, with its container emptied, and
// its own destructor still ends that container.
void value::take(value& other) noexcept
{
    switch (other.kind) {
    case json::kind::integer: payload.integer = other.payload.integer; break;
    case json::kind::real: payload.real = other.payload.real; break;
    case json::kind::boolean: payload.boolean = other.payload.boolean; break;
    case json::kind::string:
        new (&payload.string) std::string(std::move(other.payload.string));
        // A moved-from string is valid but its content is unspecified; clearing it makes the
        // source reliably empty.
        other.payload.string.clear();
        break;
    case json::kind::object:
        new (&payload.object) json::object(std::move(other.payload.object));
        other.payload.object.clear();
        break;
    case json::kind::array:
        new (&payload.array) json::array(std::move(other.payload.array));
        other.payload.array.clear();
        break;
    default: break;
    }
    kind = other.kind;
}

// No conversion between kinds: integer 1 and real 1.0 are unequal. Objects compare as sequences,
// so the same members in another order are unequal too, and a real NaN differs even from itself.
bool operator==(const value& a, const value& b)
{
    if (a.kind != b.kind)
        return false;
    switch (a.kind) {
    case json::kind::integer: return a.payload.integer == b.payload.integer;
    case json::kind::real: return a.payload.real == b.payload.real;
    case json::kind::boolean: return a.payload.boolean == b.payload.boolean;
    case json::kind::string: return a.payload.string == b.payload.string;
    case json::kind::object: return a.payload.object == b.payload.object;
    case json::kind::array: return a.payload.array == b.payload.array;
    default: return true;
    }
}

} // namespace zo::json
