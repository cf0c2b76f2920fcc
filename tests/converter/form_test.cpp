// The converter's window on Qt's offscreen platform, driven as a user drives
// it: the menu found by its captions, the open dialog accepted or cancelled,
// the batch it starts, the message box of a failure, and Exit during a batch.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <memory>

#include "application.h"
#include "command_run.h"
#include "form1.h"
#include "ogg_fixture.h"
#include "stream_fixture.h"
#include "temp_dir.h"

using namespace testing_support;
using namespace converter_tests;
namespace fs = std::filesystem;

namespace {

QAction* FindAction(const QList<QAction*>& actions, const QString& caption) {
    for (QAction* a : actions) {
        if (a->text() == caption) return a;
    }
    return nullptr;
}

QAction* MenuItem(TForm1& form, const QString& caption) {
    QAction* file = FindAction(form.menuBar()->actions(), "File");
    return file != nullptr && file->menu() != nullptr ? FindAction(file->menu()->actions(), caption) : nullptr;
}

// While it lives, runs then() on the modal widget of type W at every tick
// that finds one showing.
template <typename W>
class WhenModal {
public:
    explicit WhenModal(std::function<void(W*)> then) {
        QObject::connect(&timer_, &QTimer::timeout, [then] {
            if (auto* w = qobject_cast<W*>(QApplication::activeModalWidget())) then(w);
        });
        timer_.start(10);
    }

private:
    QTimer timer_;
};

// How long a dialog may take to accept what it is given.
constexpr int kDialogPatienceMs = 20000;

// File > Open with a dialog that accepts names; answers the text of the
// message box shown for a failure ("" when none shows).
QString OpenFiles(TForm1& form, const std::string& dir, const QStringList& names) {
    const QString folder = QString::fromStdString(dir);
    form.OpenDialog1->setDirectory(folder);
    // Types the names as a user does and presses Open; tried at each tick, as
    // the button counts only once the dialog has looked at the names.
    WhenModal<QFileDialog> dialog([&](QFileDialog* d) {
        EXPECT_EQ(d, form.OpenDialog1);
        auto* nameEdit = d->findChild<QLineEdit*>("fileNameEdit");
        auto* buttons = d->findChild<QDialogButtonBox*>();
        ASSERT_TRUE(nameEdit != nullptr && buttons != nullptr);
        nameEdit->setText("\"" + names.join("\" \"") + "\"");
        buttons->button(QDialogButtonBox::Open)->click();
    });
    QTimer giveUp;
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, [&] {
        if (form.OpenDialog1->isVisible()) {
            ADD_FAILURE() << "the dialog did not accept " << names.join(", ").toStdString();
            form.OpenDialog1->reject();
        }
    });
    giveUp.start(kDialogPatienceMs);
    QString message;
    WhenModal<QMessageBox> box([&](QMessageBox* b) {
        message = b->text();
        b->accept();
    });
    MenuItem(form, "Open")->trigger();
    return message;
}

// A form shown on screen, its failures shown in message boxes, its module
// folder a fresh one.
class Form1Test : public ::testing::Test {
protected:
    Form1Test() {
        form.ModuleDir = modules.path().string() + "/";
        ShowExceptionsInMessageBox(form);
        form.show();
    }
    ~Form1Test() override { player::Application().SetExceptionHandler({}); }

    TempDir dir;
    TempDir modules;
    TForm1 form;
};

TEST(Form1, LooksAsDesigned) {
    TForm1 form;
    EXPECT_EQ(form.ModuleDir, std::string(DMOD_BIN_DIR) + "/");
    EXPECT_EQ(form.objectName(), "Form1");
    EXPECT_EQ(form.windowTitle(), "Form1");
    EXPECT_EQ(form.geometry(), QRect(196, 105, 322, 201));
    ASSERT_NE(MenuItem(form, "Open"), nullptr);
    ASSERT_NE(MenuItem(form, "Exit"), nullptr);
    EXPECT_EQ(form.OpenDialog1->nameFilters(), QStringList{"Ogg/Vorbis Audio (*.ogg)"});
    EXPECT_EQ(form.OpenDialog1->fileMode(), QFileDialog::ExistingFiles);
}

