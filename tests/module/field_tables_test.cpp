// The field tables against everything that spells a field again: the windows' datasets and
// definitions, the migrated schema, the server's columns and the resource strings. A field
// whose size, label or upper-casing differs in any of them fails here, naming both sides.
#include "attributes/prod_color_browse_form.h"
#include "attributes/prod_mtt_browse_form.h"
#include "attributes/prod_mtt_detail_form.h"
#include "attributes/prod_sort_browse_form.h"
#include "controls/pb_ctrl_browse_form.h"
#include "controls/ub_ctrl_browse_form.h"
#include "controls/uom_ct_browse_form.h"
#include "host/contracts/fields.h"
#include "host/data/dataset.h"
#include "host/forms/window_def.h"
#include "host/session/glibres.h"
#include "resources/window_definitions.h"
#include "server/entity.h"
#include "server/schema.h"
#include "server/storage.h"
#include "sizes/prod_spec_browse_form.h"
#include "sizes/prod_spec_detail_form.h"
#include "sizes/sat_browse_form.h"
#include "sizes/sat_detail_form.h"
#include "sizes/spec_scope_browse_form.h"
#include "sizes/spec_scope_detail_form.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace prodbase::testing {
namespace {

namespace F = zo::Fields;

// A dataset of a window, the data source its definition binds it through, and its table.
struct Binding {
    // Passed to FindDataSet on the form that was built, so it has to match the name the window
    // gives its dataset.
    const char* DataSet;
    // Compared with the source named by the definition's grids and controls, which is how a column
    // or an edit finds its table.
    const char* DataSource;
    const F::Table* Table;
};

// A window as both WindowFields tests see it: the form the code builds and the definition text
// parsed from resources, held against the same field tables.
struct WindowCase {
    // Serves three ends: the key given to WindowDefinition, the prefix of failure texts and the
    // suffix of the test's name. The last use limits it to letters, digits and underscores, with
    // no two cases alike.
    const char* Definition;
    // A factory rather than a form, because gtest copies its parameters and a unique_ptr member
    // would forbid that. The form is built inside the test that needs it.
    std::function<std::unique_ptr<zo::TAncestorForm>()> Make;
    std::vector<Binding> Bindings;
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of WindowCase.
// Without it a failing case would be printed as raw bytes.
void PrintTo(const WindowCase& c, std::ostream* os) { *os << c.Definition; }

// Wraps the construction of a Form, with a null constructor argument, in one signature, so windows
// of different classes fit in the same list. The unique_ptr to Form converts to one of
// TAncestorForm on return.
template <class Form>
std::function<std::unique_ptr<zo::TAncestorForm>()> Make() {
    return [] { return std::make_unique<Form>(nullptr); };
}

// A window is covered by both WindowFields tests once it has a row here. A detail window lists two
// bindings, master and lines, and a dataset left out of the row is not looked at.
const std::vector<WindowCase>& Windows() {
    static const std::vector<WindowCase> cases = {
        {"prod_color_browse",
         Make<TProdColorBrowseForm>(),
         {{"cdsMain", "dtsMain", &F::ProdColor}}},
        {"prod_sort_browse", Make<TProdSortBrowseForm>(), {{"cdsMain", "dtsMain", &F::ProdSort}}},
        {"prod_mtt_browse", Make<TProdMttBrowseForm>(), {{"cdsMain", "dtsMain", &F::ProdMtt}}},
        {"prod_mtt_detail",
         Make<TProdMttDetailForm>(),
         {{"cdsMain", "dtsMain", &F::ProdMtt}, {"cdsDetail", "dtsDetail", &F::ProdMttDtl}}},
        {"prod_spec_browse",
         Make<TProdSpecBrowseForm>(),
         {{"cdsMain", "dtsMain", &F::ProdSpecType}}},
        {"prod_spec_detail",
         Make<TProdSpecDetailForm>(),
         {{"cdsMain", "dtsMain", &F::ProdSpecType}, {"cdsDetail", "dtsDetail", &F::ProdSpec}}},
        {"spec_scope_browse", Make<TSpecScopeBrowseForm>(), {{"cdsMain", "dtsMain", &F::SpecScp}}},
        {"spec_scope_detail",
         Make<TSpecScopeDetailForm>(),
         {{"cdsMain", "dtsMain", &F::SpecScp}, {"cdsDetail", "dtsDetail", &F::SpecScpDtl}}},
        {"sat_browse", Make<TSatBrowseForm>(), {{"cdsMain", "dtsMain", &F::Sat}}},
        {"sat_detail",
         Make<TSatDetailForm>(),
         {{"cdsMain", "dtsMain", &F::Sat}, {"cdsDetail", "dtsDetail", &F::SatDtl}}},
        {"ub_ctrl_browse", Make<TUbCtrlBrowseForm>(), {{"cdsMain", "dtsMain", &F::UbCtrl}}},
        {"pb_ctrl_browse", Make<TPbCtrlBrowseForm>(), {{"cdsMain", "dtsMain", &F::PbCtrl}}},
        {"uom_ct_browse", Make<TUomCtBrowseForm>(), {{"cdsMain", "dtsMain", &F::UomCt}}},
    };
    return cases;
}

std::string Where(const char* window, const F::Table& table, const F::Field& f) {
    return std::string(window) + ": " + std::string(table.Name) + "." + std::string(f.Name);
}

// The dataset a window declares: kind, size, label and upper-casing as the table has them. A window
// may title a field with the table's label or with the name messages give it (a detail window says
// 规格类别名称 where the list says 类别名称), nothing else.
class WindowFields : public ::testing::TestWithParam<WindowCase> {};

// Walks the fields the dataset declares, not those of the table, so a window may leave out a field
// of its entity without failing.
TEST_P(WindowFields, DeclareEachFieldOfItsEntityAsTheTableDoes) {
    const WindowCase& w = GetParam();
    auto form = w.Make();
    for (const Binding& b : w.Bindings) {
        zo::TZoClientDataSet* ds = form->FindDataSet(b.DataSet);
        ASSERT_NE(ds, nullptr) << w.Definition << ": no " << b.DataSet;
        // Counts the fields really compared. If the dataset's names matched nothing in the table,
        // the loop would skip them all and pass, so the count is required to be above zero
        // afterwards.
        int matched = 0;
        for (int i = 0; i < ds->FieldCount(); ++i) {
            zo::TZoField& field = ds->Field(i);
            const F::Field* f = b.Table->Find(field.FieldName());
            // Fields the table does not know and fields of a kind other than Data, such as
            // computed or looked-up ones, have no entry to be held against.
            if (!f || field.Kind() != zo::FieldKind::Data) continue;
            ++matched;
            const std::string at = Where(w.Definition, *b.Table, *f);
            switch (f->Type) {
            case F::Kind::String:
            case F::Kind::FixedString: EXPECT_EQ(field.Size(), f->Size) << at << " size"; break;
            case F::Kind::Decimal:
                // For a decimal the table's Size is the total number of digits, so it is compared
                // with Precision, and Decimals with Scale. A table entry of 12 and 4 asks for
                // precision 12 and scale 4.
                EXPECT_EQ(field.DataType(), zo::FieldType::Decimal) << at;
                EXPECT_EQ(field.Precision(), f->Size) << at << " digits";
                EXPECT_EQ(field.Scale(), f->Decimals) << at << " decimals";
                break;
            case F::Kind::Integer: break;
            }
            // A code is upper-cased as typed, whichever editor writes it.
            if (f->Is(F::UpperCase)) {
                EXPECT_TRUE(field.OnSetText) << at << " no set-text handler";
            }
            // Hidden ids and parent ids may go without a label; a shown field never does.
            if (field.DisplayLabel.empty() && !field.Visible) continue;
            // A visible field with an empty label gets this far too, and fails unless the table
            // itself has an empty label.
            EXPECT_TRUE(field.DisplayLabel == f->Label || field.DisplayLabel == f->MessageLabel())
                << at << " label \"" << field.DisplayLabel << "\", the table has " << f->Label;
        }
        EXPECT_GT(matched, 0) << w.Definition << ": " << b.DataSet << " declares no field of "
                              << b.Table->Name;
    }
}

// The definition's columns and bound edits: a code is upper-cased exactly where the table says
// the field is a code. ("required" there only highlights a title, and a window may ask for more
// than the server does, as for a line's quantity.)
TEST_P(WindowFields, DefinitionUpperCasesAndRequiresAsTheTableDoes) {
    const WindowCase& w = GetParam();
    const zo::WindowDef def = zo::ParseWindowDef(resources::WindowDefinition(w.Definition));
    // Resolves a data source to the table of its binding. A source that the case does not bind
    // gives null, which makes check pass over the column or edit.
    auto tableOf = [&](const std::string& source) -> const F::Table* {
        for (const Binding& b : w.Bindings)
            if (source == b.DataSource) return b.Table;
        return nullptr;
    };
    // Shared by grid columns and bound edits; the last argument names the grid or control, so a
    // failure tells which of several places spells the field differently.
    auto check = [&](const std::string& source, const std::string& name, bool upper,
                     const std::string& what) {
        const F::Table* table = tableOf(source);
        const F::Field* f = table ? table->Find(name) : nullptr;
        if (!f) return;
        const std::string at = Where(w.Definition, *table, *f) + " (" + what + ")";
        // Equality works in both directions: a code whose column lacks upper-casing fails, and so
        // does a plain field whose column has it.
        EXPECT_EQ(upper, f->Is(F::UpperCase)) << at << " upper case";
    };
    // A grid has one data source for all its columns, while a control below carries its own.
    for (const zo::WindowGrid& g : def.Grids)
        for (const zo::WindowColumn& c : g.Columns)
            check(g.DataSource, c.Field, c.UpperCase, g.Name);
    for (const zo::WindowControl& c : def.Controls)
        if (!c.Field.empty() && c.Kind == "dbedit")
            check(c.DataSource, c.Field, c.UpperCase, c.Name);
}

INSTANTIATE_TEST_SUITE_P(Windows, WindowFields, ::testing::ValuesIn(Windows()),
                         [](const auto& info) { return std::string(info.param.Definition); });

// Every _FD_<table>__<field> names its field as the table's messages do.
TEST(FieldTables, ResourceDisplayNamesAreTheTablesLabels) {
    int checked = 0;
    for (std::string_view name : zo::Glibres::Names()) {
        if (!name.starts_with("_FD_")) continue;
        // Cuts off the four characters of "_FD_". From "_FD_AB_C__D_E" this leaves "AB_C__D_E";
        // the first double underscore is at 4, so the table is "AB_C" and the field, read from 6,
        // is "D_E". A table name may therefore hold single underscores but not a double one.
        const std::string_view rest = name.substr(4);
        const auto split = rest.find("__");
        ASSERT_NE(split, std::string_view::npos) << name;
        const F::Table* table = nullptr;
        for (const F::Table& t : F::kAll)
            if (t.Name == rest.substr(0, split)) table = &t;
        ASSERT_NE(table, nullptr) << name << ": no table";
        const F::Field* f = table->Find(rest.substr(split + 2));
        ASSERT_NE(f, nullptr) << name << ": no field";
        EXPECT_EQ(zo::Glibres::Get(name), f->MessageLabel()) << name;
        // Keeps the test from passing when no resource name has the prefix.
        ++checked;
    }
    EXPECT_GT(checked, 0);
}

// The server's entities: each column of an entity's table is the table's field (kind, size,
// label, required), and each stored column is a column of the migrated schema and back.
struct EntityCase {
    const char* Name;
    // A function rather than the definition itself, so the entity is fetched when the test runs
    // and not when the cases are listed.
    const zo::server::EntityDef& (*Entity)();
    const F::Table* Table;
};

void PrintTo(const EntityCase& c, std::ostream* os) { *os << c.Name; }

// The cases share one migrated database, made before the first and dropped after the last. They
// only read its schema, so their order does not matter.
class EntityFields : public ::testing::TestWithParam<EntityCase> {
protected:
    static void SetUpTestSuite() {
        // The process id keeps test processes running at the same time from opening each other's
        // file.
        path_ = std::filesystem::temp_directory_path() /
                ("field_tables_" + std::to_string(::getpid()) + ".db");
        db_ = zo::server::Database::Open(path_.string(), true);
        zo::server::MigrateSchema(*db_);
    }
    static void TearDownTestSuite() {
        // The database is released before its files are removed. The two suffixes are SQLite's
        // write-ahead log and shared-memory files; removing one that does not exist is no error.
        db_.reset();
        for (const char* suffix : {"", "-wal", "-shm"})
            std::filesystem::remove(path_.string() + suffix);
    }
    // Reads the column names from SQLite's table_info, whose result has the position at index 0
    // and the name at index 1. An unknown table yields no rows rather than an error, hence the
    // caller's check for an empty set.
    static std::set<std::string> SchemaColumns(std::string_view table) {
        std::set<std::string> out;
        zo::server::Stmt st = db_->Prepare("PRAGMA table_info(" + std::string(table) + ")");
        while (st.Step()) out.insert(st.Text(1));
        return out;
    }
    static inline std::filesystem::path path_;
    static inline std::shared_ptr<zo::server::Database> db_;
};

TEST_P(EntityFields, ColumnsAreTheTablesFieldsAndTheSchemasColumns) {
    const EntityCase& c = GetParam();
    const zo::server::EntityDef& e = c.Entity();
    EXPECT_EQ(e.Table, c.Table->Name);
    const std::set<std::string> schema = SchemaColumns(e.Table);
    ASSERT_FALSE(schema.empty()) << e.Table << " is not in the migrated schema";
    // Gathers what the entity accounts for in the schema. ROW_VERSION is put in beforehand because
    // the loop skips version columns, and the last check would otherwise report it as a column
    // nobody stores.
    std::set<std::string> stored{"ROW_VERSION"};
    for (const zo::server::ColumnDef& col : e.Columns) {
        if (col.Flags & zo::server::colVersion) continue;
        const F::Field* f = c.Table->Find(col.Name);
        // Fatal, since f is dereferenced right after; the case's remaining columns are then not
        // compared.
        ASSERT_NE(f, nullptr) << c.Name << ": " << col.Name << " is not in its table";
        EXPECT_EQ(col.Label, f->Label) << c.Name << "." << col.Name;
        // The comparison with 0 turns the masked bit into a bool. A flag bit of 4 compared
        // directly with true would count as different.
        EXPECT_EQ((col.Flags & zo::server::colRequired) != 0, f->Is(F::Required))
            << c.Name << "." << col.Name;
        if (col.Type == zo::FieldType::Decimal) {
            EXPECT_EQ(col.Precision, f->Size) << c.Name << "." << col.Name;
            EXPECT_EQ(col.Scale, f->Decimals) << c.Name << "." << col.Name;
        } else {
            // Integers come through here as well, so their Size must agree between entity and
            // table.
            EXPECT_EQ(col.Size, f->Size) << c.Name << "." << col.Name;
        }
        // A column without this flag still has its label and size compared, but is not expected to
        // exist in the schema.
        if (col.Flags & zo::server::colStored) {
            EXPECT_TRUE(schema.count(col.Name)) << c.Name << "." << col.Name << " not in schema";
            stored.insert(col.Name);
        }
    }
    // The way back from the field table: a field not marked Lookup needs a real column, even if
    // the entity does not list it.
    for (const F::Field& f : c.Table->Fields) {
        if (f.Is(F::Lookup)) continue;
        EXPECT_TRUE(schema.count(std::string(f.Name)))
            << e.Table << "." << f.Name << " is in the field table but no migration made it";
    }
    // The way back from the schema. With columns ID, CODE and ROW_VERSION and an entity storing
    // just ID, the set holds ROW_VERSION and ID, and CODE is reported. A migration that adds a
    // column thus needs a stored column in the entity too.
    for (const std::string& column : schema)
        EXPECT_TRUE(stored.count(column))
            << e.Table << "." << column << " is in the schema but no stored field";
}

// Spec and SpecList are both held against ProdSpec, and each must account for the whole schema
// table by itself.
INSTANTIATE_TEST_SUITE_P(
    Entities, EntityFields,
    ::testing::Values(EntityCase{"Color", &zo::server::ColorEntity, &F::ProdColor},
                      EntityCase{"Sort", &zo::server::SortEntity, &F::ProdSort},
                      EntityCase{"UomCt", &zo::server::UomCtEntity, &F::UomCt},
                      EntityCase{"SpecType", &zo::server::SpecTypeEntity, &F::ProdSpecType},
                      EntityCase{"Spec", &zo::server::SpecEntity, &F::ProdSpec},
                      EntityCase{"SpecList", &zo::server::SpecListEntity, &F::ProdSpec},
                      EntityCase{"MttType", &zo::server::MttTypeEntity, &F::ProdMtt},
                      EntityCase{"MttItem", &zo::server::MttItemEntity, &F::ProdMttDtl},
                      EntityCase{"Sat", &zo::server::SatEntity, &F::Sat},
                      EntityCase{"SatDetail", &zo::server::SatDetailEntity, &F::SatDtl},
                      EntityCase{"SpecScope", &zo::server::SpecScopeEntity, &F::SpecScp},
                      EntityCase{"SpecScopeDetail", &zo::server::SpecScopeDetailEntity,
                                 &F::SpecScpDtl},
                      EntityCase{"UbCtrl", &zo::server::UbCtrlEntity, &F::UbCtrl},
                      EntityCase{"PbCtrl", &zo::server::PbCtrlEntity, &F::PbCtrl}),
    [](const auto& info) { return std::string(info.param.Name); });

// Host tables the messages name are in the schema with every field the table gives them.
TEST(FieldTables, HostTablesFieldsAreInTheSchema) {
    // The prefix differs from that of EntityFields, whose file carries the same process id when
    // both run in one process.
    const auto path = std::filesystem::temp_directory_path() /
                      ("field_tables_host_" + std::to_string(::getpid()) + ".db");
    {
        // The enclosing block ends the life of the database, and of the statements made from it,
        // before the files are removed.
        auto db = zo::server::Database::Open(path.string(), true);
        zo::server::MigrateSchema(*db);
        for (const F::Table* t : {&F::SysUnit, &F::SysPrsnl}) {
            std::set<std::string> schema;
            zo::server::Stmt st = db->Prepare("PRAGMA table_info(" + std::string(t->Name) + ")");
            while (st.Step()) schema.insert(st.Text(1));
            // Checked in one direction: the host's tables may have columns that the field table
            // does not list.
            for (const F::Field& f : t->Fields)
                EXPECT_TRUE(schema.count(std::string(f.Name))) << t->Name << "." << f.Name;
        }
    }
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path.string() + suffix);
}

}  // namespace
}  // namespace prodbase::testing
