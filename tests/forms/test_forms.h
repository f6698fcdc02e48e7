// A list window and a detail window over color-like rows, built on the base forms, with
// in-memory loads and saves whose calls are recorded.
#pragma once

#include "host/forms/forms.h"
#include "host/forms/module_app.h"
#include "host/forms/query_leaves.h"
#include "tests/forms/test_util.h"

#include <QLineEdit>

namespace zo::test {

// The third column has no field on purpose: tests rely on it being passed over when query and sort
// fields are offered. Adding a column with a field changes the counts they expect.
inline constexpr const char* kBrowseDef = R"json({
  "caption": "测试列表", "helpContext": 1, "size": [500, 300],
  "grids": [{"name": "grdMain", "layoutId": "T1",
             "columns": [{"field": "COLOR_NUM", "width": 80}, {"field": "COLOR_NAME", "width": 120, "button": true},
                         {"field": "", "title": "显示", "width": 40, "readOnly": true}]}]
})json";

// TTestQuery::BuildConditions looks up edtNum by this name, so the two have to change together.
inline constexpr const char* kQueryDef = R"json({
  "caption": "测试查询", "firstFocus": "edtNum",
  "controls": [{"name": "edtNum", "kind": "edit", "label": "编号(&N)：", "upperCase": true},
               {"name": "edtName", "kind": "edit", "label": "名称(&M)："}]
})json";

// dtsDetail, actNewLine and actDeleteLine are bound by name in TTestDetail's constructor. The
// shortcuts are numbers: 16429 is 0x4000 + 0x2D, Ctrl+Ins, and 16430 is Ctrl+Del.
inline constexpr const char* kDetailDef = R"json({
  "caption": "测试明细", "title": "明细", "toolbarRows": 2, "firstFocus": "edtNum",
  "controls": [{"name": "edtNum", "kind": "dbedit", "label": "编号(&N)：", "field": "COLOR_NUM",
                "required": true, "upperCase": true},
               {"name": "edtName", "kind": "dbedit", "label": "名称(&M)：", "field": "COLOR_NAME"}],
  "grids": [{"name": "grdDetail", "dataSource": "dtsDetail", "popupMenu": "mnuDetail",
             "columns": [{"field": "SPEC_NUM", "width": 60, "required": true}]}],
  "actions": [{"name": "actNewLine", "caption": "添加明细(&A)", "shortcut": 16429},
              {"name": "actDeleteLine", "caption": "删除明细(&D)", "shortcut": 16430}],
  "menus": [{"name": "mnuDetail", "items": ["actNewLine", "actDeleteLine"]}]
})json";

// What the detail windows a list creates did, across their lifetimes.
struct DetailLog {
    int Created = 0;
    int LoadDetails = 0;
    std::vector<std::int64_t> LoadedIds;
    // Counts each call of SaveData, including those that SaveResult makes fail.
    int Saves = 0;
    // Set to false to have the detail window's next saves refused with an error text.
    bool SaveResult = true;
    std::vector<int> Statuses;  // FormStatus seen by ShowStatus
};

class TTestQuery : public TQueryForm {
public:
    explicit TTestQuery(QObject* owner) : TQueryForm(owner) { LoadDefinition(kQueryDef); }
    // Every PrepareData of any test dialog, and whether it fails.
    inline static int Prepares = 0;
    // Static, so it reaches dialogs the list creates itself; it also lasts beyond a test, so
    // whoever sets it has to set it back.
    inline static bool FailPrepare = false;
    // The count goes up before the throw, so failed attempts are counted as well.
    void PrepareData() override {
        ++Prepares;
        if (FailPrepare) throw TUserException("代码读取失败", "测试查询");
    }
    void BuildConditions() override {
        TQueryForm::BuildConditions();
        // Only the number edit becomes a condition; a blank edit adds no leaf, and text in edtName
        // has no effect here.
        AddEditLeaf(*this, *FindControl<QLineEdit>("edtNum"), "COLOR_NUM", kOpEqual);
    }
};

class TTestDetail : public TDetailForm {
public:
    // The log may be null, which turns recording off. It is borrowed, so it has to outlive the
    // window.
    TTestDetail(QObject* owner, DetailLog* log, const char* definition = kDetailDef)
        : TDetailForm(owner), log_(log) {
        DeclareColors(cdsMain);
        cdsDetail.AddDecimalField("SPEC_ID", 6, 0);
        cdsDetail.AddDecimalField("COLOR_ID", 6, 0);
        cdsDetail.AddStringField("SPEC_NUM", 6).DisplayLabel = "规格编号";
        dtsDetail.SetDataSet(&cdsDetail);
        // Registered before LoadDefinition because the definition's grid refers to its data source
        // by this name.
        RegisterDataSource("dtsDetail", &dtsDetail);
        // Counts first and checks second, so refused posts are in OwnBeforePosts too. The throw
        // stops the post, and the focus is moved before it so the person lands in the empty field.
        cdsMain.BeforePost = [this](TZoClientDataSet& ds) {
            ++OwnBeforePosts;
            if (ds.FieldByName("COLOR_NUM").AsString().empty()) {
                FocusField(ds, "COLOR_NUM");
                throw TUserException("编号不能为空", CaptionText());
            }
        };
        LoadDefinition(definition);
        // The handlers are attached after LoadDefinition, which is what declares these actions.
        OnAction("actNewLine", [this] { cdsDetail.Append(); });
        OnAction("actDeleteLine", [this] { cdsDetail.Delete(); });
        if (log_) ++log_->Created;
    }
    ~TTestDetail() override {
        // The grid listens on dtsDetail, a member of this class that dies before the base
        // destructor deletes the controls: take the controls down while it still lives, as
        // every window with data sources of its own does.
        qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
    }

