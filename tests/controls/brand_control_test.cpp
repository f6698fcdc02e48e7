// The organization-brand and personnel-brand lists against the real bean server on the demo
// database. Both windows keep the same rules for the party a row names, so each rule is one
// test run over both windows; the pickers' type lists are each window's own.
#include "controls/pb_ctrl_browse_form.h"
#include "controls/pb_ctrl_query_form.h"
#include "controls/ub_ctrl_browse_form.h"
#include "controls/ub_ctrl_query_form.h"
#include "host/contracts/constants.h"
#include "host/contracts/privileges.h"
#include "host/data/condition.h"
#include "host/session/glibres.h"
#include "tests/common/fake_seam.h"
#include "tests/common/real_server.h"
#include "tests/common/window_contracts.h"

#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace prodbase::testing {
namespace {

using zo::test::AllPrivileges;
using zo::test::TRealServer;

using zo::Value;

// One of the two windows, and what the demo data gives it.
struct BrandWindow {
    const char* Name;
    std::function<std::unique_ptr<zo::TBrowseForm>()> Make;
    std::function<void(zo::TBrowseForm&)> EditButton;
    std::function<bool(zo::TBrowseForm&, zo::TZoConditionItem&, std::string&)> SelectEditValue;
    std::function<zo::TQueryForm*()> MakeQuery;
    const char* Caption;
    const char *IdField, *NumField, *NameField, *NumLabel;
    // A number typed in lower case, as stored, and the party it names.
    const char *Typed, *Stored;
    int Id;
    const char* FoundName;
    // A number of a party this window may not name (another type), and the host's refusal.
    const char *OtherType, *Refusal;
    // What the grid's picker lists, what the query dialog's picker lists.
    std::vector<std::string> RowPicks, QueryPicks;
    // A pair the demo data stores already, and the refusal that names it.
    const char *StoredNum, *StoredBrand, *Duplicate;
    // Part of the name of the party `Stored` names.
    const char* NamePart;
    // For a clerk of the south agent (organization 3): what the grid's picker lists, and a
    // number of a party outside that organization.
    std::vector<std::string> SouthPicks;
    const char* OutsideSouth;
};
void PrintTo(const BrandWindow& w, std::ostream* os) { *os << w.Name; }

template <class Form, class Query>
BrandWindow Window(BrandWindow w) {
    w.Make = [] { return std::make_unique<Form>(nullptr); };
    w.EditButton = [](zo::TBrowseForm& f) { static_cast<Form&>(f).grdMainEditButtonClick(); };
    w.SelectEditValue = [](zo::TBrowseForm& f, zo::TZoConditionItem& item, std::string& value) {
        return static_cast<Form&>(f).SelectEditValue(item, value);
    };
    w.MakeQuery = [] { return new Query(nullptr); };
    return w;
}

const std::vector<std::string> kRowUnits = {"ABC01", "AG001", "AG002", "VD001", "VD002", "VD003"};
const std::vector<std::string> kUsers = {"AB7",   "P0001", "P0002", "P0003",
                                         "P0004", "P0005", "P0007", "P0009"};

const BrandWindow kWindows[] = {
    Window<TUbCtrlBrowseForm, TUbCtrlQueryForm>(
        {"Organizations",
         {},
         {},
         {},
         {},
         "组织品牌控制表管理",
         "UNIT_ID",
         "UNIT_NUM",
         "UNIT_NAME",
         "组织编号",
         "abc01",
         "ABC01",
         13,
         "华北区域代理（北京）",
         "SH001",
         "没有编号为“SH001”的组织。",
         kRowUnits,
         // the query may look for every organization type but the head office's own
         {"ABC01", "AG001", "AG002", "MF001", "MF002", "SH001", "SH002", "SH003", "VD001", "VD002",
          "VD003", "WH001", "WH002"},
         "AG001",
         "YX",
         "组织“AG001”已有品牌“雅轩”。",
         "代理",
         {"AG002"},
         "ag001"}),
    Window<TPbCtrlBrowseForm, TPbCtrlQueryForm>({"Persons",
                                                 {},
                                                 {},
                                                 {},
                                                 {},
                                                 "人员品牌控制表管理",
                                                 "PRSNL_ID",
                                                 "PRSNL_NUM",
                                                 "PRSNL_NAME",
                                                 "人员编号",
                                                 "ab7",
                                                 "AB7",
                                                 10,
                                                 "周晓明",
                                                 "P0006",
                                                 "没有编号为“P0006”的人员。",
                                                 kUsers,
                                                 kUsers,
                                                 "P0001",
                                                 "YX",
                                                 "人员“P0001”已有品牌“雅轩”。",
                                                 "晓明",
                                                 {"P0004", "P0007"},
                                                 "p0001"}),
};

// What a picker dialog lists (rows its search leaves), by the number column.
std::vector<std::string> Listed(QDialog& d) {
    auto* grid = d.findChild<zo::TZoDBGrid*>("grdList");
    std::vector<std::string> r;
    for (int i = 0; i < grid->model()->rowCount(); ++i)
        if (!grid->isRowHidden(i))
            r.push_back(grid->model()->index(i, 0).data().toString().toStdString());
    return r;
}

// A picker script: checks what it lists, searches and confirms the first match.
zo::test::TFakeSeam::Script Pick(std::vector<std::string> listed, std::string search) {
    return [listed, search](QDialog& d) {
        EXPECT_EQ(Listed(d), listed);
        d.findChild<QLineEdit*>("edtSearch")->setText(QString::fromStdString(search));
        d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    };
}

class BrandControl : public ::testing::TestWithParam<BrandWindow> {
protected:
    void SetUp() override {
        form = GetParam().Make();
        form->Open();
    }
    void TearDown() override { form.reset(); }

