// The codec against independent tools: what both encoders write is decoded
// by python3-pil and giflib's giftext to the same indices; files written by
// ImageMagick, gifsicle and PIL are read to what giftext and gifbuild -d
// report; a loaded file saved, reloaded and saved again is identical for
// gifdiff.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <sstream>

#include "GIFTestSupport.h"
#include "tests/support/RunTool.h"
#include "tests/support/TempDir.h"

using namespace giftest;

namespace {

// Absolute tool paths. Each test lists the tools it needs and skips when any is missing.
const char* kPython = "/usr/bin/python3";
const char* kConvert = "/usr/bin/convert";
const char* kGifsicle = "/usr/bin/gifsicle";
const char* kGifdiff = "/usr/bin/gifdiff";
const char* kGiftext = "/usr/bin/giftext";
const char* kGifbuild = "/usr/bin/gifbuild";

// True only if every listed tool exists. It stops at the first one missing.
bool ToolsPresent(std::initializer_list<const char*> tools) {
    for (const char* t : tools)
        if (!ToolExists(t)) return false;
    return true;
}

// Index patterns chosen to stress the encoders: random noise, strict alternation, and long runs of
// one value.
enum Pattern { Random, Alternating, LongRuns };

// Deterministic for a given seed. colors is 1 << bits, so bits 3 gives indices 0..7. Alternating
// puts 0 on even positions and colors-1 on odd ones. LongRuns writes runs of 1 to 3000 equal
// random indices, and the last run is cut off at count.
Bytes MakePixels(Pattern pattern, int bits, int count, std::uint32_t seed) {
    std::mt19937 rng(seed);
    const int colors = 1 << bits;
    Bytes p(std::size_t(count), 0);
    switch (pattern) {
        case Random:
            for (auto& v : p) v = std::uint8_t(rng() % std::uint32_t(colors));
            break;
        case Alternating:
            for (int i = 0; i < count; ++i) p[std::size_t(i)] = std::uint8_t(i % 2 ? colors - 1 : 0);
            break;
        case LongRuns: {
            int i = 0;
            while (i < count) {
                int run = 1 + int(rng() % 3000);
                std::uint8_t v = std::uint8_t(rng() % std::uint32_t(colors));
                for (int k = 0; k < run && i < count; ++k) p[std::size_t(i++)] = v;
            }
            break;
        }
    }
    return p;
}

// Rows in the order they are stored in an interlaced frame.
Bytes StoredOrder(const Bytes& pixels, int width, int height, bool interlaced) {
    // Interlaced rows are stored in four passes: every 8th row from 0, every 8th from 4, every 4th
    // from 2, then every 2nd from 1. For a height of 5, the stored order is rows 0, 4, 2, 1, 3.
    // Non-interlaced input is returned unchanged.
    if (!interlaced) return pixels;
    Bytes out;
    static const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
        for (int row = start[pass]; row < height; row += step[pass])
            out.insert(out.end(), pixels.begin() + long(row) * width, pixels.begin() + long(row + 1) * width);
    return out;
}

// What gifbuild -d says of one frame.
struct FrameReport {
    // Each frame attribute that gifbuild may omit defaults to -1. Transparent uses -2 for "not
    // reported", which ExpectSameReport treats as "do not compare", so it stays distinct from -1,
    // "control block present but no transparent index".
    int Left = 0, Top = 0, Width = 0, Height = 0;
    bool Interlaced = false;
    int Delay = -1, Disposal = -1, Transparent = -2;
    std::vector<std::string> Comments;
    // The loop count is kept on the frame whose extensions carried it, not on the file.
    int Loop = -1;
    std::vector<TColor> LocalMap;
};

struct FileReport {
    int Width = 0, Height = 0, Background = 0, Aspect = 0;
    std::vector<TColor> GlobalMap;
    std::vector<FrameReport> Frames;
};

// Reads gifbuild -d text line by line with two nested modes. Inside a comment block, every line up
// to "end" is one comment. Inside a colour map, "rgb r g b" lines are appended to whichever map is
// open until "end". Everything else updates the pending frame, and "image bits W by H" closes it.
// Extensions listed before an image therefore attach to that image.
FileReport ParseGifbuild(const std::string& text) {
    FileReport report;
    FrameReport pending;
    std::istringstream in(text);
    std::string line;
    std::vector<TColor>* map = nullptr;
    bool inComment = false;
    bool inImage = false;
    while (std::getline(in, line)) {
        if (inComment) {
            if (line == "end") inComment = false;
            else pending.Comments.push_back(line);
            continue;
        }
        std::istringstream w(line);
        std::string a, b;
        w >> a >> b;
        if (map) {
            if (a == "end") map = nullptr;
            else if (a == "rgb") {
                int r = std::stoi(b), g, bl;
                w >> g >> bl;
                map->push_back(RGBColor(std::uint8_t(r), std::uint8_t(g), std::uint8_t(bl)));
            }
            continue;
        }
        if (a == "screen" && b == "width") w >> report.Width;
        else if (a == "screen" && b == "height") w >> report.Height;
        else if (a == "screen" && b == "background") w >> report.Background;
        else if (a == "pixel" && b == "aspect") {
            std::string byte;
            w >> byte >> report.Aspect;
        } else if (a == "screen" && b == "map") map = &report.GlobalMap;
        else if (a == "image" && b == "map") map = &pending.LocalMap;
        else if (a == "comment") inComment = true;
        else if (a == "netscape" && b == "loop") w >> pending.Loop;
        else if (a == "disposal" && b == "mode") w >> pending.Disposal;
        else if (a == "delay") pending.Delay = std::stoi(b);
        else if (a == "transparent" && b == "index") w >> pending.Transparent;
        else if (a == "image" && b == "#") {
            // Image position and interlace lines are only honoured between "image #" and the
            // closing "image bits" line.
            inImage = true;
        } else if (inImage && a == "image" && b == "left") w >> pending.Left;
        else if (inImage && a == "image" && b == "top") w >> pending.Top;
        else if (inImage && a == "image" && b == "interlaced") pending.Interlaced = true;
        else if (inImage && a == "image" && b == "bits") {
            std::string by;
            // Reads W, skips the word between the numbers, then reads H. This is the last line of
            // a frame, so pending is stored and reset.
            w >> pending.Width >> by >> pending.Height;
            report.Frames.push_back(pending);
            pending = FrameReport();
            inImage = false;
        }
    }
    return report;
}

// The same report from our reader.
FileReport OurReport(TGIFImage& image) {
    FileReport r;
    r.Width = image.GetWidth();
    r.Height = image.GetHeight();
    r.Background = image.GetBackgroundColorIndex();
    r.Aspect = image.GetAspectRatio();
    for (int i = 0; i < image.GetColorMap()->Count(); ++i) r.GlobalMap.push_back(image.GetColorMap()->GetColor(i));
    FrameReport pending;
    for (int f = 0; f < image.Images()->GetCount(); ++f) {
        TGIFSubImage* frame = image.Images()->GetImage(f);
        for (int e = 0; e < frame->Extensions()->GetCount(); ++e) {
            TGIFExtension* ext = frame->Extensions()->GetExtension(e);
            if (auto* gce = dynamic_cast<TGIFGraphicControlExtension*>(ext)) {
                pending.Delay = gce->GetDelay();
                pending.Disposal = gce->GetDisposal();
                // A control block without the transparency flag reports -1, matching a frame
                // gifbuild describes with no transparent index.
                pending.Transparent = gce->GetTransparent() ? gce->GetTransparentColorIndex() : -1;
            } else if (auto* comment = dynamic_cast<TGIFCommentExtension*>(ext)) {
                std::string all;
                // A comment made of several text entries is joined into one string, to match the
                // single block the parser collects.
                for (const auto& s : comment->Text()) all += s;
                pending.Comments.push_back(all);
            } else if (auto* loop = dynamic_cast<TGIFAppExtNSLoop*>(ext)) {
                pending.Loop = loop->Loops;
            }
        }
        if (frame->GetEmpty()) continue;  // extensions only: they carry over
        pending.Left = frame->Left();
        pending.Top = frame->Top();
        pending.Width = frame->Width();
        pending.Height = frame->Height();
        pending.Interlaced = frame->GetInterlaced();
        for (int i = 0; i < frame->ColorMap()->Count(); ++i) pending.LocalMap.push_back(frame->ColorMap()->GetColor(i));
        r.Frames.push_back(pending);
        pending = FrameReport();
    }
    return r;
}

void ExpectSameReport(const FileReport& ours, const FileReport& theirs, const std::string& name) {
    EXPECT_EQ(ours.Width, theirs.Width) << name;
    EXPECT_EQ(ours.Height, theirs.Height) << name;
    EXPECT_EQ(ours.Background, theirs.Background) << name;
    EXPECT_EQ(ours.Aspect, theirs.Aspect) << name;
    EXPECT_EQ(ours.GlobalMap, theirs.GlobalMap) << name;
    ASSERT_EQ(ours.Frames.size(), theirs.Frames.size()) << name;
    for (std::size_t i = 0; i < ours.Frames.size(); ++i) {
        const FrameReport& a = ours.Frames[i];
        const FrameReport& b = theirs.Frames[i];
        std::string where = name + " frame " + std::to_string(i);
        EXPECT_EQ(a.Left, b.Left) << where;
        EXPECT_EQ(a.Top, b.Top) << where;
        EXPECT_EQ(a.Width, b.Width) << where;
        EXPECT_EQ(a.Height, b.Height) << where;
        EXPECT_EQ(a.Interlaced, b.Interlaced) << where;
        EXPECT_EQ(a.Delay, b.Delay) << where;
        EXPECT_EQ(a.Disposal, b.Disposal) << where;
        // Transparency is compared only when gifbuild reported it for that frame.
        if (b.Transparent != -2) {
            EXPECT_EQ(a.Transparent, b.Transparent) << where;
        }
        EXPECT_EQ(a.Comments, b.Comments) << where;
        EXPECT_EQ(a.Loop, b.Loop) << where;
        EXPECT_EQ(a.LocalMap, b.LocalMap) << where;
    }
}

// giftext -r: every frame's pixels, one byte each, in stored row order.
Bytes OurRawPixels(TGIFImage& image) {
    Bytes all;
    for (int f = 0; f < image.Images()->GetCount(); ++f) {
        TGIFSubImage* frame = image.Images()->GetImage(f);
        if (frame->GetEmpty()) continue;
        Bytes p(frame->Data(), frame->Data() + frame->DataSize());
        Bytes stored = StoredOrder(p, frame->Width(), frame->Height(), frame->GetInterlaced());
        all.insert(all.end(), stored.begin(), stored.end());
    }
    return all;
}

// Loading must raise no warning. The header, colour maps and per-frame settings must match
// gifbuild -d, and the raw indices must match giftext -r.
void ExpectReadLikeGiflib(const std::string& path, const std::string& name) {
    TGIFImage image;
    WarningLog log;
    log.Attach(image);
    image.LoadFromFile(path);
    EXPECT_TRUE(log.Messages.empty()) << name << ": " << (log.Messages.empty() ? "" : log.Messages[0]);
    ToolResult build = RunTool({kGifbuild, "-d", path});
    ASSERT_EQ(build.Status, 0) << name;
    FileReport theirs = ParseGifbuild(build.Out);
    // An empty parse would make the frame comparison pass vacuously, so at least one frame is
    // required.
    ASSERT_FALSE(theirs.Frames.empty()) << name;
    ExpectSameReport(OurReport(image), theirs, name);
    ToolResult raw = RunTool({kGiftext, "-r", path});
    ASSERT_EQ(raw.Status, 0) << name;
    EXPECT_TRUE(Bytes(raw.Out.begin(), raw.Out.end()) == OurRawPixels(image)) << name << ": pixels differ";
}

}  // namespace

