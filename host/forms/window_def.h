// Window definitions: one JSON document per window (resources/windows/<name>.json), read by the
// base forms to build captions, grids, edits, labels, combos, actions and menus. Behaviour stays
// in the form classes; a caption or a column width is changed here only.
//
// Format (every key optional unless marked; unknown keys are an error, so typos show at once):
//
// {
//   "caption": "商品颜色管理",                 // window title
//   "helpContext": 503010002,
//   "helpFile": "0503010008",                  // help reference given as text (a few windows)
//   "size": [760, 480],                        // initial width, height
//   "title": "商品规格",                       // title label above the controls (detail windows)
//   "firstFocus": "edtColorNum",               // control focused when the window opens
//   "toolbarRows": 2,                          // 2: navigation, print, delete, close on a 2nd row
//   "hidden": ["btnDetail", "btnFunctions", "btnSep4", "actSave"],
//                                              // standard actions (act*: hides its button and
//                                              // disables its shortcut) and buttons/separators
//   "pageControl": "pgcSat",                   // name of the page control (default pgcMain)
//   "pages": [ {"name": "tabBasic", "caption": "基本信息"} ],     // page control tabs
//   "controls": [                              // laid out as rows of label + control
//     {"name": "edtColorNum", "kind": "edit", "label": "颜色编码(&N)：", "upperCase": true},
//     {"name": "edtSpecTypeNum", "kind": "dbedit", "label": "类别编号(&T)：",
//      "field": "SPEC_TYPE_NUM", "dataSource": "dtsMain", "upperCase": true, "required": true},
//     {"name": "cmbSatType", "kind": "combo", "label": "类型(&Y)："},
//     {"name": "cmbDfltSpecName", "kind": "lookupcombo", "label": "缺省规格(&D)：",
//      "field": "GHOST_SPEC_ID", "listSource": "cdsSpec", "keyField": "SPEC_ID",
//      "listField": "SPEC_NAME"},
//     {"name": "cmbSpecType", "kind": "lookupcombo", "field": "SPEC_TYPE_DESC"},
//                                              // on a lookup field without listSource: lists
//                                              // the field's lookup dataset, writes its key field
//     {"name": "memRemark", "kind": "memo", "field": "REMARK", "height": 60, "page": "tabBasic"},
//     {"name": "lblNote", "kind": "label", "label": "说明", "row": 3, "column": 1, "width": 120}
//   ],
//   "grids": [                                 // "grdMain" (list) or any named grid
//     {"name": "grdDetail", "dataSource": "dtsDetail", "layoutId": "50301000302",
//      "readOnly": false, "popupMenu": "mnuDetail", "sumFields": ["QTY"],
//      "page": "tshDetail",                    // on a page: grids of one page stand side by side
//      "columns": [
//        {"field": "SPEC_NUM", "width": 60, "required": true},     // title: the field's label
//        {"field": "RGB_VAL", "width": 160, "button": true},       // ellipsis button in the cell
//        {"field": "UNIT_NUM", "upperCase": true},                // a code: capitals as typed
//        {"field": "", "title": "颜色显示", "width": 155, "readOnly": true},   // painted column
//        {"field": "SAT_TYPE_DESC", "pickList": true}             // lookup field: a pick list
//      ]}
//   ],
//   "actions": [ {"name": "actNewLine", "caption": "添加明细(&A)", "shortcut": 16429},
//                {"name": "actDeleteLine", "caption": "删除明细(&D)", "shortcut": "Ctrl+Del"} ],
//   "menus": [ {"name": "mnuDetail", "items": ["actNewLine", "-", "actDeleteLine"]} ]
// }
//
// Control kinds (one table: control_kinds.h): "edit" (TZoEdit, plain), "dbedit" (TZoDBEdit),
// "combo" (TZoComboBox), "dbcombo" (TZoDBComboBox: codes written into "field"), "lookupcombo"
// (TZoDBLookupComboBox), "memo" (TZoDBMemo when "field" is set, else plain), "label" (TZoLabel),
// "check" (TZoDBCheckBox), "button" (a push button captioned with "label"; "column": 1 puts it
// right of the control before it, as a "…" picker button).
// "required": the control's label (or the column's title) is drawn in the highlight colour.
// "row"/"column": grid position of a control (default: next row, column 0); a control in
// column 1 sits on the same row to the right. "page": the tab it lives on (default: none).
// Shortcuts: a Qt key sequence text or a classic integer shortcut (virtual key in the low byte,
// 0x2000 Shift, 0x4000 Ctrl, 0x8000 Alt: 16429 = Ctrl+Insert).
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zo {

class EWindowDefError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct WindowColumn {
    std::string Field;  // "" for a column without a field (painted by the window)
    std::string Title;  // "" -> the field's display label
    int Width = 80;
    bool ReadOnly = false;
    bool Button = false;     // ellipsis button: the grid's OnEditButtonClick
    bool PickList = false;   // lookup pick list (implied for lookup fields)
    bool UpperCase = false;  // letters upper-cased as typed in the cell's editor (codes)
    bool Required = false;   // title in the highlight colour
};

struct WindowGrid {
    std::string Name = "grdMain";
    std::string DataSource = "dtsMain";
    std::string LayoutId;
    bool ReadOnly = false;
    std::string PopupMenu;
    std::vector<std::string> SumFields;
    std::vector<WindowColumn> Columns;
    std::string Page;  // "" -> the window's grid area
};

struct WindowControl {
    std::string Name;
    std::string Kind;   // edit, dbedit, combo, dbcombo, lookupcombo, memo, label, check
    std::string Label;  // label placed before the control ("" -> none)
    std::string Field;
    std::string DataSource = "dtsMain";
    std::string ListSource, KeyField, ListField;  // lookupcombo
    bool UpperCase = false;
    bool Required = false;
    bool ReadOnly = false;
    int Row = -1, Column = 0;   // -1: next row
    int Width = 0, Height = 0;  // 0: natural
    std::string Page;
};

struct WindowAction {
    std::string Name;
    std::string Caption;
    std::string Shortcut;  // Qt text form ("Ctrl+Ins"); integer shortcuts are converted
};

struct WindowMenu {
    std::string Name;
    std::vector<std::string> Items;  // action names; "-" a separator
};

struct WindowPage {
    std::string Name, Caption;
};

struct WindowDef {
    std::string Caption;
    int HelpContext = 0;
    std::string HelpFile;
    int Width = 0, Height = 0;
    std::string Title;
    std::string FirstFocus;
    int ToolbarRows = 1;
    std::vector<std::string> Hidden;
    std::string PageControl = "pgcMain";
    std::vector<WindowPage> Pages;
    std::vector<WindowControl> Controls;
    std::vector<WindowGrid> Grids;
    std::vector<WindowAction> Actions;
    std::vector<WindowMenu> Menus;

    const WindowGrid* FindGrid(const std::string& name) const;
    bool IsHidden(const std::string& name) const;
};

// Parses a definition; raises EWindowDefError naming the key for malformed JSON, a wrong type,
// an unknown key or kind, or a control without a name.
WindowDef ParseWindowDef(std::string_view json);

// Classic integer shortcut -> Qt key sequence text ("Ctrl+Ins"); "" for 0 or an unknown key.
std::string ShortcutText(int classicShortcut);

}  // namespace zo
