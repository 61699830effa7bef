// The window program's entry point.
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "FileSystem.h"
#include "Forms.h"
#include "Messages.h"
#include "ProgramArguments.h"
#include "Unit1.h"
#include "Unit2.h"
#include "resources/MainIcon.h"

int main(int argc, char** argv) {
    // The application object owns both windows; they, and any file the main
    // window's conversion state still holds, are closed when it goes at the
    // end of main.
    tk::TApplication application;
    // A staged output that was never converted goes with the program, also
    // when a signal ends it.
    vorn::RemoveStagedOutputOnSignals();
    try {
        tk::Application->Initialize();
        tk::Application->SetIcon(MAINICON);
        tk::Application->SetTitle(std::string(vorn::kApplicationTitle));
        tk::Application->CreateForm(Form1);
        tk::Application->CreateForm(Form2);
        // A file handed over by the desktop ("Open with", a drop on the
        // program's icon, the menu entry's %f): the first, as a drop takes.
        // Without one nothing runs at start: a command drops the input given
        // while it ran, and the user's first clicks would go with it.
        const std::vector<std::string> files = vorn::ProgramArguments(argc, argv);
        std::function<void()> started;
        if (!files.empty()) started = [&files] { Form1->OpenInputFile(files.front()); };
        tk::Application->Run(started);
    } catch (const std::exception& error) {
        tk::Application->ShowException(error);
    }
    return 0;
}
