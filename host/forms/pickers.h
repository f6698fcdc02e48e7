// Shared client pickers: choose an organization or a person from the lists the system bean
// keeps, with a search field over number and name. The modal run goes through the UI seam.
#pragma once

#include <cstdint>
#include <string>

namespace zo {
class TZoClientDataSet;
}

namespace zo::Cshare {

// Lists the organizations of `unitTypes` (Constants::UnitType_* joined with ";"; "" all) under
// `orgId` (0: the session's organization, "UNIT_ID"). On a confirmed choice `dataSet` holds the
// chosen row alone, with the list's fields (UNIT_ID, UNIT_NUM, UNIT_NAME, ...) whatever it held
// before, and true is returned. False when cancelled; when nothing can be listed (none matches, or
// the lookup failed) the message is shown through the seam and the result is false.
bool SelectUnit(std::int32_t orgId, const std::string& unitTypes, TZoClientDataSet* dataSet);

// The same over the personnel of `personnelType` ("" all) under `orgId`.
bool SelectPersonnel(std::int32_t orgId, const std::string& personnelType,
                     TZoClientDataSet* dataSet);

}  // namespace zo::Cshare
