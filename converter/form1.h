// The converter's main form: a File menu with Open and Exit. Open lets the
// user pick Ogg Vorbis files and converts each into a WAV file beside it.
#pragma once

#include <QFileDialog>
#include <QMainWindow>
#include <QMenu>
#include <QStringList>

#include <string>

#include "object.h"

// Also a player::TObject: the sender it hands to the application's exception handler.
class TForm1 : public QMainWindow, public player::TObject {
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr);

    QMenu* File1 = nullptr;
    QAction* Open1 = nullptr;
    QAction* Exit1 = nullptr;
    QFileDialog* OpenDialog1 = nullptr;
    // Where the decoder module is looked for: the program's own folder.
    std::string ModuleDir;

public slots:
    void Open1Click();
    // Closes the form; during a batch only once the batch is over.
    void Exit1Click();
    // Converts the files one after another; the first failure ends the batch
    // by an exception.
    void ConvertMP3(const QStringList& files);

protected:
    // A close asked for during a batch (its wait loop handles the window's
    // messages) is remembered and carried out when the batch is over.
    void closeEvent(QCloseEvent* event) override;

private:
    int runningBatches_ = 0;
    bool closeRequested_ = false;
};

// Shows the message of an exception that ended a batch in a message box
// over the form: the application's exception handler of the window program.
void ShowExceptionsInMessageBox(TForm1& form);
