#pragma once

// The working directory and the entries of one folder, as UTF-8 byte strings. No length limit
// applies to either beyond the system's own.

#include <string>
#include <vector>

namespace zo {

struct directory_entry {
    std::string name;          // as the directory reading returns it
    std::string path;          // the listed folder, "/" and name; backslashes are kept, since
                               // they are ordinary characters in file names here
    bool is_directory = false; // from the entry's status (links followed); false when the
                               // status cannot be read, for example a dangling link
};

// The process's working directory; the empty text when it cannot be read.
std::string current_directory();

// The entries of one folder in the order the system returns them, without "." and "..".
// One trailing "/" of path is ignored. A folder that cannot be opened gives an empty list.
std::vector<directory_entry> list_directory(std::string path);

} // namespace zo
