// The settings file as the private-profile functions read it: blanks around
// names and values, quoted values, a byte order mark; and written values
// read back as they were.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/core/IniFile.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

class IniFileTest : public ::testing::Test {
protected:
    void SetUp() override { Path = Folder.File("config.ini"); }
    void Write(const std::string& text) const { std::ofstream(Path, std::ios::binary) << text; }
    std::string Bytes() const {
        std::ifstream in(Path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    TempDir Folder;
    std::string Path;
};

const char kBom[] = "\xEF\xBB\xBF";

}  // namespace

TEST_F(IniFileTest, ReadsAsThePrivateProfileFunctions) {
    const struct {
        std::string Text;
        const char* Value;  // of ShowWizard in Options, default "none"
    } cases[] = {
        {"[Options]\nShowWizard=1\n", "1"},
        {"[Options]\nShowWizard = 1\n", "1"},
        {"[Options]\nShowWizard= 1\n", "1"},
        {"[Options]\r\n\tShowWizard\t=\t1 \t\r\n", "1"},
        {"  [ Options ]  \nShowWizard=1\n", "1"},
        {"[options]\nshowwizard=1\n", "1"},
        {"[Options]\nShowWizard=\" 1\"\n", " 1"},
        {"[Options]\nShowWizard = \"1\" \n", "1"},
        {"[Options]\nShowWizard=\"\"1\"\"\n", "\"1\""},  // one pair only
        {"[Options]\nShowWizard=\"1\n", "\"1"},          // no pair
        {"[Options]\nShowWizard=\"\n", "\""},
        {"[Options]\nShowWizard=a = b\n", "a = b"},
        {"[Options]\nShowWizard=\n", ""},
        {"[Options]\nShowWizard=  \n", ""},
        {std::string(kBom) + "[Options]\nShowWizard=1\n", "1"},
        {std::string(kBom) + "[Options]\r\nShowWizard = 1\r\n", "1"},
        {std::string(kBom), "none"},
        {"[Other]\nShowWizard=1\n[Options]\nExportLoop=1\n", "none"},
        {"[Options]\n;ShowWizard=1\n", "none"},
        {"", "none"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        Write(c.Text);
        EXPECT_EQ(TIniFile(Path).ReadString("Options", "ShowWizard", "none"), c.Value);
    }
}

TEST_F(IniFileTest, MissingFileGivesTheDefaultAndIsNotCreated) {
    EXPECT_EQ(TIniFile(Path).ReadString("Options", "ShowWizard", "0"), "0");
    EXPECT_FALSE(fs::exists(Path));
}

// Whatever is written is read back as it was, blanks and quotes included;
// the other lines and a byte order mark stay.
TEST_F(IniFileTest, WrittenValuesAreReadBack) {
    Write(std::string(kBom) + "; settings\r\n[ Options ]\r\nShowWizard = 1\r\n\r\n[Other]\r\nx=y\r\n");
    const std::string values[] = {"0", " 1", "1 ", "\"1\"", "\"", "a \"b\" c", "", "\t"};
    for (const std::string& v : values) {
        SCOPED_TRACE("[" + v + "]");
        TIniFile(Path).WriteString("Options", "ExportLoop", v);
        TIniFile(Path).WriteString("Options", "ShowWizard", v);
        const TIniFile ini(Path);
        EXPECT_EQ(ini.ReadString("Options", "ExportLoop", "none"), v);
        EXPECT_EQ(ini.ReadString("Options", "ShowWizard", "none"), v);
        EXPECT_EQ(ini.ReadString("Other", "x", "none"), "y");
    }
    TIniFile(Path).WriteString("Options", "ExportLoop", "1");
    TIniFile(Path).WriteString("Options", "ShowWizard", "0");
    EXPECT_EQ(Bytes(), std::string(kBom) +
                           "; settings\r\n[ Options ]\r\nShowWizard=0\r\nExportLoop=1\r\n\r\n[Other]\r\nx=y\r\n");
}
