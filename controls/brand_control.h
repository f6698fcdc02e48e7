// What the organization-brand and the personnel-brand lists share: a row names one party (an
// organization or a person) and one brand; the party is picked or looked up by its number and
// written into the row the same way in both windows. What each window asks the host, and
// which types it allows, stays in its own class.
#pragma once

#include "controls/code_lists.h"
#include "host/contracts/constants.h"
#include "host/contracts/fields.h"
#include "host/forms/declared_window.h"
#include "host/forms/forms.h"
#include "host/session/glibres.h"

#include <cstdint>
#include <string>
#include <string_view>

class QPushButton;

namespace zo {
class TFuncForm;
class TZoClientDataSet;
}  // namespace zo

namespace prodbase::brand_control {

// The party of a control row: its fields, the field table that declares them with the row's
// BRAND, and the field of the host's pick buffer that carries its name (the pickers call a
// person's name FULL_NAME).
struct Party {
    const char* IdField;             // UNIT_ID
    const char* NumField;            // UNIT_NUM
    const char* NameField;           // UNIT_NAME
    const zo::Fields::Table* Table;  // UB_CTRL, PB_CTRL
    const char* PickedName;          // UNIT_NAME, FULL_NAME
};

// The organization of an organization-brand row, and the person of a personnel-brand row (the
// person pickers and lookups call the name FULL_NAME; the row keeps it as PRSNL_NAME).
inline const Party kUnit{"UNIT_ID", "UNIT_NUM", "UNIT_NAME", &zo::Fields::UbCtrl, "UNIT_NAME"};
inline const Party kPerson{"PRSNL_ID", "PRSNL_NUM", "PRSNL_NAME", &zo::Fields::PbCtrl, "FULL_NAME"};

// The session's organization (the code table's "UNIT_ID"), read anew at every call: the first
// argument of every pick and lookup of these windows. 0 when the session holds no number.
std::int32_t SessionUnitId();

// Declares the row from the party's table: the party's id (decimal with 8 places, hidden),
// number (25), name (50), the brand code BRAND (3) and its description BRAND_DESC, looked up in
// `brands` (CODE -> DESCRIPTION, 20 characters shown 30 wide) and not stored.
void DeclareRow(zo::TZoClientDataSet& rows, const Party& party, zo::TZoClientDataSet& brands);

// A party chosen in the host's picker (the current row of `picked`) into the current row of
// `rows`: a browsed row goes into editing (a new or edited row stays so), then id, number and
// name are copied value for value (a null stays null) under the form's InternalUpdate, so the
// number's handlers run no lookup. InternalUpdate is back as it was also when a copy fails.
void WritePicked(zo::TFuncForm& form, zo::TZoClientDataSet& rows, zo::TZoClientDataSet& picked,
                 const Party& party);

// The party the host found for a typed number: its id and name into the row being edited; the
// number keeps the text that was typed.
void WriteFound(zo::TZoClientDataSet& rows, zo::TZoClientDataSet& found, const Party& party);

// The number was emptied: the row names no party (id and name null).
void ClearParty(zo::TZoClientDataSet& rows, const Party& party);

}  // namespace prodbase::brand_control

namespace prodbase {

// The query dialog of a control list: the party's number (starts with, upper case, or picked
// with "…"), its name (contains) and the brand (equal).
class TBrandQueryForm : public zo::TDeclaredQueryForm {
    Q_OBJECT
public:
    // The brand list for cmbBrand, after an empty entry for every brand.
    void PrepareData() override;
    void BitBtn1Click();

