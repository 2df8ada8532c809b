#pragma once

// The records that configure cells of the grid layout. A record starts with its id (from
// zo::next_unique_id); the kinds of records and their values belong to the layout. A list only
// points at records: destroying it frees its own storage, never a record.

#include <utility>
#include <vector>

namespace zo::qt {

struct property {
    int id = 0;

    bool has_id(int other) const { return id == other; }
};

class property_list : public std::vector<property*> {
public:
    property_list() = default;
    explicit property_list(property* record)
        : std::vector<property*>{record}
    {
    }

    // Appends record to list and moves list into the result; list is left empty.
    static property_list append(property* record, property_list& list)
    {
        list.push_back(record);
        return std::move(list);
    }
};

} // namespace zo::qt
