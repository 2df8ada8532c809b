#pragma once

// A stream buffer put between a standard output stream and that stream's own buffer: every
// character written to the stream is copied into a capture stream and then passed on to the
// stream's own buffer, so the console sees exactly what it saw before.
//
// Text is handed over in pieces: on every flush of the stream, and whenever `capacity` characters
// are pending and one more arrives (that piece is capacity + 1 characters long). A hand-over
// appends to the capture stream first, then writes to the saved buffer and flushes it.
//
// No put area is ever opened, so every character passes through overflow/xsputn, which hold
// `lock` while the characters enter the pending text and during a hand-over: writers on several
// threads never interleave inside one write call, and one lock guards the pending text of every
// hook that shares it together with the capture stream. Nothing else is written to a stream
// while the lock is held.

#include <cstddef>
#include <mutex>
#include <ostream>
#include <streambuf>
#include <string>

namespace zo {

template <typename Char, typename Traits = std::char_traits<Char>>
class copy_streambuf : public std::basic_streambuf<Char, Traits> {
public:
    using int_type = typename Traits::int_type;
    static constexpr std::size_t capacity = 1022;

    // Hooks `stream`: from now on its writes go through this buffer.
    copy_streambuf(std::basic_ostream<Char, Traits>& stream, std::basic_ostream<Char, Traits>& capture,
                   std::mutex& lock)
        : saved_buffer(stream.rdbuf())
        , stream(&stream)
        , capture(&capture)
        , lock(&lock)
    {
        pending.reserve(capacity + 1);
        stream.rdbuf(this);
    }

    copy_streambuf(const copy_streambuf&) = delete;
    copy_streambuf& operator=(const copy_streambuf&) = delete;

    // Gives the stream its own buffer back. Text still pending (written without a flush) goes
    // to the console only: the capture stream may already be gone.
    ~copy_streambuf() override
    {
        {
            std::lock_guard<std::mutex> guard(*lock);
            if (!pending.empty() && saved_buffer) {
                saved_buffer->sputn(pending.data(), static_cast<std::streamsize>(pending.size()));
                saved_buffer->pubsync();
            }
        }
        if (stream->rdbuf() == this)
            stream->rdbuf(saved_buffer);
    }

protected:
    int sync() override
    {
        std::lock_guard<std::mutex> guard(*lock);
        hand_over();
        return 0;
    }

    int_type overflow(int_type c) override
    {
        if (Traits::eq_int_type(c, Traits::eof())) {
            std::lock_guard<std::mutex> guard(*lock);
            hand_over();
            return 0;
        }
        std::lock_guard<std::mutex> guard(*lock);
        put(Traits::to_char_type(c));
        return c;
    }

    std::streamsize xsputn(const Char* s, std::streamsize n) override
    {
        std::lock_guard<std::mutex> guard(*lock);
        for (std::streamsize i = 0; i < n; ++i)
            put(s[i]);
        return n;
    }

private:
    // Under the lock.
    void put(Char c)
    {
        const bool full = pending.size() >= capacity;
        pending.push_back(c);
        if (full)
            hand_over();
    }

    // Under the lock. Errors of the saved buffer are ignored: the text is in the capture stream
    // in any case, and the hooked stream must not be left failed.
    void hand_over()
    {
        if (!pending.empty()) {
            capture->write(pending.data(), static_cast<std::streamsize>(pending.size()));
            if (saved_buffer)
                saved_buffer->sputn(pending.data(), static_cast<std::streamsize>(pending.size()));
            pending.clear();
        }
        if (saved_buffer)
            saved_buffer->pubsync();
    }

    std::basic_string<Char, Traits> pending;                 // at most capacity + 1 characters
    std::basic_streambuf<Char, Traits>* saved_buffer;        // the stream's own buffer; not owned
    std::basic_ostream<Char, Traits>* stream;                // the hooked stream
    std::basic_ostream<Char, Traits>* capture;               // where every character is copied
    std::mutex* lock;
};

} // namespace zo
