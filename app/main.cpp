/*
 * Hands RunApplication the start-up steps: the style is set before the form is created, and Run
 * comes last.
 */
#include "app/Application.h"
#include "editor/Unit1.h"
#include "style/StyleManager.h"

int main(int argc, char** argv)
{
    return RunApplication(argc, argv, [] {
        Application->Initialize();
        Application->MainFormOnTaskBar = true;
        TStyleManager::TrySetStyle(QStringLiteral("Windows10 Dark"));
        Application->CreateForm(Form1);
        Application->Run();
    });
}
