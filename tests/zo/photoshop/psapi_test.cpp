/*
 * Tests how zo::psapi connects to Photoshop, runs scripts, reads properties and reports errors,
 * with exact log and output texts. The psapi_linux tests run without a fake and see each action
 * fail. The psapi_fake tests install a fake COM runtime, register a program id, queue answers on
 * its Photoshop object, and then compare results, captured messages, looked-up ids and reference
 * counts. A bridge tries to connect in its constructor, so the runtime's state has to be set
 * before one is made.
 */
#include "zo/photoshop/psapi.h"

#include "fakes/fake_com_runtime.h"
#include "support/message_capture.h"
#include "support/stream_capture.h"

#include <gtest/gtest.h>

namespace {

using zo_test::script_answer;
namespace com = zo::com;

// Picks the critical messages out of the capture and strips their prefix, so tests compare only
// the text and messages of other levels do not disturb them.
QStringList critical_lines(const zo_test::message_capture& log)
{
    QStringList lines;
    for (const QString& m : log.messages())
        if (m.startsWith("Critical: "))
            lines.append(m.mid(int(strlen("Critical: "))));
    return lines;
}

// The four equal lines come from the constructor, do_javascript, load_document and
// save_active_layer, each of which tries to connect again. is_connected logs nothing, and
// installed_versions adds the registry line.
TEST(psapi_linux, every_action_fails_cleanly_with_the_exact_log_lines)
{
    zo_test::message_capture log;
    {
        zo::psapi bridge(QString(), false);
        EXPECT_FALSE(bridge.is_connected());
        EXPECT_TRUE(bridge.do_javascript("1", true).isNull());
        EXPECT_FALSE(bridge.load_document("/tmp/a.png"));
        EXPECT_TRUE(bridge.save_active_layer(false).isEmpty());
        EXPECT_TRUE(zo::psapi::installed_versions().isEmpty());
    }
    const QString clsid_line = "PSAPI: CLSIDFromProgID failed: Unknown error 0x80040154 ";
    EXPECT_EQ(critical_lines(log), QStringList({clsid_line, clsid_line, clsid_line, clsid_line,
                                                "Opening Adobe Photoshop root key failed: Error 2"}));
}

// Asking for creation does not help here: the class id lookup comes first and already fails.
TEST(psapi_linux, an_explicit_prog_id_is_refused_the_same_way)
{
    zo_test::message_capture log;
    EXPECT_EQ(zo::psapi::get_application("Photoshop.Application.130", true), nullptr);
    EXPECT_EQ(critical_lines(log), QStringList("PSAPI: CLSIDFromProgID failed: Unknown error 0x80040154 "));
}

// Shared set-up for the tests with a fake runtime. The order of the members matters, as photoshop
// refers to an object inside runtime and so must be declared after it. Bridges are locals of the
// test bodies and are gone before these members are destroyed.
class psapi_fake : public ::testing::Test {
protected:
    zo_test::scoped_fake_com_runtime runtime;
    zo_test::fake_photoshop& photoshop = runtime->photoshop;
    zo_test::message_capture log;