TEST(GIFInterop, WrittenFramesDecodeToTheSameIndices) {
    if (!ToolsPresent({kPython, kGiftext})) GTEST_SKIP() << "python3-pil or giflib-tools missing";
    TempDir dir;
    struct Written {
        std::string name;
        Bytes stored;
    };
    std::vector<Written> files;
    std::uint32_t seed = 1;
    // Each call writes a .gif and its pixels in display order as .raw, and records the
    // stored-order pixels for giftext. The seed advances per file, so every file differs but
    // reruns are reproducible. The name encodes bits, pattern number, interlace, compression and
    // width, which keeps all 102 names distinct.
    auto write = [&](int bits, Pattern pattern, bool interlaced, TGIFCompression compression, int width, int height) {
        Bytes pixels = MakePixels(pattern, bits, width * height, seed++);
        TGIFImage image;
        image.Compression = compression;
        MakeIndexedImage(image, bits, pixels, width, height, interlaced);
        std::string name = "b" + std::to_string(bits) + "_p" + std::to_string(int(pattern)) + (interlaced ? "_i" : "_n") +
                           (compression == gcRLE ? "_rle" : "_lzw") + "_" + std::to_string(width);
        image.SaveToFile(dir.File(name + ".gif"));
        WriteFile(dir.File(name + ".raw"), pixels);
        files.push_back({name, StoredOrder(pixels, width, height, interlaced)});
    };
    // Odd sizes: every interlace pass, partial sub-blocks.
    for (int bits = 1; bits <= 8; ++bits)
        for (Pattern pattern : {Random, Alternating, LongRuns})
            for (bool interlaced : {false, true})
                for (TGIFCompression compression : {gcLZW, gcRLE}) write(bits, pattern, interlaced, compression, 97, 61);
    // Large enough for 1- and 2-bit LZW tables to fill up several times.
    for (int bits : {1, 2, 3})
        for (TGIFCompression compression : {gcLZW, gcRLE}) write(bits, Random, false, compression, 401, 300);

    // PIL decodes every file and compares with the expected indices.
    const std::string script =
        "import sys, glob, os\n"
        "from PIL import Image\n"
        "for g in sorted(glob.glob(os.path.join(sys.argv[1], '*.gif'))):\n"
        "    raw = open(g[:-4] + '.raw', 'rb').read()\n"
        "    im = Image.open(g)\n"
        "    im.load()\n"
        "    ok = im.mode == 'P' and im.tobytes() == raw\n"
        "    print(os.path.basename(g)[:-4], 'ok' if ok else 'BAD')\n";
    // PIL compares im.tobytes() with the .raw file, so its check is in display order. It also
    // requires palette mode.
    ToolResult pil = RunTool({kPython, "-c", script, dir.Path()});
    ASSERT_EQ(pil.Status, 0);
    std::map<std::string, std::string> verdicts;
    std::istringstream in(pil.Out);
    std::string name, verdict;
    while (in >> name >> verdict) verdicts[name] = verdict;
    // One verdict per written file catches a file PIL skipped or a name that collided.
    EXPECT_EQ(verdicts.size(), files.size());
    for (const Written& w : files) {
        EXPECT_EQ(verdicts[w.name], "ok") << w.name << " (PIL)";
        ToolResult raw = RunTool({kGiftext, "-r", dir.File(w.name + ".gif")});
        EXPECT_EQ(raw.Status, 0) << w.name;
        // giftext output is compared in stored row order, so an interlaced file only passes if its
        // rows were written in the right pass order.
        EXPECT_TRUE(Bytes(raw.Out.begin(), raw.Out.end()) == w.stored) << w.name << " (giftext)";
    }
}

