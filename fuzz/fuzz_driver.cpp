// Runs a fuzz target without libFuzzer: every file named on the command line, and every file
// under every folder named there, goes once through LLVMFuzzerTestOneInput, in name order. The
// build links each target with this so that compilers without libFuzzer build them too and the
// tests can replay the seeds and the kept reproducers. A target stops the process on a finding,
// and so does an input that runs longer than scripts/fuzz.sh lets libFuzzer wait (a kept
// time-out); a path that does not exist, a file that cannot be read or no input at all fails too.
#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;

constexpr unsigned timeout_s = 10;
const char* g_running = "";

extern "C" void on_timeout(int)
{
    const char text[] = "time-out: an input ran longer than 10 s: ";
    (void)!write(STDERR_FILENO, text, sizeof text - 1);
    (void)!write(STDERR_FILENO, g_running, std::strlen(g_running));
    (void)!write(STDERR_FILENO, "\n", 1);
    _exit(1);
}

bool collect(const fs::path& path, std::vector<fs::path>& inputs)
{
    std::error_code error;
    if (fs::is_regular_file(path, error)) {
        inputs.push_back(path);
        return true;
    }
    if (!fs::is_directory(path, error)) {
        std::fprintf(stderr, "no such file or folder: %s\n", path.c_str());
        return false;
    }
    std::vector<fs::path> found;
    for (fs::recursive_directory_iterator it(path, error), end; !error && it != end; it.increment(error))
        if (it->is_regular_file(error))
            found.push_back(it->path());
    if (error) {
        std::fprintf(stderr, "cannot list %s: %s\n", path.c_str(), error.message().c_str());
        return false;
    }
    std::sort(found.begin(), found.end());
    inputs.insert(inputs.end(), found.begin(), found.end());
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<fs::path> inputs;
    bool ok = true;
    for (int i = 1; i < argc; ++i)
        ok = collect(argv[i], inputs) && ok;
    if (!ok)
        return 2;
    if (inputs.empty()) {
        std::fprintf(stderr, "usage: %s <file or folder>... (at least one input)\n", argv[0]);
        return 2;
    }
    std::signal(SIGALRM, on_timeout);
    for (const fs::path& input : inputs) {
        std::ifstream file(input, std::ios::binary);
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        if (!file.good() && !file.eof()) {
            std::fprintf(stderr, "cannot read %s\n", input.c_str());
            return 2;
        }
        std::printf("%s\n", input.c_str());
        std::fflush(stdout);
        static const std::uint8_t nothing = 0; // libFuzzer never passes a null pointer
        g_running = input.c_str();
        alarm(timeout_s);
        LLVMFuzzerTestOneInput(bytes.empty() ? &nothing : bytes.data(), bytes.size());
        alarm(0);
    }
    std::printf("%zu inputs, no finding\n", inputs.size());
    return 0;
}
