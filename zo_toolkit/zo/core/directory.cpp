#include "zo/core/directory.h"

#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zo {

std::string current_directory()
{
    // glibc sizes the buffer itself, so a path of any length is read whole.
    char* cwd = getcwd(nullptr, 0);
    if (cwd == nullptr)
        return {};
    std::string text(cwd);
    std::free(cwd);
    return text;
}

std::vector<directory_entry> list_directory(std::string path)
{
    // The root folder keeps its slash: without it the text would name no folder at all.
    if (path.size() > 1 && path.back() == '/')
        path.pop_back();
    const std::string prefix = path == "/" ? path : path + '/';

    std::vector<directory_entry> entries;
    DIR* dir = opendir(path.c_str());
    if (dir == nullptr)
        return entries;
    while (const dirent* d = readdir(dir)) {
        if (std::strcmp(d->d_name, ".") == 0 || std::strcmp(d->d_name, "..") == 0)
            continue;
        directory_entry entry;
        entry.name = d->d_name;
        entry.path = prefix + entry.name;
        struct stat status {};
        entry.is_directory = stat(entry.path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
        entries.push_back(std::move(entry));
    }
    closedir(dir);
    return entries;
}

} // namespace zo
