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

    QString trap()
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
        for (const std::uint64_t page : pages) {
            if (!entries_reached(page))
                return gave_up_ ? QString() : QStringLiteral("its directories point back at each other");
            entries_read = add(entries_read, directories_[page].reached);
        }
        std::uint64_t entries_in_file = 0;
        for (const auto& [offset, directory] : directories_)
            entries_in_file += directory.entries;
        if (entries_read > entries_in_file + tiff_walk_most_entries_read_again) {
            const std::uint64_t times = entries_read / std::max<std::uint64_t>(1, entries_in_file);
            return entries_read >= many
                ? QStringLiteral("ExifTool would read its directories countless times over")
                : QStringLiteral("ExifTool would read its directories %1 times over").arg(times);
        }
        return {};
    }

private:
    struct directory {
        std::uint64_t entries = 0;
        std::uint64_t next = 0;
        std::vector<std::uint64_t> children;   // the sub-directories it points to, in order
        enum { unseen, on_way, done } state = unseen;
        std::uint64_t reached = 0;   // entries ExifTool reads from here down, once done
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

    // Works out the entries ExifTool reads when it enters the directory at `at`: its own and,
    // each time it is pointed to, those of every sub-directory. False when a pointer leads back
    // to a directory on the way there, or the walk is over its bounds. Its own stack: a chain of
    // thousands of directories must not overflow the program's.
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
                for (const std::uint64_t child : dir.children)
                    reached = add(reached, directories_[child].reached);
                dir.reached = reached;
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

QString tiff_directory_trap(QIODevice& file)
{
    return walk(file).trap();
}

} // namespace zo