TEST(GIFInterop, FilesOfOtherProgramsReadLikeGiflibReadsThem) {
    if (!ToolsPresent({kPython, kConvert, kGifsicle, kGiftext, kGifbuild})) GTEST_SKIP() << "checking tools missing";
    TempDir dir;
    const std::string im = dir.File("im.gif");
    // ImageMagick: delay, loop, disposal, comment, interlace, transparency.
    ToolResult r = RunTool({kConvert, "-delay", "20", "-loop", "3", "-dispose", "Background", "-comment", "made by IM",
                        "-size", "30x20", "gradient:red-blue", "(", "-size", "30x20", "xc:none", "-fill", "red",
                        "-draw", "rectangle 5,5 20,15", ")", "-interlace", "GIF", "-colors", "16", im});
    ASSERT_EQ(r.Status, 0);
    // The two-frame file exercises both a global colour map and a transparent second frame.
    ExpectReadLikeGiflib(im, "ImageMagick");

    // gifsicle: a new loop count, delays, disposal and comment, interlaced.
    const std::string gs = dir.File("gs.gif");
    r = RunTool({kGifsicle, "--loopcount=7", "--delay=33", "--disposal=previous", "--comment", "gifsicle note",
             "--interlace", "-O0", im, "-o", gs});
    ASSERT_EQ(r.Status, 0);
    ExpectReadLikeGiflib(gs, "gifsicle");
    // gifsicle's optimiser: cropped frames at offsets, transparency.
    const std::string gso = dir.File("gso.gif");
    r = RunTool({kGifsicle, "-O3", "--no-interlace", gs, "-o", gso});
    ASSERT_EQ(r.Status, 0);
    ExpectReadLikeGiflib(gso, "gifsicle -O3");

    // PIL: three frames, per-frame durations, loop, comment, transparency.
    const std::string pil = dir.File("pil.gif");
    const std::string script =
        "import sys\n"
        "from PIL import Image\n"
        "frames = []\n"
        "for k in range(3):\n"
        "    im = Image.new('P', (40, 24))\n"
        "    im.putpalette([v for i in range(8) for v in (i * 30, 255 - i * 30, (i * 70) % 256)])\n"
        "    im.putdata([(x * y + k) % 8 for y in range(24) for x in range(40)])\n"
        "    frames.append(im)\n"
        "frames[0].save(sys.argv[1], save_all=True, append_images=frames[1:], duration=[50, 70, 90], loop=4,\n"
        "               comment=b'written by PIL', transparency=3, disposal=2, interlace=True, optimize=False)\n";
    // The script writes pil.gif: eight palette entries, indices (x*y+k) % 8 for frame k, frame
    // delays of 50, 70 and 90, and transparency index 3.
    r = RunTool({kPython, "-c", script, pil});
    ASSERT_EQ(r.Status, 0);
    ExpectReadLikeGiflib(pil, "PIL");
}

