// Animations made by PIL, ImageMagick and gifsicle, optimised by the codec
// and written again, show what they showed before, as the tools themselves
// read them: ImageMagick's coalesced frames, and PIL's frames of the file
// that gifsicle has unoptimised; gifsicle accepts every file written.
#include <gtest/gtest.h>

#include <sstream>

#include "GIFTestSupport.h"
#include "tests/support/RunTool.h"
#include "tests/support/TempDir.h"

using namespace giftest;

namespace {

const char* kPython = "/usr/bin/python3";
const char* kConvert = "/usr/bin/convert";
const char* kGifsicle = "/usr/bin/gifsicle";

bool ToolsPresent() {
    for (const char* t : {kPython, kConvert, kGifsicle})
        if (!ToolExists(t)) return false;
    return true;
}

void Run(const std::vector<std::string>& argv) { ASSERT_EQ(RunTool(argv).Status, 0) << argv[0] << " " << argv[1]; }

// PIL: a still background of 60 colours (one of them twice in the table)
// with a sprite moving over it, part of it see-through on odd frames, a
// wholly see-through frame, every disposal, delays, a loop block and a
// comment; PIL writes the later frames with local tables.
const char* kPilScript = R"(
import sys
from PIL import Image
W, H = 48, 32
pal = []
for i in range(60):
    pal += [i * 4, 100 + i, 200 - i * 3]
pal += pal[0:3]
pal += [255, 255, 0, 255, 0, 255, 0, 255, 255]
pal += [0, 0, 0] * (256 - 64)
bg = [60 if (x * y) % 7 == 0 else (x + y) % 60 for y in range(H) for x in range(W)]
frames = []
for k in range(7):
    px = [64] * (W * H) if k == 5 else list(bg)
    sx, sy = 2 + 7 * k, 3 + 3 * k
    for y in range(10):
        for x in range(10):
            X, Y = sx + x, sy + y
            if k == 5 or X >= W or Y >= H:
                continue
            if (x - 4.5) ** 2 + (y - 4.5) ** 2 < 20:
                px[Y * W + X] = 61 + (x + y) % 3
            elif k % 2:
                px[Y * W + X] = 64
    im = Image.new('P', (W, H))
    im.putpalette(pal)
    im.putdata(px)
    frames.append(im)
frames[0].save(sys.argv[1], save_all=True, append_images=frames[1:], duration=[80, 40, 60, 40, 100, 50, 70],
               loop=0, disposal=[1, 0, 2, 3, 1, 1, 2], transparency=64, comment=b'made by PIL', optimize=False)
)";

// The frames of a GIF as PIL reads them from the file gifsicle unoptimised
// (one global table first, which these few colours pass unchanged), cut
// to the screen the file announces (gifsicle grows it to hold every frame):
// for each frame its delay in milliseconds (4 bytes, little-endian) and its
// red, green, blue and alpha bytes.
const char* kPilFramesScript = R"(
import sys
from PIL import Image
im = Image.open(sys.argv[1])
w, h = int(sys.argv[2]), int(sys.argv[3])
out = sys.stdout.buffer
for i in range(im.n_frames):
    im.seek(i)
    frame = im.convert('RGBA').crop((0, 0, w, h))
    out.write(int(im.info.get('duration', 0)).to_bytes(4, 'little'))
    out.write(frame.tobytes())
)";

struct Screen {
    int Width = 0, Height = 0;
};

Screen ScreenOf(const std::string& path) {
    const Bytes b = ReadFile(path);
    if (b.size() < 10) return {};
    return {b[6] | (b[7] << 8), b[8] | (b[9] << 8)};
}

Timeline MagickTimeline(const std::string& path) {
    ToolResult info = RunTool({kConvert, path, "-coalesce", "-format", "%w %h %T\n", "info:"});
    ToolResult raw = RunTool({kConvert, path, "-coalesce", "-depth", "8", "rgba:-"});
    Timeline timeline;
    if (info.Status != 0 || raw.Status != 0) return timeline;
    std::istringstream lines(info.Out);
    std::size_t at = 0;
    int w = 0, h = 0, delay = 0;
    while (lines >> w >> h >> delay) {
        const std::size_t size = std::size_t(w) * std::size_t(h) * 4;
        if (at + size > raw.Out.size()) return Timeline();
        AppendStep(timeline, Bytes(raw.Out.begin() + long(at), raw.Out.begin() + long(at + size)), delay);
        at += size;
    }
    return timeline;
}

