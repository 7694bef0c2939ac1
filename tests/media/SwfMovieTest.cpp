// The SWF writer: movies of JPEG frames that yaswfp's parser reads tag for
// tag (frame count, rate, pictures, stop action) and whose bitmaps PIL
// decodes; the calls it refuses; and failed writes that never leave a
// temporary file or touch an existing target.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <sstream>
#include <tuple>

#include "media/MediaTestSupport.h"
#include "platform/media/JpegInfo.h"
#include "platform/media/SwfMovie.h"
#include "tests/support/RunTool.h"
#include "tests/support/TempDir.h"

using namespace mediatest;

namespace {

// Makes JPEG files with PIL (quality 90, baseline): each a pattern that
// depends on its seed.
void MakeJpegs(const TempDir& dir, const std::vector<std::tuple<std::string, int, int, int>>& pictures) {
    // PIL reads the pictures from the arguments after the script, four to a picture (path, width,
    // height, seed), so one interpreter run makes every file.
    std::vector<std::string> argv = {kPython, "-c",
                                     "import sys\n"
                                     "from PIL import Image\n"
                                     "a = sys.argv[1:]\n"
                                     "for i in range(0, len(a), 4):\n"
                                     "    w, h, s = int(a[i + 1]), int(a[i + 2]), int(a[i + 3])\n"
                                     "    im = Image.new('RGB', (w, h))\n"
                                     "    im.putdata([((x * 7 + s * 40) % 256, (y * 11 + s) % 256, (x * y) % 256)\n"
                                     "                for y in range(h) for x in range(w)])\n"
                                     "    im.save(a[i], quality=90)\n"};
    for (const auto& [name, w, h, seed] : pictures) {
        argv.push_back(dir.File(name));
        argv.push_back(std::to_string(w));
        argv.push_back(std::to_string(h));
        argv.push_back(std::to_string(seed));
    }
    // ASSERT_EQ only leaves this helper, so callers go on even when PIL failed; their later checks
    // then fail on the missing files.
    ToolResult r = RunTool(argv);
    ASSERT_EQ(r.Status, 0) << r.Err;
}

// The parser's view of the movie (see swf_summary.py), one line per item.
std::vector<std::string> Summary(const std::string& movie, const std::vector<std::string>& jpegs = {}) {
    // MORPH_SOURCE_DIR is pasted onto the literal at compile time; the JPEG paths that follow let
    // the script compare each bitmap with its source file.
    std::vector<std::string> argv = {kPython, MORPH_SOURCE_DIR "/tests/media/swf_summary.py", movie};
    argv.insert(argv.end(), jpegs.begin(), jpegs.end());
    ToolResult r = RunTool(argv);
    // EXPECT rather than ASSERT because the helper returns a value; on failure the lines still
    // returned make the caller's comparison fail too.
    EXPECT_EQ(r.Status, 0) << r.Err;
    std::vector<std::string> lines;
    std::istringstream in(r.Out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The shape line of a picture drawn at the whole 33 x 17 frame.
std::string FrameShape(int shapeId, int bitmapId) {
    // Bounds and edges are in twips, 33 x 20 = 660 and 17 x 20 = 340, and the edges trace the
    // rectangle clockwise back to its start. The scale 1310720 is 20 x 65536, which is 20 twips a
    // pixel in 16.16 fixed point.
    return "shape " + std::to_string(shapeId) + " bounds=0,660,0,340 fills=1 fill=65 bitmap=" + std::to_string(bitmapId) +
           " scale=1310720,1310720 translate=0,0 edges=move:0,0/fill1=1 660,0 0,340 -660,0 0,-340";
}

// Passes only when the call throws E with exactly this message; another std::exception is a
// failure, and an exception not derived from std::exception leaves the helper.
template <typename E>
void ExpectError(const std::function<void()>& call, const std::string& message) {
    try {
        call();
        ADD_FAILURE() << "no error, expected: " << message;
    } catch (const E& e) {
        EXPECT_EQ(std::string(e.what()), message);
    } catch (const std::exception& e) {
        ADD_FAILURE() << "other error: " << e.what() << ", expected: " << message;
    }
}

// One parameter of the SwfMovies suite: Build is called after size and rate are set, and Expected
// is the whole summary, line for line.
struct MovieScript {
    const char* Name;
    // Builds the movie from the JPEGs f1.jpg, f2.jpg, f3.jpg (33 x 17) of dir.
    std::function<void(SwfMovie&, const TempDir&)> Build;
    std::vector<std::string> Expected;
};

// gtest calls this to print a failing parameter, so failures show the script name instead of raw
// bytes.
void PrintTo(const MovieScript& m, std::ostream* os) { *os << m.Name; }

class SwfMovies : public testing::TestWithParam<MovieScript> {};

TEST_P(SwfMovies, ParseFrameForFrame) {
    TempDir dir;
    MakeJpegs(dir, {{"f1.jpg", 33, 17, 1}, {"f2.jpg", 33, 17, 2}, {"f3.jpg", 33, 17, 3}});
    const std::string path = dir.File("movie.swf");
    // An existing file at the target shows that WriteMovie replaces it.
    WriteFileBytes(path, "an older file at the target");
    SwfMovie movie;
    // The size is in twips, 20 a pixel, so the 33 x 17 JPEGs fill the frame exactly.
    movie.SetSize(33 * 20, 17 * 20);
    movie.SetFrameRate(12);
    GetParam().Build(movie, dir);
    movie.WriteMovie(path);
    EXPECT_EQ(Summary(path, {dir.File("f1.jpg"), dir.File("f2.jpg"), dir.File("f3.jpg")}), GetParam().Expected);
    // MovieBytes has to predict the written length exactly, since the failed write tests below
    // derive their limits from it.
    EXPECT_EQ(std::int64_t(ReadFileBytes(path).size()), movie.MovieBytes());
    // Only the target is new, so no temporary file is left beside it after a successful write.
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"f1.jpg", "f2.jpg", "f3.jpg", "movie.swf"}));
}