    // Registers just this one program id and marks the server as running. Tests for a server that
    // is not running register the id themselves or clear the flag afterwards.
    void start_photoshop(const QString& prog_id = "Photoshop.Application")
    {
        runtime->register_prog_id(prog_id);
        runtime->running = true;
    }
};

TEST_F(psapi_fake, answers_become_results_and_log_lines)
{
    // One row is one script call. The null result tells "no text came back" from an empty text,
    // and a script returning a number counts as the former without being logged as an error.
    struct row {
        const char* name;
        script_answer answer;
        QString result;   // null: a null QString
        QString line;     // empty: nothing logged
    };
    const row rows[] = {
        {"ran to its end", script_answer::returns("undefined"), "undefined", ""},
        {"returned a text", script_answer::returns("No document"), "No document", ""},
        {"text ends at its first zero", script_answer::returns(QString("ab") + QChar(0) + "cd"), "ab", ""},
        {"returned a number", script_answer::returns_number(7), QString(), ""},
        {"script raised", script_answer::raises(8500, "The command \"Open\" is not currently available."), QString(),
         "PSAPI: DoJavaScript failed: Error 8500: The command \"Open\" is not currently available."},
        {"Photoshop quit", script_answer::fails(com::hresult(0x800706BAu)), QString(),
         "PSAPI: DoJavaScript failed: Unknown error 0x800706BA "},
    };
    start_photoshop();
    zo::psapi bridge(QString(), false);
    ASSERT_TRUE(bridge.is_connected());
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        // The log keeps growing over the rows, so only lines after this count belong to the
        // current one.
        const int logged = critical_lines(log).size();
        photoshop.answers.push_back(r.answer);
        const QString result = bridge.do_javascript("return 1;", true);
        // Compared separately because QString's == treats a null and an empty string as equal.
        EXPECT_EQ(result.isNull(), r.result.isNull());
        EXPECT_EQ(result, r.result);
        const QStringList lines = critical_lines(log).mid(logged);
        EXPECT_EQ(lines, r.line.isEmpty() ? QStringList() : QStringList(r.line));
    }
    // The second argument of do_javascript asks for the function wrapper, so the server receives
    // the wrapped text.
    EXPECT_EQ(photoshop.scripts.last(), "(function(){\nreturn 1;\n})()");
}

TEST_F(psapi_fake, a_bridge_made_before_photoshop_ran_connects_once_it_runs)
{
    runtime->register_prog_id("Photoshop.Application");
    zo::psapi bridge(QString(), false);
    EXPECT_FALSE(bridge.is_connected());
    EXPECT_TRUE(bridge.do_javascript("x", false).isNull());
    // The id is registered, so the lookup succeeds and the failure comes one step later, when the
    // running object is asked for. One line is from the constructor, one from the script call.
    const QString not_running = "PSAPI: GetActiveObject failed: Unknown error 0x800401E3 ";
    EXPECT_EQ(critical_lines(log), QStringList({not_running, not_running}));
    EXPECT_TRUE(photoshop.scripts.isEmpty());

    runtime->running = true;
    // The script call itself makes the missing connection; no new bridge is needed.
    EXPECT_EQ(bridge.do_javascript("x", false), "undefined");
    EXPECT_TRUE(bridge.is_connected());
    EXPECT_EQ(photoshop.scripts, QStringList("x"));
    // Three lookups: the constructor, the failed script and the successful one. is_connected
    // causes none.
    EXPECT_EQ(runtime->prog_id_lookups, QStringList({"Photoshop.Application", "Photoshop.Application", "Photoshop.Application"}));
}

TEST_F(psapi_fake, the_prog_id_and_the_create_flag_choose_the_server)
{
    start_photoshop("Photoshop.Application.130");
    // Keeps the id registered but the server stopped, so attaching fails while creating can still
    // succeed.
    runtime->running = false;
    {
        zo::psapi attach("Photoshop.Application.130", false);
        EXPECT_FALSE(attach.is_connected());
    }
    {
        // With create, a failed connection is not retried by a script.
        runtime->prog_id_lookups.clear();
        zo::psapi unknown("Photoshop.Application.999", true);
        EXPECT_TRUE(unknown.do_javascript("x", true).isNull());
        // A single entry shows that only the constructor looked the id up. A bridge without create
        // would have added a second one for the script.
        EXPECT_EQ(runtime->prog_id_lookups, QStringList("Photoshop.Application.999"));
    }
    zo::psapi start("Photoshop.Application.130", true);
    EXPECT_TRUE(start.is_connected());
    // Creating the object started the fake server, which was stopped until here.
    EXPECT_TRUE(runtime->running);
    EXPECT_EQ(start.do_javascript("x", true), "undefined");
}

TEST_F(psapi_fake, references_are_given_back)
{
    start_photoshop();
    {
        zo::psapi bridge(QString(), false);
        EXPECT_EQ(photoshop.references, 1);   // the bridge's own; the looked-up object's is returned
        EXPECT_EQ(bridge.do_javascript("x", true), "undefined");
    }
    // Destroying the bridge gives back its one reference; running a script left none behind.
    EXPECT_EQ(photoshop.references, 0);

    // The running object is found but does not hand out its dispatch interface. The reference to
    // the found object must still be released, or the count below would stay at 1.
    photoshop.refuses_dispatch = true;
    EXPECT_EQ(zo::psapi::get_application(QString(), false), nullptr);
    EXPECT_EQ(photoshop.references, 0);
    EXPECT_EQ(critical_lines(log).last(), "PSAPI: QueryInterface failed: Unknown error 0x80004002 ");
}

