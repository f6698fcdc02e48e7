// Objects that the session cache (TSysInfo::Cache) can own besides TZoDataObject and
// TZoStringList.
#pragma once

#include "host/data/dataset.h"
#include "host/data/packet.h"
#include "host/data/string_list.h"

namespace zo {

// A client dataset that a string list or the session cache can own ("SAT" holds one).
class TZoDataSetObject : public TZoObject {
public:
    TZoDataSetObject();
    ~TZoDataSetObject() override;  // key function: one type identity
    TZoClientDataSet DataSet;
};

}  // namespace zo
