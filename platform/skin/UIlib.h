// The skin library in one include: paint manager, dialog builder, window base, stock controls,
// the string type and the interfaces.
#pragma once

#include "platform/skin/button_ui.h"
#include "platform/skin/container_ui.h"
#include "platform/skin/control_ui.h"
#include "platform/skin/dialog_builder.h"
#include "platform/skin/dui_string.h"
#include "platform/skin/horizontal_layout_ui.h"
#include "platform/skin/label_ui.h"
#include "platform/skin/option_ui.h"
#include "platform/skin/paint_manager_ui.h"
#include "platform/skin/rich_edit_ui.h"
#include "platform/skin/scroll_bar_ui.h"
#include "platform/skin/tab_layout_ui.h"
#include "platform/skin/ui_defs.h"
#include "platform/skin/vertical_layout_ui.h"
#include "platform/skin/window_impl_base.h"
#include "platform/skin/window_wnd.h"
