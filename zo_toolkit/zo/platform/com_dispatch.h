#pragma once

// A small COM-style automation layer: the steps the Photoshop bridge takes to find an automation
// server by name, hold its dispatch interface and call its methods. The names and numbers follow
// Windows COM (HRESULT values, VARTYPE codes, dispatch flags), so logs and error texts read as
// they would there. The platform's runtime sits behind com::runtime; on a machine without COM it
// reports that no server is registered, so every caller fails cleanly. Tests install a fake.
//
// Reference counting is explicit, as in COM: a function that hands out an object pointer has
// added one reference for the caller, who gives it back with release(). GUI thread only.

#include <QString>
#include <QStringList>
#include <QUuid>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace zo::com {

// An HRESULT: negative values are failures.
using hresult = std::int32_t;
// A member id of a dispatch interface (DISPID).
using dispid = std::int32_t;

constexpr bool succeeded(hresult hr) { return hr >= 0; }
constexpr bool failed(hresult hr) { return hr < 0; }

inline constexpr hresult s_ok = 0;
inline constexpr hresult s_false = 1;
inline constexpr hresult e_fail = hresult(0x80004005u);
inline constexpr hresult e_nointerface = hresult(0x80004002u);
inline constexpr hresult rpc_e_changed_mode = hresult(0x80010106u);   // thread is in another apartment
inline constexpr hresult disp_e_exception = hresult(0x80020009u);     // the member raised an exception
inline constexpr hresult regdb_e_classnotreg = hresult(0x80040154u);  // no such ProgID or class
inline constexpr hresult mk_e_unavailable = hresult(0x800401E3u);     // class not in the running object table

// VARTYPE codes used here; the flags combine with a base type.
inline constexpr std::uint16_t vt_empty = 0;
inline constexpr std::uint16_t vt_i4 = 3;
inline constexpr std::uint16_t vt_bstr = 8;
inline constexpr std::uint16_t vt_dispatch = 9;
inline constexpr std::uint16_t vt_bool = 11;
inline constexpr std::uint16_t vt_void = 24;
inline constexpr std::uint16_t vt_ptr = 26;
inline constexpr std::uint16_t vt_vector = 0x1000;
inline constexpr std::uint16_t vt_array = 0x2000;
inline constexpr std::uint16_t vt_byref = 0x4000;

// Invoke flags (DISPATCH_METHOD, DISPATCH_PROPERTYGET).
inline constexpr std::uint16_t dispatch_method = 1;
inline constexpr std::uint16_t dispatch_property_get = 2;

class dispatch_object;

// A VARIANT, reduced to the kinds the bridge passes and reads.
struct variant {
    std::uint16_t type = vt_empty;
    QString text;                        // vt_bstr; a null QString is a null BSTR
    dispatch_object* object = nullptr;   // vt_dispatch; one reference, owned by whoever holds the variant
    std::int32_t number = 0;             // vt_i4, vt_bool

    static variant from_string(const QString& s)
    {
        variant v;
        v.type = vt_bstr;
        v.text = s;
        return v;
    }
};

// The exception record a member fills when it raises (invoke returns disp_e_exception).
struct exception_info {
    int code = 0;   // wCode
    QString description;
};

// A TYPEDESC: a VARTYPE, and for vt_ptr the type pointed to.
struct type_desc {
    std::uint16_t type = vt_empty;
    std::shared_ptr<const type_desc> pointee;
};

struct param_desc {
    type_desc type;
    QString name;   // empty when the type information names no parameter
};

struct function_desc {
    dispid member_id = 0;
    type_desc result;
    QString name;
    std::vector<param_desc> params;
    int optional_count = 0;   // the last this many parameters are optional
};

struct variable_desc {
    dispid member_id = 0;
    QStringList names;
};

// What GetTypeInfo, GetTypeAttr, GetFuncDesc, GetVarDesc and GetNames report of an interface.
struct type_info {
    std::vector<function_desc> functions;
    std::vector<variable_desc> variables;
};

// IUnknown: the object found in the running object table.
class object {
public:
    virtual void add_ref() = 0;
    virtual void release() = 0;
    // QueryInterface for IDispatch: a new reference in `out`, or a failure (e_nointerface).
    virtual hresult query_dispatch(dispatch_object*& out) = 0;

protected:
    ~object() = default;   // objects go away through release()
};

// IDispatch.
class dispatch_object : public object {
public:
    // Invoke with IID_NULL and the user's default locale. `arguments` are the positional
    // arguments in their natural order (the first is the member's first parameter); no named
    // arguments. `result` and `exception` are filled on return.
    virtual hresult invoke(dispid member, std::uint16_t flags, const std::vector<variant>& arguments,
                           variant& result, exception_info& exception) = 0;

    // GetTypeInfo(0) with everything read from it; a failure when the object has none.
    virtual hresult get_type_info(type_info& info) = 0;

protected:
    ~dispatch_object() = default;
};

// The COM library of the calling thread.
class runtime {
public:
    virtual ~runtime() = default;

    // CoInitializeEx(nullptr, COINIT_MULTITHREADED): s_ok or s_false when the thread may use COM
    // now and must uninitialise later; rpc_e_changed_mode when it already belongs to another
    // apartment (COM works, no uninitialise).
    virtual hresult initialize() = 0;
    virtual void uninitialize() = 0;

    virtual hresult clsid_from_prog_id(const QString& prog_id, QUuid& clsid) = 0;
    // CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IDispatch): a new server.
    virtual hresult create_instance(const QUuid& clsid, dispatch_object*& out) = 0;
    // GetActiveObject: a running server of the class.
    virtual hresult get_active_object(const QUuid& clsid, object*& out) = 0;

    // FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM) for an HRESULT or a Win32 error code, exactly as
    // the system gives it (line end included); nothing when the system has no text for it.
    virtual std::optional<QString> system_message(std::uint32_t code) = 0;
};

// The runtime all callers use: the platform's own, made on first use.
runtime& current_runtime();

// Replaces the current runtime and returns the previous one (null when none was made yet). For
// tests; pass the returned one back to restore it.
std::unique_ptr<runtime> set_runtime(std::unique_ptr<runtime> replacement);

} // namespace zo::com
