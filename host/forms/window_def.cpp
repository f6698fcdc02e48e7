// Window definition reader (format in window_def.h).
#include "host/forms/window_def.h"

#include "host/forms/control_kinds.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QKeySequence>

#include <algorithm>
#include <initializer_list>

namespace zo {

namespace {

// Every error of the reader leaves through here as an EWindowDefError. Being noreturn, it lets
// callers go on after a failed test without an else or a dummy return. `where` names the element,
// such as "control edtColorNum", so the message leads to the place in the JSON.
[[noreturn]] void Fail(const std::string& where, const std::string& what) {
    throw EWindowDefError("窗口定义错误: " + where + ": " + what);
}

// Compares each key of the object with the allowed names, case-sensitively, and stops at the first
// stranger. A new key in the format has to be added to the list at the call as well as read there,
// or every definition using it is refused.
void CheckKeys(const QJsonObject& o, const std::string& where,
               std::initializer_list<const char*> allowed) {
    for (auto it = o.begin(); it != o.end(); ++it) {
        const std::string key = it.key().toStdString();
        if (std::none_of(allowed.begin(), allowed.end(), [&](const char* a) { return key == a; }))
            Fail(where, "unknown key \"" + key + "\"");
    }
}

// The default stands in only for an absent key. A key present with "" returns "", and one present
// with null fails, since null is not a text. The other typed readers below treat absent and
// wrongly typed keys the same way.
std::string Str(const QJsonObject& o, const char* key, const std::string& where,
                const std::string& dflt = {}) {
    if (!o.contains(key)) return dflt;
    const QJsonValue v = o.value(key);
    if (!v.isString()) Fail(where, std::string("\"") + key + "\" must be a text");
    return v.toString().toStdString();
}

int Int(const QJsonObject& o, const char* key, const std::string& where, int dflt = 0) {
    if (!o.contains(key)) return dflt;
    const QJsonValue v = o.value(key);
    if (!v.isDouble()) Fail(where, std::string("\"") + key + "\" must be a number");
    return v.toInt();
}

bool Bool(const QJsonObject& o, const char* key, const std::string& where, bool dflt = false) {
    if (!o.contains(key)) return dflt;
    const QJsonValue v = o.value(key);
    if (!v.isBool()) Fail(where, std::string("\"") + key + "\" must be true or false");
    return v.toBool();
}

// An absent key reads as an empty list, so the loops in ParseWindowDef need no test of their own
// for optional sections.
QJsonArray Arr(const QJsonObject& o, const char* key, const std::string& where) {
    if (!o.contains(key)) return {};
    const QJsonValue v = o.value(key);
    if (!v.isArray()) Fail(where, std::string("\"") + key + "\" must be a list");
    return v.toArray();
}

// Takes the value itself, not a key, because it serves list elements, which have no key to name in
// the message.
QJsonObject Obj(const QJsonValue& v, const std::string& where) {
    if (!v.isObject()) Fail(where, "must be an object");
    return v.toObject();
}

std::vector<std::string> Strings(const QJsonObject& o, const char* key, const std::string& where) {
    std::vector<std::string> r;
    for (const QJsonValue& v : Arr(o, key, where)) {
        if (!v.isString()) Fail(where, std::string("\"") + key + "\" must hold texts");
        r.push_back(v.toString().toStdString());
    }
    return r;
}

// Brings both spellings of a shortcut to one text form, so a WindowAction never holds an integer:
// 16429 becomes "Ctrl+Ins", while "Ctrl+Del" is kept as written.
std::string ShortcutOf(const QJsonObject& o, const std::string& where) {
    if (!o.contains("shortcut")) return {};
    const QJsonValue v = o.value("shortcut");
    if (v.isDouble()) {
        std::string t = ShortcutText(v.toInt());
        // ShortcutText answers "" both for 0 and for a key it does not know. Only 0 is accepted as
        // "no shortcut"; any other number with an empty text is an error.
        if (t.empty() && v.toInt() != 0)
            Fail(where, "unknown shortcut " + std::to_string(v.toInt()));
        return t;
    }
    if (v.isString()) {
        const QKeySequence seq(v.toString());
        // An empty text is allowed and means no shortcut. A text that is not empty must yield at
        // least one key, and the loop then refuses a sequence in which any part was not
        // recognised.
        bool bad = !v.toString().isEmpty() && seq.isEmpty();
        for (int i = 0; i < seq.count(); ++i)
            if (seq[i].key() == Qt::Key_unknown) bad = true;
        if (bad) Fail(where, "unknown shortcut \"" + v.toString().toStdString() + "\"");
        return v.toString().toStdString();
    }
    Fail(where, "\"shortcut\" must be a text or a number");
}

}  // namespace

// The pointer refers into Grids, so it lasts only while this WindowDef lives and the vector is not
// changed. The first grid wins when names repeat; callers must handle nullptr for an unknown name.
const WindowGrid* WindowDef::FindGrid(const std::string& name) const {
    for (const auto& g : Grids)
        if (g.Name == name) return &g;
    return nullptr;
}

bool WindowDef::IsHidden(const std::string& name) const {
    return std::find(Hidden.begin(), Hidden.end(), name) != Hidden.end();
}

// Reads the sections one after another and stops at the first error, so a caller gets a complete
// definition or an exception, never a half-filled one. For controls, grids, actions and menus the
// name is read before CheckKeys, because the messages are labelled with it; a misspelt "name" key
// on a control is thus reported as a missing name.
WindowDef ParseWindowDef(std::string_view json) {
    QJsonParseError err{};
    const QJsonDocument doc =
        QJsonDocument::fromJson(QByteArray(json.data(), qsizetype(json.size())), &err);
    if (err.error != QJsonParseError::NoError)
        Fail("JSON", err.errorString().toStdString() + " at offset " + std::to_string(err.offset));
    if (!doc.isObject()) Fail("JSON", "the document must be an object");
    const QJsonObject o = doc.object();
    CheckKeys(o, "window",
              {"caption", "helpContext", "helpFile", "size", "title", "firstFocus", "toolbarRows",
               "hidden", "pageControl", "pages", "controls", "grids", "actions", "menus"});
    WindowDef d;
    d.Caption = Str(o, "caption", "window");
    d.HelpContext = Int(o, "helpContext", "window");
    d.HelpFile = Str(o, "helpFile", "window");
    // Without "size", Width and Height stay 0. With it, the length is tested first, so s[0] and
    // s[1] are looked at only when both exist.
    if (o.contains("size")) {
        const QJsonArray s = Arr(o, "size", "window");
        if (s.size() != 2 || !s[0].isDouble() || !s[1].isDouble())
            Fail("window", "\"size\" must be [width, height]");
        d.Width = s[0].toInt();
        d.Height = s[1].toInt();
    }
    d.Title = Str(o, "title", "window");
    d.FirstFocus = Str(o, "firstFocus", "window");
    d.ToolbarRows = Int(o, "toolbarRows", "window", 1);
    if (d.ToolbarRows != 1 && d.ToolbarRows != 2) Fail("window", "\"toolbarRows\" must be 1 or 2");
    d.Hidden = Strings(o, "hidden", "window");
    // This default repeats the member initializer in window_def.h, as do "dtsMain", "grdMain", the
    // row -1 and the column width 80 below. The value given here overwrites the initializer, so a
    // changed default has to be changed in both places.
    d.PageControl = Str(o, "pageControl", "window", "pgcMain");

    for (const QJsonValue& v : Arr(o, "pages", "window")) {
        const QJsonObject p = Obj(v, "page");
        CheckKeys(p, "page", {"name", "caption"});
        WindowPage page{Str(p, "name", "page"), Str(p, "caption", "page")};
        if (page.Name.empty()) Fail("page", "a page needs a name");
        d.Pages.push_back(page);
    }

    for (const QJsonValue& v : Arr(o, "controls", "window")) {
        const QJsonObject c = Obj(v, "control");
        WindowControl w;
        w.Name = Str(c, "name", "control");
        if (w.Name.empty()) Fail("control", "a control needs a name");
        const std::string where = "control " + w.Name;
        CheckKeys(
            c, where,
            {"name", "kind", "label", "field", "dataSource", "listSource", "keyField", "listField",
             "upperCase", "required", "readOnly", "row", "column", "width", "height", "page"});
        w.Kind = Str(c, "kind", where, "edit");
        // The kind is checked after its default "edit" is filled in, so a control without "kind"
        // is held to the same table as the others.
        if (!ControlKindOf(w.Kind)) Fail(where, "unknown kind \"" + w.Kind + "\"");
        w.Label = Str(c, "label", where);
        w.Field = Str(c, "field", where);
        w.DataSource = Str(c, "dataSource", where, "dtsMain");
        w.ListSource = Str(c, "listSource", where);
        w.KeyField = Str(c, "keyField", where);
        w.ListField = Str(c, "listField", where);
        w.UpperCase = Bool(c, "upperCase", where);
        w.Required = Bool(c, "required", where);
        w.ReadOnly = Bool(c, "readOnly", where);
        w.Row = Int(c, "row", where, -1);
        w.Column = Int(c, "column", where, 0);
        w.Width = Int(c, "width", where);
        w.Height = Int(c, "height", where);
        w.Page = Str(c, "page", where);
        // These kinds cannot go without a field. "memo" is left out on purpose of the format:
        // without a field it becomes a plain memo.
        if ((w.Kind == "dbedit" || w.Kind == "dbcombo" || w.Kind == "lookupcombo" ||
             w.Kind == "check") &&
            w.Field.empty())
            Fail(where, "a " + w.Kind + " needs a field");
        // Without a list of its own a lookupcombo follows the lookup definition of its field.
        if (w.Kind == "lookupcombo" &&
            !(w.ListSource.empty() && w.KeyField.empty() && w.ListField.empty()) &&
            (w.ListSource.empty() || w.KeyField.empty() || w.ListField.empty()))
            Fail(where, "a lookupcombo needs listSource, keyField and listField, or none of them");
        d.Controls.push_back(w);
    }

    for (const QJsonValue& v : Arr(o, "grids", "window")) {
        const QJsonObject g = Obj(v, "grid");
        WindowGrid grid;
        // Unlike a control, action or menu, a grid may omit its name and then becomes "grdMain",
        // the main grid of a list.
        grid.Name = Str(g, "name", "grid", "grdMain");
        const std::string where = "grid " + grid.Name;
        CheckKeys(g, where,
                  {"name", "dataSource", "layoutId", "readOnly", "popupMenu", "sumFields",
                   "columns", "page"});
        grid.Page = Str(g, "page", where);
        grid.DataSource = Str(g, "dataSource", where, "dtsMain");
        grid.LayoutId = Str(g, "layoutId", where);
        grid.ReadOnly = Bool(g, "readOnly", where);
        grid.PopupMenu = Str(g, "popupMenu", where);
        grid.SumFields = Strings(g, "sumFields", where);
        for (const QJsonValue& cv : Arr(g, "columns", where)) {
            const QJsonObject c = Obj(cv, where + " column");
            WindowColumn col;
            col.Field = Str(c, "field", where);
            // A column has no name, so its field labels the messages, as in "grid grdDetail column
            // SPEC_NUM". Painted columns legitimately have no field and appear as "(no field)".
            const std::string cw =
                where + " column " + (col.Field.empty() ? "(no field)" : col.Field);
            CheckKeys(c, cw,
                      {"field", "title", "width", "readOnly", "button", "pickList", "required",
                       "upperCase"});
            col.Title = Str(c, "title", cw);
            // 80 applies only when "width" is absent; an explicit 0 is kept, and a negative width
            // is refused below.
            col.Width = Int(c, "width", cw, 80);
            col.ReadOnly = Bool(c, "readOnly", cw);
            col.Button = Bool(c, "button", cw);
            col.PickList = Bool(c, "pickList", cw);
            col.UpperCase = Bool(c, "upperCase", cw);
            col.Required = Bool(c, "required", cw);
            if (col.Width < 0) Fail(cw, "negative width");
            grid.Columns.push_back(col);
        }
        d.Grids.push_back(grid);
    }

    for (const QJsonValue& v : Arr(o, "actions", "window")) {
        const QJsonObject a = Obj(v, "action");
        WindowAction act;
        act.Name = Str(a, "name", "action");
        if (act.Name.empty()) Fail("action", "an action needs a name");
        const std::string where = "action " + act.Name;
        CheckKeys(a, where, {"name", "caption", "shortcut"});
        act.Caption = Str(a, "caption", where);
        act.Shortcut = ShortcutOf(a, where);
        d.Actions.push_back(act);
    }

    for (const QJsonValue& v : Arr(o, "menus", "window")) {
        const QJsonObject m = Obj(v, "menu");
        WindowMenu menu;
        menu.Name = Str(m, "name", "menu");
        if (menu.Name.empty()) Fail("menu", "a menu needs a name");
        CheckKeys(m, "menu " + menu.Name, {"name", "items"});
        // Items stay plain texts in the order given, separators "-" included; they are not matched
        // with d.Actions here.
        menu.Items = Strings(m, "items", "menu " + menu.Name);
        d.Menus.push_back(menu);
    }
    return d;
}

// Splits the integer into key and modifiers and joins their names. 16429 is 0x402D: the low byte
// 0x2D gives "Ins", bit 0x4000 gives "Ctrl+", and the result is "Ctrl+Ins".
std::string ShortcutText(int sc) {
    if (sc <= 0) return {};
    const int vk = sc & 0xFF;
    std::string key;
    // Virtual key codes of letters and digits equal their ASCII codes, so the byte is used as the
    // character. Function keys are counted from 0x6F: 0x70 gives "F1" and 0x7B gives "F12".
    if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) key = std::string(1, char(vk));
    else if (vk >= 0x70 && vk <= 0x7B) key = "F" + std::to_string(vk - 0x6F);
    else {
        switch (vk) {
        case 0x08: key = "Backspace"; break;
        case 0x09: key = "Tab"; break;
        case 0x0D: key = "Return"; break;
        case 0x1B: key = "Esc"; break;
        case 0x20: key = "Space"; break;
        case 0x21: key = "PgUp"; break;
        case 0x22: key = "PgDown"; break;
        case 0x23: key = "End"; break;
        case 0x24: key = "Home"; break;
        case 0x25: key = "Left"; break;
        case 0x26: key = "Up"; break;
        case 0x27: key = "Right"; break;
        case 0x28: key = "Down"; break;
        case 0x2D: key = "Ins"; break;
        case 0x2E: key = "Del"; break;
        // The whole text is given up, modifiers included, because ShortcutOf recognises an unknown
        // key by the empty result.
        default: return {};
        }
    }
    // Modifiers go in front in a fixed order, whatever their bit values: 0x6053 gives
    // "Ctrl+Shift+S".
    std::string mods;
    if (sc & 0x4000) mods += "Ctrl+";
    if (sc & 0x8000) mods += "Alt+";
    if (sc & 0x2000) mods += "Shift+";
    return mods + key;
}

}  // namespace zo
