/*
 * Plays a COM runtime and a single Photoshop object, so that code talking to COM can be tested
 * without either. Class lookup, creation and the search for a running instance all lead to the one
 * fake_photoshop held by the runtime, and invoke turns prepared script answers into COM results.
 * References are only counted and never free the object. A test sets the public fields beforehand
 * and reads the recorded calls afterwards.
 */
#include "fakes/fake_com_runtime.h"

namespace zo_test {

namespace {

constexpr zo::com::dispid do_javascript_id = 0x446A7857;
constexpr zo::com::hresult disp_e_membernotfound = zo::com::hresult(0x80020003u);
constexpr zo::com::hresult disp_e_badparamcount = zo::com::hresult(0x8002000Eu);

// Writes only the outputs that belong to the kind of answer. An exception leaves result untouched
// and puts its details in exception, with disp_e_exception as the return code; a failure sets
// nothing but hr.
void answer(const script_answer& a, zo::com::variant& result, zo::com::exception_info& exception,
            zo::com::hresult& hr)
{
    switch (a.what) {
    case script_answer::kind::text:
        result = zo::com::variant::from_string(a.text);
        hr = zo::com::s_ok;
        break;
    case script_answer::kind::number:
        result.type = zo::com::vt_i4;
        result.number = a.code;
        hr = zo::com::s_ok;
        break;
    case script_answer::kind::exception:
        exception.code = a.code;
        exception.description = a.text;
        hr = zo::com::disp_e_exception;
        break;
    case script_answer::kind::failure:
        hr = a.hr;
        break;
    }
}

} // namespace

// As COM requires, the reference is added before the pointer is handed out, and the caller has to
// release it. A refusal nulls out and adds no reference.
zo::com::hresult fake_photoshop::query_dispatch(zo::com::dispatch_object*& out)
{
    if (refuses_dispatch) {
        out = nullptr;
        return zo::com::e_nointerface;
    }
    add_ref();
    out = this;
    return zo::com::s_ok;
}

zo::com::hresult fake_photoshop::invoke(zo::com::dispid member, std::uint16_t flags,
                                        const std::vector<zo::com::variant>& arguments, zo::com::variant& result,
                                        zo::com::exception_info& exception)
{
    zo::com::hresult hr = disp_e_membernotfound;
    // A property's answer stays in the map and can be read again and again, unlike a queued script
    // answer, which is used up.
    if (flags == zo::com::dispatch_property_get) {
        if (properties.contains(member))
            answer(properties.value(member), result, exception, hr);
        return hr;
    }
    if (member != do_javascript_id || flags != zo::com::dispatch_method)
        return hr;
    // Checked before the script is recorded, so a malformed call neither appears in scripts nor
    // uses up a queued answer.
    if (arguments.size() != 1 || arguments[0].type != zo::com::vt_bstr)
        return disp_e_badparamcount;
    const QString& script = arguments[0].text;
    // Recorded before the answer is chosen, so on_script already finds its own script as the last
    // entry.
    scripts.append(script);
    script_answer next = script_answer::returns(QStringLiteral("undefined"));
    if (!answers.empty()) {
        next = answers.front();
        answers.pop_front();
    } else if (on_script) {
        next = on_script(script);
    }
    answer(next, result, exception, hr);
    return hr;
}

zo::com::hresult fake_photoshop::get_type_info(zo::com::type_info& info)
{
    if (!type_information)
        return zo::com::e_fail;
    info = *type_information;
    return zo::com::s_ok;
}

zo::com::hresult fake_com_runtime::initialize()
{
    ++initialize_calls;
    return initialize_result;
}

zo::com::hresult fake_com_runtime::clsid_from_prog_id(const QString& prog_id, QUuid& clsid)
{
    // Noted before the check, so names that are not registered show up among the lookups too.
    prog_id_lookups.append(prog_id);
    if (!registered.contains(prog_id))
        return zo::com::regdb_e_classnotreg;
    clsid = registered.value(prog_id);
    return zo::com::s_ok;
}

zo::com::hresult fake_com_runtime::create_instance(const QUuid& clsid, zo::com::dispatch_object*& out)
{
    out = nullptr;
    if (!registered.values().contains(clsid))
        return zo::com::regdb_e_classnotreg;
    // From here on get_active_object succeeds for a registered class, as if creating the object
    // had started the application.
    running = true;
    photoshop.add_ref();
    out = &photoshop;
    return zo::com::s_ok;
}

zo::com::hresult fake_com_runtime::get_active_object(const QUuid& clsid, zo::com::object*& out)
{
    out = nullptr;
    // Registration alone is not enough: the object is found only once running is set, by the test
    // or by create_instance.
    if (!running || !registered.values().contains(clsid))
        return zo::com::mk_e_unavailable;
    photoshop.add_ref();
    out = &photoshop;
    return zo::com::s_ok;
}

std::optional<QString> fake_com_runtime::system_message(std::uint32_t code)
{
    if (!messages.contains(code))
        return std::nullopt;
    return messages.value(code);
}

void fake_com_runtime::register_prog_id(const QString& prog_id)
{
    // One Photoshop class, whatever name it is registered under.
    registered.insert(prog_id, QUuid(0x6DECC242, 0x87EF, 0x11cf, 0x86, 0xB4, 0x44, 0x45, 0x53, 0x54, 0, 0));
}

scoped_fake_com_runtime::scoped_fake_com_runtime()
{
    auto made = std::make_unique<fake_com_runtime>();
    // The raw pointer has to be taken before the move, which gives ownership to set_runtime and
    // leaves made empty.
    fake = made.get();
    previous = zo::com::set_runtime(std::move(made));
}

scoped_fake_com_runtime::~scoped_fake_com_runtime()
{
    // Scopes may nest, provided they end in reverse order, since each puts back the runtime it
    // found.
    zo::com::set_runtime(std::move(previous));
}

} // namespace zo_test
