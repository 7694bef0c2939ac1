// The sample projects the File menu opens, as the build writes them into the
// data root: each decodes, its pictures resolve under the data root and
// read, its corners are those of the cropped pictures and its anchor points
// lie on them. The list of the pictures' sources matches the pictures.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>

#include "app/ProjectFile.h"
#include "platform/picture/PictureReader.h"

namespace {

namespace fs = std::filesystem;

const std::string kDataRoot = MORPH_DATA_ROOT;
const std::string kSampleSource = std::string(MORPH_SOURCE_DIR) + "/resources/data/Samples/";

const struct {
    const char* File;
    bool Warp;  // in the warp submenu
} kSamples[] = {
    {"Girl2Cat.mph", false},   {"Boy2Cushaw.mph", false}, {"Ziduvo2Monkey.mph", false},
    {"Ruvudova.mph", false},   {"Boy2Dizeruv.mph", false}, {"Cat2Tiger.mph", false},
    {"Girl2Boy.mph", false},   {"CushawWarp.mph", true},  {"GirlWarp.mph", true},
    {"ZiduvoWarp.mph", true},
};

std::vector<std::uint8_t> Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The picture rows of SOURCES.md: file name and "W x H".
std::map<std::string, std::string> ListedPictures() {
    std::ifstream in(kSampleSource + "SOURCES.md");
    std::map<std::string, std::string> listed;
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> cells;
        std::istringstream row(line);
        for (std::string cell; std::getline(row, cell, '|');) {
            const std::size_t b = cell.find_first_not_of(' '), e = cell.find_last_not_of(' ');
            cells.push_back(b == std::string::npos ? "" : cell.substr(b, e - b + 1));
        }
        // "| file | copied from | size | ..." with an empty cell before the first bar.
        if (cells.size() > 3 && cells[0].empty() && fs::path(cells[1]).has_extension() && cells[1] != "file")
            listed[cells[1]] = cells[3];
    }
    return listed;
}

}  // namespace

TEST(SampleProjects, EachOpensWithItsPicturesAndPoints) {
    for (const auto& sample : kSamples) {
        SCOPED_TRACE(sample.File);
        const std::vector<std::uint8_t> bytes = Bytes(kDataRoot + "Samples/" + sample.File);
        ASSERT_FALSE(bytes.empty());
        ProjectRecord p;
        ASSERT_NO_THROW(p = DecodeProject(bytes.data(), bytes.size()));
        EXPECT_EQ(p.MorphType != 0, sample.Warp);
        const std::pair<const std::string*, const MLine*> pictures[] = {{&p.Path1, &p.Line1}, {&p.Path2, &p.Line2}};
        for (const auto& [stored, line] : pictures) {
            SCOPED_TRACE(*stored);
            ASSERT_EQ(stored->rfind("\\Samples\\", 0), 0u);
            const std::string path = ResolvedPicturePath(*stored, kDataRoot);
            EXPECT_EQ(path, kDataRoot + "Samples/" + stored->substr(9));
            TBitmap picture;
            std::string error;
            TPictureWarnings warnings;
            ASSERT_TRUE(TryReadPictureFile(path, &picture, &error, &warnings)) << error;
            EXPECT_TRUE(warnings.empty());
            const auto& m = line->Params;
            const float w = float(picture.Width() - m[kParamCropLeft] - m[kParamCropRight]);
            const float h = float(picture.Height() - m[kParamCropTop] - m[kParamCropBottom]);
            ASSERT_GT(line->Points.size(), 4u);
            const std::vector<MPoint> corners = {MPoint(0.0f, 0.0f), MPoint(0.0f, h), MPoint(w, h), MPoint(w, 0.0f)};
            EXPECT_EQ(std::vector<MPoint>(line->Points.begin(), line->Points.begin() + 4), corners);
            for (std::size_t i = 4; i < line->Points.size(); ++i) {
                const MPoint& q = line->Points[i];
                EXPECT_TRUE(q.X > 0 && q.X < w && q.Y > 0 && q.Y < h) << "point " << i << " at " << q.X << ", " << q.Y;
            }
        }
    }
}

// Every picture in the samples folder is listed with its size, and every
// picture a sample uses is among them.
TEST(SampleProjects, SourcesListTheirPictures) {
    const std::map<std::string, std::string> listed = ListedPictures();
    std::set<std::string> present;
    for (const auto& entry : fs::directory_iterator(kSampleSource))
        if (entry.path().extension() != ".md") present.insert(entry.path().filename().string());
    std::set<std::string> names;
    for (const auto& [name, size] : listed) {
        names.insert(name);
        TBitmap picture;
        ASSERT_TRUE(TryReadPictureFile(kSampleSource + name, &picture)) << name;
        EXPECT_EQ(size, std::to_string(picture.Width()) + " x " + std::to_string(picture.Height())) << name;
    }
    EXPECT_EQ(names, present);
    for (const auto& sample : kSamples) {
        const std::vector<std::uint8_t> bytes = Bytes(kDataRoot + "Samples/" + sample.File);
        const ProjectRecord p = DecodeProject(bytes.data(), bytes.size());
        for (const std::string* stored : {&p.Path1, &p.Path2})
            EXPECT_EQ(names.count(stored->substr(9)), 1u) << sample.File << ": " << *stored;
    }
}
