/*
 * Runs the folder listing and the current-directory lookup against real temporary folders on disk.
 * The fixture builds one folder with awkward names, and its tests compare the listing with a
 * hand-written table. Entries are reduced to a comparable form and sorted by name first, so no
 * test depends on the order in which the listing returns them. The remaining tests build their own
 * paths or use the root folder.
 */
#include "zo/core/directory.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Paths here are byte strings (UTF-8 in this source), exactly what the listing returns.
void make_file(const std::string& path)
{
    // ASSERT_TRUE leaves the function with a bare return, so it compiles only in a function
    // returning void.
    std::ofstream file(path);
    ASSERT_TRUE(file.good()) << path;
}

std::string make_deep_folder(std::string path, std::size_t min_length)
{
    // Each pass adds 61 bytes, so a min_length of 600 gives a path of 601 to 661 bytes. The length
    // is spread over folders of 60 bytes because a single name has a much lower limit than a path.
    while (path.size() <= min_length)
        path += "/" + std::string(60, 'd');
    fs::create_directories(path);
    return path;
}

struct entry_view {
    std::string name;
    std::string path;
    bool is_directory;
    bool operator==(const entry_view& o) const
    {
        return name == o.name && path == o.path && is_directory == o.is_directory;
    }
};

std::vector<entry_view> sorted(const std::vector<zo::directory_entry>& entries)
{
    std::vector<entry_view> view;
    for (const auto& e : entries)
        view.push_back({e.name, e.path, e.is_directory});
    std::sort(view.begin(), view.end(), [](const entry_view& a, const entry_view& b) { return a.name < b.name; });
    return view;
}

// A folder of files, a subfolder, a name with a backslash and a dangling link.
class directory_listing : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        root = temp.path().toStdString();
        make_file(root + "/scan_01.tif");
        make_file(root + "/back\\slash.jpg");
        make_file(root + "/Négatif 2.png");
        fs::create_directory(root + "/raw");
        // The target does not exist, so the link itself must be listed, and as no directory.
        fs::create_symlink("missing_target", root + "/dangling");
    }

    // Sorted by byte value of the name.
    std::vector<entry_view> expected(const std::string& folder) const
    {
        // Capital N (78) sorts before b (98), which puts "Négatif 2.png" first.
        return {
            {"Négatif 2.png", folder + "/Négatif 2.png", false},
            {"back\\slash.jpg", folder + "/back\\slash.jpg", false},
            {"dangling", folder + "/dangling", false},
            {"raw", folder + "/raw", true},
            {"scan_01.tif", folder + "/scan_01.tif", false},
        };
    }

    QTemporaryDir temp;
    std::string root;
};

TEST_F(directory_listing, lists_every_entry_without_dot_entries)
{
    EXPECT_EQ(sorted(zo::list_directory(root)), expected(root));
}

TEST_F(directory_listing, a_trailing_slash_lists_the_same_entries)
{
    EXPECT_EQ(sorted(zo::list_directory(root + "/")), expected(root));
}

TEST_F(directory_listing, backslashes_in_names_are_kept_and_the_path_opens_the_file)
{
    for (const auto& e : zo::list_directory(root)) {
        SCOPED_TRACE(e.name);
        // access follows links, so it would fail for the dangling one although its path is right.
        if (e.name != "dangling") {
            EXPECT_EQ(access(e.path.c_str(), F_OK), 0);
        }
    }
}

TEST_F(directory_listing, paths_beyond_260_bytes_are_listed_whole)
{
    const std::string deep = make_deep_folder(root, 600);
    make_file(deep + "/frame.tif");
    const auto entries = zo::list_directory(deep);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].path, deep + "/frame.tif");
}

TEST(list_directory, a_folder_that_cannot_be_opened_gives_an_empty_list)
{
    QTemporaryDir temp;
    const std::string root = temp.path().toStdString();
    make_file(root + "/plain");
    for (const std::string& path : {root + "/missing", root + "/plain", std::string()}) {
        SCOPED_TRACE(path);
        EXPECT_TRUE(zo::list_directory(path).empty());
    }
}

TEST(list_directory, the_root_folder_is_listed)
{
    const auto entries = zo::list_directory("/");
    const auto tmp = std::find_if(entries.begin(), entries.end(), [](const auto& e) { return e.name == "tmp"; });
    ASSERT_NE(tmp, entries.end());
    // Joining folder and name with a slash regardless would give "//tmp" here.
    EXPECT_EQ(tmp->path, "/tmp");
    EXPECT_TRUE(tmp->is_directory);
}

TEST(current_directory, reads_paths_beyond_260_bytes)
{
    const std::string before = zo::current_directory();
    ASSERT_FALSE(before.empty());

    QTemporaryDir temp;
    // Links are resolved first, because the system reports the working directory without them.
    const std::string deep = fs::canonical(make_deep_folder(temp.path().toStdString() + "/Négatif", 600));
    ASSERT_EQ(chdir(deep.c_str()), 0);
    const std::string inside = zo::current_directory();
    // Going back comes before the comparisons, so a mismatch cannot leave later tests inside a
    // folder that is about to be removed.
    ASSERT_EQ(chdir(before.c_str()), 0);

    EXPECT_EQ(inside, deep);
    EXPECT_EQ(zo::current_directory(), before);
}

} // namespace
