// Spec type list: the maintenance window and selection dialog of spec types. A spec type and
// its specs are edited and saved together in the detail window; the list adds and deletes
// spec types but never edits a row in place.
#pragma once

#include "host/contracts/beans.h"
#include "host/forms/declared_window.h"
#include "host/forms/forms.h"
#include "sizes/prod_spec_detail_form.h"
#include "sizes/prod_spec_query_form.h"

namespace prodbase {

class TProdSpecBrowseForm
    : public zo::TListWindow<zo::IProdSpecBean, TProdSpecQueryForm, TProdSpecDetailForm> {
    Q_OBJECT
public:
    // owner: the module application object (a QWidget owner converts as well).
    explicit TProdSpecBrowseForm(QObject* owner = nullptr);
};

}  // namespace prodbase
