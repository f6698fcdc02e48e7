// The unit-of-measure conversion list against the real bean server on the demo database: the
// row checks in their order, exact ratios from the cell to the database and back, pairs and
// their reverse, and the query dialog's ratio text.
#include "controls/uom_ct_browse_form.h"
#include "controls/uom_ct_query_form.h"
#include "host/contracts/constants.h"
#include "host/data/condition.h"
#include "host/session/glibres.h"
#include "tests/common/fake_seam.h"
#include "tests/common/real_server.h"
#include "tests/common/window_contracts.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace prodbase::testing {
namespace {

using zo::test::AllPrivileges;
using zo::test::TRealServer;

using zo::Decimal;
using zo::Value;

class UomCtTest : public ::testing::Test {
protected:
    void SetUp() override { form.Open(); }

    zo::TZoField& Field(const char* name) { return form.cdsMain.FieldByName(name); }
    // A new row as the grid makes it: codes from the description pick lists, the ratio typed.
    void NewRow(const char* from, const char* to, std::optional<const char*> rate) {
        form.cdsMain.Append();
        if (*from) Field("FROM_UOM").SetAsString(from);
        if (*to) Field("TO_UOM").SetAsString(to);
        if (rate) Field("CV_RATE").SetText(*rate);
    }

    TRealServer server{AllPrivileges(), TRealServer::Demo};
    zo::test::TFakeSeamScope seam;
    TUomCtBrowseForm form{nullptr};
};

TEST_F(UomCtTest, RowChecksInTheirOrder) {
    using zo::Glibres::FieldValueIsRequired;
    struct Case {
        const char *From, *To;
        std::optional<const char*> Rate;
        std::string Message;  // "" posts
        const char* Focus;
    };
    const Case cases[] = {
        {"", "", std::nullopt, FieldValueIsRequired("原始单位"), "grdMain.FROM_UOM_DESC"},
        {"", "PCS", "2", FieldValueIsRequired("原始单位"), "grdMain.FROM_UOM_DESC"},
        {"PCS", "", "2", FieldValueIsRequired("目的单位"), "grdMain.TO_UOM_DESC"},
        {"PCS", "PCS", "2", "原始单位不能和目的单位一致。", "grdMain.TO_UOM_DESC"},
        {"PCS", "PCS", std::nullopt, "原始单位不能和目的单位一致。", "grdMain.TO_UOM_DESC"},
        {"PCS", "BOX", "0", "换算比例必须大于零。", "grdMain.CV_RATE"},
        {"PCS", "BOX", "-2.5", "换算比例必须大于零。", "grdMain.CV_RATE"},
        {"PCS", "BOX", std::nullopt, "换算比例必须大于零。", "grdMain.CV_RATE"},
        {"PCS", "BOX", "0.000001", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.From) + ">" + c.To + " " + c.Rate.value_or("null"));
        NewRow(c.From, c.To, c.Rate);
        try {
            form.cdsMain.Post();
            EXPECT_EQ(c.Message, "") << "posted";
        } catch (const zo::TUserException& e) {
            EXPECT_EQ(std::string(e.what()), c.Message);
            EXPECT_EQ(e.Caption(), "计量单位换算表");
            EXPECT_EQ(form.FocusedControl().toStdString(), c.Focus);
            form.cdsMain.Cancel();
        }
    }
    std::string error;
    ASSERT_TRUE(form.SaveData(error)) << error;
    EXPECT_EQ(server.Scalar("SELECT CV_RATE FROM UOM_CT WHERE FROM_UOM = 'PCS' AND TO_UOM = 'BOX'"),
              "1");
}

// No binary float between the cell and the database: what is typed is stored and shown as the
// decimal it is, to the last of its 12 digits.
TEST_F(UomCtTest, RatiosAreExactDecimalsFromTheCellToTheDatabase) {
    struct Case {
        const char *From, *To, *Typed, *Shown, *Stored;  // Stored: millionths in the table
    };
    const Case cases[] = {
        {"PR", "DOZ", "0.1", "0.100000", "100000"},
        {"SET", "DOZ", "0.166667", "0.166667", "166667"},
        {"G", "KG", "0.001", "0.001000", "1000"},
        {"M", "ROLL", "999999.999999", "999999.999999", "999999999999"},
    };
    for (const Case& c : cases) {
        // Typed into the grid's ratio cell, as a person does.
        NewRow(c.From, c.To, std::nullopt);
        QAbstractItemModel* cells = form.grdMain->model();
        const QModelIndex cell =
            cells->index(cells->rowCount() - 1, form.grdMain->ColumnOfField("CV_RATE"));
        ASSERT_TRUE(cells->setData(cell, QString(c.Typed), Qt::EditRole));
        EXPECT_EQ(cell.data().toString().toStdString(), c.Shown);
        EXPECT_EQ(Field("CV_RATE").GetValue().Kind(), zo::ValueKind::Decimal);
        EXPECT_EQ(Field("CV_RATE").DisplayText(), c.Shown);
        form.cdsMain.Post();
    }
    std::string error;
    ASSERT_TRUE(form.SaveData(error)) << error;
    form.cdsMain.MergeChangeLog();
    form.LoadData();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Typed);
        EXPECT_EQ(server.Scalar(std::string("SELECT CV_RATE FROM UOM_CT WHERE FROM_UOM = '") +
                                c.From + "' AND TO_UOM = '" + c.To + "'"),
                  c.Stored);
        ASSERT_TRUE(form.cdsMain.Locate("FROM_UOM;TO_UOM", {Value(c.From), Value(c.To)}));
        EXPECT_EQ(Field("CV_RATE").DisplayText(), c.Shown);
        EXPECT_EQ(Field("CV_RATE").AsDecimal(), Decimal::Parse(c.Typed));
    }
}

