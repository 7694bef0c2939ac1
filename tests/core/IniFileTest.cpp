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

// Numbers as the private-profile integer reader takes them: blanks in front
// skipped, the leading digits, anything else the default (here 42).
TEST_F(IniFileTest, ReadsIntegersByTheirLeadingDigits) {
    const struct {
        const char* Line;
        int Value;
    } cases[] = {
        {"ExportLoop=1", 1},           {"ExportLoop=\" 1\"", 1},   {"ExportLoop=\" 7\"", 7},
        {"ExportLoop=1x", 1},          {"ExportLoop=-1", -1},       {"ExportLoop=0x1F", 0},
        {"ExportLoop=", 42},           {"ExportLoop=abc", 42},      {"ExportLoop=-", 42},
        {"ExportLoop=x1", 42},         {"ExportLoop=99999999999", 2147483647},
        {"ExportLoop=-99999999999", -2147483647 - 1},                {"Other=1", 42},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Line);
        Write(std::string("[Options]\n") + c.Line + "\n");
        EXPECT_EQ(TIniFile(Path).ReadInteger("Options", "ExportLoop", 42), c.Value);
    }
}

// A settings file is small: one far larger (here one endless line of 64 MB)
// is read only as far as settings go, and what stands at its start counts.
TEST_F(IniFileTest, AHugeFileIsReadOnlyAsFarAsSettingsGo) {
    {
        std::ofstream out(Path, std::ios::binary);
        out << "[Options]\nExportLoop=1\n";
        const std::string block(1 << 20, 'x');
        for (int i = 0; i < 64; ++i) out << block;
    }
    const TIniFile ini(Path);
    EXPECT_EQ(ini.ReadInteger("Options", "ExportLoop", 0), 1);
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
