// How a bean method call travels between a client and zo-server: one HTTPS POST to /bean whose
// body is a sequence of frames (a 4-byte little-endian length, then that many bytes): the class
// name, the method name and the method's input strings in interface order. The answer (status
// 200) is the frames "1" or "0" (the method's result), its output strings in interface order and
// the error text. Integers and flags travel as decimal text. Any other status refuses the request
// itself; its body is a message for the user.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zo::remote {

// The largest request body zo-server reads (a save of about a million rows fits).
inline constexpr std::size_t kMaxRequestBytes = std::size_t(64) << 20;
inline constexpr std::size_t kMaxFrames = 16;
inline constexpr const char* kPath = "/bean";

std::string EncodeFrames(const std::vector<std::string>& frames);
// false for a malformed body: a frame cut short, bytes after the last frame, too many frames.
bool DecodeFrames(std::string_view body, std::vector<std::string>& frames,
                  std::size_t maxFrames = kMaxFrames);
// The same, taking the body's memory for its largest frame instead of copying it.
bool DecodeFrames(std::string&& body, std::vector<std::string>& frames,
                  std::size_t maxFrames = kMaxFrames);

bool ParseInt32(std::string_view text, std::int32_t& v);

// The shape of one bean method: its input strings (the session id included) and its output
// strings (the error text excluded).
struct MethodShape {
    const char* Class;
    const char* Method;
    int Ins;
    int Outs;
};
// nullptr for a class or method that no bean has.
const MethodShape* FindMethod(std::string_view cls, std::string_view method);
const std::vector<MethodShape>& AllMethods();

}  // namespace zo::remote
