// The binary data packet: what beans and clients exchange when the session asks for it. Same
// content as the XML packet (fields, NULLs, row states, change log, row tokens), no text to
// escape or parse. Internal to host/data; packet_io::ReadInto tells the two forms apart.
//
// Layout, little-endian; "varint" is unsigned LEB128, "zigzag" a signed value mapped onto it:
//   "ZOBP", version byte (1)
//   varint field count; per field: varint name length, name (UTF-8), type byte (kTypeCodes),
//     varint size (characters), varint precision, varint scale
//   varint length + CHANGE_LOG text, exactly as the XML packet's PARAMS/@CHANGE_LOG
//   row count, 8 bytes
//   per row: RowState byte, varint token length + token, null bitmap (one bit per field, bit set:
//     value present), then each present value in field order: text = varint length + UTF-8;
//     integer = zigzag; decimal = zigzag mantissa at the field's scale; float = 8 bytes IEEE;
//     Boolean = one byte 0 or 1
//   nothing after the last row
#pragma once

#include "host/data/packet_io.h"
#include "host/data/text_sink.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zo::packet_io {

inline constexpr std::string_view kBinaryMagic = "ZOBP";
inline constexpr unsigned char kBinaryVersion = 1;

inline bool IsBinaryPacket(std::string_view text) {
    return text.substr(0, kBinaryMagic.size()) == kBinaryMagic;
}

// Fields, then rows through the sink; meta gets RowState, token and the CHANGE_LOG order of
// each row. Raises EZoDataError, naming the byte offset, for anything damaged or out of range.
void BinaryReadInto(std::string_view data, RowSink& sink, std::vector<PacketField>& fields,
                    std::vector<RowMeta>& meta, const PacketLimits& limits);

// Writes a binary packet row by row. Values must already fit their fields (the callers check).
// out holds the packet once Finish() has been called, and nothing else may touch it before.
class BinaryWriter {
public:
    BinaryWriter(std::string& out, const std::vector<PacketField>& fields,
                 std::string_view changeLog, size_t rowsHint = 0);
    ~BinaryWriter();
    void AddRow(const Value* values, int rowState = rsNone, std::string_view token = {});
    // Value by value: BeginRow, one call per field in field order, EndRow.
    void BeginRow(int rowState = rsNone, std::string_view token = {});
    void Null();
    void Text(std::string_view v);
    void Int(std::int64_t v);  // integers; decimals: the mantissa at the field's scale
    void Put(const Value& v);
    void EndRow();
    void Finish();  // writes the row count

private:
    void Present();  // marks the current field present and moves to the next
    void PutFloat(double d);

    std::string& out_;
    const std::vector<PacketField>& fields_;
    std::optional<TextSink> sink_;
    size_t bitmapBytes_ = 0, countAt_ = 0, bitmapAt_ = 0, col_ = 0;
    std::uint64_t rows_ = 0;
};

}  // namespace zo::packet_io
