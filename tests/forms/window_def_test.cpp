// Window definitions: what a definition says reaches the struct; malformed ones are refused
// with a message naming the place.
#include "host/forms/window_def.h"

#include <gtest/gtest.h>

namespace zo {
namespace {

// Uses one definition containing each kind of section, then checks both what it states and the
// defaults for what it leaves out.
TEST(WindowDef, ReadsEveryPart) {
    const WindowDef d = ParseWindowDef(R"json({
      "caption": "商品规格明细信息", "helpContext": 503010003, "helpFile": "0503010008", "size": [640, 420],
      "title": "商品规格", "firstFocus": "edtSpecTypeNum", "toolbarRows": 2,
      "hidden": ["actFunctions", "btnSep3"],
      "pages": [{"name": "tabBasic", "caption": "基本"}],
      "controls": [
        {"name": "edtSpecTypeNum", "kind": "dbedit", "label": "类别编号(&T)：",
         "field": "SPEC_TYPE_NUM", "upperCase": true, "required": true},
        {"name": "cmbDflt", "kind": "lookupcombo", "field": "GHOST_SPEC_ID", "listSource": "cdsSpec",
         "keyField": "SPEC_ID", "listField": "SPEC_NAME", "row": 2, "column": 1, "page": "tabBasic"},
        {"name": "BitBtn1", "kind": "button", "label": "…", "column": 1, "width": 24}
      ],
      "grids": [{"name": "grdDetail", "dataSource": "dtsDetail", "layoutId": "50301000302",
                 "popupMenu": "mnuDetail", "sumFields": ["QTY"],
                 "columns": [{"field": "SPEC_NUM", "width": 60, "required": true, "upperCase": true},
                             {"field": "", "title": "颜色显示", "readOnly": true, "button": true}]}],
      "actions": [{"name": "actNewLine", "caption": "添加明细(&A)", "shortcut": 16429},
                  {"name": "actDeleteLine", "caption": "删除明细(&D)", "shortcut": "Ctrl+Del"}],
      "menus": [{"name": "mnuDetail", "items": ["actNewLine", "-", "actDeleteLine"]}]
    })json");
    EXPECT_EQ(d.Caption, "商品规格明细信息");
    EXPECT_EQ(d.HelpContext, 503010003);
    EXPECT_EQ(d.HelpFile, "0503010008");
    // The size array is width first, then height.
    EXPECT_EQ(d.Width, 640);
    EXPECT_EQ(d.Height, 420);
    EXPECT_EQ(d.Title, "商品规格");
    EXPECT_EQ(d.ToolbarRows, 2);
    EXPECT_TRUE(d.IsHidden("btnSep3"));
    EXPECT_FALSE(d.IsHidden("btnSep5"));
    ASSERT_EQ(d.Controls.size(), 3u);
    // Controls keep the order of the definition, so the tests address them by index.
    EXPECT_EQ(d.Controls[2].Kind, "button");
    EXPECT_EQ(d.Controls[2].Label, "…");
    EXPECT_EQ(d.Controls[0].Kind, "dbedit");
    EXPECT_EQ(d.Controls[0].DataSource, "dtsMain");  // the default source
    EXPECT_TRUE(d.Controls[0].UpperCase);
    EXPECT_TRUE(d.Controls[0].Required);
    // No row was given; -1 marks that, since 0 would be a position.
    EXPECT_EQ(d.Controls[0].Row, -1);
    EXPECT_EQ(d.Controls[1].ListSource, "cdsSpec");
    EXPECT_EQ(d.Controls[1].Column, 1);
    EXPECT_EQ(d.Controls[1].Page, "tabBasic");
    const WindowGrid* g = d.FindGrid("grdDetail");
    // Asserted, because g is read through in the lines below.
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->LayoutId, "50301000302");
    ASSERT_EQ(g->Columns.size(), 2u);
    EXPECT_EQ(g->Columns[0].Width, 60);
    EXPECT_TRUE(g->Columns[0].Required);
    EXPECT_TRUE(g->Columns[0].UpperCase);
    EXPECT_FALSE(g->Columns[1].UpperCase);
    EXPECT_EQ(g->Columns[1].Width, 80);  // default width
    EXPECT_TRUE(g->Columns[1].Button);
    // 16429 is 0x4000 + 0x2D, the Ctrl bit and the Insert key.
    EXPECT_EQ(d.Actions[0].Shortcut, "Ctrl+Ins");  // integer shortcut converted
    EXPECT_EQ(d.Actions[1].Shortcut, "Ctrl+Del");
    // The separator "-" stays in the list as an item of its own, in its place between the actions.
    EXPECT_EQ(d.Menus[0].Items, (std::vector<std::string>{"actNewLine", "-", "actDeleteLine"}));
    // An unknown grid name gives null and not an exception, so callers have to check.
    EXPECT_EQ(d.FindGrid("grdMain"), nullptr);
}

