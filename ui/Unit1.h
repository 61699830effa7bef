// The main window: the menu with the three conversion commands and help, the
// log and the progress bar. It holds the conversion state for the life of the
// program and lends the commands its controls.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "Commands.h"
#include "Conversation.h"
#include "ConverterHost.h"
#include "ConverterState.h"
#include "Forms.h"
#include "MenuCommands.h"

// The layout, in Unit1Form.cpp.
const tk::FormDescription& Form1Description();

class TForm1 : public tk::TForm, public vorn::ConverterHost {
public:
    explicit TForm1(tk::TComponent* Owner);
    ~TForm1() override;

    tk::TMemo* Memo1 = nullptr;
    tk::TOpenDialog* OpenDialog1 = nullptr;
    tk::TMainMenu* MainMenu1 = nullptr;
    tk::TMenuItem* OpeninputWAVfile1 = nullptr;
    tk::TProgressBar* ProgressBar1 = nullptr;
    tk::TMenuItem* SelectoutputWAVfile1 = nullptr;
    tk::TMenuItem* Convert1 = nullptr;
    tk::TSaveDialog* SaveDialog1 = nullptr;
    tk::TMenuItem* Help1 = nullptr;

    void OpeninputWAVfile1Click(tk::TObject* Sender);
    void SelectoutputWAVfile1Click(tk::TObject* Sender);
    void Convert1Click(tk::TObject* Sender);
    void Help1Click(tk::TObject* Sender);
    // The handler of each command; the switch has a case for every one.
    void Execute(MenuCommand command, tk::TObject* Sender);
    // A file named on the program's command line or dropped onto the
    // window: taken as if chosen with "Select input WAV file".
    void OpenInputFile(const std::string& name);

    // The engine's conversation: the input's choice (with the offer of the
    // resampling mode), the output's and the run. The window asks its
    // question and renders its reports.
    vorn::Conversation Conversation{*this, true};
    vorn::ConverterState& State = Conversation.State();

    // What the commands ask of the window.
    void ShowNotice(const vorn::Notice& notice) override;
    void ClearLog() override;
    void AddLogLine(std::string_view line) override;
    void SetProgressMin(std::int32_t value) override;
    void SetProgressMax(std::int32_t value) override;
    void SetProgressPosition(std::int32_t value) override;

private:
    tk::TMenuItem* MenuItem(MenuCommand command);

    bool recordingsOffered_ = false;  // the Open dialog's filter for them
};

extern TForm1* Form1;
