// Identifiers of the Windows backend: menu commands and child controls.
#pragma once

// The menu bar's items get consecutive command ids from here, in menu order.
#define IDM_FIRST_MENU_ITEM 100
#define IDM_LAST_MENU_ITEM 199

// Child controls in the order the form description creates them.
#define IDC_FIRST_CONTROL 1000

// The application icon in the program's resources, and its picture for
// 16 x 16 pixels.
#define IDI_MAINICON L"MAINICON"
#define IDI_SMALLICON L"SMALLICON"
