#pragma once

// Read access to the system's registry of installed software (the Windows registry's
// HKEY_LOCAL_MACHINE hive): open a key, count its subkeys, list their names. Results are Win32
// error codes (0 = success) so the callers' messages read as they do on Windows. On a machine
// without such a registry every key is missing; tests install a fake. GUI thread only.

#include <QString>

#include <cstdint>
#include <memory>

namespace zo {

inline constexpr std::uint32_t error_success = 0;
inline constexpr std::uint32_t error_file_not_found = 2;   // the key does not exist
inline constexpr std::uint32_t error_more_data = 234;      // a name does not fit the buffer
inline constexpr std::uint32_t error_no_more_items = 259;  // index past the last subkey

// An open key; closed when destroyed.
class registry_key {
public:
    virtual ~registry_key() = default;

    // RegQueryInfoKeyW: the number of subkeys and the length of the longest subkey name in UTF-16
    // units, without its terminator.
    virtual std::uint32_t query_info(std::uint32_t& subkey_count, std::uint32_t& longest_name) = 0;

    // RegEnumKeyExW: the name of the subkey at `index` into a buffer of `buffer_units` UTF-16
    // units, terminator included; error_more_data when it does not fit (the key changed since
    // query_info), error_no_more_items past the end.
    virtual std::uint32_t enum_subkey(std::uint32_t index, std::uint32_t buffer_units, QString& name) = 0;
};

class registry_source {
public:
    virtual ~registry_source() = default;

    // RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_READ): the key in `key` on success.
    virtual std::uint32_t open_local_machine(const QString& path, std::unique_ptr<registry_key>& key) = 0;
};

// The source all callers use: the platform's own, made on first use.
registry_source& current_registry_source();

// Replaces the current source and returns the previous one (null when none was made yet). For
// tests; pass the returned one back to restore it.
std::unique_ptr<registry_source> set_registry_source(std::unique_ptr<registry_source> replacement);

} // namespace zo
