// What a module window calls instead of writing the mechanics again: the declared list, detail
// and query windows (declared_window.h), bean round trips (bean_calls.h), privileges, required
// values, upper case as typed and the InternalUpdate scope (window_rules.h), the trimmed leaves
// of query dialogs (query_leaves.h), the line actions of detail windows (line_actions.h) and
// display colors in a grid (color_cells.h).
#pragma once

#include "host/forms/bean_calls.h"
#include "host/forms/color_cells.h"
#include "host/forms/declared_window.h"
#include "host/forms/line_actions.h"
#include "host/forms/query_leaves.h"
#include "host/forms/window_rules.h"
