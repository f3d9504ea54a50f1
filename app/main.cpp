#include "Application.h"
#include "Unit1.h"

int main(int argc, char** argv)
{
    return RunApplication(argc, argv, [] {
        Application->Initialize();
        Application->MainFormOnTaskBar = true;
        Application->CreateForm(Form1);
        Application->Run();
    });
}
