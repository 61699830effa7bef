#include "Unit1.h"

#include <cstddef>
#include <string_view>
#include <vector>

#include "Resample.h"
#include "Unit2.h"
#include "Utf8Path.h"

TForm1* Form1 = nullptr;

TForm1::TForm1(tk::TComponent* Owner) : tk::TForm(Owner, Form1Description()) {
    Memo1 = Component<tk::TMemo>("Memo1");
    OpenDialog1 = Component<tk::TOpenDialog>("OpenDialog1");
    MainMenu1 = Component<tk::TMainMenu>("MainMenu1");
    OpeninputWAVfile1 = MenuItem(MenuCommand::OpenInput);
    ProgressBar1 = Component<tk::TProgressBar>("ProgressBar1");
    SelectoutputWAVfile1 = MenuItem(MenuCommand::SelectOutput);
    Convert1 = MenuItem(MenuCommand::Convert);
    SaveDialog1 = Component<tk::TSaveDialog>("SaveDialog1");
    Help1 = MenuItem(MenuCommand::Help);

    for (const MenuCommandEntry& entry : kMenuCommands) {
        ConnectHandler(entry.OnClick, [this, command = entry.Command](tk::TObject* Sender) { Execute(command, Sender); });
    }
    CheckHandlersConnected();
    // One input at a time: of several files dropped, the first.
    AcceptFiles([this](const std::vector<std::string>& names) { OpenInputFile(names.front()); });
}

TForm1::~TForm1() = default;

tk::TMenuItem* TForm1::MenuItem(MenuCommand command) {
    return Component<tk::TMenuItem>(EntryOf(command).Name);
}

void TForm1::Execute(MenuCommand command, tk::TObject* Sender) {
    switch (command) {
        case MenuCommand::OpenInput: return OpeninputWAVfile1Click(Sender);
        case MenuCommand::SelectOutput: return SelectoutputWAVfile1Click(Sender);
        case MenuCommand::Convert: return Convert1Click(Sender);
        case MenuCommand::Help: return Help1Click(Sender);
    }
}

// A cancelled dialog changes nothing. The commands show their own notices;
// the window only adds what a finished run says beyond them.
void TForm1::OpeninputWAVfile1Click(tk::TObject*) {
    // Asked when first needed: the resampling mode's libraries load on demand.
    if (!recordingsOffered_) {
        recordingsOffered_ = true;
        if (const std::string recordings = vorn::resample::RecordingsFilter(); !recordings.empty()) {
            OpenDialog1->Filter += '|' + recordings;
        }
    }
    if (OpenDialog1->Execute()) OpenInputFile(OpenDialog1->FileName);
}

void TForm1::OpenInputFile(const std::string& name) {
    // The Open dialog then offers it, as it offers a file chosen in it.
    OpenDialog1->FileName = name;
    // A recording the plain conversion refuses only for its format: the
    // engine's question first, with the engine's answers; No gives the
    // refusal, as always.
    if (Conversation.ChooseInput(vorn::PathFromUtf8(name)) == vorn::InputAnswer::Question) {
        const auto replies = vorn::Conversation::Answers();
        std::vector<std::string_view> captions;
        for (const vorn::ReplyEntry& reply : replies) captions.push_back(reply.Caption);
        const std::size_t chosen =
            tk::Application->Ask(Conversation.Question(), vorn::Conversation::QuestionCaption(), captions);
        Conversation.Answer(replies[chosen].Reply);
    }
    // What the command line warns of at once (samples beyond 4 GiB left out).
    vorn::LogWarnings(Conversation.InputReport().Result, *this);
}

void TForm1::SelectoutputWAVfile1Click(tk::TObject*) {
    // Until an output has been chosen, the prompt goes beside its recording.
    SaveDialog1->InitialDir = vorn::Utf8FromPath(vorn::PathFromUtf8(OpenDialog1->FileName).parent_path());
    if (!SaveDialog1->Execute()) return;
    Conversation.ChooseOutput(vorn::PathFromUtf8(SaveDialog1->FileName));
}

// The commands show their own notices; the window adds the run's report.
void TForm1::Convert1Click(tk::TObject*) { vorn::LogFinishedRun(Conversation.Run().Result, *this); }

void TForm1::Help1Click(tk::TObject*) { Form2->ShowModal(); }

// A fault looks as an error escaping a command would: the application title
// (its caption) and the error icon.
void TForm1::ShowNotice(const vorn::Notice& notice) {
    const int icon = notice.Kind == vorn::NoticeKind::Fault ? tk::MB_ICONERROR : tk::MB_ICONINFORMATION;
    tk::Application->MessageBox(notice.Text, notice.Caption, tk::MB_OK | icon);
}

void TForm1::ClearLog() { Memo1->Lines().Clear(); }

void TForm1::AddLogLine(std::string_view line) { Memo1->Lines().Add(line); }

void TForm1::SetProgressMin(std::int32_t value) { ProgressBar1->SetMin(value); }

void TForm1::SetProgressMax(std::int32_t value) { ProgressBar1->SetMax(value); }

void TForm1::SetProgressPosition(std::int32_t value) { ProgressBar1->SetPosition(value); }
