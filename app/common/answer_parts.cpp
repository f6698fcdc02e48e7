// The answer's parts as protobuf frames of BeanAnswer, written and read here so that no output
// is copied into or out of a message on the way.
#include "app/common/answer_parts.h"

#include <grpcpp/support/slice.h>

#include <algorithm>
#include <utility>

namespace zo::remote {

namespace {

// BeanAnswer's fields (bean_wire.proto) and protobuf's wire types.
enum Field : std::uint32_t { kOk = 1, kError = 2, kSizes = 3, kTail = 4, kOuts = 5 };
constexpr std::uint32_t kVarint = 0, kLengthDelimited = 2;
constexpr std::size_t npos = std::size_t(-1);

// Seven bits go into each byte, lowest first, and the high bit says that more follow: 300 becomes
// 0xAC 0x02. Zero still takes one byte.
void PutVarint(std::string& to, std::uint64_t v) {
    while (v >= 0x80) {
        to.push_back(char(v | 0x80));
        v >>= 7;
    }
    to.push_back(char(v));
}

// The field number sits above the three bits of the wire type: kOuts with kLengthDelimited is 5 <<
// 3 | 2 = 42, one byte.
void PutKey(std::string& to, std::uint32_t field, std::uint32_t type) {
    PutVarint(to, (std::uint64_t(field) << 3) | type);
}

// A part's bytes as they came, over the slices of its buffer.
class Reader {
public:
    explicit Reader(grpc::ByteBuffer& b) {
        if (!b.Dump(&slices_).ok()) slices_.clear();
    }
    // Empty slices at the end are passed over first, so they do not count as bytes left.
    bool AtEnd() {
        Skip();
        return i_ == slices_.size();
    }
    // The bytes of one number may lie in different slices, hence Skip before each. False when the
    // buffer ends early or a tenth byte still asks for more.
    bool Varint(std::uint64_t& v) {
        v = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            Skip();
            if (i_ == slices_.size()) return false;
            const std::uint8_t b = slices_[i_].begin()[at_++];
            v |= std::uint64_t(b & 0x7f) << shift;
            if (!(b & 0x80)) return true;
        }
        return false;
    }
    // n bytes, handed to take piece by piece.
    template <class Take>
    bool Bytes(std::size_t n, Take&& take) {
        while (n > 0) {
            Skip();
            if (i_ == slices_.size()) return false;
            // Never 0, since Skip has passed every used-up slice, so the loop always advances. On
            // a false return, take may already have received some of the bytes.
            const std::size_t k = std::min(n, slices_[i_].size() - at_);
            take(reinterpret_cast<const char*>(slices_[i_].begin()) + at_, k);
            at_ += k;
            n -= k;
        }
        return true;
    }

private:
    // Afterwards at_ is at an unread byte, or i_ is past the last slice. It loops because several
    // empty slices may follow each other.
    void Skip() {
        while (i_ < slices_.size() && at_ == slices_[i_].size()) {
            ++i_;
            at_ = 0;
        }
    }
    std::vector<grpc::Slice> slices_;
    std::size_t i_ = 0, at_ = 0;
};

}  // namespace

AnswerParts::AnswerParts(bool ok, std::vector<std::string>&& outs, std::string&& error)
    : ok_(ok),
      outs_(std::make_shared<const std::vector<std::string>>(std::move(outs))),
      error_(std::move(error)) {}

std::size_t AnswerParts::Bytes() const {
    std::size_t n = 0;
    for (const auto& o : *outs_) n += o.size();
    return n;
}