// The export's calls: one picture object remade for every frame, then a stop
// action on the last frame unless the movie loops.
void ExportFrames(SwfMovie& movie, const TempDir& dir, bool loop) {
    // The same object is remade each frame, and each remake takes new ids; this is why bitmaps are
    // 1, 3, 5 and shapes 2, 4, 6 in the expected lines.
    SwfPicture picture;
    for (int n = 1; n <= 3; ++n) {
        // Frames are numbered from zero, so picture n goes to frame n - 1.
        movie.GotoFrame(n - 1);
        picture.MakePicture(0, 0, 33 * 20, 17 * 20, 33, 17, dir.File("f" + std::to_string(n) + ".jpg"));
        movie.AddObject(picture);
    }
    if (!loop) {
        SwfAction action;
        // With no GotoFrame after the loop, the stop action lands on the last frame, index 2.
        action.MakeActionStop();
        movie.AddAction(action);
    }
}

// The two export scripts differ by exactly one tag, 16 against 15, which is the ActionStop on
// frame 2.
INSTANTIATE_TEST_SUITE_P(
    Scripts, SwfMovies,
    testing::Values(
        MovieScript{"StopsOnLastFrame",
                    [](SwfMovie& m, const TempDir& d) { ExportFrames(m, d, false); },
                    {"header version=6 length_ok=1 size=0,660,0,340 rate=12 frames=3 tags=16",
                     "bitmap 1 file=f1.jpg decoded=33x17", FrameShape(2, 1), "frame 0 remove= place=1:2 actions=",
                     "bitmap 3 file=f2.jpg decoded=33x17", FrameShape(4, 3), "frame 1 remove=1 place=1:4 actions=",
                     "bitmap 5 file=f3.jpg decoded=33x17", FrameShape(6, 5),
                     "frame 2 remove=1 place=1:6 actions=ActionStop"}},
        MovieScript{"LoopsWithoutAction",
                    [](SwfMovie& m, const TempDir& d) { ExportFrames(m, d, true); },
                    {"header version=6 length_ok=1 size=0,660,0,340 rate=12 frames=3 tags=15",
                     "bitmap 1 file=f1.jpg decoded=33x17", FrameShape(2, 1), "frame 0 remove= place=1:2 actions=",
                     "bitmap 3 file=f2.jpg decoded=33x17", FrameShape(4, 3), "frame 1 remove=1 place=1:4 actions=",
                     "bitmap 5 file=f3.jpg decoded=33x17", FrameShape(6, 5), "frame 2 remove=1 place=1:6 actions="}},
        // A picture added again without being remade is defined once; a frame
        // shows what was added to it, the first added lowest; a frame given
        // nothing is empty.
        MovieScript{"SharesPicturesAndStacksThem",
                    [](SwfMovie& m, const TempDir& d) {
                        // Each picture is made once, so adding a again on frame 1 reuses ids 1 and
                        // 2 instead of defining a new bitmap.
                        SwfPicture a, b;
                        a.MakePicture(0, 0, 660, 340, 33, 17, d.File("f1.jpg"));
                        b.MakePicture(0, 0, 660, 340, 33, 17, d.File("f2.jpg"));
                        m.AddObject(a);
                        m.AddObject(b);
                        // Frame 1 holds only a, so both depths are removed and a is placed again
                        // at depth 1.
                        m.GotoFrame(1);
                        m.AddObject(a);
                        // Moving to frame 3 with nothing added still counts it, giving frames=4
                        // with frames 2 and 3 empty.
                        m.GotoFrame(3);
                    },
                    {"header version=6 length_ok=1 size=0,660,0,340 rate=12 frames=4 tags=15",
                     "bitmap 1 file=f1.jpg decoded=33x17", FrameShape(2, 1), "bitmap 3 file=f2.jpg decoded=33x17",
                     FrameShape(4, 3), "frame 0 remove= place=1:2,2:4 actions=", "frame 1 remove=1,2 place=1:2 actions=",
                     "frame 2 remove=1 place= actions=", "frame 3 remove= place= actions="}}),
    [](const testing::TestParamInfo<MovieScript>& info) { return std::string(info.param.Name); });

