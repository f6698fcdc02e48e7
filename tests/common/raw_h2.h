// A hand-made HTTP/2 client over TLS, for the shapes a hostile client sends zo-server that no
// gRPC library would: a message cut short, a length prefix that lies, headers without end, a
// connection that drips. It verifies nothing (the peer is the test's own server) and parses
// only what it needs: whether the peer is still there and which frames it sent.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace zo::test {

// A TCP connection to 127.0.0.1:port that sends nothing unless told to; from another loopback
// address (source, such as "127.0.0.2") when given, as another workstation would come.
inline int ConnectTcp(int port, const char* source = nullptr) {
    std::signal(SIGPIPE, SIG_IGN);
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && source) {
        sockaddr_in from{};
        from.sin_family = AF_INET;
        ::inet_pton(AF_INET, source, &from.sin_addr);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) {
            ::close(fd);
            return -1;
        }
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(std::uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        if (fd >= 0) ::close(fd);
        return -1;
    }
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

// True when the peer closed fd (or reset it) within ms milliseconds.
inline bool PeerClosed(int fd, int ms) {
    pollfd p{fd, POLLIN, 0};
    while (::poll(&p, 1, ms) > 0) {
        char buf[4096];
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return true;
    }
    return false;
}

class RawH2 {
public:
    explicit RawH2(int port, const char* source = nullptr) {
        // A write to a connection the server closed fails instead of ending the test.
        std::signal(SIGPIPE, SIG_IGN);
        ctx_ = SSL_CTX_new(TLS_client_method());
        static const unsigned char alpn[] = {2, 'h', '2'};
        SSL_CTX_set_alpn_protos(ctx_, alpn, sizeof alpn);
        fd_ = ConnectTcp(port, source);
        ssl_ = SSL_new(ctx_);
        SSL_set_fd(ssl_, fd_);
        if (fd_ < 0 || SSL_connect(ssl_) != 1) throw std::runtime_error("TLS handshake failed");
        Write("PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n");
        Frame(4, 0, 0, "");  // our SETTINGS: the defaults
        Drain(100);
        Frame(4, 1, 0, "");  // the server's acknowledged
    }
    ~RawH2() {
        if (ssl_) SSL_free(ssl_);
        if (fd_ >= 0) ::close(fd_);
        SSL_CTX_free(ctx_);
    }
    RawH2(const RawH2&) = delete;
    RawH2& operator=(const RawH2&) = delete;

    // false once the peer has gone (a write failed).
    bool Write(const std::string& bytes) {
        size_t at = 0;
        while (at < bytes.size()) {
            int n = SSL_write(ssl_, bytes.data() + at, int(bytes.size() - at));
            if (n <= 0) return false;
            at += size_t(n);
        }
        return true;
    }
    bool Frame(int type, int flags, std::uint32_t stream, const std::string& payload) {
        std::string h;
        std::uint32_t n = std::uint32_t(payload.size());
        h += char(n >> 16);
        h += char(n >> 8);
        h += char(n);
        h += char(type);
        h += char(flags);
        for (int i = 3; i >= 0; --i) h += char(stream >> (8 * i));
        return Write(h + payload);
    }

    // HPACK: one header as a literal without indexing, new name, no Huffman coding.
    static std::string Header(const std::string& name, const std::string& value) {
        return std::string(1, '\0') + Length(name.size()) + name + Length(value.size()) + value;
    }
    // The headers of a bean call on stream 1 (END_HEADERS unless more are to follow).
    bool CallHeaders(std::uint32_t stream, bool endHeaders = true, const std::string& extra = "") {
        std::string block =
            Header(":method", "POST") + Header(":scheme", "https") +
            Header(":path", "/zo.wire.Beans/Call") + Header(":authority", "127.0.0.1") +
            Header("content-type", "application/grpc") + Header("te", "trailers") + extra;
        return Frame(1, endHeaders ? 4 : 0, stream, block);
    }
    // A gRPC message prefix (uncompressed) announcing length bytes.
    static std::string MessagePrefix(std::uint32_t length) {
        std::string p(1, '\0');
        for (int i = 3; i >= 0; --i) p += char(length >> (8 * i));
        return p;
    }
    // DATA frames of at most 16 KiB (the default frame size).
    bool Data(std::uint32_t stream, const std::string& bytes, bool end) {
        size_t at = 0;
        do {
            std::string part = bytes.substr(at, 16384);
            at += part.size();
            if (!Frame(0, end && at >= bytes.size() ? 1 : 0, stream, part)) return false;
        } while (at < bytes.size());
        return true;
    }
    // Reads what the peer sends for up to ms milliseconds; false when it closed.
    bool Drain(int ms) {
        pollfd p{fd_, POLLIN, 0};
        while (SSL_pending(ssl_) > 0 || ::poll(&p, 1, ms) > 0) {
            char buf[16384];
            int n = SSL_read(ssl_, buf, sizeof buf);
            if (n <= 0) return false;
            got_.append(buf, size_t(n));
        }
        return true;
    }
    // The payload of every DATA frame the peer sent on stream, in order.
    std::string DataOf(std::uint32_t stream) const {
        std::string out;
        for (size_t at = 0; at + 9 <= got_.size();) {
            size_t n = (size_t((unsigned char)got_[at]) << 16) |
                       (size_t((unsigned char)got_[at + 1]) << 8) | (unsigned char)got_[at + 2];
            std::uint32_t id = 0;
            for (int i = 5; i < 9; ++i) id = (id << 8) | (unsigned char)got_[at + size_t(i)];
            if (got_[at + 3] == 0 && (id & 0x7fffffffu) == stream && at + 9 + n <= got_.size())
                out += got_.substr(at + 9, n);
            at += 9 + n;
        }
        return out;
    }
    // Frame types the peer sent so far (after its preface).
    std::vector<int> FrameTypes() const {
        std::vector<int> t;
        for (size_t at = 0; at + 9 <= got_.size();) {
            size_t n = (size_t((unsigned char)got_[at]) << 16) |
                       (size_t((unsigned char)got_[at + 1]) << 8) | (unsigned char)got_[at + 2];
            t.push_back((unsigned char)got_[at + 3]);
            at += 9 + n;
        }
        return t;
    }

private:
    static std::string Length(size_t n) {
        std::string s;
        if (n < 127) return std::string(1, char(n));
        s += char(127);
        n -= 127;
        while (n >= 128) {
            s += char((n & 127) | 128);
            n >>= 7;
        }
        s += char(n);
        return s;
    }

    SSL_CTX* ctx_ = nullptr;
    SSL* ssl_ = nullptr;
    int fd_ = -1;
    std::string got_;
};

}  // namespace zo::test
