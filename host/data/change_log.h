// The CHANGE_LOG text of a packet: one "A B K" triple per changed record, in the order each
// record was first changed. Both writers of packets (the client dataset and DataPacket) compose
// it here, so they order changes by one rule. Internal to host/data.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zo::packet_io {

struct ChangeLogEntry {
    std::uint64_t Seq;  // order of the record's first change; 0: not known
    long Current;       // 1-based ROW position of the current values (of the deleted row)
    long Original;      // position of the original row: 0 for an insert, Current for a delete
    int Kind;           // rsModified, rsInserted or rsDeleted
};

// entries in ROW order. Ordered by Seq; equal orders keep ROW order, and records of unknown
// order follow all others in ROW order, the way the reader numbers records the log leaves out.
std::string ComposeChangeLog(std::vector<ChangeLogEntry> entries);

}  // namespace zo::packet_io
