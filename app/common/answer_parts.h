// An answer cut into parts for the wire and joined again (BeanAnswer in bean_wire.proto). The
// server sends part after part while the client reads the ones before, so that a long answer is
// encrypted, sent, decrypted and read on both sides at once. The parts are framed here as
// protobuf frames BeanAnswer, without copying the outputs' bytes into messages: the server hands
// gRPC slices of the outputs themselves, the client copies each byte once, into its output. The
// client takes outputs no longer than their announced lengths and no more than kMaxMessageBytes
// in all, and makes room for each output once.
#pragma once

#include "app/common/bean_wire.h"

#include <grpcpp/support/byte_buffer.h>
#include <grpcpp/impl/serialization_traits.h>
#include <grpcpp/support/status.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zo::remote {

// Outputs per part: big enough that a part's own cost is small against its bytes, small enough
// that the first is on its way after a fraction of a long answer was encrypted.
inline constexpr std::size_t kAnswerPartBytes = std::size_t(1) << 20;

// Server side: one part as it goes out (see AnswerParts).
struct OutPart {
    std::string Frame;  // the part's framing and small fields
    struct Piece {
        std::size_t FrameAt;  // bytes of Frame from here, or (npos) Data
        const char* Data;
        std::size_t Size;
    };
    std::vector<Piece> Pieces;  // in order
    std::shared_ptr<const std::vector<std::string>> Outputs;  // what Data points into
};

// Server side: the parts of one answer, first to last.
class AnswerParts {
public:
    AnswerParts(bool ok, std::vector<std::string>&& outs, std::string&& error);

    // The outputs' length in all (an answer beyond kMaxMessageBytes is not sent).
    std::size_t Bytes() const;
    // The next part; false when every part was given.
    bool Next(OutPart& part);
    // Whether the part given last was the last one.
    bool Last() const { return !first_ && at_ == outs_->size(); }

private:
    bool ok_;
    std::shared_ptr<const std::vector<std::string>> outs_;
    std::string error_;
    bool first_ = true;
    std::size_t at_ = 0, offset_ = 0;
};

// Client side: the parts read into the answer, each as it comes (see InPart).
class AnswerJoin {
public:
    enum class Fault { None, TooLarge, Malformed };

    // Takes the next part's bytes.
    Fault Add(grpc::ByteBuffer& part);
    Fault Failed() const { return fault_; }
    // Whether every output came whole (after the last part).
    bool Whole() const;

    bool Ok() const { return ok_; }
    std::vector<std::string>& Outs() { return outs_; }
    std::string& Error() { return error_; }

private:
    bool first_ = true, ok_ = false;
    Fault fault_ = Fault::None;
    std::vector<std::uint64_t> sizes_;
    std::vector<std::string> outs_;
    std::string error_;
};

// Client side: what a part is read into.
struct InPart {
    AnswerJoin* Join = nullptr;
};

}  // namespace zo::remote

namespace grpc {

template <>
class SerializationTraits<zo::remote::OutPart, void> {
public:
    static Status Serialize(const zo::remote::OutPart& part, ByteBuffer* buffer, bool* own);
    static Status Deserialize(ByteBuffer*, zo::remote::OutPart*) {
        return {StatusCode::UNIMPLEMENTED, ""};
    }
};

template <>
class SerializationTraits<zo::remote::InPart, void> {
public:
    static Status Serialize(const zo::remote::InPart&, ByteBuffer*, bool*) {
        return {StatusCode::UNIMPLEMENTED, ""};
    }
    // A part that does not fit is still taken as read: the join keeps the fault, and the caller
    // ends the call.
    static Status Deserialize(ByteBuffer* buffer, zo::remote::InPart* part) {
        part->Join->Add(*buffer);
        buffer->Clear();
        return Status::OK;
    }
};

}  // namespace grpc
