#include "zo/exif/tiff_directory_walk.h"

#include "zo/core/bytes_at_p.h"

#include <algorithm>
#include <map>
#include <set>
#include <vector>

namespace zo {

namespace {

// The tags whose values ExifTool follows as directories read with the same tag table, so that
// their entries may point on: SubIFDs (up to 10 of them), global parameters, EXIF and Interop
// (one each). The GPS directory has a table of its own that points nowhere.
struct sub_directory_tag {
    std::uint16_t tag;
    std::uint64_t most_values;
};
constexpr sub_directory_tag sub_directory_tags[] = {{0x014A, 10}, {0x0190, 1}, {0x8769, 1}, {0xA005, 1}};

// Sizes of the integer field types, the only ones ExifTool takes as directory offsets; 0 for the
// others.
int integer_size(std::uint16_t type)
{
    switch (type) {
    case 1:    // BYTE
    case 6:    // SBYTE
        return 1;
    case 3:    // SHORT
    case 8:    // SSHORT
        return 2;
    case 4:    // LONG
    case 9:    // SLONG
    case 13:   // IFD
        return 4;
    case 16:   // LONG8
    case 17:   // SLONG8
    case 18:   // IFD8
        return 8;
    default:
        return 0;
    }
}

// Counts saturate here: far above any budget, far below overflow.
constexpr std::uint64_t many = std::uint64_t(1) << 60;

// ExifTool 12.57's pace on a TIFF's directories with the bridge's arguments, measured on an
// 8-core x86-64 machine at a load of 4 to 18: each directory it enters costs it some 60 us (a
// fan-out to 100,000 empty directories: 6.4 s), each entry up to 45 us (4000 pages sharing an EXIF
// directory of 120 entries: 23 s), many entries far less (a fan-out's SubIFD pointers).
constexpr double seconds_per_directory = 60e-6;
constexpr double seconds_per_entry = 45e-6;
// A file counts as read in time while the estimate stays within half the time-out: room for a
// slower or busier machine.
constexpr double share_of_time_out = 0.5;

std::uint64_t add(std::uint64_t a, std::uint64_t b)
{
    return std::min(many, a + b);
}

class walk {
public:
    explicit walk(QIODevice& file)
        : in_(file)
    {
    }

    QString trap(int time_out_ms)
    {
        std::uint64_t magic = 0;
        std::uint64_t first = 0;
        const QByteArray order = in_.head(2);
        if (order == "II")
            little_ = true;
        else if (order == "MM")
            little_ = false;
        else
            return {};
        // ExifTool takes any magic number but BigTIFF's (0x2B), which it reads apart.
        if (!field(2, 2, magic) || magic == 0x2B || !field(4, 4, first))
            return {};

        // Every directory of the chain from IFD0 (each page) is read with all it points to.
        // ExifTool ends a chain that comes back on itself, so the chain stops there too.
        std::vector<std::uint64_t> pages;
        std::set<std::uint64_t> in_chain;
        for (std::uint64_t at = first; at != 0 && in_chain.insert(at).second;) {
            pages.push_back(at);
            const directory* page = read(at);
            if (!page)
                return {};
            at = page->next;
        }
        std::uint64_t entries_read = 0;
        std::uint64_t directories_read = 0;
        for (const std::uint64_t page : pages) {
            if (!entries_reached(page))
                return gave_up_ ? QString() : QStringLiteral("its directories point back at each other");
            entries_read = add(entries_read, directories_[page].reached);
            directories_read = add(directories_read, directories_[page].directories_reached);
        }
        const double seconds = static_cast<double>(entries_read) * seconds_per_entry +
                               static_cast<double>(directories_read) * seconds_per_directory;
        if (seconds * 1000 <= share_of_time_out * time_out_ms)
            return {};
        const QString time_out = QString::number(time_out_ms / 1000.0);
        if (entries_read >= many || directories_read >= many)
            return QStringLiteral("ExifTool would read countless directory entries, beyond its %1 s time-out").arg(time_out);
        return QStringLiteral("ExifTool would read %1 directory entries in %2 directories, some %3 s, beyond half its "
                              "%4 s time-out")
            .arg(entries_read)
            .arg(directories_read)
            .arg(QString::number(seconds, 'f', seconds < 10 ? 1 : 0), time_out);
    }

private:
    struct directory {
        std::uint64_t entries = 0;
        std::uint64_t next = 0;
        std::vector<std::uint64_t> children;   // the sub-directories it points to, in order
        enum { unseen, on_way, done } state = unseen;
        // Entries and directories ExifTool reads from here down, once done.
        std::uint64_t reached = 0;
        std::uint64_t directories_reached = 0;
    };