    zo::TZoEdit* edtNum = nullptr;
    QPushButton* BitBtn1 = nullptr;
    zo::TZoEdit* edtName = nullptr;
    zo::TZoComboBox* cmbBrand = nullptr;
    zo::TZoClientDataSet cdsData;  // the brand list, later the party picked

protected:
    // The definition's edits `numEdit` and `nameEdit` query the party's number and name.
    TBrandQueryForm(QObject* owner, std::string_view definition, const brand_control::Party& party,
                    const char* numEdit, const char* nameEdit);
    // The host's picker of the parties the query may look for, into `picked`.
    virtual bool PickParty(zo::TZoClientDataSet& picked) = 0;

private:
    const char* numField_;
};

// A list of control rows over bean I with query dialog Query: the party picked with the number
// cell's button (and in the advanced query) or typed by number and looked up at once, the
// brand picked by its description. A window says which party it names and how the host picks
// and finds one.
template <class I, class Query>
class TBrandControlForm : public zo::TListWindow<I, Query> {
    using Base = zo::TListWindow<I, Query>;

public:
    // The value picker of the advanced query's number item: a party's number, true when one
    // was picked. Other items: true, value untouched.
    virtual bool SelectEditValue(zo::TZoConditionItem& item, std::string& value) {
        if (item.FieldName() != party_.NumField) return true;
        const bool picked = PickParty(cdsData);
        if (picked) value = cdsData.FieldByName(party_.NumField).AsString();
        return picked;
    }
    void grdMainEditButtonClick() {
        zo::TZoField* field = this->grdMain->SelectedField();
        if (!field || field->FieldName() != party_.NumField || !PickParty(cdsData)) return;
        brand_control::WritePicked(*this, *this->dtsMain.DataSet(), cdsData, party_);
    }
    // No check on the party's id: a number that passed its lookup brought its id along.
    void cdsMainBeforePost(zo::TZoClientDataSet& ds) {
        zo::CheckRequired(
            *this, ds,
            {{party_.NumField, (*party_.Table)[party_.NumField].MessageLabel().data()},
             {"BRAND", zo::Glibres::_FD_PROD_CLS__BRAND, "BRAND_DESC"}});
    }
    void cdsMainNumSetText(zo::TZoField& field, const std::string& text) {
        if (!this->InternalUpdate) zo::SetTextUpperAscii(field, text);
    }
    void cdsMainNumValidate(zo::TZoField& field) {
        if (this->InternalUpdate) return;
        zo::TZoClientDataSet& rows = field.DataSet();
        const std::string num = field.AsString();
        if (num.empty()) return brand_control::ClearParty(rows, party_);
        std::string error;
        if (!FindParty(num, cdsData, error)) throw zo::TUserException(error, this->CaptionText());
        brand_control::WriteFound(rows, cdsData, party_);
    }

    zo::TZoClientDataSet& cdsBrand = this->OwnDataSet("cdsBrand");  // BRAND_DESC, the condition
    zo::TZoClientDataSet cdsData;  // what the party's picker and lookup found

protected:
    TBrandControlForm(QObject* owner, const zo::WindowDecl& decl, const brand_control::Party& party)
        : Base(owner, decl), party_(party) {
        brand_control::DeclareRow(this->cdsMain, party_, cdsBrand);
        zo::TZoField& num = this->cdsMain.FieldByName(party_.NumField);
        num.OnSetText = [this](zo::TZoField& f, const std::string& t) { cdsMainNumSetText(f, t); };
        num.OnValidate = [this](zo::TZoField& f) { cdsMainNumValidate(f); };
        this->cdsMain.BeforePost = [this](zo::TZoClientDataSet& ds) { cdsMainBeforePost(ds); };
        this->LoadDeclaredDefinition();
        this->ImportNumberField = std::string(party_.NumField) + ";BRAND";  // what 导入 matches
        // No detail window: a double-click does nothing.
        this->grdMain->OnDblClick = nullptr;
        this->grdMain->OnEditButtonClick = [this] { grdMainEditButtonClick(); };
    }
    void PrepareLists() override { LoadCodeList(*this, zo::Constants::Class_Brand, cdsBrand); }
    std::vector<zo::QueryItemSource> QuerySources() override {
        return {{party_.NumField, nullptr, "", "",
                 [this](zo::TZoConditionItem& item, std::string& value) {
                     return SelectEditValue(item, value);
                 }},
                {"BRAND", &cdsBrand}};
    }
    // The host's picker of the parties a row may name, into `picked`; true when confirmed.
    virtual bool PickParty(zo::TZoClientDataSet& picked) = 0;
    // The party of a typed number into `found`; false with the host's text in `error`.
    virtual bool FindParty(const std::string& num, zo::TZoClientDataSet& found,
                           std::string& error) = 0;

private:
    const brand_control::Party& party_;
};

}  // namespace prodbase