// Where a picture lies and how its bitmap is stretched, including sides too
// long for one edge record (65,535 twips at most).
TEST(SwfMovie, ShapesCoverTheirRectangle) {
    // The wide JPEG is 4000 x 3 so that 80000 twips at 20 a pixel needs a side split across two
    // edge records.
    TempDir dir;
    MakeJpegs(dir, {{"small.jpg", 33, 17, 1}, {"wide.jpg", 4000, 3, 2}});
    struct Case {
        // X, Y, W and H are twips and PixelW and PixelH are pixels, so the scale is W / PixelW in
        // 16.16: 400 / 33 x 65536 gives 794376, and 300 / 17 x 65536 gives 1156518.
        int X, Y, W, H, PixelW, PixelH;
        const char* Jpeg;
        const char* Shape;
    } cases[] = {
        {100, 200, 400, 300, 33, 17, "small.jpg",
         "shape 2 bounds=100,500,200,500 fills=1 fill=65 bitmap=1 scale=794376,1156518 translate=100,200 "
         "edges=move:100,200/fill1=1 400,0 0,300 -400,0 0,-300"},
        {0, 0, 80000, 60, 4000, 3, "wide.jpg",
         "shape 2 bounds=0,80000,0,60 fills=1 fill=65 bitmap=1 scale=1310720,1310720 translate=0,0 "
         "edges=move:0,0/fill1=1 65535,0 14465,0 0,60 -65535,0 -14465,0 0,-60"},
    };
    for (const Case& c : cases) {
        SwfMovie movie;
        // The movie is 80000 twips wide so the second case fits inside it.
        movie.SetSize(80000, 600);
        SwfPicture picture;
        picture.MakePicture(c.X, c.Y, c.W, c.H, c.PixelW, c.PixelH, dir.File(c.Jpeg));
        movie.AddObject(picture);
        movie.WriteMovie(dir.File("movie.swf"));
        auto lines = Summary(dir.File("movie.swf"));
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines[2], c.Shape);
    }
}

// The frame count is 16 bits: frame index 65,534 is the last there is.
TEST(SwfMovie, FrameCountStopsAt65535) {
    TempDir dir;
    SwfMovie movie;
    movie.SetSize(200, 200);
    // Both refusals come before any frame is added, and FrameCount stays 1, so a refused GotoFrame
    // adds no frames.
    ExpectError<ESwfError>([&] { movie.GotoFrame(65535); }, "Flash 影片最多只能有 65535 帧");
    ExpectError<ESwfError>([&] { movie.GotoFrame(-1); }, "Flash 影片的帧号不能为负");
    EXPECT_EQ(movie.FrameCount(), 1);
    // Going straight to index 65534 counts every frame before it, giving 65535 frames.
    movie.GotoFrame(65534);
    EXPECT_EQ(movie.FrameCount(), 65535);
    ExpectError<ESwfError>([&] { movie.GotoFrame(65535); }, "Flash 影片最多只能有 65535 帧");
    // A refused move keeps the current frame where it was.
    EXPECT_EQ(movie.CurrentFrame(), 65534);
    movie.WriteMovie(dir.File("long.swf"));
    auto lines = Summary(dir.File("long.swf"));
    ASSERT_FALSE(lines.empty());
    // The written header carries the full 16-bit frame count.
    EXPECT_EQ(lines[0], "header version=6 length_ok=1 size=0,200,0,200 rate=12 frames=65535 tags=65536");
}