// One ratio per ordered pair: a pair stored twice is refused by its unit names, also two new
// rows of one save; the reverse of a stored pair is a pair of its own (its ratio is not derived:
// 1/12 has no exact 6-place value, so the reverse is stored as the person rounds it).
TEST_F(UomCtTest, PairsAreStoredOnceAndTheReverseIsAPairOfItsOwn) {
    const int before = std::stoi(server.Scalar("SELECT COUNT(*) FROM UOM_CT"));
    struct Case {
        std::vector<std::tuple<const char*, const char*, const char*>> Rows;
        std::string Refusal;  // "" accepted
    };
    const Case cases[] = {
        {{{"DOZ", "PCS", "10"}}, "从“打”到“件”的单位换算已存在。"},
        {{{"KG", "M", "3"}, {"KG", "M", "4"}}, "从“千克”到“米”的单位换算已存在。"},
        {{{"PCS", "BOX", "0.020833"}}, ""},  // BOX to PCS is stored
    };
    int added = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Refusal);
        for (const auto& [from, to, rate] : c.Rows) {
            NewRow(from, to, rate);
            form.cdsMain.Post();
        }
        std::string error;
        const bool saved = form.SaveData(error);
        EXPECT_EQ(saved, c.Refusal.empty()) << error;
        if (saved) {
            form.cdsMain.MergeChangeLog();
            added += int(c.Rows.size());
        } else {
            EXPECT_EQ(error, c.Refusal);
            EXPECT_EQ(form.cdsMain.ChangeCount(), int(c.Rows.size()));
            form.cdsMain.CancelUpdates();
        }
        EXPECT_EQ(std::stoi(server.Scalar("SELECT COUNT(*) FROM UOM_CT")), before + added);
    }
}

// A person who deletes a pair and enters it anew saves both at once, in either order.
TEST_F(UomCtTest, APairDeletedAndEnteredAgainSavesInOneGo) {
    for (bool deleteFirst : {true, false}) {
        SCOPED_TRACE(deleteFirst ? "deleted, then entered" : "entered, then the old one deleted");
        auto removeOld = [&] {
            ASSERT_TRUE(form.cdsMain.Locate("FROM_UOM;TO_UOM", {Value("DOZ"), Value("PCS")}));
            form.cdsMain.Delete();
        };
        if (deleteFirst) removeOld();
        NewRow("DOZ", "PCS", deleteFirst ? "10" : "12");
        form.cdsMain.Post();
        if (!deleteFirst) {
            // the stored row (ratio 10 from the first round), not the one just entered
            ASSERT_TRUE(
                form.cdsMain.Locate("FROM_UOM;TO_UOM;CV_RATE",
                                    {Value("DOZ"), Value("PCS"), Value(Decimal::Parse("10"))}));
            form.cdsMain.Delete();
        }
        std::string error;
        ASSERT_TRUE(form.SaveData(error)) << error;
        form.cdsMain.MergeChangeLog();
        EXPECT_EQ(
            server.Scalar("SELECT CV_RATE FROM UOM_CT WHERE FROM_UOM = 'DOZ' AND TO_UOM = 'PCS'"),
            deleteFirst ? "10000000" : "12000000");
    }
}

// --- the query dialog --------------------------------------------------------------------------

TEST(RateFromText, ReadsTheNumberExactly) {
    const std::vector<std::pair<const char*, std::optional<const char*>>> cases = {
        {"2.5", "2.5"},
        {" 2.5 ", "2.5"},
        {"-3", "-3"},
        {".5", "0.5"},
        {"1E-3", "0.001"},
        {"25E2", "2500"},
        {"0.000001", "0.000001"},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"ABC", std::nullopt},
        {"2.5E", std::nullopt},
        {"1.2.3", std::nullopt},
        {"E5", std::nullopt},
        {"2,5", std::nullopt},
        {"1E99", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        const std::optional<Decimal> got = RateFromText(text);
        ASSERT_EQ(got.has_value(), expected.has_value());
        if (got) {
            EXPECT_EQ(*got, Decimal::Parse(*expected));
        }
    }
}

