#pragma once

// A COM runtime with one fake Photoshop application object, for the bridge's tests: which ProgIDs
// are registered, whether Photoshop runs, what its DoJavaScript answers, and what it was asked.

#include "zo/platform/com_dispatch.h"

#include <QMap>
#include <QStringList>

#include <deque>
#include <functional>
#include <memory>

namespace zo_test {

// One answer of the fake Photoshop to a script.
struct script_answer {
    enum class kind { text, number, exception, failure };
    kind what = kind::text;
    QString text;                   // text: the result string; exception: its description
    int code = 0;                   // exception: the exception code
    zo::com::hresult hr = 0;        // failure: what Invoke returns

    static script_answer returns(const QString& text) { return {kind::text, text, 0, 0}; }
    static script_answer returns_number(int n) { return {kind::number, QString(), n, 0}; }
    static script_answer raises(int code, const QString& description) { return {kind::exception, description, code, 0}; }
    static script_answer fails(zo::com::hresult hr) { return {kind::failure, QString(), 0, hr}; }
};

class fake_photoshop final : public zo::com::dispatch_object {
public:
    void add_ref() override { ++references; }
    void release() override { --references; }
    zo::com::hresult query_dispatch(zo::com::dispatch_object*& out) override;
    zo::com::hresult invoke(zo::com::dispid member, std::uint16_t flags, const std::vector<zo::com::variant>& arguments,
                            zo::com::variant& result, zo::com::exception_info& exception) override;
    zo::com::hresult get_type_info(zo::com::type_info& info) override;

    // The texts of every DoJavaScript call, in order.
    QStringList scripts;
    // Answers to the next scripts, first in first out; when none is queued, on_script answers,
    // else "undefined".
    std::deque<script_answer> answers;
    std::function<script_answer(const QString& script)> on_script;

    // What property reads return, by member id; an unknown id gives DISP_E_MEMBERNOTFOUND.
    QMap<zo::com::dispid, script_answer> properties;
    // What get_type_info reports; none: a failure.
    std::unique_ptr<zo::com::type_info> type_information;

    bool refuses_dispatch = false;   // QueryInterface(IID_IDispatch) fails
    int references = 0;              // outstanding references handed out
};

class fake_com_runtime final : public zo::com::runtime {
public:
    zo::com::hresult initialize() override;
    void uninitialize() override { ++uninitialize_calls; }
    zo::com::hresult clsid_from_prog_id(const QString& prog_id, QUuid& clsid) override;
    zo::com::hresult create_instance(const QUuid& clsid, zo::com::dispatch_object*& out) override;
    zo::com::hresult get_active_object(const QUuid& clsid, zo::com::object*& out) override;
    std::optional<QString> system_message(std::uint32_t code) override;

    // Registers Photoshop's class under this ProgID.
    void register_prog_id(const QString& prog_id);

    zo::com::hresult initialize_result = zo::com::s_ok;
    int initialize_calls = 0;
    int uninitialize_calls = 0;
    bool running = false;                       // in the running object table
    QStringList prog_id_lookups;                // every ProgID asked for
    QMap<std::uint32_t, QString> messages;      // the system's texts by code
    fake_photoshop photoshop;

private:
    QMap<QString, QUuid> registered;
};

// Installs a new fake runtime for its lifetime and puts the previous runtime back afterwards.
class scoped_fake_com_runtime {
public:
    scoped_fake_com_runtime();
    ~scoped_fake_com_runtime();
    scoped_fake_com_runtime(const scoped_fake_com_runtime&) = delete;
    scoped_fake_com_runtime& operator=(const scoped_fake_com_runtime&) = delete;

    fake_com_runtime& operator*() const { return *fake; }
    fake_com_runtime* operator->() const { return fake; }

private:
    fake_com_runtime* fake;
    std::unique_ptr<zo::com::runtime> previous;
};

} // namespace zo_test