// COM wants one uninitialise for each successful initialise, and S_FALSE counts as success.
// RPC_E_CHANGED_MODE is a failure, so uninitialising after it would undo somebody else's
// initialisation.
TEST_F(psapi_fake, com_is_uninitialised_only_after_an_own_initialisation)
{
    struct row {
        const char* name;
        com::hresult initialised;
        int uninitialise_calls;
    };
    const row rows[] = {
        {"initialised now", com::s_ok, 1},
        {"already initialised", com::s_false, 1},
        {"thread in another apartment", com::rpc_e_changed_mode, 0},
    };
    start_photoshop();
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        runtime->initialize_result = r.initialised;
        // The runtime is shared by the rows, so the count has to start from zero for each.
        runtime->uninitialize_calls = 0;
        {
            zo::psapi bridge(QString(), false);
            EXPECT_EQ(bridge.do_javascript("x", true), "undefined");   // works in either apartment
        }
        EXPECT_EQ(runtime->uninitialize_calls, r.uninitialise_calls);
    }
}

TEST_F(psapi_fake, error_texts)
{
    runtime->messages.insert(0x80070005u, "Access is denied.\r\n");
    runtime->messages.insert(0x80070006u, "The handle is invalid.\n");
    runtime->messages.insert(0x80070007u, "\n");
    struct row {
        std::uint32_t hr;
        const char* text;
    };
    // Without a system message, codes from 0x80040201 to 0x8004FFFF are shown as their distance
    // from 0x80040200: 0x80041200 gives 0x1000, which is 4096. Codes outside that range, such as
    // 0x80040154 below it, are printed in hex without leading zeros.
    const row rows[] = {
        {0x80070005u, "Access is denied."},        // CR LF removed
        {0x80070006u, "The handle is invalid."},   // LF removed
        {0x80070007u, "\n"},                       // one character: kept
        {0x80040200u, "Unknown error 0x80040200"},
        {0x80040201u, "IDispatch error #1"},
        {0x80040205u, "IDispatch error #5"},
        {0x8004FFFFu, "IDispatch error #65023"},
        {0x80041200u, "IDispatch error #4096"},
        {0x80050200u, "Unknown error 0x80050200"},
        {0x80040154u, "Unknown error 0x80040154"},
        {0x800401E3u, "Unknown error 0x800401E3"},
        {0x0000000Au, "Unknown error 0xA"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(zo::psapi::com_error_text(com::hresult(r.hr)), r.text);
    }

    // Unlike com_error_text, this keeps the line end of a system message. A code without a message
    // is written in decimal, as with 5 in the next call.
    zo::psapi::report_win32_error("RegQueryInfoKey", 0x80070005u);
    zo::psapi::report_win32_error("Opening Adobe Photoshop root key", 5);
    EXPECT_EQ(critical_lines(log), QStringList({"RegQueryInfoKey failed: Access is denied.\r\n",
                                                "Opening Adobe Photoshop root key failed: Error 5"}));
}

TEST_F(psapi_fake, property_readers)
{
    start_photoshop();
    // path_id is deliberately given no property, so reading it takes the "member not found" path.
    const com::dispid name_id = 1, path_id = 2, count_id = 3, raising_id = 4, null_id = 5;
    photoshop.properties.insert(name_id, script_answer::returns(QString("Adobe Photoshop ") + QChar(0x2122)));
    photoshop.properties.insert(count_id, script_answer::returns_number(3));
    photoshop.properties.insert(raising_id, script_answer::raises(1, "General Photoshop error"));
    photoshop.properties.insert(null_id, script_answer::returns(QString()));
    com::dispatch_object* app = zo::psapi::get_application(QString(), false);
    ASSERT_NE(app, nullptr);

    // Each UTF-16 unit is cut to its low byte, so the trademark sign turns into a double quote.
    // The length 17 is the 16 characters of "Adobe Photoshop " plus that byte.
    EXPECT_EQ(zo::psapi::get_string_property(app, name_id), std::string("Adobe Photoshop \x22", 17));   // U+2122 → 0x22
    EXPECT_EQ(zo::psapi::get_string_property(app, count_id), "");
    EXPECT_EQ(zo::psapi::get_string_property(app, null_id), "");
    EXPECT_EQ(zo::psapi::get_dispatch_property(app, name_id), nullptr);

    zo_test::stdout_capture out;
    EXPECT_EQ(zo::psapi::get_property(app, raising_id).type, com::vt_empty);
    // The description of a raised exception goes to standard output, whereas a failed call, as in
    // the next read, goes to the critical log.
    EXPECT_EQ(out.text(), "General Photoshop error\n");
    EXPECT_EQ(zo::psapi::get_property(app, path_id).type, com::vt_empty);
    EXPECT_EQ(critical_lines(log).last(), "PSAPI: get_string_property failed: Unknown error 0x80020003 ");
    // get_application hands its reference to the caller, who has to release it.
    app->release();
}

TEST(psapi_type_names, vartype_and_typedesc_names)
{
    struct row {
        std::uint16_t type;
        const char* name;
    };
    const row rows[] = {
        {0, "EMPTY"}, {3, "int32_t"}, {8, "BSTR"}, {11, "bool"}, {15, "???"}, {24, "void"},
        {73, "VERSIONED_STREAM"}, {74, "???"}, {4095, "BSTR_BLOB"},
        {0x1000 | 17, "uint8_t vector "}, {0x2000 | 12, "VARIANT array "}, {0x4000 | 8, "BSTR&"},
        {0x7000 | 3, "int32_t vector  array &"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(zo::psapi::vartype_name(r.type), r.name);
    }
    auto bstr = std::make_shared<com::type_desc>(com::type_desc{com::vt_bstr, nullptr});
    auto ptr = std::make_shared<com::type_desc>(com::type_desc{com::vt_ptr, bstr});
    // The pointee chain is followed to its end, and each pointer level adds one star: pointer to
    // pointer to BSTR.
    EXPECT_EQ(zo::psapi::typedesc_name(com::type_desc{com::vt_ptr, ptr}), "BSTR**");
}

TEST_F(psapi_fake, type_information_dump)
{
    start_photoshop();
    auto plain = [](std::uint16_t vt) {
        com::type_desc d;
        d.type = vt;
        return d;
    };
    auto info = std::make_unique<com::type_info>();
    com::function_desc run;
    run.member_id = 0x446A7857;
    run.result = plain(12);
    run.name = "DoJavaScript";
    run.params = {{plain(com::vt_bstr), "JavaScriptCode"}, {plain(12), "Arguments"}, {plain(3), ""}};
    // Optional parameters are counted from the end, so the last two of the three get brackets. The
    // third has no name and is shown by its zero-based index as par2.
    run.optional_count = 2;
    info->functions.push_back(run);
    com::function_desc name;
    // Negative ids are printed as unsigned 32-bit values, so -4 appears as 0xfffffffc.
    name.member_id = -4;
    name.result.type = com::vt_ptr;
    name.result.pointee = std::make_shared<com::type_desc>(plain(com::vt_bstr));
    name.name = "Name";
    info->functions.push_back(name);
    info->variables.push_back({0x1a, {"Visible", "Shown"}});
    photoshop.type_information = std::move(info);
    com::dispatch_object* app = zo::psapi::get_application(QString(), false);
    ASSERT_NE(app, nullptr);

    zo_test::stdout_capture out;
    zo::psapi::dump_type_info(app);
    EXPECT_EQ(out.text(), "member 0x446a7857: VARIANT DoJavaScript(BSTR JavaScriptCode, [VARIANT Arguments], [int32_t par2])\n"
                          "member 0xfffffffc: BSTR* Name()\n"
                          "variable 0x1a has 2 names: Visible Shown \n");

    // An object without type information is not an error for the dump; it prints nothing.
    photoshop.type_information.reset();
    zo_test::stdout_capture none;
    zo::psapi::dump_type_info(app);
    EXPECT_EQ(none.text(), "");
    app->release();
}

} // namespace
