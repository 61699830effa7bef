// Reaches the FLTK widgets behind the portable classes, for the window tests
// and tools that check what the user is shown.
#pragma once

#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Menu_Bar.H>

#include <string>
#include <vector>

#include "FltkMenuBar.h"
#include "Forms.h"

namespace tk::fltk {

// Raise an Exception when the form was not made by the FLTK backend.
Fl_Double_Window& NativeWindow(const TForm& form);
MenuBar* NativeMenuBar(const TForm& form);
Fl_Widget& NativeWidget(const TForm& form, const std::string& componentName);
// Where each top-level menu item sits on the menu bar, in window
// coordinates, in menu order; the same sums the menu bar draws with.
std::vector<Rect> MenuItemBounds(const TForm& form);

}  // namespace tk::fltk
