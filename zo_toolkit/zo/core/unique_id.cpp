/*
 * Hands out consecutive ids from one counter, starting at 0.
 */
#include "zo/core/unique_id.h"

namespace zo {

namespace {
int counter = 0;
} // namespace

void next_unique_id(int& id)
{
    id = counter;
    ++counter;
}

} // namespace zo