TEST_F(Form1Test, CancellingTheDialogStartsNothing) {
    MakeOgg(dir.File("a.ogg"), 1);
    form.OpenDialog1->setDirectory(QString::fromStdString(dir.path().string()));
    bool shown = false;
    WhenModal<QFileDialog> dialog([&](QFileDialog* d) {
        shown = true;
        EXPECT_EQ(d, form.OpenDialog1);
        d->reject();
    });
    MenuItem(form, "Open")->trigger();
    EXPECT_TRUE(shown);
    EXPECT_EQ(FolderEntries(dir.path()), std::set<std::string>{"a.ogg"});
}

TEST_F(Form1Test, OpenConvertsTheAcceptedFiles) {
    form.ModuleDir = std::string(DMOD_BIN_DIR) + "/";
    MakeOgg(dir.File("c.ogg"), 3);
    MakeOgg(dir.File("d.ogg"), 4);
    EXPECT_EQ(OpenFiles(form, dir.path().string(), {"c.ogg", "d.ogg"}), "");
    EXPECT_TRUE(WavData(dir.File("c.wav")) == ReferencePcm(dir.File("c.ogg")));
    EXPECT_TRUE(WavData(dir.File("d.wav")) == ReferencePcm(dir.File("d.ogg")));
    EXPECT_TRUE(form.isVisible());
}

TEST_F(Form1Test, MissingModuleShowsTheMessage) {
    MakeOgg(dir.File("a.ogg"), 1);
    EXPECT_EQ(OpenFiles(form, dir.path().string(), {"a.ogg"}), "Failed to load or initialize decoder module");
    EXPECT_EQ(FolderEntries(dir.path()), std::set<std::string>{"a.ogg"});
}

// Every code a module can end a batch with shows its own fixed text.
TEST_F(Form1Test, ShowsEachErrorCodesMessage) {
    PutModule("stream_own", modules.path().string(), "vorbdec.dmod");
    const std::pair<int, const char*> cases[] = {
        {1, "Requested operation is not implemented in the decoder"},
        {2, "Incorrect decoder mode"},
        {3, "Internal decoder error"},
        {4, "Invalid object handle passed to decoder"},
        {5, "Input stream failure"},
        {6, "Output device failure"},
        {7, "Not enough memory to perform an operation"},
        {8, "Decoder failed to allocate resources"},
        {9, "One of callback functions needed to perform an operation not defined"},
        {10, "Failed to load or initialize decoder module"},
        {11, "Module not initialized"},
        {42, "Unknown decoder error 42"},
    };
    for (const auto& [code, text] : cases) {
        SCOPED_TRACE(code);
        MakeStream(dir.File("a.ogg"), {"frames 1000", "refuse open " + std::to_string(code)});
        EXPECT_EQ(OpenFiles(form, dir.path().string(), {"a.ogg"}), text);
        EXPECT_FALSE(fs::exists(dir.File("a.wav")));
    }
}

// Exit chosen during a batch: the batch goes on with the window shown, the
// failure of a later file is still shown, and the window closes after.
TEST_F(Form1Test, ExitDuringABatchClosesAfterIt) {
    PutModule("stream_own", modules.path().string(), "vorbdec.dmod");
    const std::vector<std::string> slow = {"frames 88200", "pace 20"};
    struct Case {
        std::vector<std::string> laterScript;
        QString message;
    };
    const Case cases[] = {
        {{"frames 1000"}, ""},
        {{"frames 1000", "refuse open 5"}, "Input stream failure"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        form.show();
        MakeStream(dir.File("first.ogg"), slow);
        MakeStream(dir.File("later.ogg"), c.laterScript);
        // Exit once the first file is being written, a look at the window a little later.
        bool exitChosen = false;
        bool shownAfterExit = false;
        QElapsedTimer sinceExit;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (!exitChosen && FolderEntries(dir.path()).size() > 2) {
                MenuItem(form, "Exit")->trigger();
                exitChosen = true;
                sinceExit.start();
            } else if (exitChosen && sinceExit.elapsed() > 100) {
                shownAfterExit = form.isVisible();
                watch.stop();
            }
        });
        watch.start(5);
        EXPECT_EQ(OpenFiles(form, dir.path().string(), {"first.ogg", "later.ogg"}), c.message);
        EXPECT_TRUE(exitChosen);
        EXPECT_TRUE(shownAfterExit);
        EXPECT_TRUE(WavData(dir.File("first.wav")) == StreamPcm(88200));
        EXPECT_EQ(fs::exists(dir.File("later.wav")), c.message.isEmpty());
        EXPECT_FALSE(form.isVisible());
        fs::remove(dir.File("first.wav"));
        fs::remove(dir.File("later.wav"));
    }
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
