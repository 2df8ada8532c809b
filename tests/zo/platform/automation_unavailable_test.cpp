/*
 * Tests the COM runtime and registry source that the platform factory returns where automation
 * does not exist. Initialisation succeeds there, but each lookup, creation or key access reports
 * failure and leaves an empty output value.
 */
#include "zo/platform/com_dispatch.h"
#include "zo/platform/platform_factory.h"
#include "zo/platform/registry_source.h"

#include <gtest/gtest.h>

namespace {

namespace com = zo::com;

TEST(automation_unavailable, no_server_is_registered_and_no_text_is_known)
{
    const auto runtime = zo::make_com_runtime();
    EXPECT_EQ(runtime->initialize(), com::s_ok);
    for (const char* prog_id : {"Photoshop.Application", "Photoshop.Application.130", ""}) {
        SCOPED_TRACE(prog_id);
        // Starts with a random id so that the null check proves the failed lookup cleared it.
        QUuid clsid = QUuid::createUuid();
        EXPECT_EQ(runtime->clsid_from_prog_id(prog_id, clsid), com::regdb_e_classnotreg);
        EXPECT_TRUE(clsid.isNull());
    }
    // A non-null marker that is never dereferenced; it shows that the failed call resets the
    // pointer. The same is done for running below.
    com::dispatch_object* created = reinterpret_cast<com::dispatch_object*>(1);
    EXPECT_TRUE(com::failed(runtime->create_instance(QUuid::createUuid(), created)));
    EXPECT_EQ(created, nullptr);
    com::object* running = reinterpret_cast<com::object*>(1);
    EXPECT_TRUE(com::failed(runtime->get_active_object(QUuid::createUuid(), running)));
    EXPECT_EQ(running, nullptr);
    // Neither an HRESULT nor a plain Win32 code has a text, so callers need a fallback of their
    // own.
    EXPECT_FALSE(runtime->system_message(0x80040154u).has_value());
    EXPECT_FALSE(runtime->system_message(2).has_value());
    runtime->uninitialize();
}

TEST(automation_unavailable, the_registry_has_no_keys)
{
    const auto registry = zo::make_registry_source();
    std::unique_ptr<zo::registry_key> key;
    EXPECT_EQ(registry->open_local_machine("SOFTWARE\\Adobe\\Photoshop", key), zo::error_file_not_found);
    EXPECT_EQ(key, nullptr);
}

} // namespace