TEST_F(UomCtTest, QueryDialogChecksTheRatioFirstAndSendsItAsANumber) {
    struct Case {
        const char *From, *To, *Typed;
        std::string Error;  // "" builds
        std::vector<std::tuple<std::string, std::string, std::string>>
            Leaves;  // field, type, value
    };
    const Case cases[] = {
        {"", "", "", "", {}},
        {"DOZ", "PCS", "abc", "'ABC' 不是有效的数值。", {}},
        {"", "", "   ", "'   ' 不是有效的数值。", {}},
        {"DOZ",
         "PCS",
         "2.5",
         "",
         {{"FROM_UOM", "S", "DOZ"}, {"TO_UOM", "S", "PCS"}, {"CV_RATE", "N", "2.5"}}},
        {"", "PCS", "12", "", {{"TO_UOM", "S", "PCS"}, {"CV_RATE", "N", "12"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Typed);
        TUomCtQueryForm q(nullptr);
        q.PrepareData();
        EXPECT_EQ(q.cmbFromUom->currentIndex(), 0);
        EXPECT_EQ(q.cmbFromUom->GetCode(0), "");
        q.cmbFromUom->setCurrentIndex(std::max(0, q.cmbFromUom->IndexOfCode(c.From)));
        q.cmbToUom->setCurrentIndex(std::max(0, q.cmbToUom->IndexOfCode(c.To)));
        QTest::keyClicks(q.edtCvRate, QString::fromUtf8(c.Typed));
        try {
            q.BuildConditions();
            EXPECT_EQ(c.Error, "");
        } catch (const zo::TUserException& e) {
            EXPECT_EQ(std::string(e.what()), c.Error);
            EXPECT_EQ(e.Caption(), "计量单位换算表查询条件");
            EXPECT_EQ(q.FocusedControl(), "edtCvRate");
        }
        std::vector<std::tuple<std::string, std::string, std::string>> got;
        for (const auto& node : q.ConditionTree.GetRoot()->Children()) {
            auto* leaf = dynamic_cast<const zo::TZoConditionLeafNode*>(node.get());
            ASSERT_NE(leaf, nullptr);
            EXPECT_EQ(leaf->Operator(), "=");
            const Value& v = leaf->Values()[0];
            if (leaf->TypeCode() == "N") {
                // The number travels as an exact decimal, never as a binary float.
                EXPECT_EQ(v.Kind(), zo::ValueKind::Decimal);
                got.emplace_back(leaf->FieldName(), "N", v.AsString());
            } else {
                got.emplace_back(leaf->FieldName(), leaf->TypeCode(), v.AsString());
            }
        }
        EXPECT_EQ(got, c.Leaves);
    }
}

// Through the list's query button to the server: 12 (however written) finds the dozen; 2.5
// nothing, nor a ratio finer than the 6 places stored.
TEST_F(UomCtTest, QueryReachesTheServer) {
    for (const auto& [typed, count] : {std::pair{"12", 1}, std::pair{"2.5", 0},
                                       std::pair{"1.2E1", 1}, std::pair{"0.0833331", 0}}) {
        SCOPED_TRACE(typed);
        seam->Modals.push_back([typed = typed](QDialog& d) {
            auto& q = static_cast<TUomCtQueryForm&>(d);
            q.edtCvRate->setText(typed);
            q.btnQuery->click();
        });
        form.RunQuery();
        ASSERT_EQ(form.cdsMain.RecordCount(), count);
        if (count) {
            EXPECT_EQ(Field("FROM_UOM_DESC").AsString() + ">" + Field("TO_UOM_DESC").AsString(),
                      "打>件");
        }
    }
}

// --- the window contracts, on the real server -----------------------------------------------

class UomListOnServer : public zo::test::TWindowUnderContract {
public:
    void Read() override { list.LoadData(); }
    zo::TZoClientDataSet& Rows() override { return list.cdsMain; }
    void Change() override {
        list.cdsMain.Append();
        list.cdsMain.FieldByName("FROM_UOM").SetAsString("PR");
        list.cdsMain.FieldByName("TO_UOM").SetAsString("DOZ");
        list.cdsMain.FieldByName("CV_RATE").SetText("0.166667");
        list.cdsMain.Post();
    }
    bool SaveData(std::string& errorText) override { return list.SaveData(errorText); }
    int BeanCalls() override { return server.Calls("TUomCtBean"); }
    void Refuse() override {
        server.Revoke(zo::Constants::Priv_ViewUomCt);
        server.Revoke(zo::Constants::Priv_ModifyUomCt);
    }
    std::vector<zo::TZoClientDataSet*> ChangeLogs() override { return {&list.cdsMain}; }
    std::string Caption() override { return "计量单位换算表"; }

    TRealServer server{AllPrivileges(), TRealServer::Demo};
    TUomCtBrowseForm list{nullptr};
};

}  // namespace
}  // namespace prodbase::testing

namespace zo::test {
ZO_WINDOW_CONTRACTS(UomCtList,
                    [] { return std::make_unique<prodbase::testing::UomListOnServer>(); });
}  // namespace zo::test