    bool field(std::uint64_t at, int bytes, std::uint64_t& value)
    {
        return little_ ? in_.le(static_cast<qint64>(at), bytes, value) : in_.be(static_cast<qint64>(at), bytes, value);
    }

    // The directory at `at`, read once; null when the walk is over its bounds. One that lies
    // outside the file or is cut short by its end is taken as empty, as ExifTool takes it.
    directory* read(std::uint64_t at)
    {
        const auto known = directories_.find(at);
        if (known != directories_.end())
            return &known->second;
        if (static_cast<int>(directories_.size()) >= tiff_walk_most_directories)
            return give_up();
        directory& dir = directories_[at];
        std::uint64_t count = 0;
        if (at < 8 || !field(at, 2, count))
            return &dir;
        // ExifTool drops a directory whose entries run past the file's end; a missing next
        // pointer it lets pass.
        if (at + 2 + count * 12 > static_cast<std::uint64_t>(in_.size()))
            return &dir;
        budget_ += count;
        if (budget_ > tiff_walk_most_entries)
            return give_up();
        dir.entries = count;
        for (std::uint64_t i = 0; i < count; ++i) {
            const std::uint64_t entry = at + 2 + i * 12;
            std::uint64_t tag = 0;
            std::uint64_t type = 0;
            std::uint64_t values = 0;
            if (!field(entry, 2, tag) || !field(entry + 2, 2, type) || !field(entry + 4, 4, values))
                break;
            const auto sub = std::find_if(std::begin(sub_directory_tags), std::end(sub_directory_tags),
                                          [tag](const sub_directory_tag& t) { return t.tag == tag; });
            const int size = integer_size(static_cast<std::uint16_t>(type));
            if (sub == std::end(sub_directory_tags) || size == 0 || values == 0)
                continue;
            std::uint64_t data = entry + 8;
            if (values * size > 4 && !field(entry + 8, 4, data))
                continue;
            const std::uint64_t taken = std::min<std::uint64_t>(values, sub->most_values);
            for (std::uint64_t k = 0; k < taken; ++k) {
                std::uint64_t offset = 0;
                if (!field(data + k * size, size, offset))
                    break;
                // ExifTool stops a directory that points at itself; one outside the file it skips.
                if (offset != at && offset >= 8 && offset + 2 <= static_cast<std::uint64_t>(in_.size()))
                    dir.children.push_back(offset);
            }
        }
        std::uint64_t next = 0;
        if (field(at + 2 + count * 12, 4, next))
            dir.next = next;
        return &dir;
    }

    directory* give_up()
    {
        gave_up_ = true;
        return nullptr;
    }

    // Works out the entries and directories ExifTool reads when it enters the directory at `at`:
    // its own and, each time it is pointed to, those of every sub-directory. False when a
    // pointer leads back to a directory on the way there, or the walk is over its bounds. Its own
    // stack: a chain of thousands of directories must not overflow the program's.
    bool entries_reached(std::uint64_t at)
    {
        struct step {
            std::uint64_t at;
            std::size_t child;
        };
        directory* start = read(at);
        if (!start)
            return false;
        if (start->state == directory::done)   // a page that an earlier page points to
            return true;
        start->state = directory::on_way;
        std::vector<step> way{{at, 0}};
        while (!way.empty()) {
            step& top = way.back();
            directory& dir = directories_[top.at];
            if (top.child == dir.children.size()) {
                std::uint64_t reached = dir.entries;
                std::uint64_t directories = 1;
                for (const std::uint64_t child : dir.children) {
                    reached = add(reached, directories_[child].reached);
                    directories = add(directories, directories_[child].directories_reached);
                }
                dir.reached = reached;
                dir.directories_reached = directories;
                dir.state = directory::done;
                way.pop_back();
                continue;
            }
            const std::uint64_t child_at = dir.children[top.child++];
            directory* child = read(child_at);
            if (!child)
                return false;
            if (child->state == directory::on_way)
                return false;
            if (child->state == directory::unseen) {
                child->state = directory::on_way;
                way.push_back({child_at, 0});
            }
        }
        return true;
    }

    bytes_at in_;
    bool little_ = true;
    bool gave_up_ = false;
    std::uint64_t budget_ = 0;
    // std::map: its elements stay where they are while others are added.
    std::map<std::uint64_t, directory> directories_;
};

} // namespace

QString tiff_directory_trap(QIODevice& file, int time_out_ms)
{
    return walk(file).trap(time_out_ms);
}

} // namespace zo