// Each picture takes two of the 16-bit character ids.
TEST(SwfMovie, PictureCountStopsAt32767) {
    TempDir dir;
    MakeJpegs(dir, {{"tiny.jpg", 1, 1, 0}});
    SwfMovie movie;
    movie.SetSize(20, 20);
    SwfPicture picture;
    // Each remake takes two fresh ids, so kMaxPictures remakes use up the id space.
    for (int i = 0; i < SwfMovie::kMaxPictures; ++i) {
        picture.MakePicture(0, 0, 20, 20, 1, 1, dir.File("tiny.jpg"));
        movie.AddObject(picture);
    }
    movie.AddObject(picture);  // the same picture again needs no new id
    // Remaking gives the object new ids to claim, and there are none left, so this add is refused.
    picture.MakePicture(0, 0, 20, 20, 1, 1, dir.File("tiny.jpg"));
    ExpectError<ESwfError>([&] { movie.AddObject(picture); }, "Flash 影片最多只能有 32767 张图片");
}

TEST(SwfMovie, RefusesCallsItCannotTake) {
    TempDir dir;
    MakeJpegs(dir, {{"f.jpg", 33, 17, 0}});
    const std::string jpeg = dir.File("f.jpg");
    SwfMovie movie;
    SwfPicture picture;
    SwfAction action;
    // An empty picture or action is refused when added, before any JPEG or size is needed.
    ExpectError<ESwfError>([&] { movie.AddObject(picture); }, "图片对象还没有图片");
    ExpectError<ESwfError>([&] { movie.AddAction(action); }, "动作对象还没有动作");
    ExpectError<ESwfError>([&] { movie.WriteMovie(dir.File("m.swf")); }, "Flash 影片还没有设置大小");
    // Width and height are both checked: zero, negative and just past kMaxTwips are each refused.
    for (auto size : {std::pair{0, 20}, std::pair{20, -1}, std::pair{SwfMovie::kMaxTwips + 1, 20}})
        ExpectError<ESwfError>([&] { movie.SetSize(size.first, size.second); }, "Flash 影片的大小超出范围");
    for (int rate : {0, 256})
        ExpectError<ESwfError>([&] { movie.SetFrameRate(rate); }, "Flash 影片的帧速率须在 1 到 255 之间");
    ExpectError<ESwfError>([&] { picture.MakePicture(SwfMovie::kMaxTwips + 1, 0, 660, 340, 33, 17, jpeg); },
                           "Flash 图片的位置或大小超出范围");
    ExpectError<ESwfError>([&] { picture.MakePicture(0, 0, 0, 340, 33, 17, jpeg); }, "Flash 图片的位置或大小超出范围");
    ExpectError<ESwfError>([&] { picture.MakePicture(0, 0, 660, 340, 0, 17, jpeg); }, "Flash 图片的像素大小无效");
    // 33 << 14 twips over 33 pixels is 16384 twips a pixel, a stretch that is refused even though
    // the position is in range.
    ExpectError<ESwfError>([&] { picture.MakePicture(0, 0, 33 << 14, 340, 33, 17, jpeg); }, "Flash 图片放大的倍数太大");
    // None of the refused calls left a file behind, not even for WriteMovie.
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"f.jpg"});
}

