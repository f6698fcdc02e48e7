// Data-aware controls of the host's component library: the dataset grid (a QTableView over a
// model that reads the dataset in place), edits, combo boxes, memo, check box, labels, page
// control and the action list. Every control is bound by field name to a TZoDataSource.
//
// Umbrella header: each class has its own header (README.md lists them).
#pragma once

#include "host/forms/action_list.h"
#include "host/forms/combo_box.h"
#include "host/forms/control_util.h"
#include "host/forms/dataset_model.h"
#include "host/forms/db_check_box.h"
#include "host/forms/db_combo_box.h"
#include "host/forms/db_edit.h"
#include "host/forms/db_grid.h"
#include "host/forms/db_lookup_combo_box.h"
#include "host/forms/db_memo.h"
#include "host/forms/edit.h"
#include "host/forms/field_link.h"
#include "host/forms/grid_delegate.h"
#include "host/forms/label.h"
#include "host/forms/page_control.h"
