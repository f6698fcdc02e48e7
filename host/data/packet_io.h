// Reading and writing the XML packet layout, shared by DataPacket, the client dataset and the
// streaming writer. Internal to host/data.
#pragma once

#include "host/data/packet.h"

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zo {
class Cell;
}

namespace zo::packet_io {

// Converts one attribute text to a value of field f; raises EZoDataError (without context).
// clean: the text is known to hold no control character.
Value ParseValue(const PacketField& f, std::string_view text, bool clean = false);
// The same into a cell (long texts appended to arena); what it refuses, ParseValue refuses.
void ParseCell(const PacketField& f, std::string_view text, bool clean, Cell& cell,
               std::string& arena);
// Refuses control characters XML cannot carry and texts longer than f.Size characters.
void CheckText(const PacketField& f, std::string_view text);
// Checks/converts v for field f (type, size, scale, precision); raises EZoDataError.
Value FitValue(const PacketField& f, const Value& v);

// Header up to and including <ROWDATA>; changeLog is the CHANGE_LOG text ("" for none).
void AppendHeader(std::string& out, const std::vector<PacketField>& fields,
                  const std::string& changeLog);
// One ROW element. rowState 0 writes no RowState; an empty token writes none.
void AppendRow(std::string& out, const std::vector<PacketField>& fields, const Value* values,
               int rowState, std::string_view token);
void AppendFooter(std::string& out);

class TextSink;
// ROW elements, byte for byte as AppendRow writes them, appended to out through a sink: a
// dataset's rows straight from its cells (no Value in between), its original rows from Values.
// Nothing else may touch out before Done().
class XmlRowWriter {
public:
    XmlRowWriter(std::string& out, const std::vector<PacketField>& fields);
    ~XmlRowWriter();
    // cells: one per field; long texts in arena. A token is written as it stands (digits).
    void Row(const Cell* cells, const std::string& arena, int rowState, std::string_view token);
    void Row(const Value* values, int rowState, std::string_view token);
    void Done();

private:
    void Head(int rowState, std::string_view token);
    void Escaped(std::string_view text);

    const std::vector<PacketField>& fields_;
    std::vector<std::string> attrStart_;  // ` NAME="` per field
    std::unique_ptr<TextSink> sink_;
    std::string scratch_;
    std::vector<Value> one_;
};
// About how many bytes one XML row of these fields takes, for sizing a text up front.
size_t XmlRowEstimate(const std::vector<PacketField>& fields);

}  // namespace zo::packet_io

namespace zo::packet_io {

// Receives rows while a packet is read: Begin once the fields are known (hint: rows expected),
// then per ROW element Row() (room for one NULL-initialised value per field, valid until
// EndRow) and EndRow(1-based ROW position).
// A sink that keeps the packet's fields as they are may instead take each row as cells that
// the reader parses values into (no Value in between): CellRow returns room for one NULL cell
// per field (valid until EndRow) and sets arena to where long texts go, or returns nullptr.
struct RowSink {
    virtual ~RowSink() = default;
    virtual void Begin(const std::vector<PacketField>& fields, size_t hint) = 0;
    virtual Value* Row() = 0;
    virtual Cell* CellRow(std::string*& arena) {
        (void)arena;
        return nullptr;
    }
    virtual void EndRow(long rowNo) = 0;
};

struct RowMeta {
    int RowState = rsNone;
    std::string Token;
    std::uint64_t ChangeSeq = 0;
};

// Reads a packet: fields, then rows through the sink, then checks the change-log pairing and
// settles each row's change order into meta (one entry per ROW, or none at all when no row has
// a RowState or a token: a plain list of a million rows then needs no entry). Returns the
// number of ROW elements read.
// Either packet form: the binary one is told apart by its first bytes (binary_packet.h).
size_t ReadInto(const std::string& xml, RowSink& sink, std::vector<PacketField>& fields,
                std::vector<RowMeta>& meta, const PacketLimits& limits = kFilePacketLimits);
DataPacket Read(const std::string& xml, const PacketLimits& limits = kFilePacketLimits);
std::string ChangeLogOf(const std::vector<DataPacket::Row>& rows);
// From a CHANGE_LOG text: 1-based ROW position -> order of the record's first change.
class ChangeOrder {
public:
    // 0 when the log does not name pos. Asked in ascending order (rows as they are read), each
    // answer costs a step; otherwise a binary search.
    std::uint64_t Of(long pos);

private:
    friend ChangeOrder ReadChangeOrder(std::string_view changeLog);
    std::vector<std::pair<long, std::uint64_t>> byPos_;  // ascending positions
    size_t next_ = 0;
};
ChangeOrder ReadChangeOrder(std::string_view changeLog);
// Refuses a packet of more rows or values than the limits allow, before any row is built.
void CheckRowCount(const PacketLimits& limits, size_t rows, size_t fields, size_t bytes);
// Digits before the point within the field's precision.
bool PrecisionFits(const PacketField& f, std::int64_t mantissa);
}  // namespace zo::packet_io
