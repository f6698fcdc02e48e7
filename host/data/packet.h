// XML data packets, deltas and result deltas as plain data, shared by client datasets and the
// bean server. Layout: DATAPACKET / METADATA / FIELDS / FIELD, then ROWDATA / ROW with one
// attribute per non-null value; RowState and PARAMS/@CHANGE_LOG carry a change log.
#pragma once

#include "host/data/field.h"
#include "host/data/update_status.h"
#include "host/data/value.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zo {

struct PacketField {
    std::string Name;
    FieldType Type = FieldType::String;
    int Size = 0;       // characters for strings
    int Precision = 0;  // decimals
    int Scale = 0;
    bool operator==(const PacketField&) const = default;
};

// What reading one packet may cost: its text, its ROW elements and its values (rows × fields).
// Each value is held in a cell of fixed size (40 bytes), however few bytes its text took: a NULL
// takes none, so a small packet of empty rows under many fields could cost a thousand times its
// size. Beyond FreeCells values, a packet may therefore hold one value per two bytes of its
// text: what it costs stays within about 20 times its size. A packet beyond any limit is refused
// with a message naming it, before its rows are built.
struct PacketLimits {
    size_t MaxBytes;
    size_t MaxRows;
    size_t MaxCells;
    size_t FreeCells;
};
// Files (zo-packet) and the lists a client loads: 256 MiB, 2,000,000 rows, 10,000,000 values,
// 4,000,000 of them whatever the size.
inline constexpr PacketLimits kFilePacketLimits{size_t(256) << 20, 2'000'000, 10'000'000,
                                                4'000'000};
// A delta or condition one bean call accepts: 64 MiB, 200,000 rows, 4,000,000 values,
// 1,000,000 of them whatever the size.
inline constexpr PacketLimits kBeanPacketLimits{size_t(64) << 20, 200'000, 4'000'000, 1'000'000};

// Attribute that carries a row token in deltas; a field name (an identifier) never looks like it.
inline constexpr const char* kRowTokenAttr = "ZO.ROW";

// RowState values of the change log.
enum : int { rsNone = 0, rsOriginal = 1, rsDeleted = 2, rsInserted = 4, rsModified = 8 };

// The two forms of a packet: XML for files and other tools, binary for what beans and clients
// exchange when the session asks for it. Every reader takes both.
enum class PacketForm { Xml, Binary };

namespace packet_io {
class BinaryWriter;
class TextSink;
}  // namespace packet_io

class DataPacket {
public:
    struct Row {
        std::vector<Value> Values;  // one per field, NULL where the attribute is absent
        int RowState = rsNone;
        std::string Token;  // row token (deltas and result deltas); empty otherwise
        // Order in which the record was first changed (1-based, from CHANGE_LOG); 0: by position.
        // An original row and its 8 row carry the same number.
        std::uint64_t ChangeSeq = 0;
    };
    std::vector<PacketField> Fields;
    std::vector<Row> Rows;  // in ROW order, original rows before their 8 rows

    int FieldIndex(const std::string& name) const;  // case-insensitive; -1 if absent
    // Raises EZoDataError (naming row and field where there is one) for malformed input.
    static DataPacket Parse(const std::string& xml, const PacketLimits& limits = kFilePacketLimits);
    std::string ToXML() const;  // writes CHANGE_LOG from RowState
    std::string ToBinary() const;
};

// One change of a delta: kind, token, original values (modify/delete), current values
// (insert/modify). Vectors follow Delta::Fields.
struct DeltaChange {
    UpdateStatus Kind = UpdateStatus::Unmodified;
    std::string Token;
    std::vector<Value> Original;
    std::vector<Value> Current;
};

struct Delta {
    std::vector<PacketField> Fields;
    std::vector<DeltaChange> Changes;  // in change-log order
    int FieldIndex(const std::string& name) const;
    // Empty text: no changes.
    static Delta Parse(const std::string& xml, const PacketLimits& limits = kFilePacketLimits);
};

// Builds a result delta: per row, the token it was sent with and the values the server set.
class ResultDeltaWriter {
public:
    explicit ResultDeltaWriter(std::vector<PacketField> fields);
    void AddRow(const std::string& token, const std::vector<Value>& values);  // NULL: not set
    void Reserve(size_t rows);  // room for that many rows, added without regrowth
    bool Empty() const;
    std::string ToXML() const;                  // "" when no row was added
    std::string ToText(PacketForm form) const;  // "" when no row was added

private:
    std::vector<PacketField> fields_;
    // The rows' values one after the other, fields_.size() per row: no vector per row.
    std::vector<std::string> tokens_;
    std::vector<Value> values_;
};

// Streams a large packet without building DataPacket rows (server lists of 100k rows), sized
// from the expected row count so that the text does not regrow. The text starts with prefix (a
// pack header, say), so the finished text can be the answer itself.
class PacketWriter {
public:
    explicit PacketWriter(std::vector<PacketField> fields, PacketForm form = PacketForm::Xml,
                          size_t rowsHint = 0, std::string prefix = {});
    ~PacketWriter();
    void AddRow(const Value* values);  // Fields().size() values
    // A row value by value, in field order, straight from the caller's buffers. Each value is
    // checked against its field; Int takes integers and decimals of scale 0. token: the row's
    // token (result deltas), none when empty.
    void BeginRow(std::string_view token = {});
    void Null();
    void Text(std::string_view v);
    void Int(std::int64_t v);
    void Put(const Value& v);
    void EndRow();
    std::string Finish();  // the complete text; the writer is spent
    const std::vector<PacketField>& Fields() const { return fields_; }

private:
    std::vector<PacketField> fields_;
    PacketForm form_;
    std::string out_;
    std::unique_ptr<packet_io::BinaryWriter> binary_;
    std::unique_ptr<packet_io::TextSink> sink_;  // XML: the rows into out_
    std::vector<std::string> attrStart_;         // XML: ` NAME="` per field
    std::string scratch_;                        // XML: a value being escaped or converted
    size_t col_ = 0;
};

}  // namespace zo
