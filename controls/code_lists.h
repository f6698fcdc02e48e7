// Code lists of the brand control and conversion windows: loaded once into a dataset of their
// own (CODE, DESCRIPTION), and offered in a query dialog's combo with an empty first entry.
#pragma once

#include <string>

namespace zo {
class TAncestorForm;
class TZoClientDataSet;
class TZoComboBox;
}  // namespace zo

namespace prodbase {

// Fills `list` with the codes of `codeClass` (Cshare::GetCodeList). On failure raises
// TUserException(the host's text, the form's caption); `list` is then left as it was.
void LoadCodeList(zo::TAncestorForm& form, const std::string& codeClass,
                  zo::TZoClientDataSet& list);

// `combo` offers the codes of `list` by description, after an empty entry (code "") that
// stands for "any" and is chosen.
void LoadCodeCombo(zo::TZoComboBox& combo, zo::TZoClientDataSet& list);

}  // namespace prodbase
