// File dialogs start where the user last chose a file of the same kind: the
// kind read from the dialog's filter, the folder kept in the settings.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/core/DialogFolders.h"
#include "platform/core/IniFile.h"
#include "platform/core/Paths.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// The picture filter of the import, frame and sequence dialogs, blank at the end.
const char* const kPictureFilter =
    "全部 (*.jpg;*.jpeg;*.bmp;*.png;*.tif)|*.jpg;*.jpeg;*.bmp;*.png;*.tif|JPEG 图片文件 (*.jpg;*.jpeg)|*.jpg;*."
    "jpeg|Bitmaps (*.bmp)|*.bmp|Png 文件 (*.png)|*.png|Gif 文件 (*.gif)|*.gif ";

FileDialogRequest Request(const std::string& filter, const std::string& initialDir = "") {
    FileDialogRequest r;
    r.Filter = filter;
    r.InitialDir = initialDir;
    return r;
}

class DialogFoldersTest : public ::testing::Test {
protected:
    void SetUp() override {
        Root = Folder.Path();
        const char* xdg = std::getenv("XDG_CONFIG_HOME");
        if (xdg) SavedXdg = xdg;
        HadXdg = xdg != nullptr;
        setenv("XDG_CONFIG_HOME", (Root + "/config").c_str(), 1);
        for (const char* f : {"/a", "/b", "/fallback"}) fs::create_directories(Root + f);
    }
    void TearDown() override {
        if (HadXdg) setenv("XDG_CONFIG_HOME", SavedXdg.c_str(), 1);
        else unsetenv("XDG_CONFIG_HOME");
    }

    TempDir Folder;
    std::string Root, SavedXdg;
    bool HadXdg = false;
};

}  // namespace

TEST(DialogFolders, KindFollowsTheFilter) {
    const struct {
        std::string Filter;
        FileKind Kind;
    } cases[] = {
        {kPictureFilter, FileKind::Pictures},
        {"*.JPG|*.JPG", FileKind::Pictures},
        {"*.mph|*.mph", FileKind::Projects},
        {"Bilder (*.jpg)|*.jpg|Projekte|*.mph", FileKind::Projects},
        {"*.gif|*.gif", FileKind::Movies},
        {"*.swf|*.swf", FileKind::Movies},
        {"*.avi|*.avi", FileKind::Movies},
        {"*.html|*.html", FileKind::Movies},
        {"Texte (*.txt)|*.txt", FileKind::Other},
        {"*.mph", FileKind::Other},  // a description without patterns
        {"", FileKind::Other},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Filter);
        EXPECT_EQ(FileKindOf(c.Filter), c.Kind);
    }
}

TEST_F(DialogFoldersTest, EachKindStartsWhereItsLastFileWasChosen) {
    const std::string fallback = Root + "/fallback";
    EXPECT_EQ(StartFolder(Request(kPictureFilter), fallback), fallback);

    RememberFolder(FileKind::Pictures, Root + "/a/photo.jpg");
    RememberFolder(FileKind::Movies, Root + "/b/movie.gif");
    EXPECT_EQ(StartFolder(Request(kPictureFilter), fallback), Root + "/a");
    EXPECT_EQ(StartFolder(Request("*.gif|*.gif"), fallback), Root + "/b");
    EXPECT_EQ(StartFolder(Request("*.mph|*.mph"), fallback), fallback);
    // A request naming its folder keeps it.
    EXPECT_EQ(StartFolder(Request(kPictureFilter, Root + "/b"), fallback), Root + "/b");

    RememberFolder(FileKind::Pictures, Root + "/b/other.png");
    EXPECT_EQ(StartFolder(Request(kPictureFilter), fallback), Root + "/b");
}

TEST_F(DialogFoldersTest, AFolderThatIsGoneGivesTheFallback) {
    RememberFolder(FileKind::Projects, Root + "/a/work.mph");
    fs::remove_all(Root + "/a");
    EXPECT_EQ(StartFolder(Request("*.mph|*.mph"), Root + "/fallback"), Root + "/fallback");
}

// The folders live in the user's settings beside the other settings, which
// stay as they were; a folder with blanks at its ends reads back whole.
TEST_F(DialogFoldersTest, FoldersAreKeptInTheUserSettings) {
    fs::create_directories(Root + "/config/vedozid");
    std::ofstream(UserConfigFilePath()) << "[Options]\nShowWizard=1\nExportLoop=1\n";
    const std::string spaced = Root + "/ with blanks ";
    fs::create_directories(spaced);
    RememberFolder(FileKind::Projects, spaced + "/work.mph");
    const TIniFile ini(UserConfigFilePath());
    EXPECT_EQ(ini.ReadString("Folders", "Projects", ""), spaced);
    EXPECT_EQ(ini.ReadString("Options", "ShowWizard", ""), "1");
    EXPECT_EQ(ini.ReadString("Options", "ExportLoop", ""), "1");
    EXPECT_EQ(RememberedFolder(FileKind::Projects), spaced);
}