    // Viewing and browsing are always granted; Modify alone switches insert, delete and modify
    // together.
    void GetPrivileges() override {
        CanView = true;
        CanInsert = CanDelete = CanModify = Modify;
        CanBrowse = true;
    }
    // Creates only what is not active yet, so rows already filled in by a test survive.
    void PrepareData() override {
        if (!cdsMain.Active()) cdsMain.CreateDataSet();
        if (!cdsDetail.Active()) cdsDetail.CreateDataSet();
    }
    void RegisterDetailSets() override { DetailSets.push_back(&cdsDetail); }
    // The base goes first, so the status is recorded after it has been shown.
    void ShowStatus() override {
        TDetailForm::ShowStatus();
        if (log_) log_->Statuses.push_back(FormStatus);
    }
    // Replaces the detail rows with a single one derived from the master's id: id 2 gives SPEC_ID
    // 20 and SPEC_NUM "S2". The log records the id before anything is changed.
    void LoadDetail() override {
        const std::int64_t id = MasterDataSet()->FieldByName("COLOR_ID").AsInteger();
        if (log_) {
            ++log_->LoadDetails;
            log_->LoadedIds.push_back(id);
        }
        cdsDetail.EmptyDataSet();
        cdsDetail.Append();
        cdsDetail.FieldByName("SPEC_ID").SetAsInteger(id * 10);
        cdsDetail.FieldByName("COLOR_ID").SetAsInteger(id);
        cdsDetail.FieldByName("SPEC_NUM").SetAsString("S" + std::to_string(id));
        cdsDetail.Post();
        // Makes the new row count as loaded; without it ChangeCount would report an unsaved change
        // right after loading.
        cdsDetail.MergeChangeLog();
    }
    bool SaveData(std::string& error) override {
        if (log_) ++log_->Saves;
        // The pending changes are noted before the outcome is decided, so they can be checked
        // after a refused save too.
        SavedMasterDelta = MasterDataSet()->ChangeCount();
        SavedDetailDelta = cdsDetail.ChangeCount();
        // Without a log there is nothing to ask for a refusal, and the save succeeds.
        if (log_ && !log_->SaveResult) {
            error = "明细保存失败";
            return false;
        }
        return true;
    }
    void LoadByKeys() override {
        // The first key becomes the id of the one row loaded; with no keys the id is 0.
        FillColors(cdsMain, {{Keys.empty() ? 0 : int(Keys[0].AsInteger()), "K01", "键"}});
    }

    TZoClientDataSet cdsDetail;
    // Declared after cdsDetail, to which it points, so it is destroyed first.
    TZoDataSource dtsDetail;
    bool Modify = true;
    int OwnBeforePosts = 0;
    // -1 means SaveData has not run yet, as opposed to 0, a save without changes.
    int SavedMasterDelta = -1, SavedDetailDelta = -1;

private:
    DetailLog* log_;
};

class TTestBrowse : public TBrowseForm {
public:
    // The module application owns the window unless told otherwise; tests that need no owner pass
    // nullptr.
    explicit TTestBrowse(QObject* owner = &TZoModuleApplication::Instance()) : TBrowseForm(owner) {
        DeclareColors(cdsMain);
        LoadDefinition(kBrowseDef);
    }
    // Copies the switches below, so a test sets them before the window asks for its privileges.
    // CanBrowse has no switch and follows View.
    void GetPrivileges() override {
        CanView = View;
        CanInsert = Insert;
        CanDelete = Delete;
        CanModify = Modify;
        CanBrowse = CanView;
    }
    void PrepareData() override {
        // With PostLoad the load waits for the message to be processed; otherwise it has finished
        // when PrepareData returns.
        if (PostLoad) PostMessage(ZM_LOADDATA);
        else LoadData();
    }
    TQueryForm* CreateQueryForm() override {
        // A null result stands for a list without a query dialog.
        return WithQuery ? new TTestQuery(&TZoModuleApplication::Instance()) : nullptr;
    }
    TDetailForm* CreateDetailForm() override {
        return WithDetail ? new TTestDetail(&TZoModuleApplication::Instance(), &Details) : nullptr;
    }
    // The call and its condition XML are recorded before a possible failure, so Conditions gets
    // one entry per load, failed ones included. A failing load leaves the old rows alone.
    void LoadData() override {
        ++Loads;
        Conditions.push_back(ConditionTable.GetXML());
        if (FailLoad) throw TUserException("读取失败", CaptionText());
        FillColors(cdsMain, Rows);
    }
    bool SaveData(std::string& error) override {
        ++Saves;
        // The error text is written only on refusal; on success the caller's string stays as it
        // was.
        if (!SaveResult) error = "保存被拒绝";
        return SaveResult;
    }

    // A copy of the shared rows, so a test can change what the next load returns without affecting
    // others.
    std::vector<ColorRow> Rows = ThreeColors();
    bool View = true, Insert = true, Delete = true, Modify = true;
    bool WithQuery = true, WithDetail = false, PostLoad = false, FailLoad = false;
    bool SaveResult = true;
    int Loads = 0, Saves = 0;
    std::vector<std::string> Conditions;
    DetailLog Details;
};

}  // namespace zo::test
