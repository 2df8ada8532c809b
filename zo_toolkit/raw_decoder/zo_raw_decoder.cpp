// zo-raw-decoder: decodes one image file in a process of its own, so that a fault of a decoder on
// hostile bytes (a crash, an abort, an allocation without end, an endless loop, a recursion
// without end) ends this process only: camera raw files with LibRaw, every other file with
// FreeImage's or Qt's readers. The program starts one per file (zo::decode_raw_contained,
// zo::contained_image_decode); the arguments, descriptors and reply are those of
// zo/io/raw_decoder_protocol_p.h. Qt's GUI module is loaded, but a GUI application is made only
// for the SVG reader, which draws with fonts.

#include "zo/io/descriptor_io_p.h"
#include "zo/io/image_libraries.h"
#include "zo/io/raw_decoder_protocol_p.h"
#include "zo/io/raw_plugin.h"

#include <FreeImage.h>

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <malloc.h>
#include <omp.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZO_DECODER_UNDER_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define ZO_DECODER_UNDER_ASAN 1
#endif

#if defined(ZO_DECODER_UNDER_ASAN)
// The address space can't be limited under AddressSanitizer: its resident memory is, instead.
extern "C" const char* __asan_default_options()
{
    return "hard_rss_limit_mb=1024:allocator_may_return_null=1";
}
#endif

