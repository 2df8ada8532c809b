/*
 * Plays a registry holding one key, whose subkeys and failures a test sets on the source. Opening
 * the right path yields a fake_key that reads the source's lists live and counts itself in
 * open_keys until destroyed, so a key left open can be noticed.
 */
#include "fakes/fake_registry_source.h"

#include <algorithm>

namespace zo_test {

namespace {

class fake_key final : public zo::registry_key {
public:
    // The key holds a plain reference, so the source has to outlive it; even the destructor writes
    // to it.
    explicit fake_key(fake_registry_source& source)
        : source(source)
    {
        ++source.open_keys;
    }
    ~fake_key() override { --source.open_keys; }

    std::uint32_t query_info(std::uint32_t& subkey_count, std::uint32_t& longest_name) override
    {
        if (source.query_result != zo::error_success)
            return source.query_result;
        subkey_count = std::uint32_t(source.subkeys.size());
        longest_name = 0;
        // Unreadable names do not count towards the longest, so such a name may be longer than the
        // length reported here.
        for (int i = 0; i < source.subkeys.size(); ++i)
            if (!source.unreadable.contains(i))
                longest_name = std::max(longest_name, std::uint32_t(source.subkeys[i].size()));
        return zo::error_success;
    }

    std::uint32_t enum_subkey(std::uint32_t index, std::uint32_t buffer_units, QString& name) override
    {
        if (index >= std::uint32_t(source.subkeys.size()))
            return zo::error_no_more_items;
        const QString& subkey = source.subkeys[int(index)];
        // The buffer needs one unit more than the name for the terminating null: a name of 4 units
        // fits in 5 but not in 4.
        if (source.unreadable.contains(int(index)) || std::uint32_t(subkey.size()) + 1 > buffer_units)
            return zo::error_more_data;
        name = subkey;
        return zo::error_success;
    }

private:
    fake_registry_source& source;
};

} // namespace

std::uint32_t fake_registry_source::open_local_machine(const QString& path, std::unique_ptr<zo::registry_key>& key)
{
    if (path != key_path)
        return zo::error_file_not_found;
    key = std::make_unique<fake_key>(*this);
    return zo::error_success;
}

scoped_fake_registry::scoped_fake_registry()
{
    auto made = std::make_unique<fake_registry_source>();
    // Taken before the move, after which made is empty and the source belongs to the registry
    // code.
    fake = made.get();
    previous = zo::set_registry_source(std::move(made));
}

scoped_fake_registry::~scoped_fake_registry()
{
    zo::set_registry_source(std::move(previous));
}

} // namespace zo_test