// gifsicle unoptimises only a file of one colour table; the local tables
// of a file are joined first, in a pass of their own.
Timeline PilTimeline(const std::string& path, const TempDir& dir) {
    const std::string joined = dir.File("joined.gif"), unoptimized = dir.File("unoptimized.gif");
    Timeline timeline;
    const bool local = RunTool({kGifsicle, "--info", path}).Out.find("local color table") != std::string::npos;
    if (local && RunTool({kGifsicle, "--colors", "255", path, "-o", joined}).Status != 0) return timeline;
    if (RunTool({kGifsicle, "--unoptimize", local ? joined : path, "-o", unoptimized}).Status != 0) return timeline;
    const Screen screen = ScreenOf(path);
    ToolResult frames = RunTool({kPython, "-c", kPilFramesScript, unoptimized, std::to_string(screen.Width),
                                 std::to_string(screen.Height)});
    if (frames.Status != 0) return timeline;
    const std::size_t size = std::size_t(screen.Width) * std::size_t(screen.Height) * 4;
    for (std::size_t at = 0; at + 4 + size <= frames.Out.size(); at += 4 + size) {
        const auto* d = reinterpret_cast<const std::uint8_t*>(frames.Out.data() + at);
        const int ms = d[0] | (d[1] << 8) | (d[2] << 16) | (d[3] << 24);
        AppendStep(timeline, Bytes(d + 4, d + 4 + size), ms / 10);
    }
    return timeline;
}

// One still picture has no timing.
std::string ShownDifference(Timeline a, Timeline b) {
    if (a.size() == 1 && b.size() == 1) a[0].Delay = b[0].Delay = 0;
    return TimelineDifference(a, b);
}

// The fixtures, each a file in dir.
std::vector<std::string> MakeAnimations(const TempDir& dir) {
    const std::string bg = dir.File("bg.gif"), a = dir.File("a.gif"), b = dir.File("b.gif"), c = dir.File("c.gif");
    Run({kConvert, "-size", "48x32", "gradient:navy-orange", "-colors", "40", bg});
    Run({kConvert, "-size", "10x10", "xc:none", "-fill", "yellow", "-draw", "circle 5,5 5,1", a});
    Run({kConvert, "-size", "10x10", "xc:red", "-fill", "blue", "-draw", "rectangle 2,2 7,7", b});
    Run({kConvert, "-size", "12x10", "xc:cyan", c});
    std::vector<std::string> files;
    // PIL.
    files.push_back(dir.File("pil.gif"));
    Run({kPython, "-c", kPilScript, files.back()});
    // ImageMagick: sprites with local tables, one reaching past the screen,
    // a see-through frame at the end, interlaced, with loop and comment.
    files.push_back(dir.File("im.gif"));
    Run({kConvert, "-delay", "8", "-dispose", "None", bg, "-dispose", "Previous", "(", a, "-set", "page", "+3+4", ")",
         "-dispose", "Background", "(", b, "-set", "page", "+20+10", ")", "-dispose", "None", "(", c, "-set", "page",
         "+40+26", ")", "(", "-size", "48x32", "xc:none", ")", "-loop", "3", "-comment", "made by IM", "-interlace",
         "GIF", files.back()});
    // gifsicle: the same pieces put together, and PIL's animation optimised.
    files.push_back(dir.File("gifsicle.gif"));
    Run({kGifsicle, "--loopcount=2", "--comment", "gifsicle note", "--interlace", "--disposal=none", "--delay=5", bg,
         "--disposal=previous", "--position", "10,5", a, "--disposal=background", "--position", "30,20", b,
         "--disposal=none", "--position", "36,22", c, "-o", files.back()});
    files.push_back(dir.File("gifsicle-O3.gif"));
    Run({kGifsicle, "-O3", files[0], "-o", files.back()});
    return files;
}

}  // namespace

TEST(GIFOptimizeInterop, ToolMadeAnimationsShowTheSameAfterOptimising) {
    if (!ToolsPresent()) GTEST_SKIP() << "python3-pil, ImageMagick or gifsicle missing";
    TempDir dir;
    for (const std::string& file : MakeAnimations(dir)) {
        const Timeline magick = MagickTimeline(file);
        const Timeline pil = PilTimeline(file, dir);
        ASSERT_GT(magick.size(), 1u) << file;
        ASSERT_GT(pil.size(), 1u) << file;
        for (int way = 0; way < 2; ++way) {
            const std::string what = file + (way == 0 ? " after Optimize" : " after OptimizeColorMap");
            TGIFImage image;
            image.OnWarning = [](TObject*, TGIFSeverity, const std::string&) {};
            image.LoadFromFile(file);
            if (way == 0)
                image.Optimize({ooCrop, ooMerge, ooCleanup, ooColorMap, ooReduceColors}, rmNone, dmNearest, 8);
            else
                image.OptimizeColorMap();
            const std::string out = dir.File("out.gif");
            image.SaveToFile(out);
            EXPECT_EQ(RunTool({kGifsicle, "--info", out}).Status, 0) << what;
            EXPECT_EQ(ShownDifference(MagickTimeline(out), magick), "") << what << " (ImageMagick)";
            EXPECT_EQ(ShownDifference(PilTimeline(out, dir), pil), "") << what << " (gifsicle and PIL)";
        }
    }
}
