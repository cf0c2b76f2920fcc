/*
 * Builds the window and starts conversions from its File menu. The names picked in the dialog go
 * through ConvertMP3 to ConvertFiles, together with ModuleDir. A failure comes back as an
 * exception and is passed to the application's handler; ShowExceptionsInMessageBox installs the
 * one that shows it over the form, so it has to run before the first conversion.
 */
#include "form1.h"

#include <QApplication>
#include <QMenuBar>
#include <QMessageBox>

#include <string>
#include <vector>

#include "application.h"
#include "convert_batch.h"
#include "program_dir.h"

TForm1::TForm1(QWidget* parent) : QMainWindow(parent), ModuleDir(platform::ProgramDirectory()) {
    setObjectName("Form1");
    setWindowTitle("Form1");
    setGeometry(196, 105, 322, 201);
    setFont(QFont("MS Sans Serif"));

    File1 = menuBar()->addMenu("File");
    File1->setObjectName("File1");
    Open1 = File1->addAction("Open");
    Open1->setObjectName("Open1");
    Exit1 = File1->addAction("Exit");
    Exit1->setObjectName("Exit1");
    connect(Open1, &QAction::triggered, this, &TForm1::Open1Click);
    connect(Exit1, &QAction::triggered, this, &TForm1::Exit1Click);

    // The form is the dialog's parent and deletes it, so there is no delete here.
    OpenDialog1 = new QFileDialog(this);
    OpenDialog1->setObjectName("OpenDialog1");
    OpenDialog1->setNameFilter("Ogg/Vorbis Audio (*.ogg)");
    OpenDialog1->setFileMode(QFileDialog::ExistingFiles);
    OpenDialog1->setAcceptMode(QFileDialog::AcceptOpen);
    // Our own dialog on every platform, so that it behaves (and tests) the same.
    OpenDialog1->setOption(QFileDialog::DontUseNativeDialog);
}

void TForm1::Open1Click() {
    if (OpenDialog1->exec() != QDialog::Accepted) return;
    const QStringList files = OpenDialog1->selectedFiles();
    // An exception must not cross Qt's event loop: it goes to the
    // application's handler, which shows its message.
    try {
        ConvertMP3(files);
    } catch (...) {
        player::Application().HandleException(*this);
    }
}

void TForm1::Exit1Click() { close(); }

void TForm1::ConvertMP3(const QStringList& files) {
    std::vector<std::string> names;
    for (const auto& f : files) names.push_back(f.toStdString());
    converter::BatchHooks hooks;
    // The batch is called on the window's own thread; this hook lets the window repaint and answer
    // clicks before the call returns.
    hooks.processMessages = [] { QApplication::processEvents(); };
    converter::ConvertFiles(names, ModuleDir, hooks);
}

void ShowExceptionsInMessageBox(TForm1& form) {
    // The handler keeps a reference to form, so the form must outlive its last use.
    player::Application().SetExceptionHandler([&form](player::TObject&, std::exception_ptr error) {
        QString message = "Unknown error";
        try {
            // Rethrowing is how the text inside an exception_ptr is reached; anything not derived
            // from std::exception leaves "Unknown error" in place.
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            message = QString::fromLocal8Bit(e.what());
        } catch (...) {
        }
        QMessageBox::critical(&form, QApplication::applicationName(), message);
    });
}