// A JPEG that cannot be used is refused by name, and the picture object keeps
// the picture it had.
TEST(SwfMovie, RefusesUnusableJpegFiles) {
    TempDir dir;
    MakeJpegs(dir, {{"good.jpg", 33, 17, 0}});
    // These names end in .jpg but hold no bytes, a GIF header, or are a directory, so the open and
    // the header read each fail differently.
    WriteFileBytes(dir.File("empty.jpg"), "");
    WriteFileBytes(dir.File("gif.jpg"), "GIF89a\x01\0\x01\0");
    ASSERT_EQ(mkdir(dir.File("folder.jpg").c_str(), 0755), 0);
    const auto p = [&](const char* name) { return dir.File(name); };
    SwfPicture picture;
    picture.MakePicture(0, 0, 660, 340, 33, 17, p("good.jpg"));
    const auto make = [&](const char* name, int w, int h) {
        // The path is copied into the lambda so it outlives make's call, while picture is taken by
        // reference so the later AddObject sees what the failed calls left.
        return [&picture, path = p(name), w, h] { picture.MakePicture(0, 0, 660, 340, w, h, path); };
    };
    ExpectError<EFOpenError>(make("missing.jpg", 33, 17), "无法打开文件 \"" + p("missing.jpg") + "\"");
    ExpectError<EFOpenError>(make("folder.jpg", 33, 17), "无法打开文件 \"" + p("folder.jpg") + "\"");
    ExpectError<EInvalidGraphic>(make("empty.jpg", 33, 17), "JPEG 文件 \"" + p("empty.jpg") + "\" 是空的");
    ExpectError<EInvalidGraphic>(make("gif.jpg", 33, 17),
                                 "JPEG 文件无效：文件开头不是 JPEG 标记 (\"" + p("gif.jpg") + "\")");
    // The pixel size given is checked against the JPEG frame header, so a file that opens and
    // parses can still be refused.
    ExpectError<ESwfError>(make("good.jpg", 34, 17),
                           "JPEG 文件 \"" + p("good.jpg") + "\" 的大小 33 x 17 与给出的 34 x 17 不同");
    SwfMovie movie;
    movie.SetSize(660, 340);
    movie.AddObject(picture);
    movie.WriteMovie(p("movie.swf"));
    auto lines = Summary(p("movie.swf"), {p("good.jpg")});
    ASSERT_GE(lines.size(), 2u);
    // After five refused remakes the picture still draws good.jpg.
    EXPECT_EQ(lines[1], "bitmap 1 file=good.jpg decoded=33x17");
}

