// The spec scope and size assortment windows against the real bean server (tests/common) and
// the fake seam, with what their tests read and type.
#pragma once

#include "host/contracts/constants.h"
#include "host/data/dataset.h"
#include "tests/common/fake_seam.h"
#include "tests/common/real_server.h"

#include <string>
#include <vector>

namespace sizes_test {

// Every privilege of the two windows (the spec lists come through the spec bean's rights too).
inline std::vector<std::string> SizePrivileges() {
    using namespace zo::Constants;
    return {Priv_ViewSpecScp, Priv_ModifySpecScp, Priv_ViewSat, Priv_ModifySat, Priv_ViewProdSpec};
}

// The real server of the size windows: the demo data, the privileges a case gives, and the
// fake seam for every dialog and message box.
struct SizeServer : zo::test::TRealServer {
    explicit SizeServer(const std::vector<std::string>& privileges = SizePrivileges())
        : TRealServer(privileges, Demo) {}
    zo::test::TFakeSeamScope seam;
};

// Values of one field over the visible rows, as text.
inline std::vector<std::string> Column(zo::TZoClientDataSet& ds, const std::string& field) {
    std::vector<std::string> out;
    const int f = ds.FieldByName(field).Index();
    for (int r = 0; r < ds.RecordCount(); ++r) out.push_back(ds.ValueAt(r, f).AsString());
    return out;
}

}  // namespace sizes_test

#include "host/forms/controls.h"

namespace sizes_test {

// Types (or picks, in a lookup column) a value into the current row's cell of `grid` through
// the grid's model, as the cell editor ends; the row being appended is the model's last row.
inline bool TypeCell(zo::TZoDBGrid& grid, zo::TZoClientDataSet& ds, const std::string& field,
                     const char* text) {
    auto* model = grid.Model();
    const int col = grid.ColumnOfField(field);
    const int row = ds.State() == zo::DataSetState::Insert ? model->rowCount() - 1 : ds.RecNo() - 1;
    return model->setData(model->index(row, col), QString::fromUtf8(text), Qt::EditRole);
}

}  // namespace sizes_test