TEST(GIFInterop, SaveReloadSaveIsIdentical) {
    if (!ToolsPresent({kConvert, kGifdiff})) GTEST_SKIP() << "ImageMagick or gifsicle missing";
    TempDir dir;
    const std::string source = dir.File("source.gif");
    ToolResult r = RunTool({kConvert, "-delay", "10", "-loop", "0", "-comment", "round trip", "-size", "50x40",
                        "gradient:yellow-navy", "-size", "50x40", "plasma:fractal", "-interlace", "GIF", "-colors",
                        "64", source});
    ASSERT_EQ(r.Status, 0);
    // Both compressions are checked. Each pass saves a fresh load of the ImageMagick file under
    // the chosen compression, then saves a reload of that output again.
    for (TGIFCompression compression : {gcLZW, gcRLE}) {
        TGIFImage first;
        first.LoadFromFile(source);
        first.Compression = compression;
        const std::string once = dir.File("once.gif"), twice = dir.File("twice.gif");
        first.SaveToFile(once);
        TGIFImage second;
        second.LoadFromFile(once);
        second.Compression = compression;
        second.SaveToFile(twice);
        // gifdiff exits with status 0 only when the two files show the same frames. Source against
        // once checks the first save; once against twice checks the second.
        EXPECT_EQ(RunTool({kGifdiff, source, once}).Status, 0) << "gifdiff source/once";
        EXPECT_EQ(RunTool({kGifdiff, once, twice}).Status, 0) << "gifdiff once/twice";
        // Beyond looking the same, a reloaded file must re-save to exactly the same bytes, so the
        // writer is stable on its own output.
        EXPECT_EQ(ReadFile(once), ReadFile(twice));
    }
}
