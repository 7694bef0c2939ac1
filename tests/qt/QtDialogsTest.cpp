// The real file dialogs start in the user's pictures folder, then in the
// folder last used for the same kind of file, and keep a folder the request
// names.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/qt/QtDialogs.h"

namespace {

const char* const kPictureFilter = "全部 (*.jpg;*.png)|*.jpg;*.png|Gif 文件 (*.gif)|*.gif ";
const char* const kProjectFilter = "*.mph|*.mph";

class QtDialogsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Dir.isValid());
        const char* xdg = std::getenv("XDG_CONFIG_HOME");
        HadXdg = xdg != nullptr;
        if (xdg) SavedXdg = xdg;
        const std::string config = Path("config");
        QDir().mkpath(QString::fromStdString(config));
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        // The desktop's own name for the pictures folder.
        std::ofstream(config + "/user-dirs.dirs") << "XDG_PICTURES_DIR=\"" << Path("Bilder") << "\"\n";
        for (const char* f : {"Bilder", "work", "elsewhere"}) QDir().mkpath(QString::fromStdString(Path(f)));
    }
    void TearDown() override {
        if (HadXdg) setenv("XDG_CONFIG_HOME", SavedXdg.c_str(), 1);
        else unsetenv("XDG_CONFIG_HOME");
    }
    std::string Path(const std::string& name) const { return Dir.filePath(QString::fromStdString(name)).toStdString(); }

    // Shows the real dialog for the request; records the folder it starts
    // in, then chooses `choose` (a full path) or cancels when it is empty.
    std::string Run(const FileDialogRequest& request, bool save, const std::string& choose) {
        std::string started;
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog) return;
            answer.stop();
            started = dialog->directory().absolutePath().toStdString();
            if (choose.empty()) {
                dialog->reject();
                return;
            }
            auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
            ASSERT_NE(name, nullptr);
            name->setText(QString::fromStdString(choose));
            QTest::keyClick(name, Qt::Key_Return);
        });
        answer.start(20);
        const FileDialogResult result = save ? Dialogs.SaveFile(request) : Dialogs.OpenFile(request);
        EXPECT_EQ(result.Accepted, !choose.empty());
        if (result.Accepted) {
            EXPECT_EQ(result.FileName, choose);
        }
        return started;
    }

    QTemporaryDir Dir;
    QtDialogs Dialogs;
    std::string SavedXdg;
    bool HadXdg = false;
};

FileDialogRequest Request(const char* filter, const std::string& initialDir = "") {
    FileDialogRequest r;
    r.Filter = filter;
    r.InitialDir = initialDir;
    return r;
}

}  // namespace

TEST_F(QtDialogsTest, DialogsStartWhereTheirKindOfFileWasLastChosen) {
    const std::string photo = Path("work/photo.jpg");
    std::ofstream(photo) << "x";
    EXPECT_EQ(DefaultDialogFolder(), Path("Bilder"));
    // Nothing remembered: the pictures folder; a cancelled dialog keeps nothing.
    EXPECT_EQ(Run(Request(kPictureFilter), false, ""), Path("Bilder"));
    EXPECT_EQ(Run(Request(kPictureFilter), false, photo), Path("Bilder"));
    // Saving a frame is the same kind of file; a project is not.
    EXPECT_EQ(Run(Request(kPictureFilter), true, ""), Path("work"));
    EXPECT_EQ(Run(Request(kProjectFilter), true, Path("elsewhere/MyPhoto.mph")), Path("Bilder"));
    EXPECT_EQ(Run(Request(kProjectFilter), false, ""), Path("elsewhere"));
    EXPECT_EQ(Run(Request(kPictureFilter), false, ""), Path("work"));
    // A request naming its folder starts there.
    EXPECT_EQ(Run(Request(kPictureFilter, Path("elsewhere")), false, ""), Path("elsewhere"));
}
