// The floor for start-up figures: a bare Qt window holding an empty
// QPlainTextEdit.
#include <QApplication>
#include <QPlainTextEdit>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QPlainTextEdit edit;
    edit.resize(624, 421);
    edit.show();
    return app.exec();
}