TEST(WindowDef, RefusesMalformedDefinitions) {
    struct Case {
        const char* name;
        const char* json;
        // A fragment the message must contain, usually the key, name or value at fault, so that
        // the author of a definition can find the place.
        const char* mentions;
    };
    // "captoin" and "with" are misspelt on purpose: unknown keys are refused, so a typing error
    // cannot silently drop a setting. Shortcut 255 is refused because no key text exists for it.
    const Case cases[] = {
        {"not JSON", "{\"caption\": ", "JSON"},
        {"not an object", "[1, 2]", "object"},
        {"unknown window key", R"json({"captoin": "x"})json", "captoin"},
        {"wrong type", R"json({"helpContext": "503"})json", "helpContext"},
        {"bad size", R"json({"size": [1]})json", "size"},
        {"toolbar rows", R"json({"toolbarRows": 3})json", "toolbarRows"},
        {"control without name", R"json({"controls": [{"kind": "edit"}]})json", "name"},
        {"unknown kind", R"json({"controls": [{"name": "x", "kind": "slider"}]})json", "slider"},
        {"data edit without field", R"json({"controls": [{"name": "edtX", "kind": "dbedit"}]})json",
         "edtX"},
        {"lookup with half a list",
         R"json({"controls": [{"name": "cmbX", "kind": "lookupcombo", "field": "F", "listSource": "cdsX"}]})json",
         "cmbX"},
        {"grid page not a text", R"json({"grids": [{"page": 1}]})json", "page"},
        {"unknown column key", R"json({"grids": [{"columns": [{"field": "A", "with": 3}]}]})json",
         "with"},
        {"negative width", R"json({"grids": [{"columns": [{"field": "A", "width": -3}]}]})json",
         "width"},
        {"unknown shortcut number", R"json({"actions": [{"name": "actX", "shortcut": 255}]})json",
         "actX"},
        {"unknown shortcut text",
         R"json({"actions": [{"name": "actX", "shortcut": "Ctrl+Nothing+Q"}]})json", "actX"},
        {"menu item not a text", R"json({"menus": [{"name": "mnuX", "items": [1]}]})json", "mnuX"},
    };
    for (const Case& c : cases) {
        try {
            // Returning normally is the failure here. Only EWindowDefError is caught, so any other
            // exception type also fails the test.
            ParseWindowDef(c.json);
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const EWindowDefError& e) {
            EXPECT_NE(std::string(e.what()).find(c.mentions), std::string::npos)
                << c.name << ": " << e.what();
        }
    }
}

TEST(WindowDef, ClassicShortcutsBecomeKeySequences) {
    // The low byte is the key and the high bits are modifiers: 0x2000 Shift, 0x4000 Ctrl, 0x8000
    // Alt. So 0x8000 | 0x4000 | 'S' gives "Ctrl+Alt+S", with Ctrl written first.
    const std::pair<int, const char*> cases[] = {
        {16429, "Ctrl+Ins"},
        {16430, "Ctrl+Del"},
        {0x2000 | 'A', "Shift+A"},
        {0x8000 | 0x4000 | 'S', "Ctrl+Alt+S"},
        {0x74, "F5"},
        {0x0D, "Return"},
        {0x4000 | '1', "Ctrl+1"},
        {0, ""},
        {0x4000 | 0xFF, ""},
    };
    // Both 0, no shortcut, and an unknown key give an empty text; for 0x4000 | 0xFF the Ctrl part
    // is dropped too, so no half sequence comes out.
    for (const auto& [sc, text] : cases) EXPECT_EQ(ShortcutText(sc), text) << sc;
}

}  // namespace
}  // namespace zo
