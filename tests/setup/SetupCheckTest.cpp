// scripts/check-packages against this build's CMake cache: it passes with
// scripts/setup's list and names the package when one the build needs is
// left out of it.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/support/RunTool.h"

namespace {

const std::string kScripts = std::string(MORPH_SOURCE_DIR) + "/scripts/";

std::vector<std::string> SetupList() {
    std::istringstream in(RunTool({kScripts + "setup", "--list"}).Out);
    std::vector<std::string> list;
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) list.push_back(line);
    return list;
}

// Runs the check with the list less one package; what it printed, and its
// exit status through *status.
std::string CheckWithout(const std::string& leftOut, int* status) {
    std::vector<std::string> argv = {kScripts + "check-packages", MORPH_BINARY_DIR};
    for (const std::string& p : SetupList())
        if (p != leftOut) argv.push_back(p);
    const ToolResult r = RunTool(argv);
    *status = r.Status;
    return r.Out + r.Err;
}

}  // namespace

TEST(SetupCheck, PassesWithTheSetupList) {
    ASSERT_FALSE(SetupList().empty());
    int status = -1;
    const std::string out = CheckWithout("", &status);
    EXPECT_EQ(status, 0) << out;
}

// One package configuration and one library of a find module.
TEST(SetupCheck, NamesAPackageLeftOutOfTheList) {
    for (const char* package : {"libqt6opengl6-dev", "libglu1-mesa-dev"}) {
        int status = -1;
        const std::string out = CheckWithout(package, &status);
        EXPECT_EQ(status, 1) << package << "\n" << out;
        EXPECT_NE(out.find(std::string("comes from ") + package + ","), std::string::npos) << out;
    }
}
