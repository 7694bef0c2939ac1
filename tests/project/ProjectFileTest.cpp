// The project file's byte layout, its stored picture paths, and the reader's
// refusal of every file that does not fit the layout.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "app/ProjectFile.h"
#include "platform/core/LittleEndian.h"

namespace {

// Each line has four corners and then one anchor with fractional coordinates. Path1 holds
// non-ASCII characters, and Path2 has the backslashed sample form.
ProjectRecord Sample() {
    ProjectRecord p;
    p.Line1.Points = {MPoint(0, 0), MPoint(0, 480), MPoint(640, 480), MPoint(640, 0), MPoint(12.7f, 40.2f)};
    p.Line2.Points = {MPoint(0, 0), MPoint(0, 600), MPoint(800, 600), MPoint(800, 0), MPoint(20, 50)};
    p.Line1.Codes = {2, 9};
    p.Line1.Params = {1, 2, 3, 4, 5, 10, 20, 30, 40};
    p.Line2.Params[kParamContrast] = -7;
    p.Path1 = "/home/user/照片/a.jpg";
    p.Path2 = "\\Samples\\b.png";
    p.MorphType = 2;
    p.FrameCount = 75;
    return p;
}

// Reads a little-endian 32-bit word as signed; bytes FB FF FF FF give -5.
std::int32_t I32At(const std::vector<std::uint8_t>& b, std::size_t at) {
    std::uint32_t u = 0;
    for (int k = 0; k < 4; ++k) u |= std::uint32_t(b[at + std::size_t(k)]) << (8 * k);
    return std::int32_t(u);
}

ProjectRecord Decode(const std::vector<std::uint8_t>& b) { return DecodeProject(b.data(), b.size()); }

}  // namespace

TEST(ProjectFile, LayoutAndRoundTrip) {
    const ProjectRecord p = Sample();
    const std::vector<std::uint8_t> b = EncodeProject(p);
    const std::size_t n = 5, l1 = p.Path1.size(), l2 = p.Path2.size(), c = 2;
    // The layout, as the offsets below trace it, is as follows. A 4-byte N comes first, then 16
    // bytes per point index. Each path follows with a 4-byte length before its bytes. Two 4-byte
    // code counts come next, then the codes, then two blocks of nine parameters and two final
    // words. That totals 100 + 16n + l1 + l2 + 4c.
    ASSERT_EQ(b.size(), 100 + 16 * n + l1 + l2 + 4 * c);
    EXPECT_EQ(I32At(b, 0), 5);
    float x;
    std::memcpy(&x, &b[4 + 16 * 4], 4);
    // The float's bytes are compared exactly, so 12.7f is written unrounded.
    EXPECT_EQ(x, 12.7f);
    EXPECT_EQ(I32At(b, 4 + 16 * n), std::int32_t(l1));
    const std::size_t P = 12 + 16 * n + l1 + l2;
    EXPECT_EQ(I32At(b, P), 2);
    // The second count, 0 here, comes before the codes 2 and 9 at P + 8 and P + 12.
    EXPECT_EQ(I32At(b, P + 4), 0);
    EXPECT_EQ(I32At(b, P + 8), 2);
    EXPECT_EQ(I32At(b, P + 12), 9);
    const std::size_t Q = P + 8 + 4 * c;
    // Q is the start of the first block of nine parameters; index 5 holds 10.
    EXPECT_EQ(I32At(b, Q + 5 * 4), 10);
    // Q + 36 starts the second block, where the word at index 4 holds the -7 set through
    // kParamContrast.
    EXPECT_EQ(I32At(b, Q + 36 + 4 * 4), -7);
    // Q + 72 holds the morph type and Q + 76 the frame count, the last word of the file.
    EXPECT_EQ(I32At(b, Q + 72), 2);
    EXPECT_EQ(I32At(b, Q + 76), 75);

    const ProjectRecord q = Decode(b);
    // Whole pixels on reading.
    EXPECT_EQ(q.Line1.Points[4], MPoint(12, 40));
    EXPECT_EQ(q.Line2.Points[2], MPoint(800, 600));
    EXPECT_EQ(q.Line1.Codes, p.Line1.Codes);
    EXPECT_EQ(q.Line1.Params, p.Line1.Params);
    EXPECT_EQ(q.Line2.Params, p.Line2.Params);
    EXPECT_EQ(q.Path1, p.Path1);
    EXPECT_EQ(q.Path2, p.Path2);
    EXPECT_EQ(q.MorphType, 2);
    EXPECT_EQ(q.FrameCount, 75);
}

