// Writing a large packet text through a raw pointer rather than one std::string call per piece:
// a list of 100,000 rows is a million small writes. Internal to host/data.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace zo::packet_io {

// Appends to out. The text is grown ahead of what was written, in steps within its capacity
// (so that little more than what is written gets cleared), and cut back to what was written by
// Done(). Nothing else may touch out before Done().
class TextSink {
public:
    explicit TextSink(std::string& out) : out_(out), len_(out.size()) { Sync(); }

    // Room for n bytes at the end; Advance(k) then counts the k bytes written there.
    [[gnu::always_inline]] char* Room(size_t n) {
        if (room_ - len_ < n) Grow(n);
        return data_ + len_;
    }
    void Advance(size_t n) { len_ += n; }

    [[gnu::always_inline]] void Put(char c) {
        *Room(1) = c;
        ++len_;
    }
    [[gnu::always_inline]] void Put(std::string_view s) {
        if (s.empty()) return;  // an empty view may have no data to copy from
        std::memcpy(Room(s.size()), s.data(), s.size());
        len_ += s.size();
    }
    [[gnu::always_inline]] void PutVarint(std::uint64_t v) {
        char* p = Room(10);
        size_t n = 0;
        while (v >= 0x80) {
            p[n++] = char((v & 0x7F) | 0x80);
            v >>= 7;
        }
        p[n++] = char(v);
        len_ += n;
    }

    size_t Size() const { return len_; }
    char& At(size_t i) { return data_[i]; }
    void Done() { out_.resize(len_); }

private:
    [[gnu::noinline]] void Grow(size_t n) {
        constexpr size_t kStep = size_t(1) << 16;
        size_t want = len_ + std::max(n, kStep);
        if (want > out_.capacity()) out_.reserve(std::max(want, out_.capacity() * 2));
        out_.resize(want);
        Sync();
    }
    void Sync() {
        data_ = out_.data();
        room_ = out_.size();
    }

    std::string& out_;
    size_t len_;
    char* data_ = nullptr;
    size_t room_ = 0;
};

}  // namespace zo::packet_io
