// Prints where the main window's menu items are, one line per item:
// caption, tab, x, tab, y of its centre in window coordinates. The end-to-end
// scripts click there; the program itself offers no such thing.
#include <iostream>

#include "FltkNative.h"
#include "Forms.h"
#include "Unit1.h"

int main() {
    tk::TApplication application;
    application.Initialize();
    application.CreateForm(Form1);
    const auto bounds = tk::fltk::MenuItemBounds(*Form1);
    for (std::size_t i = 0; i < bounds.size(); ++i) {
        const auto& b = bounds[i];
        std::cout << Form1->MainMenu1->Items.at(i)->Caption() << '\t' << b.X + b.W / 2 << '\t' << b.Y + b.H / 2 << '\n';
    }
    return 0;
}