TEST(ProjectFile, CodesAreSortedAndDuplicatesDropped) {
    ProjectRecord p = Sample();
    p.Line1.Codes = {9, 2, 9};
    const ProjectRecord q = Decode(EncodeProject(p));
    // After a round trip the codes 9, 2, 9 are sorted and the duplicate 9 is gone.
    EXPECT_EQ(q.Line1.Codes, (std::vector<std::int32_t>{2, 9}));
}

// What the reader refuses is not written: frame counts outside the range,
// with a message naming it.
TEST(ProjectFile, FrameCountsOutsideTheRangeAreNotSaved) {
    ProjectRecord p = Sample();
    // Counts just below and above the range are tried, plus 70000.
    for (std::int32_t count : {-1, 0, 1, kMaxFrameCount + 1, 70000}) {
        p.FrameCount = count;
        try {
            EncodeProject(p);
            ADD_FAILURE() << count << " was written";
        } catch (const EProjectError& e) {
            EXPECT_EQ(std::string(e.what()), "帧数必须在 2 到 65535 之间") << count;
        }
    }
    // Both bounds themselves must round-trip.
    for (std::int32_t count : {kMinFrameCount, kMaxFrameCount}) {
        p.FrameCount = count;
        EXPECT_EQ(Decode(EncodeProject(p)).FrameCount, count);
    }
}

TEST(ProjectFile, UnequalPointCountsAreNotSaved) {
    ProjectRecord p = Sample();
    // Line2 ends up with one point fewer than Line1.
    p.Line2.Points.pop_back();
    EXPECT_THROW(EncodeProject(p), EProjectError);
}

TEST(ProjectFile, EveryTruncationIsRefused) {
    const std::vector<std::uint8_t> b = EncodeProject(Sample());
    // Every proper prefix, including an empty buffer, must be refused, and so must one extra
    // trailing byte: the decoder needs the exact length.
    for (std::size_t len = 0; len < b.size(); ++len) {
        const std::vector<std::uint8_t> cut(b.begin(), b.begin() + std::ptrdiff_t(len));
        EXPECT_THROW(Decode(cut), EProjectError) << len;
    }
    std::vector<std::uint8_t> longer = b;
    longer.push_back(0);
    EXPECT_THROW(Decode(longer), EProjectError);
}

TEST(ProjectFile, HostileFieldsAreRefused) {
    const ProjectRecord p = Sample();
    const std::vector<std::uint8_t> good = EncodeProject(p);
    // Q = P + 16 because the sample has two counts and two codes.
    const std::size_t n = 5, P = 12 + 16 * n + p.Path1.size() + p.Path2.size(), Q = P + 16;
    struct Case {
        const char* Name;
        std::size_t At;
        std::int32_t Value;
    } cases[] = {
        {"N = 0", 0, 0},
        {"N = 3", 0, 3},
        {"huge N", 0, 0x7FFFFFFF},
        {"negative N", 0, -1},
        {"negative path length", 4 + 16 * n, -5},
        {"huge path length", 4 + 16 * n, 0x40000000},
        {"huge code count", P, 1 << 29},
        {"negative code count", P + 4, -1},
        {"code 0", P + 8, 0},
        {"code 13", P + 8, 13},
        {"negative crop", Q + 5 * 4, -1},
        {"morph type 7", Q + 72, 7},
        {"frame count 0", Q + 76, 0},
        {"frame count 1", Q + 76, 1},
        {"frame count too large", Q + 76, kMaxFrameCount + 1},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> b = good;
        // Overwrites the 4 bytes at the offset with the value in little-endian order.
        PutLE32(b.data() + c.At, std::uint32_t(c.Value));
        EXPECT_THROW(Decode(b), EProjectError) << c.Name;
    }
    for (float bad : {std::nanf(""), INFINITY, -INFINITY}) {
        std::vector<std::uint8_t> b = good;
        // Puts a NaN or an infinity into a float within point 4's 16 bytes.
        std::memcpy(&b[4 + 16 * 4 + 8], &bad, 4);
        EXPECT_THROW(Decode(b), EProjectError) << bad;
    }
    // The message names the value.
    std::vector<std::uint8_t> b = good;
    PutLE32(b.data() + Q + 72, 7);
    try {
        Decode(b);
        ADD_FAILURE() << "morph type 7 was taken";
    } catch (const EProjectError& e) {
        // The refusal message must contain the bad value.
        EXPECT_NE(std::string(e.what()).find("7"), std::string::npos);
    }
}

