// Reading and writing the XML packet layout, shared by DataPacket, the client dataset and the
// streaming writer. Internal to host/data.
#pragma once

#include "host/data/packet.h"

#include <string>
#include <string_view>
#include <vector>

namespace zo::packet_io {

// Converts one attribute text to a value of field f; raises EZoDataError (without context).
Value ParseValue(const PacketField& f, std::string_view text);
// Checks/converts v for field f (type, size, scale, precision); raises EZoDataError.
Value FitValue(const PacketField& f, const Value& v);

// Header up to and including <ROWDATA>; changeLog is the CHANGE_LOG text ("" for none).
void AppendHeader(std::string& out, const std::vector<PacketField>& fields, const std::string& changeLog);
// One ROW element. rowState 0 writes no RowState; an empty token writes none.
void AppendRow(std::string& out, const std::vector<PacketField>& fields, const Value* values,
               int rowState, std::string_view token);
void AppendFooter(std::string& out);

}  // namespace zo::packet_io

namespace zo::packet_io {
DataPacket Read(const std::string& xml);
std::string ChangeLogOf(const std::vector<DataPacket::Row>& rows);
}  // namespace zo::packet_io
