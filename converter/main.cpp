// converter: the window that converts Ogg Vorbis files to WAV files.
#include <QApplication>

#include "form1.h"
#include "termination_cleanup.h"

int main(int argc, char** argv) {
    converter::RemoveTemporaryOutputsOnTermination();
    QApplication app(argc, argv);
    TForm1 form;
    ShowExceptionsInMessageBox(form);
    form.show();
    return app.exec();
}
