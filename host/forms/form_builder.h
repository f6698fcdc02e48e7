// The definition-to-widgets builder: puts a window definition's pages, controls (with their
// labels), actions, menus and grids into a form. Kinds come from control_kinds.h.
#pragma once

#include "host/forms/window_def.h"

class QWidget;

namespace zo {

class TAncestorForm;

// Builds into one form; TAncestorForm::EnsureBuilt runs it once, after the standard parts.
class TFormBuilder {
public:
    explicit TFormBuilder(TAncestorForm& form) : form_(form) {}
    // Pages, controls, actions, menus and grids of the form's definition.
    void BuildControls();
    // One control of the definition, named and sized, bound to its data source.
    QWidget* BuildControl(const WindowControl& c, QWidget* parent);

private:
    TAncestorForm& form_;
};

}  // namespace zo
