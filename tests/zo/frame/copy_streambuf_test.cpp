/*
 * Puts a copy_streambuf on an output stream and checks that text reaches both the stream's former
 * buffer and a second, capturing stream. The console side gets it in pieces when the stream is
 * flushed or the hook's own buffer is full. A console that fails must affect neither the capture
 * nor the state of the stream, and lines from several threads must not mix. The hook has to be
 * destroyed before the streams it joins, so it is declared after them.
 */
#include "zo/frame/copy_streambuf.h"

#include <gtest/gtest.h>

#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// A stream buffer that records what arrives between two flushes as one piece.
class recording_buf : public std::streambuf {
public:
    std::vector<std::string> pieces;
    std::string current;
    int syncs = 0;

protected:
    std::streamsize xsputn(const char* s, std::streamsize n) override
    {
        current.append(s, static_cast<std::size_t>(n));
        return n;
    }
    int_type overflow(int_type c) override
    {
        if (c != traits_type::eof())
            current.push_back(traits_type::to_char_type(c));
        return c;
    }
    // Closes the current piece; a flush with nothing pending adds none.
    int sync() override
    {
        ++syncs;
        if (!current.empty())
            pieces.push_back(current);
        current.clear();
        return 0;
    }
};

std::vector<std::size_t> sizes(const std::vector<std::string>& pieces)
{
    std::vector<std::size_t> out;
    for (const auto& p : pieces)
        out.push_back(p.size());
    return out;
}

TEST(copy_streambuf, a_long_line_is_handed_over_in_pieces_of_1023)
{
    recording_buf console, captured;
    std::ostream stream(&console);
    std::ostream capture(&captured);
    std::mutex lock;
    {
        zo::copy_streambuf<char> hook(stream, capture, lock);
        const std::string line(3000, 'x');
        stream << line << std::endl;
        // The newline makes it 3001 characters: two full pieces of 1023 leave 955.
        EXPECT_EQ(sizes(console.pieces), (std::vector<std::size_t>{1023, 1023, 955}));
        EXPECT_EQ(console.pieces.back().back(), '\n');
        // The text is still in current, which a flush would have emptied: the capture is written
        // to but not flushed.
        EXPECT_EQ(captured.current, line + "\n");

        // Text without a flush waits; the next flush of the stream hands it over.
        console.pieces.clear();
        stream << "partial";
        EXPECT_TRUE(console.pieces.empty());
        stream << " line" << std::endl;
        EXPECT_EQ(console.pieces, std::vector<std::string>{"partial line\n"});
        EXPECT_TRUE(stream.good());
    }
    // The stream has its own buffer back: later text reaches the console only.
    EXPECT_EQ(stream.rdbuf(), &console);
    captured.current.clear();
    stream << "after" << std::endl;
    EXPECT_EQ(console.pieces.back(), "after\n");
    EXPECT_TRUE(captured.current.empty());
}

TEST(copy_streambuf, a_failing_console_neither_loses_captured_text_nor_fails_the_stream)
{
    // A console that refuses everything: the capture still gets the text and the stream stays good.
    struct refusing_buf : std::streambuf {
        std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
        int_type overflow(int_type) override { return traits_type::eof(); }
        int sync() override { return -1; }
    } refusing;
    std::ostringstream capture;
    std::ostream stream(&refusing);
    std::mutex lock;
    zo::copy_streambuf<char> hook(stream, capture, lock);
    stream << "kept" << std::endl;
    EXPECT_TRUE(stream.good());
    EXPECT_EQ(capture.str(), "kept\n");
}

TEST(copy_streambuf, lines_of_several_threads_stay_whole)
{
    recording_buf console;
    std::ostringstream capture;
    std::ostream stream(&console);
    std::mutex lock;
    zo::copy_streambuf<char> hook(stream, capture, lock);
    const int threads = 4, lines = 500;
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t) {
        // The loop counter is copied, as it changes while the thread runs.
        writers.emplace_back([&stream, t] {
            const std::string text = "thread " + std::to_string(t) + " writes a whole line\n";
            // One write per line, flushed at once, so each line reaches the hook as a unit.
            for (int i = 0; i < lines; ++i)
                stream.write(text.data(), static_cast<std::streamsize>(text.size())).flush();
        });
    }
    for (auto& w : writers)
        w.join();
    // Read only after the joins, when nobody writes to the capture any more.
    std::istringstream in(capture.str());
    std::string line;
    int count = 0;
    while (std::getline(in, line)) {
        ASSERT_EQ(line.rfind("thread ", 0), 0u) << line;
        // Skips "thread " and one digit, so the check holds for up to ten threads.
        ASSERT_EQ(line.substr(8), " writes a whole line") << line;
        ++count;
    }
    EXPECT_EQ(count, threads * lines);
}

} // namespace
