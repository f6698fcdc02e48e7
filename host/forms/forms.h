// The base forms every module window derives from (umbrella header: each class has its own
// header, README.md lists them). The base form runs the life cycle (prepare, load, edit, post,
// save, cancel, close) and calls the virtual hooks that the module's windows override.
#pragma once

#include "host/forms/ancestor_form.h"
#include "host/forms/browse_form.h"
#include "host/forms/controls.h"
#include "host/forms/detail_form.h"
#include "host/forms/form_builder.h"
#include "host/forms/form_util.h"
#include "host/forms/func_form.h"
#include "host/forms/query_form.h"
#include "host/forms/window_def.h"