// A path is opened by the part before a zero byte, so a path holding one is
// neither read nor written, wherever the byte stands.
TEST(ProjectFile, PathsHoldingAZeroByteAreRefused) {
    const ProjectRecord p = Sample();
    const std::vector<std::uint8_t> good = EncodeProject(p);
    // Path1 starts after N, the points and its length word; Path2 starts after Path1 and its own
    // 4-byte length. The checked positions are the first, middle and last bytes.
    const std::size_t path1 = 8 + 16 * 5, path2 = path1 + p.Path1.size() + 4;
    for (std::size_t at : {path1, path1 + 5, path1 + p.Path1.size() - 1, path2, path2 + p.Path2.size() - 1}) {
        std::vector<std::uint8_t> b = good;
        b[at] = 0;
        EXPECT_THROW(Decode(b), EProjectError) << at;
    }
    for (std::string ProjectRecord::*path : {&ProjectRecord::Path1, &ProjectRecord::Path2}) {
        ProjectRecord q = p;
        // A member pointer lets one loop test both paths; the string holds an embedded zero byte.
        q.*path = "/home/user/a.jpg" + std::string(1, '\0') + "b";
        EXPECT_THROW(EncodeProject(q), EProjectError);
    }
}

TEST(ProjectFile, SamplePicturesAreStoredRelativeToTheProgram) {
    namespace fs = std::filesystem;
    const std::string root = "/opt/vedozid/";
    // A file directly in the root's Samples folder is stored as "\Samples\name". The folder's case
    // is normalised while the file name's case is kept. A deeper file or any other path stays
    // absolute, and an empty path stays empty.
    EXPECT_EQ(StoredPicturePath("/opt/vedozid/Samples/Face.JPG", root), "\\Samples\\Face.JPG");
    EXPECT_EQ(StoredPicturePath("/opt/vedozid/SAMPLES/face.jpg", root), "\\Samples\\face.jpg");
    EXPECT_EQ(StoredPicturePath("/opt/vedozid/Samples/sub/face.jpg", root), "/opt/vedozid/Samples/sub/face.jpg");
    EXPECT_EQ(StoredPicturePath("/home/me/face.jpg", root), "/home/me/face.jpg");
    EXPECT_EQ(StoredPicturePath("", root), "");
    // Resolved against whatever folder the program stands in now.
    EXPECT_EQ(ResolvedPicturePath("\\Samples\\face.jpg", "/usr/share/vedozid/"), "/usr/share/vedozid/Samples/face.jpg");
    EXPECT_EQ(ResolvedPicturePath("/home/me/face.jpg", "/usr/share/vedozid/"), "/home/me/face.jpg");
    const fs::path tmp = fs::temp_directory_path() / "vedozid-project-test";
    fs::create_directories(tmp / "Samples");
    // The test creates the file before resolving "/Samples/x.png" against the temporary root.
    std::ofstream(tmp / "Samples" / "x.png") << "x";
    EXPECT_EQ(ResolvedPicturePath("/Samples/x.png", tmp.string() + "/"), (tmp / "Samples" / "x.png").string());
    fs::remove_all(tmp);
}