    zo::TZoField& Field(const char* name) { return form->cdsMain.FieldByName(name); }
    std::tuple<std::string, std::string, std::string> Party() {
        const BrandWindow& w = GetParam();
        const std::string id =
            Field(w.IdField).IsNull() ? "" : std::to_string(Field(w.IdField).AsInteger());
        return {id, Field(w.NumField).AsString(), Field(w.NameField).AsString()};
    }
    int SysCalls() const { return server.Calls("TSysBean"); }

    TRealServer server{AllPrivileges(), TRealServer::Demo};
    zo::test::TFakeSeamScope seam;
    std::unique_ptr<zo::TBrowseForm> form;
};

TEST_P(BrandControl, OpensOnTheStoredPairsWithBrandDescriptions) {
    const BrandWindow& w = GetParam();
    EXPECT_EQ(form->CaptionText(), w.Caption);
    ASSERT_TRUE(form->cdsMain.Locate(w.NumField, {Value(w.StoredNum)}));
    EXPECT_FALSE(Field(w.NameField).AsString().empty());
    ASSERT_TRUE(form->cdsMain.Locate(std::string(w.NumField) + ";BRAND",
                                     {Value(w.StoredNum), Value(w.StoredBrand)}));
    EXPECT_EQ(Field("BRAND_DESC").AsString(), "雅轩");
}

// A typed number is upper-cased and looked up at once: found, it brings its id and name; not
// found (or of a type the window does not allow), it is refused and the row keeps its party;
// emptied, the row names no party and cannot be posted.
TEST_P(BrandControl, TypedNumberIsLookedUpAtOnce) {
    const BrandWindow& w = GetParam();
    form->cdsMain.First();
    form->cdsMain.Edit();
    Field(w.NumField).SetText(w.Typed);
    EXPECT_EQ(Party(), std::make_tuple(std::to_string(w.Id), std::string(w.Stored),
                                       std::string(w.FoundName)));

    const auto before = Party();
    for (std::string refused : {std::string(w.OtherType), std::string("nope9")}) {
        SCOPED_TRACE(refused);
        for (char& c : refused) c = char(std::tolower(static_cast<unsigned char>(c)));
        try {
            Field(w.NumField).SetText(refused);
            ADD_FAILURE() << "accepted";
        } catch (const zo::TUserException& e) {
            EXPECT_EQ(e.Caption(), w.Caption);
            if (refused != "nope9") {
                EXPECT_EQ(std::string(e.what()), w.Refusal);
            }
        }
        EXPECT_EQ(Party(), before);
    }

    Field(w.NumField).SetText("");
    EXPECT_TRUE(Field(w.IdField).IsNull());
    EXPECT_TRUE(Field(w.NameField).IsNull());
    try {
        form->cdsMain.Post();
        ADD_FAILURE() << "posted";
    } catch (const zo::TUserException& e) {
        EXPECT_EQ(std::string(e.what()), zo::Glibres::FieldValueIsRequired(w.NumLabel));
    }
    EXPECT_EQ(form->FocusedControl().toStdString(), std::string("grdMain.") + w.NumField);
}

// The grid button picks among the parties a row may name; the pick is written without a
// lookup and puts a browsed row into editing. In any other column the button does nothing.
TEST_P(BrandControl, GridButtonPicksWithoutALookup) {
    const BrandWindow& w = GetParam();
    form->cdsMain.Last();
    ASSERT_EQ(form->cdsMain.State(), zo::DataSetState::Browse);
    form->grdMain->SetSelectedField("BRAND_DESC");
    w.EditButton(*form);
    EXPECT_TRUE(seam->ModalTitles.empty());

    form->grdMain->SetSelectedField(w.NumField);
    seam->Modals.push_back(Pick(w.RowPicks, w.Stored));
    const int calls = SysCalls();
    w.EditButton(*form);
    EXPECT_EQ(SysCalls(), calls + 1) << "the picker's list only";
    EXPECT_EQ(form->cdsMain.State(), zo::DataSetState::Edit);
    EXPECT_EQ(Party(), std::make_tuple(std::to_string(w.Id), std::string(w.Stored),
                                       std::string(w.FoundName)));
    EXPECT_FALSE(form->InternalUpdate);

    // Cancelled: nothing changes.
    seam->Modals.push_back([](QDialog& d) { d.reject(); });
    w.EditButton(*form);
    EXPECT_EQ(std::get<1>(Party()), w.Stored);
}

// Picks and lookups reach only the parties under the session's organization.
TEST_P(BrandControl, OnlyPartiesUnderTheSessionsOrganization) {
    const BrandWindow& w = GetParam();
    form.reset();
    TRealServer south(AllPrivileges(), TRealServer::Demo, 3);
    auto list = w.Make();
    list->Open();
    list->cdsMain.Append();
    list->grdMain->SetSelectedField(w.NumField);
    seam->Modals.push_back(Pick(w.SouthPicks, ""));
    w.EditButton(*list);
    EXPECT_EQ(list->cdsMain.FieldByName(w.NumField).AsString(), w.SouthPicks.front());
    EXPECT_THROW(list->cdsMain.FieldByName(w.NumField).SetText(w.OutsideSouth), zo::TUserException);
    EXPECT_EQ(list->cdsMain.FieldByName(w.NumField).AsString(), w.SouthPicks.front());
}

// A new row is checked number first, then brand (its description column takes the focus);
// a new pair is saved and gets its id; a pair stored already is refused by name and stays.
TEST_P(BrandControl, RowChecksAndDuplicatePairs) {
    const BrandWindow& w = GetParam();
    zo::TZoClientDataSet& rows = form->cdsMain;
    rows.Append();
    const std::vector<std::tuple<std::string, std::string, std::string>> expected = {
        {"", zo::Glibres::FieldValueIsRequired(w.NumLabel), std::string("grdMain.") + w.NumField},
        {w.Typed, zo::Glibres::FieldValueIsRequired("品牌"), "grdMain.BRAND_DESC"},
    };
    for (const auto& [typed, message, focus] : expected) {
        SCOPED_TRACE(message);
        if (!typed.empty()) Field(w.NumField).SetText(typed);
        try {
            rows.Post();
            ADD_FAILURE() << "posted";
        } catch (const zo::TUserException& e) {
            EXPECT_EQ(std::string(e.what()), message);
        }
        EXPECT_EQ(form->FocusedControl().toStdString(), focus);
    }
    Field("BRAND").SetAsString("TL");
    rows.Post();
    std::string error;
    ASSERT_TRUE(form->SaveData(error)) << error;
    rows.MergeChangeLog();

    for (const char* num : {w.StoredNum, w.Stored}) {
        SCOPED_TRACE(num);
        rows.Append();
        Field(w.NumField).SetText(num);
        Field("BRAND").SetAsString(num == w.Stored ? "TL" : w.StoredBrand);
        rows.Post();
        EXPECT_FALSE(form->SaveData(error));
        if (num == w.StoredNum) {
            EXPECT_EQ(error, w.Duplicate);
        }
        EXPECT_GT(rows.ChangeCount(), 0);
        rows.CancelUpdates();
    }
}

// The query dialog: its lists come from the base's PrepareData; blanks and control characters
// are trimmed off (and written back), the number starts, the name is contained, the brand equal.
TEST_P(BrandControl, QueryDialogTrimsAndNarrowsTheList) {
    const BrandWindow& w = GetParam();
    struct Case {
        const char *Num, *Name, *Brand;
        const char* NumAfter;
        std::vector<std::tuple<std::string, std::string, std::string>> Leaves;
    };
    const Case cases[] = {
        {"  \t", " \x01 ", "", "", {}},
        {" ab\t",
         w.NamePart,
         "MJ",
         "AB",
         {{w.NumField, "LL", "AB"}, {w.NameField, "LK", w.NamePart}, {"BRAND", "=", "MJ"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.NumAfter);
        std::vector<std::tuple<std::string, std::string, std::string>> got;
        seam->Modals.push_back([&](QDialog& d) {
            auto& q = static_cast<zo::TQueryForm&>(d);
            auto* num = q.FindControl<QLineEdit>(
                w.NumField == std::string("UNIT_NUM") ? "edtUnitNum" : "edtPrsnlNum");
            auto* name = q.FindControl<QLineEdit>(
                w.NumField == std::string("UNIT_NUM") ? "edtUnitName" : "edtFullName");
            auto* brand = q.FindControl<zo::TZoComboBox>("cmbBrand");
            EXPECT_EQ(q.FocusedControl().toStdString(), num->objectName().toStdString());
            EXPECT_EQ(brand->currentIndex(), 0);
            EXPECT_EQ(brand->GetCode(0), "");
            num->clear();
            name->clear();
            QTest::keyClicks(num, QString::fromUtf8(c.Num));
            name->setText(QStringLiteral(" ") + QString::fromUtf8(c.Name) +
                          QStringLiteral("\u3000"));
            brand->setCurrentIndex(std::max(0, brand->IndexOfCode(c.Brand)));
            q.btnQuery->click();
            EXPECT_EQ(num->text().toStdString(), c.NumAfter);
            EXPECT_EQ(name->text().toStdString(), *c.NumAfter ? w.NamePart : "");
            for (const auto& node : q.ConditionTree.GetRoot()->Children()) {
                auto* leaf = dynamic_cast<const zo::TZoConditionLeafNode*>(node.get());
                ASSERT_NE(leaf, nullptr);
                EXPECT_EQ(leaf->TypeCode(), "S");
                got.emplace_back(leaf->FieldName(), leaf->Operator(), leaf->Values()[0].AsString());
            }
        });
        form->RunQuery();
        EXPECT_EQ(got, c.Leaves);
    }
    // The last query reached the server: only the pair it asks for is listed.
    ASSERT_EQ(form->cdsMain.RecordCount(), 1);
    EXPECT_EQ(Field(w.NumField).AsString(), w.Stored);
}

// The query dialog's "…" offers its own list of parties and fills the number edit only.
TEST_P(BrandControl, QueryDialogPickerFillsTheNumber) {
    const BrandWindow& w = GetParam();
    std::unique_ptr<zo::TQueryForm> q(w.MakeQuery());
    q->PrepareData();
    auto* button = q->FindControl<QPushButton>("BitBtn1");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), "…");
    seam->Modals.push_back(Pick(w.QueryPicks, w.Stored));
    button->click();
    const bool units = w.NumField == std::string("UNIT_NUM");
    EXPECT_EQ(q->FindControl<QLineEdit>(units ? "edtUnitNum" : "edtPrsnlNum")->text().toStdString(),
              w.Stored);
    EXPECT_TRUE(q->FindControl<QLineEdit>(units ? "edtUnitName" : "edtFullName")->text().isEmpty());
}

// The advanced query's number item picks with the row list; any other item is left alone.
TEST_P(BrandControl, SelectEditValuePicksForTheNumberItemOnly) {
    const BrandWindow& w = GetParam();
    zo::TZoConditionItem* numItem = nullptr;
    zo::TZoConditionItem* nameItem = nullptr;
    for (zo::TZoConditionItem* item : form->ConditionItemList()) {
        if (item->FieldName() == w.NumField) numItem = item;
        if (item->FieldName() == w.NameField) nameItem = item;
    }
    ASSERT_NE(numItem, nullptr);
    ASSERT_NE(nameItem, nullptr);
    ASSERT_TRUE(numItem->Picker());
    EXPECT_FALSE(nameItem->Picker());

    std::string value = "kept";
    EXPECT_TRUE(w.SelectEditValue(*form, *nameItem, value));
    EXPECT_EQ(value, "kept");
    EXPECT_TRUE(seam->ModalTitles.empty());

    seam->Modals.push_back(Pick(w.RowPicks, w.Stored));
    EXPECT_TRUE(numItem->Picker()(*numItem, value));
    EXPECT_EQ(value, w.Stored);
    seam->Modals.push_back([](QDialog& d) { d.reject(); });
    value = "kept";
    EXPECT_FALSE(w.SelectEditValue(*form, *numItem, value));
    EXPECT_EQ(value, "kept");
}

INSTANTIATE_TEST_SUITE_P(Windows, BrandControl, ::testing::ValuesIn(kWindows),
                         [](const auto& info) { return std::string(info.param.Name); });

// --- the window contracts, on the real server -----------------------------------------------

template <class Form>
class BrandListOnServer : public zo::test::TWindowUnderContract {
public:
    BrandListOnServer(const char* bean, const char* view, const char* modify, const char* num,
                      const char* brand)
        : bean_(bean), view_(view), modify_(modify), num_(num), brand_(brand) {}
    void Read() override { list.LoadData(); }
    zo::TZoClientDataSet& Rows() override { return list.cdsMain; }
    void Change() override {
        list.cdsMain.Append();
        list.cdsMain.FieldByName(num_).SetText(num_ == std::string("UNIT_NUM") ? "vd003" : "p0009");
        list.cdsMain.FieldByName("BRAND").SetAsString(brand_);
        list.cdsMain.Post();
    }
    bool SaveData(std::string& errorText) override { return list.SaveData(errorText); }
    int BeanCalls() override { return server.Calls(bean_); }
    void Refuse() override {
        server.Revoke(view_);
        server.Revoke(modify_);
    }
    std::vector<zo::TZoClientDataSet*> ChangeLogs() override { return {&list.cdsMain}; }
    std::string Caption() override { return list.CaptionText(); }

    TRealServer server{AllPrivileges(), TRealServer::Demo};
    Form list{nullptr};

private:
    const char *bean_, *view_, *modify_, *num_, *brand_;
};

}  // namespace
}  // namespace prodbase::testing

namespace zo::test {
ZO_WINDOW_CONTRACTS(UbCtrlList, [] {
    return std::make_unique<prodbase::testing::BrandListOnServer<prodbase::TUbCtrlBrowseForm>>(
        "TUbCtrlBean", Constants::Priv_ViewUbCtrl, Constants::Priv_ModifyUbCtrl, "UNIT_NUM", "YX");
});
ZO_WINDOW_CONTRACTS(PbCtrlList, [] {
    return std::make_unique<prodbase::testing::BrandListOnServer<prodbase::TPbCtrlBrowseForm>>(
        "TPbCtrlBean", Constants::Priv_ViewPbCtrl, Constants::Priv_ModifyPbCtrl, "PRSNL_NUM", "YX");
});
}  // namespace zo::test
