// Packed text: "ZP1" + one flag digit ('0'..'7', the PackOptions bits) + payload. The payload is
// the text, zlib-deflated when poCompress is set, then base64-encoded when poEncode is set; so
// unpacking needs no options. Inflation streams into a buffer capped at kMaxUnpacked: a damaged
// or hostile stream can never make it allocate without bound.
#include "host/data/pack.h"

#include "host/data/text_util.h"

#include <zlib.h>

#include <algorithm>

namespace zo {

namespace {

constexpr size_t kMaxUnpacked = 256u << 20;
constexpr const char* kMagic = "ZP1";
const char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Words a byte count for the cap errors below. A whole multiple of 2^20 is given in MiB (268435456
// gives "256 MiB"); anything else stays in bytes, so that a cap of 1000 is not rounded down to 0
// MiB.
std::string MiB(size_t bytes) {
    return bytes % (1u << 20) == 0 ? std::to_string(bytes >> 20) + " MiB"
                                   : std::to_string(bytes) + " 个字节";
}

std::string Base64Encode(const std::string& in) {
    std::string out;
    // Three bytes give four characters and a last partial group is padded to four, so 4 bytes need
    // (4 + 2) / 3 * 4 = 8 characters.
    out.reserve((in.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 2 < in.size(); i += 3) {
        unsigned v =
            (unsigned char)in[i] << 16 | (unsigned char)in[i + 1] << 8 | (unsigned char)in[i + 2];
        out += kB64[v >> 18 & 63];
        out += kB64[v >> 12 & 63];
        out += kB64[v >> 6 & 63];
        out += kB64[v & 63];
    }
    // One or two bytes are left over. A single "M" (77) gives 77 >> 2 = 19, 'T', then (77 & 3) <<
    // 4 = 16, 'Q', and two '=' to fill the group.
    if (i < in.size()) {
        unsigned v =
            (unsigned char)in[i] << 16 | (i + 1 < in.size() ? (unsigned char)in[i + 1] << 8 : 0);
        out += kB64[v >> 18 & 63];
        out += kB64[v >> 12 & 63];
        out += i + 1 < in.size() ? kB64[v >> 6 & 63] : '=';
        out += '=';
    }
    return out;
}

std::string Base64Decode(std::string_view in) {
    // signed, so that -1 can mark a byte outside the alphabet; the whole-group test below relies
    // on the sign surviving an OR of four entries.
    signed char map[256];
    std::fill(std::begin(map), std::end(map), -1);
    for (int i = 0; i < 64; ++i) map[(unsigned char)kB64[i]] = char(i);
    // Every 4 characters give at most 3 bytes, blanks and padding none.
    std::string out(in.size() / 4 * 3 + 3, '\0');
    char* o = out.data();
    unsigned acc = 0;
    int bits = 0, pad = 0;
    size_t count = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(in.data());
    const auto* end = p + in.size();
    while (p < end) {
        // Whole groups of four code characters at once; blanks, padding and damage one by one.
        if (bits == 0 && end - p >= 4) {
            int a = map[p[0]], b = map[p[1]], c = map[p[2]], d = map[p[3]];
            if ((a | b | c | d) >= 0 && !pad) {
                unsigned v = unsigned(a) << 18 | unsigned(b) << 12 | unsigned(c) << 6 | unsigned(d);
                o[0] = char(v >> 16);
                o[1] = char(v >> 8 & 0xFF);
                o[2] = char(v & 0xFF);
                o += 3;
                p += 4;
                count += 4;
                continue;
            }
        }
        unsigned char c = *p++;
        if (c == '\r' || c == '\n' || c == ' ' || c == '\t') continue;
        ++count;
        if (c == '=') {
            ++pad;
            continue;
        }
        if (pad || map[c] < 0) throw EZoDataError("打包文本已损坏（文本编码无效）");
        // Old bits shifted out of the top of acc do no harm, as only the low bits + 8 are read.
        // For "TQ==", 19 then 16 make 1232 with 12 bits; 1232 >> 4 = 77 gives back "M", and the 4
        // spare bits are dropped.
        acc = acc << 6 | unsigned(map[c]);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            *o++ = char(acc >> bits & 0xFF);
        }
    }
    // Padding counts as characters here, blanks do not, so a text cut in the middle of a group is
    // refused even though its bytes so far decoded well.
    if (count % 4 != 0 || pad > 2) throw EZoDataError("打包文本已损坏（文本编码的长度无效）");
    out.resize(size_t(o - out.data()));
    return out;
}

std::string Deflate(const std::string& in) {
    // compressBound gives the worst-case size, so one compress2 call is enough. The call then sets
    // cap to the length really used, to which the buffer is cut.
    uLongf cap = compressBound(uLong(in.size()));
    std::string out(cap, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &cap,
                  reinterpret_cast<const Bytef*>(in.data()), uLong(in.size()),
                  Z_DEFAULT_COMPRESSION) != Z_OK)
        throw EZoDataError("压缩失败");
    out.resize(cap);
    return out;
}

std::string Inflate(std::string_view in, size_t maxUnpacked) {
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) throw EZoDataError("无法开始解压");
    // Inflated straight into the answer, which starts at a few times the packed size and
    // doubles, never past the cap plus one chunk.
    constexpr size_t kChunk = 65536;
    std::string out;
    out.resize(std::min(std::max(in.size() * 4, kChunk), maxUnpacked + kChunk));
    size_t used = 0;
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    zs.avail_in = uInt(in.size());
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        // used never exceeds maxUnpacked at this point, so a buffer of maxUnpacked + kChunk still
        // has a full chunk free. That spare chunk lets the stream run past the cap and be refused,
        // instead of stalling on a full buffer.
        if (out.size() - used < kChunk) out.resize(std::min(out.size() * 2, maxUnpacked + kChunk));
        const size_t room = std::min(out.size() - used, kChunk);
        // Set again in each round, because the resize above may have moved the buffer.
        zs.next_out = reinterpret_cast<Bytef*>(out.data() + used);
        zs.avail_out = uInt(room);
        rc = inflate(&zs, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) {
            inflateEnd(&zs);
            throw EZoDataError("打包文本已损坏（压缩数据无效）");
        }
        size_t got = room - zs.avail_out;
        if (used + got > maxUnpacked) {
            inflateEnd(&zs);
            throw EZoDataError("打包文本解开后超过 " + MiB(maxUnpacked));
        }
        used += got;
        // The input is used up, nothing came out and the end of the stream was not seen: the data
        // was cut short.
        if (rc == Z_OK && got == 0 && zs.avail_in == 0) {
            inflateEnd(&zs);
            throw EZoDataError("打包文本已损坏（压缩数据不完整）");
        }
    }
    bool trailing = zs.avail_in != 0;
    inflateEnd(&zs);
    if (trailing) throw EZoDataError("打包文本已损坏（压缩数据之后还有内容）");
    out.resize(used);
    return out;
}

}  // namespace