// at_ and offset_ remember where the last part stopped. With outputs of 1.5 MiB and 10 bytes, the
// first part carries ok, the sizes and 1 MiB as kOuts; the second carries 0.5 MiB as kTail, then
// the 10 bytes as kOuts; the third call returns false.
bool AnswerParts::Next(OutPart& part) {
    // An answer without outputs still gets its first part, which carries ok and the error.
    if (!first_ && at_ == outs_->size()) return false;
    part.Frame.clear();
    part.Pieces.clear();
    part.Outputs = outs_;
    // Opens a piece at the end of Frame, its size filled in later. It keeps an offset, not a
    // pointer, because Frame may move as it grows.
    auto frame = [&] { part.Pieces.push_back({part.Frame.size(), nullptr, 0}); };
    // Closes the open frame piece, refers to the output's bytes without copying them, and opens a
    // frame piece for what follows. The field's key and length must already be in Frame.
    auto data = [&](const std::string& o, std::size_t from, std::size_t n) {
        part.Pieces.back().Size = part.Frame.size() - part.Pieces.back().FrameAt;
        if (n > 0) part.Pieces.push_back({npos, o.data() + from, n});
        frame();
    };
    frame();
    if (first_) {
        first_ = false;
        PutKey(part.Frame, kOk, kVarint);
        PutVarint(part.Frame, ok_ ? 1 : 0);
        if (!error_.empty()) {
            PutKey(part.Frame, kError, kLengthDelimited);
            PutVarint(part.Frame, error_.size());
            part.Frame += error_;
        }
        if (!outs_->empty()) {
            // The packed list is built apart because its length in bytes has to be written before
            // it.
            std::string sizes;
            for (const auto& o : *outs_) PutVarint(sizes, o.size());
            PutKey(part.Frame, kSizes, kLengthDelimited);
            PutVarint(part.Frame, sizes.size());
            part.Frame += sizes;
        }
    }
    // Counts output bytes only; keys, lengths, sizes and error come on top.
    std::size_t room = kAnswerPartBytes;
    // A positive offset_ means that an earlier part began this output. Its rest goes before any
    // new output, as AnswerJoin::Add wants kTail before kOuts.
    if (at_ < outs_->size() && offset_ > 0) {
        const std::string& o = (*outs_)[at_];
        const std::size_t n = std::min(room, o.size() - offset_);
        PutKey(part.Frame, kTail, kLengthDelimited);
        PutVarint(part.Frame, n);
        data(o, offset_, n);
        room -= n;
        offset_ += n;
        if (offset_ == o.size()) {
            ++at_;
            offset_ = 0;
        }
    }
    while (room > 0 && at_ < outs_->size()) {
        const std::string& o = (*outs_)[at_];
        // An empty output gives n = 0 and still gets its key and length, so the reader counts it.
        const std::size_t n = std::min(room, o.size());
        PutKey(part.Frame, kOuts, kLengthDelimited);
        PutVarint(part.Frame, n);
        data(o, 0, n);
        room -= n;
        // An output that was cut has used up room, so the loop ends here and offset_ stays for the
        // next part.
        if (n == o.size()) ++at_;
        else offset_ = n;
    }
    part.Pieces.back().Size = part.Frame.size() - part.Pieces.back().FrameAt;
    return true;
}

