// The help window: a fixed text about what the tool is for.
#pragma once

#include "Forms.h"

// The layout, in Unit2Form.cpp.
const tk::FormDescription& Form2Description();

class TForm2 : public tk::TForm {
public:
    explicit TForm2(tk::TComponent* Owner);

    tk::TMemo* Memo1 = nullptr;
};

extern TForm2* Form2;
