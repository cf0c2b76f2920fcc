// The converter's window on Qt's offscreen platform: its menu found by the
// captions a user sees, the open dialog, a batch, and the message box.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QMenuBar>
#include <QMessageBox>
#include <QTimer>

#include <filesystem>
#include <functional>

#include "application.h"
#include "form1.h"
#include "ogg_fixture.h"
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

// Runs then() on the next modal widget of type W once it shows.
template <typename W>
void WhenModal(std::function<void(W*)> then) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, then] {
        if (auto* w = qobject_cast<W*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            then(w);
        }
    });
    timer->start();
}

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

TEST(Form1, CancellingTheDialogStartsNothing) {
    TempDir dir;
    MakeOgg(dir.File("a.ogg"), 1);
    TForm1 form;
    form.show();
    form.OpenDialog1->setDirectory(QString::fromStdString(dir.path().string()));
    bool shown = false;
    WhenModal<QFileDialog>([&](QFileDialog* d) {
        shown = true;
        EXPECT_EQ(d, form.OpenDialog1);
        d->reject();
    });
    MenuItem(form, "Open")->trigger();
    EXPECT_TRUE(shown);
    EXPECT_FALSE(fs::exists(dir.File("a.wav")));
}

TEST(Form1, ConvertMP3RunsABatch) {
    TempDir dir;
    MakeOgg(dir.File("c.ogg"), 3);
    TForm1 form;
    form.ConvertMP3({QString::fromStdString(dir.File("c.ogg"))});
    EXPECT_TRUE(WavData(dir.File("c.wav")) == ReferencePcm(dir.File("c.ogg")));
}

// What Open1Click does with a batch that fails: the exception goes to the
// application's handler, which shows its message in a box over the form.
TEST(Form1, MissingModuleShowsTheMessage) {
    TempDir dir;
    MakeOgg(dir.File("a.ogg"), 1);
    TForm1 form;
    form.ModuleDir = dir.path().string() + "/";
    ShowExceptionsInMessageBox(form);
    form.show();
    QString shownText;
    WhenModal<QMessageBox>([&](QMessageBox* box) {
        shownText = box->text();
        box->accept();
    });
    try {
        form.ConvertMP3({QString::fromStdString(dir.File("a.ogg"))});
        ADD_FAILURE() << "no exception";
    } catch (...) {
        player::Application().HandleException(form);
    }
    EXPECT_EQ(shownText, "Failed to load or initialize decoder module");
    EXPECT_FALSE(fs::exists(dir.File("a.wav")));
    player::Application().SetExceptionHandler({});
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
