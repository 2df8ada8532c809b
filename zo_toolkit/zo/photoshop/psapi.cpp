/*
 * Connects to Photoshop's automation object, sends it script text and turns the outcome into a
 * string or a log line. The constructor initialises COM and makes the first connection attempt;
 * do_javascript uses the stored object, or looks for a running Photoshop again when there is none.
 * The connection owns one reference to that object, which must be released before COM is
 * uninitialised. Failed HRESULTs other than raised exceptions go through report_com_error, which
 * gets its wording from com_error_text. The remaining functions read properties and print type
 * information of a given object, without using the connection.
 */
#include "zo/photoshop/psapi.h"

#include <QtGlobal>

#include <iostream>

namespace zo {

namespace {

// Photoshop's DoJavaScript method; called by number, without a name lookup.
constexpr com::dispid dispid_do_javascript = 0x446A7857;

// The message goes out through the printf-style logger: a QDebug stream would drop the trailing
// blank of "PSAPI: %s failed: %ls %ls".
void log_critical(const QString& text)
{
    // The text is passed as an argument, not as the format, so a percent sign in an error message
    // is printed as it stands.
    qCritical("%s", qUtf8Printable(text));
}

} // namespace

psapi::psapi(const QString& prog_id, bool create)
    : link(std::make_unique<connection>())
{
    const com::hresult hr = com::current_runtime().initialize();
    // s_false means COM was already initialised on this thread; it still counts as an
    // initialisation and needs its own uninitialize.
    com_initialized = hr == com::s_ok || hr == com::s_false;
    // Both arguments are kept because do_javascript needs them to decide on a later attempt and to
    // make it.
    link->prog_id = prog_id;
    link->create = create;
    link->application = get_application(prog_id, create);
}

psapi::~psapi()
{
    // The order matters: the reference has to go while COM is still initialised on this thread.
    if (link->application)
        link->application->release();
    link.reset();
    if (com_initialized)
        com::current_runtime().uninitialize();
}

bool psapi::is_connected() const
{
    return link->application != nullptr;
}

com::dispatch_object* psapi::get_application(QString prog_id, bool create)
{
    if (prog_id.isEmpty())
        prog_id = QStringLiteral("Photoshop.Application");
    com::runtime& runtime = com::current_runtime();

    QUuid clsid;
    com::hresult hr = runtime.clsid_from_prog_id(prog_id, clsid);
    if (com::failed(hr)) {
        report_com_error(QStringLiteral("CLSIDFromProgID"), hr);
        return nullptr;
    }

    if (create) {
        com::dispatch_object* created = nullptr;
        hr = runtime.create_instance(clsid, created);
        if (com::failed(hr)) {
            report_com_error(QStringLiteral("CoCreateInstance"), hr);
            return nullptr;
        }
        return created;
    }

    // Without create, only an instance that is already running is taken. It arrives as a general
    // object, which is then asked for its dispatch interface.
    com::object* running = nullptr;
    hr = runtime.get_active_object(clsid, running);
    if (com::failed(hr) || !running) {
        // A call that succeeds but yields no object has no error code of its own, so e_fail is
        // reported in its place.
        report_com_error(QStringLiteral("GetActiveObject"), com::failed(hr) ? hr : com::e_fail);
        return nullptr;
    }
    com::dispatch_object* result = nullptr;
    hr = running->query_dispatch(result);
    if (com::failed(hr)) {
        report_com_error(QStringLiteral("QueryInterface"), hr);
        result = nullptr;
    }
    // The dispatch interface holds a reference of its own, so this first one is given back whether
    // or not the query succeeded.
    running->release();
    return result;
}

QString psapi::do_javascript(const QString& body, bool wrap)
{
    if (!link->application) {
        // With create set, the constructor's attempt was the only one; a retry here could launch
        // Photoshop in the middle of a job.
        if (link->create)
            return QString();
        link->application = get_application(link->prog_id, false);
        if (!link->application)
            return QString();
    }

    const std::vector<com::variant> arguments{com::variant::from_string(build_script(body, wrap))};
    com::variant result;
    com::exception_info exception;
    const com::hresult hr = link->application->invoke(dispid_do_javascript, com::dispatch_method, arguments,
                                                      result, exception);
    if (com::failed(hr)) {
        // A raised exception carries its own code and description, which say more than the generic
        // HRESULT text. The description is filled in last, so a "%1" inside it is not replaced.
        if (hr == com::disp_e_exception)
            log_critical(QString("PSAPI: DoJavaScript failed: Error %1: %2").arg(exception.code).arg(exception.description));
        else
            report_com_error(QStringLiteral("DoJavaScript"), hr);
    }

    QString text;
    if (result.type == com::vt_bstr) {
        // A BSTR's text ends at its first zero; a null BSTR is COM's empty string.
        const int end = result.text.indexOf(QChar(0));
        text = end < 0 ? result.text : result.text.left(end);
        // Callers can tell the two apart: null means there was no string result, empty means that
        // Photoshop returned an empty string.
        if (text.isNull())
            text = QStringLiteral("");
    }
    // An object result is of no use here, but its reference belongs to this call and would leak if
    // it were not released.
    if (result.type == com::vt_dispatch && result.object)
        result.object->release();
    return text;
}

QString psapi::com_error_text(com::hresult hr)
{
    // Made unsigned so that the range test below works and the hexadecimal form has no minus sign.
    const auto code = static_cast<std::uint32_t>(hr);
    if (std::optional<QString> text = com::current_runtime().system_message(code)) {
        // Removes one "\r\n" or "\n" from the end; a text that is nothing but "\n" is left alone.
        if (text->size() > 1 && text->endsWith(QLatin1Char('\n'))) {
            text->chop(1);
            if (text->endsWith(QLatin1Char('\r')))
                text->chop(1);
        }
        return *text;
    }
    const std::uint32_t low = code & 0xFFFF;
    // The lower bound keeps low at 0x200 or above, so the number cannot go negative: 0x80040201
    // gives "#1" and 0x8004020A gives "#10". 0x80040200 itself falls through to the unknown form.
    if (code >= 0x80040200u && code <= 0x8004FFFFu && low != 0x0200)
        return QString("IDispatch error #%1").arg(low - 0x200);
    return "Unknown error 0x" + QString::number(code, 16).toUpper();
}

void psapi::report_com_error(const QString& what, com::hresult hr)
{
    // All three values go into one arg call, which fills the places in a single pass, so a "%2" or
    // "%3" inside an inserted text is not replaced.
    log_critical(QString("PSAPI: %1 failed: %2 %3").arg(what, com_error_text(hr), QString()));
}

void psapi::report_win32_error(const QString& what, std::uint32_t code)
{
    if (const std::optional<QString> text = com::current_runtime().system_message(code))
        log_critical(QString("%1 failed: %2").arg(what, *text));
    else
        log_critical(QString("%1 failed: Error %2").arg(what).arg(code));
}

com::variant psapi::get_property(com::dispatch_object* object, com::dispid id)
{
    com::variant result;
    com::exception_info exception;
    const com::hresult hr = object->invoke(id, com::dispatch_property_get, {}, result, exception);
    if (hr == com::disp_e_exception)
        std::cout << exception.description.toStdString() << std::endl;
    else if (com::failed(hr))
        report_com_error(QStringLiteral("get_string_property"), hr);
    // Returned after a failure too, so callers check the type before they use the value. An object
    // in it carries a reference that the caller must release.
    return result;
}

std::string psapi::get_string_property(com::dispatch_object* object, com::dispid id)
{
    com::variant value = get_property(object, id);
    // The property turned out to be an object, not a text; its reference is dropped because only
    // the text is returned.
    if (value.type == com::vt_dispatch && value.object)
        value.object->release();
    if (value.type != com::vt_bstr)
        return {};
    std::string narrowed;
    narrowed.reserve(std::size_t(value.text.size()));
    // Characters above U+00FF lose their high byte: U+20AC becomes the byte 0xAC.
    for (const QChar unit : value.text)
        narrowed.push_back(char(unit.unicode() & 0xFF));
    return narrowed;
}

com::dispatch_object* psapi::get_dispatch_property(com::dispatch_object* object, com::dispid id)
{
    const com::variant value = get_property(object, id);
    // The reference that get_property obtained passes on to the caller, so nothing is released
    // here.
    return value.type == com::vt_dispatch ? value.object : nullptr;
}

QString psapi::vartype_name(std::uint16_t type)
{
    QString name;
    // The mask leaves the base type; the flag bits above it are handled after the switch. For
    // example 0x2008 is base 8 with the array flag and gives "BSTR array ", and 0x4003 gives
    // "int32_t&".
    switch (type & 0xFFF) {
    case 0: name = "EMPTY"; break;
    case 1: name = "NULL"; break;
    case 2: name = "int16_t"; break;
    case 3: name = "int32_t"; break;
    case 4: name = "float"; break;
    case 5: name = "double"; break;
    case 6: name = "CY"; break;
    case 7: name = "DATE"; break;
    case 8: name = "BSTR"; break;
    case 9: name = "DISPATCH"; break;
    case 10: name = "ERROR"; break;
    case 11: name = "bool"; break;
    case 12: name = "VARIANT"; break;
    case 13: name = "UNKNOWN"; break;
    case 14: name = "DECIMAL"; break;
    case 16: name = "int8_t"; break;
    case 17: name = "uint8_t"; break;
    case 18: name = "uint16_t"; break;
    case 19: name = "uint32_t"; break;
    case 20: name = "int64_t"; break;
    case 21: name = "uint64_t"; break;
    case 22: name = "INT"; break;
    case 23: name = "UINT"; break;
    case 24: name = "void"; break;
    case 25: name = "HRESULT"; break;
    case 26: name = "PTR"; break;
    case 27: name = "SAFEARRAY"; break;
    case 28: name = "CARRAY"; break;
    case 29: name = "USERDEFINED"; break;
    case 30: name = "LPSTR"; break;
    case 31: name = "LPWSTR"; break;
    case 36: name = "RECORD"; break;
    case 37: name = "INT_PTR"; break;
    case 38: name = "UINT_PTR"; break;
    case 64: name = "FILETIME"; break;
    case 65: name = "BLOB"; break;
    case 66: name = "STREAM"; break;
    case 67: name = "STORAGE"; break;
    case 68: name = "STREAMED_OBJECT"; break;
    case 69: name = "STORED_OBJECT"; break;
    case 70: name = "BLOB_OBJECT"; break;
    case 71: name = "CF"; break;
    case 72: name = "CLSID"; break;
    case 73: name = "VERSIONED_STREAM"; break;
    case 4095: name = "BSTR_BLOB"; break;
    default: name = "???"; break;
    }
    if (type & com::vt_vector)
        name += " vector ";
    if (type & com::vt_array)
        name += " array ";
    if (type & com::vt_byref)
        name += "&";
    return name;
}

QString psapi::typedesc_name(const com::type_desc& desc)
{
    // Recurses through each pointer level, so a pointer to a pointer to DISPATCH reads
    // "DISPATCH**". A pointer type without a pointee falls through and reads "PTR".
    if (desc.type == com::vt_ptr && desc.pointee)
        return typedesc_name(*desc.pointee) + "*";
    return vartype_name(desc.type);
}

void psapi::dump_type_info(com::dispatch_object* object)
{
    com::type_info info;
    if (!object || com::failed(object->get_type_info(info)))
        return;
    // The cast to 32 bits shows negative member ids in two's complement: -4 prints as fffffffc.
    auto hex = [](long long n) { return QString::number(std::uint32_t(n), 16); };
    QString out;
    for (const com::function_desc& f : info.functions) {
        out += "member 0x" + hex(f.member_id) + ": " + typedesc_name(f.result) + " " + f.name + "(";
        const int count = int(f.params.size());
        // Optional parameters are the last ones: with 3 parameters of which 1 is optional, only
        // index 2 is put in brackets.
        const int first_optional = count - f.optional_count;
        for (int i = 0; i < count; ++i) {
            const com::param_desc& p = f.params[std::size_t(i)];
            // A parameter without a name is called after its index in hexadecimal, so the first is
            // "par0" and the eleventh "para".
            QString param = typedesc_name(p.type) + " " + (p.name.isEmpty() ? "par" + hex(i) : p.name);
            if (i >= first_optional)
                param = "[" + param + "]";
            out += (i > 0 ? ", " : "") + param;
        }
        out += ")\n";
    }
    for (const com::variable_desc& v : info.variables) {
        // GetNames returns at most as many names as its buffer holds.
        const int count = std::min(int(v.names.size()), 16);
        // The count is printed in hexadecimal as well, so the limit of 16 names appears as 10.
        out += "variable 0x" + hex(v.member_id) + " has " + hex(count) + " names: ";
        for (int i = 0; i < count; ++i)
            out += v.names[i] + " ";
        out += "\n";
    }
    std::cout << out.toStdString() << std::flush;
}

} // namespace zo
