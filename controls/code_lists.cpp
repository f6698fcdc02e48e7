/*
 * Wraps the session's code list request so that a failure surfaces as an exception and callers
 * need not check a result.
 */
#include "controls/code_lists.h"

#include "host/forms/forms.h"
#include "host/session/cshare.h"
#include "host/session/sysinfo.h"

namespace prodbase {

void LoadCodeList(zo::TAncestorForm& form, const std::string& codeClass,
                  zo::TZoClientDataSet& list) {
    std::string error;
    if (!zo::Cshare::GetCodeList(codeClass, list, error))
        throw zo::TUserException(error, form.CaptionText());
}

}  // namespace prodbase