std::string ZoPackHeader(PackOptions options) {
    // Unknown bits are dropped, which keeps the flag a single digit from '0' to '7' that
    // ZoPackOptionsOf accepts; poCompress | poEncode gives "ZP13".
    options &= poCompress | poEncode | poBinary;
    std::string out = kMagic;
    out += char('0' + options);
    return out;
}

std::string ZoPack(const std::string& text, PackOptions options) {
    std::string out = ZoPackHeader(options);
    if (!(options & (poCompress | poEncode))) {
        // The common case in one process: one copy of the text, into a buffer sized once.
        out.reserve(out.size() + text.size());
        out += text;
        return out;
    }
    // Compression comes before encoding, and ZoUnpack undoes the two in reverse order. poBinary
    // alone does not reach this point.
    std::string deflated = (options & poCompress) ? Deflate(text) : std::string();
    const std::string& payload = (options & poCompress) ? deflated : text;
    out += (options & poEncode) ? Base64Encode(payload) : payload;
    return out;
}

PackOptions ZoPackOptionsOf(const std::string& packed) {
    if (packed.empty()) return 0;
    // The length is tested first, since the flag digit is read at index 3.
    if (packed.size() < 4 || packed.compare(0, 3, kMagic) != 0 || packed[3] < '0' ||
        packed[3] > '7')
        throw EZoDataError("打包文本已损坏（没有打包标记）");
    return unsigned(packed[3] - '0');
}

std::string ZoUnpack(const std::string& text) { return ZoUnpack(text, kMaxUnpacked); }

std::string ZoUnpack(const std::string& text, size_t maxUnpacked) {
    // A caller can lower the cap but not raise it above kMaxUnpacked.
    maxUnpacked = std::min(maxUnpacked, kMaxUnpacked);
    if (text.empty()) return {};
    unsigned options = ZoPackOptionsOf(text);
    std::string_view payload(text);
    payload.remove_prefix(4);
    // Declared outside the branch because payload may point into it until the function returns.
    std::string decoded;
    if (options & poEncode) {
        decoded = Base64Decode(payload);
        payload = decoded;
    }
    if (options & poCompress) return Inflate(payload, maxUnpacked);
    if (payload.size() > maxUnpacked) throw EZoDataError("打包文本超过 " + MiB(maxUnpacked));
    return std::string(payload);
}

bool ZoStrToBool(const std::string& text) {
    // Text that is not one of these words gives false, not an error.
    std::string_view t = TrimBlanks(text);
    return t == "1" || IEquals(t, "true") || IEquals(t, "t") || IEquals(t, "y") ||
           IEquals(t, "yes");
}

}  // namespace zo
