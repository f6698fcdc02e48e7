// Code lists of the brand control and conversion windows: loaded once into a dataset of their
// own (CODE, DESCRIPTION); a query dialog offers them with zo::LoadChoices (query_leaves.h).
#pragma once

#include <string>

namespace zo {
class TAncestorForm;
class TZoClientDataSet;
}  // namespace zo

namespace prodbase {

// Fills `list` with the codes of `codeClass` (Cshare::GetCodeList). On failure raises
// TUserException(the host's text, the form's caption); `list` is then left as it was.
void LoadCodeList(zo::TAncestorForm& form, const std::string& codeClass,
                  zo::TZoClientDataSet& list);

}  // namespace prodbase