// Byte layouts of JPEG headers, valid and damaged.
std::vector<std::uint8_t> Bytes(std::initializer_list<int> values) {
    return std::vector<std::uint8_t>(values.begin(), values.end());
}
std::vector<std::uint8_t> Cat(std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
// Drops the last bytes, which has to be no more than the vector holds.
std::vector<std::uint8_t> Cut(std::vector<std::uint8_t> a, std::size_t last) {
    a.resize(a.size() - last);
    return a;
}
const auto kSoi = Bytes({0xFF, 0xD8});
// A frame header: the length 0x11 counts itself (2), precision (1), height and width big-endian
// (4), the component count (1) and three 3-byte component entries (9).
std::vector<std::uint8_t> Sof(int code, int height, int width) {
    return Bytes({0xFF, code, 0x00, 0x11, 8, height >> 8, height & 0xFF, width >> 8, width & 0xFF, 3, 1, 0x22, 0, 2,
                  0x11, 1, 3, 0x11, 1});
}

TEST(JpegInfo, ReadsTheFrameHeaderSize) {
    struct Case {
        const char* Name;
        std::vector<std::uint8_t> Data;
        int Width, Height;
    } cases[] = {
        {"baseline", Cat(kSoi, Sof(0xC0, 17, 33)), 33, 17},
        {"progressive", Cat(kSoi, Sof(0xC2, 600, 65535)), 65535, 600},
        {"app segment, fill bytes and a restart marker first",
         Cat(Cat(kSoi, Bytes({0xFF, 0xE0, 0x00, 0x04, 'J', 'F', 0xFF, 0xD0, 0xFF, 0xFF})), Sof(0xC0, 2, 3)), 3, 2},
        {"Huffman table (C4) before the frame header",
         Cat(Cat(kSoi, Bytes({0xFF, 0xC4, 0x00, 0x04, 0x00, 0x00})), Sof(0xC1, 5, 7)), 7, 5},
    };
    for (const Case& c : cases) {
        JpegSize s = ReadJpegSize(c.Data.data(), c.Data.size());
        EXPECT_EQ(s.Width, c.Width) << c.Name;
        EXPECT_EQ(s.Height, c.Height) << c.Name;
    }
}

TEST(JpegInfo, RefusesDamagedHeaders) {
    struct Case {
        std::vector<std::uint8_t> Data;
        const char* Why;
    } cases[] = {
        {{}, "文件开头不是 JPEG 标记"},
        {Bytes({0xFF}), "文件开头不是 JPEG 标记"},
        {Bytes({0x89, 'P', 'N', 'G'}), "文件开头不是 JPEG 标记"},
        {kSoi, "文件不完整，缺少帧头"},
        {Cat(kSoi, Bytes({0xFF, 0xFF})), "文件不完整，缺少帧头"},
        {Cat(kSoi, Bytes({0xFF, 0xE0, 0x00})), "文件不完整，缺少帧头"},
        {Cat(kSoi, Bytes({0x00, 0x10})), "标记错误"},
        {Cat(kSoi, Bytes({0xFF, 0x00})), "标记错误"},
        {Cat(kSoi, Bytes({0xFF, 0xD8})), "标记错误"},
        {Cat(kSoi, Bytes({0xFF, 0xDA, 0x00, 0x02})), "图像数据前没有帧头"},
        {Cat(kSoi, Bytes({0xFF, 0xD9})), "图像数据前没有帧头"},
        {Cat(kSoi, Bytes({0xFF, 0xE0, 0x00, 0x01})), "段长度错误"},
        {Cat(kSoi, Bytes({0xFF, 0xE0, 0x00, 0x10, 0x00})), "文件不完整，段被截断"},
        {Cat(kSoi, Bytes({0xFF, 0xE0, 0x00, 0x02})), "文件不完整，缺少帧头"},
        {Cat(kSoi, Bytes({0xFF, 0xC0, 0x00, 0x05, 8, 0, 17})), "帧头太短"},
        {Cat(kSoi, Sof(0xC0, 0, 33)), "帧头中的宽度或高度为 0"},
        {Cat(kSoi, Sof(0xC0, 17, 0)), "帧头中的宽度或高度为 0"},
        {Cut(Cat(kSoi, Sof(0xC0, 17, 33)), 1), "文件不完整，段被截断"},
    };
    // Each damaged header gives the same prefix followed by its own reason, all as
    // EInvalidGraphic.
    for (const Case& c : cases)
        ExpectError<EInvalidGraphic>([&] { ReadJpegSize(c.Data.data(), c.Data.size()); },
                                     std::string("JPEG 文件无效：") + c.Why);
}

// Failed writes: the error reaches the caller, the temporary file is gone and
// what stood at the target is still there.
TEST(SwfMovie, FailedWritesKeepTheTarget) {
    // Three remade pictures of 160 x 120 at 20 twips a pixel make the movie big enough to fail at
    // several points.
    TempDir dir;
    MakeJpegs(dir, {{"f.jpg", 160, 120, 0}});
    SwfMovie movie;
    movie.SetSize(3200, 2400);
    SwfPicture picture;
    for (int n = 0; n < 3; ++n) {
        movie.GotoFrame(n);
        picture.MakePicture(0, 0, 3200, 2400, 160, 120, dir.File("f.jpg"));
        movie.AddObject(picture);
    }
    const std::string target = dir.File("movie.swf");
    WriteFileBytes(target, "the movie that stood here before");
    const auto unchanged = [&] {
        EXPECT_EQ(ReadFileBytes(target), "the movie that stood here before");
        EXPECT_EQ(dir.Names(), (std::vector<std::string>{"f.jpg", "movie.swf"}));
    };

    {
        // Half the predicted size makes the write fail partway through. The limit is lifted at the
        // block's end, before unchanged() reads the target.
        FileSizeLimit disk(movie.MovieBytes() / 2);
        EXPECT_THROW(movie.WriteMovie(target), EWriteError);
    }
    unchanged();

    // A target in a directory that does not exist fails when the file is created, and nothing is
    // left at the real target.
    ExpectError<EFCreateError>([&] { movie.WriteMovie(dir.File("missing/movie.swf")); },
                               "无法创建文件 \"" + dir.File("missing/movie.swf") + "\"");
    unchanged();

    const std::string folder = dir.File("folder.swf");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    // A directory as the target gives a write error instead of a create error, and the directory
    // is kept while no temporary file appears.
    ExpectError<EWriteError>([&] { movie.WriteMovie(folder); }, "无法写入文件 \"" + folder + "\"");
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"f.jpg", "folder.swf", "movie.swf"}));

    // Every write into a stream is checked, wherever it fails.
    const std::int64_t total = movie.MovieBytes();
    // 0 fails the first write, 5 and 30 fail early in the file, and total - 1 fails only on the
    // last byte, so an unchecked write anywhere gets no error.
    for (std::int64_t failAfter : {std::int64_t(0), std::int64_t(5), std::int64_t(30), total / 2, total - 1}) {
        FailingStream out(failAfter);
        ExpectError<EWriteError>([&] { movie.SaveToStream(out); }, "流写入错误");
    }
}

}  // namespace
