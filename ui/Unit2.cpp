/*
 * Creates the help window and finds its memo by name.
 */
#include "Unit2.h"

TForm2* Form2 = nullptr;

TForm2::TForm2(tk::TComponent* Owner) : tk::TForm(Owner, Form2Description()) {
    Memo1 = Component<tk::TMemo>("Memo1");
    CheckHandlersConnected();
}