namespace {

namespace protocol = zo::raw_decoder_protocol;

// LibRaw's buffers for the sensor data and the image it develops (denoising and demosaicing
// included), FreeImage's bitmap of the result and the copy it is written from: about 40 bytes
// per pixel were measured for the program's flags; 64 leaves room.
constexpr std::uint64_t decode_bytes_per_pixel = 64;

// What each of LibRaw's threads allocates beyond the image's buffers while it decodes: AHD
// demosaicing takes a tile buffer of 6.5 MiB per thread, the wavelet denoising a row or two.
constexpr std::uint64_t decode_bytes_per_thread = std::uint64_t(16) << 20;

// True when the process that created the control socket, the program, is still this process's
// parent. Not getppid() == 1: the program may be process 1 of its pid namespace (a container's
// first process).
bool parent_is_the_program()
{
    ucred peer {};
    socklen_t length = sizeof peer;
    return getsockopt(protocol::control_fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && length == sizeof peer
        && peer.pid > 0 && peer.pid == getppid();
}

// LibRaw keeps every block it allocates in a table of 512 entries and ends the process when it
// is full; its wavelet denoising holds one block per thread at once. Its threads are bounded
// well below that, whatever the hardware or OMP_NUM_THREADS.
constexpr int most_decoding_threads = 256;

// LibRaw spreads its work over OpenMP's threads, one per hardware thread unless OMP_NUM_THREADS
// says otherwise, each with a stack of megabytes. They are started here, before the address
// space is measured for the decode, so that its limit counts what they reserve however many
// there are. An identification needs none: they are started once the program says go.
void start_decoding_threads()
{
    if (omp_get_max_threads() > most_decoding_threads)
        omp_set_num_threads(most_decoding_threads);
#pragma omp parallel
    {
        (void)omp_get_thread_num();
    }
}

// The input read as a C file is read, as the program's loader reads files: a seek past the end
// succeeds, reads there give nothing and a short read zero-fills the rest of the buffer.
struct fd_cursor {
    int fd;
    std::int64_t size;
    std::int64_t position;
};

unsigned DLL_CALLCONV fd_read(void* buffer, unsigned size, unsigned count, fi_handle handle)
{
    auto* cursor = static_cast<fd_cursor*>(handle);
    const std::int64_t wanted = static_cast<std::int64_t>(size) * count;
    if (size == 0 || wanted == 0)
        return 0;
    std::int64_t got = 0;
    if (cursor->position < cursor->size) {
        const std::int64_t available = std::min(wanted, cursor->size - cursor->position);
        while (got < available) {
            const ssize_t n = pread(cursor->fd, static_cast<char*>(buffer) + got, static_cast<size_t>(available - got),
                                    static_cast<off_t>(cursor->position + got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += n;
        }
    }
    cursor->position += got;
    if (got < wanted)
        std::memset(static_cast<char*>(buffer) + got, 0, static_cast<std::size_t>(wanted - got));
    return static_cast<unsigned>(got / size);
}

unsigned DLL_CALLCONV fd_write(void*, unsigned, unsigned, fi_handle)
{
    return 0;
}

int DLL_CALLCONV fd_seek(fi_handle handle, long offset, int origin)
{
    auto* cursor = static_cast<fd_cursor*>(handle);
    std::int64_t target = 0;
    if (!zo::descriptor_io::seek_target(cursor->position, cursor->size, offset, origin, target))
        return -1;
    cursor->position = target;
    return 0;
}

long DLL_CALLCONV fd_tell(fi_handle handle)
{
    return static_cast<long>(static_cast<fd_cursor*>(handle)->position);
}

std::uint64_t address_space_bytes()
{
    unsigned long pages = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%lu", &pages) != 1)
            pages = 0;
        std::fclose(statm);
    }
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
}

// Sets the soft limit of the address space, and the hard one too when `final` (never above what
// the process was given). AddressSanitizer reserves terabytes of address space for its shadow
// memory: under it the resident memory is limited instead (above).
void limit_address_space(std::uint64_t bytes, bool final)
{
#if !defined(ZO_DECODER_UNDER_ASAN)
    rlimit limit {};
    if (getrlimit(RLIMIT_AS, &limit) != 0)
        return;
    limit.rlim_cur = std::min(static_cast<rlim_t>(bytes), limit.rlim_max);
    if (final)
        limit.rlim_max = limit.rlim_cur;
    setrlimit(RLIMIT_AS, &limit);
#else
    (void)bytes;
    (void)final;
#endif
}

bool parse_count(const char* text, std::uint64_t& value)
{
    char* end = nullptr;
    errno = 0;
    const unsigned long long parsed = std::strtoull(text, &end, 10);
    if (errno != 0 || !end || *end != '\0' || end == text)
        return false;
    value = parsed;
    return true;
}

struct run_state {
    std::uint64_t identification = 0;
    std::uint64_t cap = 0;           // for the pixels' buffers
    std::string fault;
    bool identified = false;
};

// Each level keeps a page of its own on the stack, so the recursion reaches the stack's limit.
[[gnu::noinline]] int recurse(int depth)
{
    volatile char page[4096];
    page[0] = static_cast<char>(depth);
    return recurse(depth + 1) + page[0];
}

void play_fault(const std::string& fault)
{
    if (fault == "recursion")
        std::_Exit(recurse(0));
    if (fault == "abort")
        std::abort();
    if (fault == "segv")
        std::raise(SIGSEGV);
    if (fault == "loop") {
        volatile std::uint64_t spins = 0;
        for (;;)
            spins = spins + 1;
    }
    if (fault == "allocate") {
        // Touched, so the pages are really taken, as a runaway decoder takes them.
        std::vector<void*> blocks;
        while (void* block = std::malloc(std::size_t(64) << 20)) {
            std::memset(block, 1, std::size_t(64) << 20);
            blocks.push_back(block);
        }
        std::abort();
    }
    if (fault == "bad-reply") {
        protocol::reply_header header;
        header.image_type = FIT_RGB16;
        header.width = 4;
        header.height = 4;
        header.bits_per_pixel = 48;
        header.line_bytes = 1; // not the line of a 4-pixel RGB16 row
        zo::descriptor_io::write_all(protocol::reply_fd, &header, sizeof header);
        std::_Exit(protocol::decoded);
    }
    if (fault == "no-rows") {
        // A large image announced line by line right, without its rows.
        protocol::reply_header header;
        header.image_type = FIT_RGB16;
        header.width = 6000;
        header.height = 6000;
        header.bits_per_pixel = 48;
        header.line_bytes = 6000 * 6;
        zo::descriptor_io::write_all(protocol::reply_fd, &header, sizeof header);
        std::_Exit(protocol::decoded);
    }
}

bool on_identified(void* context, const zo::raw_identified_sizes& sizes)
{
    auto* state = static_cast<run_state*>(context);
    state->identified = true;
    protocol::identified_record record;
    record.width = static_cast<std::uint32_t>(std::max(0, sizes.width));
    record.height = static_cast<std::uint32_t>(std::max(0, sizes.height));
    record.raw_width = static_cast<std::uint32_t>(std::max(0, sizes.raw_width));
    record.raw_height = static_cast<std::uint32_t>(std::max(0, sizes.raw_height));
    // Deaf to the answer before the record is sent: the program's answer then always meets a
    // socket that takes nothing more.
    if (state->fault == "vanish")
        shutdown(protocol::control_fd, SHUT_RD);
    if (state->fault == "bad-record")
        record.magic = ~protocol::identified_magic;
    if (!zo::descriptor_io::write_all(protocol::control_fd, &record, sizeof record))
        return false;
    if (state->fault == "vanish") {
        usleep(300 * 1000);
        std::_Exit(protocol::failed);
    }
    char go = 0;
    ssize_t n = 0;
    do {
        n = read(protocol::control_fd, &go, 1);
    } while (n < 0 && errno == EINTR);
    if (n != 1 || go != protocol::go_byte)
        return false;
    play_fault(state->fault);

    // The decode's own budget, from the size the program accepted: what the process holds with
    // LibRaw's threads started, the pixels' buffers never beyond the cap, and what the threads
    // take beside them.
    limit_address_space(std::numeric_limits<std::uint64_t>::max(), false);
    start_decoding_threads();
    const std::uint64_t threads = static_cast<std::uint64_t>(std::max(1, omp_get_max_threads()));
    const std::uint64_t pixels = std::max(std::uint64_t(record.width) * record.height,
                                          std::uint64_t(record.raw_width) * record.raw_height);
    limit_address_space(address_space_bytes() + state->identification + threads * decode_bytes_per_thread
                            + std::min(pixels * decode_bytes_per_pixel, state->cap),
                        true);
    return true;
}

bool write_reply(FIBITMAP* bitmap)
{
    protocol::reply_header header;
    header.image_type = static_cast<std::uint32_t>(FreeImage_GetImageType(bitmap));
    header.width = FreeImage_GetWidth(bitmap);
    header.height = FreeImage_GetHeight(bitmap);
    header.bits_per_pixel = FreeImage_GetBPP(bitmap);
    header.line_bytes = FreeImage_GetLine(bitmap);
    const FIICCPROFILE* profile = FreeImage_GetICCProfile(bitmap);
    const bool has_profile = profile && profile->data && profile->size > 0;
    header.icc_bytes = has_profile ? profile->size : 0;
    if (!zo::descriptor_io::write_all(protocol::reply_fd, &header, sizeof header))
        return false;
    if (has_profile && !zo::descriptor_io::write_all(protocol::reply_fd, profile->data, profile->size))
        return false;
    if (!FreeImage_HasPixels(bitmap))
        return true;
    for (unsigned y = 0; y < header.height; ++y) {
        if (!zo::descriptor_io::write_all(protocol::reply_fd, FreeImage_GetScanLine(bitmap, static_cast<int>(y)), header.line_bytes))
            return false;
    }
    return true;
}


// --- the image readers of every other file -------------------------------------------------

namespace image_mode {

void limit_stack()
{
    rlimit limit {};
    if (getrlimit(RLIMIT_STACK, &limit) != 0)
        return;
    limit.rlim_cur = std::min(static_cast<rlim_t>(protocol::stack_bytes), limit.rlim_max);
    limit.rlim_max = limit.rlim_cur;
    setrlimit(RLIMIT_STACK, &limit);
}

bool send_identified(const protocol::image_identified_record& record)
{
    return zo::descriptor_io::write_all(protocol::control_fd, &record, sizeof record);
}

// Waits for the program's go; its budget for the pixels' buffers, or false when it said none.
bool wait_go(std::uint64_t& budget)
{
    protocol::go_record go;
    std::size_t got = 0;
    auto* bytes = reinterpret_cast<char*>(&go);
    while (got < sizeof go) {
        const ssize_t n = read(protocol::control_fd, bytes + got, sizeof go - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        got += static_cast<std::size_t>(n);
    }
    if (go.go != protocol::go_byte)
        return false;
    budget = go.budget;
    return true;
}

// The decode's own limit: what the process holds now, a fixed allowance and the budget.
void limit_for_decode(std::uint64_t budget)
{
    limit_address_space(std::numeric_limits<std::uint64_t>::max(), false);
    limit_address_space(address_space_bytes() + protocol::decode_allowance_bytes + budget, true);
}

// The largest buffers of a decode come from the heap's top: asked for huge pages before they are
// touched, as the program asks for its own (zo/image/huge_page_advice.h).
void advise_huge_pages_ahead(std::uint64_t bytes)
{
#if defined(MADV_HUGEPAGE)
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
    if (bytes < (std::uint64_t(4) << 20) || bytes > (std::uint64_t(1) << 40))
        return;
    void* space = std::malloc(static_cast<std::size_t>(bytes));
    if (!space)
        return;
    const std::uintptr_t huge = std::uintptr_t(2) << 20;
    const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(space) + huge - 1) & ~(huge - 1);
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(space) + bytes) & ~(huge - 1);
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
    std::free(space);
#else
    (void)bytes;
#endif
}

std::uint64_t page_rounded(std::uint64_t bytes)
{
    return (bytes + 4095) & ~std::uint64_t(4095);
}

bool write_at(std::uint64_t offset, const void* data, std::uint64_t size)
{
    if (size == 0)
        return true;
    if (lseek(protocol::reply_fd, static_cast<off_t>(offset), SEEK_SET) < 0)
        return false;
    return zo::descriptor_io::write_all(protocol::reply_fd, data, static_cast<std::size_t>(size));
}

bool play_image_fault(const std::string& fault)
{
    if (fault == "bad-reply") {
        protocol::image_reply_header header;
        header.width = 4;
        header.height = 4;
        header.bits_per_pixel = 32;
        header.line_bytes = 1;
        header.pixel_offset = 4096;
        write_at(0, &header, sizeof header);
        std::_Exit(protocol::decoded);
    }
    play_fault(fault);
    return true;
}

int run_freeimage(int argc, char** argv)
{
    std::uint64_t format = 0;
    std::uint64_t flags = 0;
    std::uint64_t header_budget = 0;
    if ((argc != 5 && argc != 6) || !parse_count(argv[2], format) || format > 255 || !parse_count(argv[3], flags)
        || flags > 0x7FFFFFFF || !parse_count(argv[4], header_budget) || header_budget > (std::uint64_t(1) << 50))
        return protocol::usage;
    const std::string fault = argc == 6 ? argv[5] : std::string();
    struct stat input {};
    if (fstat(protocol::input_fd, &input) != 0)
        return protocol::usage;
    limit_address_space(address_space_bytes() + protocol::header_bytes + header_budget, false);
    zo::init_image_libraries();
    const auto fif = static_cast<FREE_IMAGE_FORMAT>(format);
    fd_cursor cursor {protocol::input_fd, static_cast<std::int64_t>(input.st_size), 0};
    FreeImageIO io {&fd_read, &fd_write, &fd_seek, &fd_tell};

    protocol::image_identified_record record;
    if (FreeImage_FIFSupportsNoPixels(fif)) {
        FIBITMAP* header = FreeImage_LoadFromHandle(fif, &io, &cursor, static_cast<int>(flags) | FIF_LOAD_NOPIXELS);
        if (!header)
            return protocol::failed;
        record.has_size = 1;
        record.width = FreeImage_GetWidth(header);
        record.height = FreeImage_GetHeight(header);
        record.bits_per_pixel = FreeImage_GetBPP(header);
        record.type = static_cast<std::uint32_t>(FreeImage_GetImageType(header));
        FreeImage_Unload(header);
    }
    std::uint64_t budget = 0;
    if (!send_identified(record) || !wait_go(budget))
        return protocol::failed;
    play_image_fault(fault);
    limit_for_decode(budget);
    advise_huge_pages_ahead(budget);

    cursor.position = 0;
    const std::uint64_t read_errors_before = zo::pixel_read_error_count();
    FIBITMAP* bitmap = FreeImage_LoadFromHandle(fif, &io, &cursor, static_cast<int>(flags));
    if (!bitmap)
        return protocol::failed;
    protocol::image_reply_header header;
    header.image_type = static_cast<std::uint32_t>(FreeImage_GetImageType(bitmap));
    header.width = FreeImage_GetWidth(bitmap);
    header.height = FreeImage_GetHeight(bitmap);
    header.bits_per_pixel = FreeImage_GetBPP(bitmap);
    header.read_errors = zo::pixel_read_error_count() != read_errors_before ? 1 : 0;
    header.line_bytes = FreeImage_GetPitch(bitmap);
    const FIICCPROFILE* profile = FreeImage_GetICCProfile(bitmap);
    const bool has_profile = profile && profile->data && profile->size > 0;
    header.icc_bytes = has_profile ? profile->size : 0;
    const RGBQUAD* palette = FreeImage_GetPalette(bitmap);
    header.palette_colours = palette ? FreeImage_GetColorsUsed(bitmap) : 0;
    const BYTE* transparency = FreeImage_GetTransparencyTable(bitmap);
    header.transparency_count = transparency && FreeImage_IsTransparent(bitmap) ? FreeImage_GetTransparencyCount(bitmap) : 0;
    header.red_mask = FreeImage_GetRedMask(bitmap);
    header.green_mask = FreeImage_GetGreenMask(bitmap);
    header.blue_mask = FreeImage_GetBlueMask(bitmap);
    header.dots_per_meter_x = FreeImage_GetDotsPerMeterX(bitmap);
    header.dots_per_meter_y = FreeImage_GetDotsPerMeterY(bitmap);
    const std::uint64_t palette_at = sizeof header + header.icc_bytes;
    const std::uint64_t transparency_at = palette_at + std::uint64_t(header.palette_colours) * sizeof(RGBQUAD);
    header.pixel_offset = page_rounded(transparency_at + header.transparency_count);
    const bool written = write_at(header.pixel_offset, FreeImage_GetBits(bitmap), header.line_bytes * header.height)
        && write_at(sizeof header, has_profile ? profile->data : nullptr, header.icc_bytes)
        && write_at(palette_at, palette, std::uint64_t(header.palette_colours) * sizeof(RGBQUAD))
        && write_at(transparency_at, transparency, header.transparency_count)
        && write_at(0, &header, sizeof header);
    std::fflush(stderr);
    std::_Exit(written ? protocol::decoded : protocol::failed);
}

int run_qt(int argc, char** argv)
{
    if (argc != 3 && argc != 4)
        return protocol::usage;
    const QByteArray format = argv[2];
    const std::string fault = argc == 4 ? argv[3] : std::string();
    // Qt's SVG reader draws text, which needs a GUI application; no display is asked for.
    std::unique_ptr<QGuiApplication> application;
    if (format == "svg" || format == "svgz") {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int app_argc = 1;
        static char app_name[] = "zo-raw-decoder";
        static char* app_argv[] = {app_name, nullptr};
        application = std::make_unique<QGuiApplication>(app_argc, app_argv);
    }
    limit_address_space(address_space_bytes() + protocol::header_bytes, false);
    QFile file;
    if (!file.open(protocol::input_fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
        return protocol::usage;
    QImageReader reader(&file, format);
    protocol::image_identified_record record;
    const QSize size = reader.size();
    if (size.isValid()) {
        record.has_size = 1;
        record.width = static_cast<std::uint32_t>(size.width());
        record.height = static_cast<std::uint32_t>(size.height());
        const QImage::Format pixel_format = reader.imageFormat();
        record.type = static_cast<std::uint32_t>(pixel_format);
        record.bits_per_pixel = pixel_format == QImage::Format_Invalid
            ? 0
            : static_cast<std::uint32_t>(QImage::toPixelFormat(pixel_format).bitsPerPixel());
    }
    std::uint64_t budget = 0;
    if (!send_identified(record) || !wait_go(budget))
        return protocol::failed;
    play_image_fault(fault);
    limit_for_decode(budget);
    advise_huge_pages_ahead(budget);

    // A fresh reader, as the program's own would read the file from its start.
    file.seek(0);
    QImageReader pixels_reader(&file, format);
    QImage read = pixels_reader.read();
    if (read.isNull())
        return protocol::failed;
    // The form the program keeps: converted here, where the decoded image's buffer can be turned.
    const QImage image = std::move(read).convertToFormat(QImage::Format_ARGB32, Qt::ColorOnly);
    if (image.isNull())
        return protocol::failed;
    protocol::image_reply_header header;
    header.image_type = static_cast<std::uint32_t>(QImage::Format_ARGB32);
    header.width = static_cast<std::uint32_t>(image.width());
    header.height = static_cast<std::uint32_t>(image.height());
    header.bits_per_pixel = 32;
    header.line_bytes = static_cast<std::uint64_t>(image.bytesPerLine());
    header.pixel_offset = 4096;
    const bool written = write_at(header.pixel_offset, image.constBits(), header.line_bytes * header.height)
        && write_at(0, &header, sizeof header);
    std::fflush(stderr);
    std::_Exit(written ? protocol::decoded : protocol::failed);
}

} // namespace image_mode

// A decoder started ahead of its file (the program keeps one ready, so that a file does not wait
// for the libraries to load): it waits for one job on the control socket, the arguments that
// would follow the program's name, separated by NUL, with the file's and the reply's descriptors
// attached, and then is that job's decoder. False when the program sent none.
bool receive_job(const char* program, std::vector<std::string>& words, std::vector<char*>& job_argv)
{
    char text[4096];
    alignas(cmsghdr) char control[CMSG_SPACE(2 * sizeof(int))];
    iovec part {text, sizeof text};
    msghdr message {};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t n = 0;
    do {
        n = recvmsg(protocol::control_fd, &message, MSG_CMSG_CLOEXEC);
    } while (n < 0 && errno == EINTR);
    const cmsghdr* header = n > 0 ? CMSG_FIRSTHDR(&message) : nullptr;
    if (!header || header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS
        || header->cmsg_len != CMSG_LEN(2 * sizeof(int)) || (message.msg_flags & (MSG_TRUNC | MSG_CTRUNC)))
        return false;
    int fds[2] = {-1, -1};
    std::memcpy(fds, CMSG_DATA(header), sizeof fds);
    // The received descriptors may already be 3 or 4 (the lowest free ones): moved out of the
    // way first, so that neither overwrites the other.
    const int input = fcntl(fds[0], F_DUPFD_CLOEXEC, 10);
    const int reply = fcntl(fds[1], F_DUPFD_CLOEXEC, 10);
    close(fds[0]);
    close(fds[1]);
    if (input < 0 || reply < 0 || dup2(input, protocol::input_fd) < 0 || dup2(reply, protocol::reply_fd) < 0)
        return false;
    close(input);
    close(reply);
    words.assign(1, program);
    std::string word;
    for (ssize_t i = 0; i < n; ++i) {
        if (text[i] == '\0') {
            words.push_back(word);
            word.clear();
        } else {
            word.push_back(text[i]);
        }
    }
    for (std::string& w : words)
        job_argv.push_back(w.data());
    job_argv.push_back(nullptr);
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    // The decoder must not outlive the program that waits for it: killed when the program ends
    // from here on, and ended at once when it has ended already.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (!parent_is_the_program())
        return protocol::usage;
    std::vector<std::string> job_words;
    std::vector<char*> job_argv;
    if (argc == 2 && std::strcmp(argv[1], "spare") == 0) {
        // Without a job (the program ended, or kept it no longer) it ends at once.
        if (!receive_job(argv[0], job_words, job_argv))
            std::_Exit(protocol::usage);
        argc = static_cast<int>(job_argv.size()) - 1;
        argv = job_argv.data();
    }
    if (argc >= 2 && (std::strcmp(argv[1], "freeimage") == 0 || std::strcmp(argv[1], "qt") == 0)) {
        struct stat reply {};
        struct stat control {};
        if (fstat(protocol::reply_fd, &reply) != 0 || fstat(protocol::control_fd, &control) != 0)
            return protocol::usage;
        // Only the image readers: LibRaw's limits are those it always had.
        image_mode::limit_stack();
        mallopt(M_ARENA_MAX, 1);
        std::fflush(stderr);
        // No clean-up at exit: the libraries have nothing left to give the program, and a leak
        // check of a sanitizer build must not turn a refusal into another exit code.
        std::_Exit(std::strcmp(argv[1], "qt") == 0 ? image_mode::run_qt(argc, argv) : image_mode::run_freeimage(argc, argv));
    }

    run_state state;
    std::uint64_t flags = 0;
    if ((argc != 4 && argc != 5) || !parse_count(argv[1], flags) || flags > 0xFFFF
        || !parse_count(argv[2], state.identification) || !parse_count(argv[3], state.cap))
        return protocol::usage;
    if (argc == 5)
        state.fault = argv[4];
    struct stat input {};
    struct stat other {};
    if (fstat(protocol::input_fd, &input) != 0 || fstat(protocol::reply_fd, &other) != 0
        || fstat(protocol::control_fd, &other) != 0)
        return protocol::usage;

    // One arena for LibRaw's threads: each further one would reserve 64 MiB of address space.
    mallopt(M_ARENA_MAX, 1);
    limit_address_space(address_space_bytes() + state.identification, false);

    zo::init_image_libraries();
    fd_cursor cursor {protocol::input_fd, static_cast<std::int64_t>(input.st_size), 0};
    FreeImageIO io {&fd_read, &fd_write, &fd_seek, &fd_tell};
    zo::raw_identified_hook hook;
    hook.identified = &on_identified;
    hook.context = &state;
    FIBITMAP* bitmap = zo::raw_plugin_load(&io, &cursor, -1, static_cast<int>(flags), &hook);
    if (!bitmap)
        return state.identified ? protocol::failed : protocol::not_raw;
    const bool written = write_reply(bitmap);
    FreeImage_Unload(bitmap);
    std::fflush(stderr);
    // The libraries' clean-up at exit has nothing left to give the program.
    std::_Exit(written ? protocol::decoded : protocol::failed);
}
