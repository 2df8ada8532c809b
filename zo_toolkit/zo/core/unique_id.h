#pragma once

namespace zo {

// Stores the next id of the process (0, 1, 2 ... in call order) into id. Not thread-safe: it is
// meant for static initialisation and the GUI thread. The counter is constant-initialised, so
// static initialisers in any translation unit may call it.
void next_unique_id(int& id);

} // namespace zo
