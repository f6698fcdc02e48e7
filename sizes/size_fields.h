// Field declarations shared by the spec scope and size assortment windows.
#pragma once

#include "host/contracts/fields.h"
#include "host/data/dataset.h"

namespace zo {
class TAncestorForm;
}

#include <initializer_list>
#include <string>
#include <string_view>

namespace prodbase {

// A lookup field of `ds`: `resultField` of the `source` row whose `sourceKey` equals this row's
// `keyField`.
zo::TZoField& AddLookupField(zo::TZoClientDataSet& ds, const std::string& name, int size,
                             const char* label, zo::TZoClientDataSet& source,
                             const std::string& keyField, const std::string& sourceKey,
                             const std::string& resultField);

// Lines that name a spec (of a spec scope, of a size assortment table): the fields of `table`,
// those in `hidden` not shown, then the spec's number (规格编号) and, as `nameField`, its name
// looked up in `specs`; keyed by the spec. The ids are what the server sends back after a save,
// so that saved lines can be saved again; the row version the window adds after its own fields.
void DeclareSpecLines(zo::TZoClientDataSet& ds, const zo::Fields::Table& table,
                      std::initializer_list<std::string_view> hidden, zo::TZoClientDataSet& specs,
                      const std::string& nameField, int nameSize, const char* nameLabel);

// The spec scope row, as the scope list and the scope detail window both declare it: the spec
// type columns look up `specTypes`, the default spec columns `specs` and the GHOST_SPEC_ columns
// `ghostSpecs`. Ends with the hidden row version the server needs to take the row again.
void DeclareSpecScopeFields(zo::TZoClientDataSet& ds, zo::TZoClientDataSet& specTypes,
                            zo::TZoClientDataSet& specs, zo::TZoClientDataSet& ghostSpecs);

// The host's spec types and specs into `specTypes` and `specs`, and a copy of the specs into
// `ghostSpecs` when given. A refused read raises TUserException(the host's text, the form's
// caption).
void LoadSpecLists(zo::TAncestorForm& form, zo::TZoClientDataSet& specTypes,
                   zo::TZoClientDataSet& specs, zo::TZoClientDataSet* ghostSpecs);

// The size assortment table row of the list and the detail window; `satTypes` holds the
// Class_SatType codes. The list declares SAT_TYPE before its description, the detail window
// after it. Ends with the hidden row version.
enum class SatTypeOrder { CodeFirst, DescriptionFirst };
void DeclareSatFields(zo::TZoClientDataSet& ds, zo::TZoClientDataSet& satTypes, SatTypeOrder order);

// Filter of the size assortment tables a person works on: the reserved table 0 never shows,
// tables not yet saved (no id) do.
inline constexpr const char* kSatUserTablesFilter = "SAT_ID IS NULL OR SAT_ID>0";

}  // namespace prodbase