// A fault stays: later parts are not read and get the same fault back. Whether the answer is
// complete is for Whole to say, not for this result.
AnswerJoin::Fault AnswerJoin::Add(grpc::ByteBuffer& part) {
    if (fault_ != Fault::None) return fault_;
    const bool first = first_;
    first_ = false;
    Reader r(part);
    auto fail = [&](Fault f) { return fault_ = f; };
    std::uint32_t before = 0;
    while (!r.AtEnd()) {
        std::uint64_t key = 0, v = 0;
        if (!r.Varint(key)) return fail(Fault::Malformed);
        const std::uint32_t field = std::uint32_t(key >> 3), type = std::uint32_t(key & 7);
        // In the order of their numbers, each singular field once.
        if (field < before || (field == before && field != kOuts)) return fail(Fault::Malformed);
        before = field;
        // ok, error and sizes are accepted in the first part only; later ones may hold just kTail
        // and kOuts.
        if (field == kOk && type == kVarint && first) {
            if (!r.Varint(v) || v > 1) return fail(Fault::Malformed);
            ok_ = v == 1;
            continue;
        }
        if (type != kLengthDelimited || !r.Varint(v)) return fail(Fault::Malformed);
        // Nothing is taken beyond what the answer may hold in all.
        if (v > kMaxMessageBytes) return fail(Fault::TooLarge);
        const std::size_t n = std::size_t(v);
        auto append = [](std::string& to) {
            return [&to](const char* p, std::size_t k) { to.append(p, k); };
        };
        if (field == kError && first) {
            if (n > kMaxMessageBytes - error_.size()) return fail(Fault::TooLarge);
            if (!r.Bytes(n, append(error_))) return fail(Fault::Malformed);
        } else if (field == kSizes && first && sizes_.empty() && outs_.empty()) {
            std::string packed;
            if (!r.Bytes(n, append(packed))) return fail(Fault::Malformed);
            // The error counts against the same limit as the outputs. As total never exceeds
            // kMaxMessageBytes, the subtraction below cannot wrap.
            std::size_t total = error_.size();
            for (std::size_t at = 0; at < packed.size();) {
                std::uint64_t size = 0;
                for (int shift = 0;; shift += 7) {
                    if (at == packed.size() || shift >= 64) return fail(Fault::Malformed);
                    const std::uint8_t b = std::uint8_t(packed[at++]);
                    size |= std::uint64_t(b & 0x7f) << shift;
                    if (!(b & 0x80)) break;
                }
                if (size > kMaxMessageBytes - total) return fail(Fault::TooLarge);
                total += std::size_t(size);
                sizes_.push_back(size);
            }
        } else if (field == kTail) {
            // More of the output begun last, within its announced length.
            if (outs_.empty() || n > sizes_[outs_.size() - 1] - outs_.back().size())
                return fail(Fault::Malformed);
            if (!r.Bytes(n, append(outs_.back()))) return fail(Fault::Malformed);
        } else if (field == kOuts) {
            // Each output begins once the one before is whole, with room for all of it.
            if (outs_.size() >= sizes_.size() || n > sizes_[outs_.size()] ||
                (!outs_.empty() && outs_.back().size() != sizes_[outs_.size() - 1]))
                return fail(Fault::Malformed);
            outs_.emplace_back();
            // The new output is already in outs_, so its announced size is at size() - 1. The
            // sizes were checked against the limit in all, which bounds this reservation.
            outs_.back().reserve(std::size_t(sizes_[outs_.size() - 1]));
            if (!r.Bytes(n, append(outs_.back()))) return fail(Fault::Malformed);
        } else {
            // Unknown or misplaced fields are refused, not skipped as protobuf parsers usually do.
            return fail(Fault::Malformed);
        }
    }
    return Fault::None;
}

bool AnswerJoin::Whole() const {
    // Before the first part both lists are empty and would match, hence the check of first_.
    if (first_ || fault_ != Fault::None || outs_.size() != sizes_.size()) return false;
    for (std::size_t i = 0; i < outs_.size(); ++i)
        if (outs_[i].size() != sizes_[i]) return false;
    return true;
}

}  // namespace zo::remote

namespace grpc {

Status SerializationTraits<zo::remote::OutPart, void>::Serialize(const zo::remote::OutPart& part,
                                                                 ByteBuffer* buffer, bool* own) {
    using Outputs = std::shared_ptr<const std::vector<std::string>>;
    std::vector<Slice> slices;
    slices.reserve(part.Pieces.size());
    for (const auto& p : part.Pieces) {
        if (p.FrameAt != zo::remote::npos) {
            // This constructor copies the bytes, so the slice does not depend on Frame afterwards.
            // Pieces left empty, as after a last output, are dropped.
            if (p.Size > 0) slices.emplace_back(part.Frame.data() + p.FrameAt, p.Size);
            continue;
        }
        // The output's own bytes, kept alive (by a reference to all of them) for as long as
        // gRPC holds the slice.
        slices.emplace_back(const_cast<char*>(p.Data), p.Size,
                            [](void* held) { delete static_cast<Outputs*>(held); },
                            new Outputs(part.Outputs));
    }
    *buffer = ByteBuffer(slices.data(), slices.size());
    *own = true;
    return Status::OK;
}

}  // namespace grpc
