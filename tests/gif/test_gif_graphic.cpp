// The GIF image as a picture among others: assignment, size, the flattened
// first frame against PIL's, persistence and the clipboard (a fake).
#include <gtest/gtest.h>

#include <map>

#include "GIFTestSupport.h"
#include "tests/support/RunTool.h"
#include "tests/support/TempDir.h"
#include "platform/core/Clipboard.h"

using namespace giftest;

namespace {

// Absolute tool paths. The PIL comparison test skips itself when either tool is absent instead of
// failing.
const char* kPython = "/usr/bin/python3";
const char* kConvert = "/usr/bin/convert";

// Holds what it is given; can refuse, or have no memory.
class FakeClipboard : public Clipboard {
public:
    // Holds at most one block per format. SetData overwrites an earlier block of the same format,
    // and GetData returns a copy of the block, or nullopt when that format was never set.
    std::map<unsigned, TClipboardData> Held;
    // Refuse makes SetData fail without storing anything. NoMemory makes AllocBlock return null
    // instead of deferring to the base class. The clipboard test sets them one at a time to reach
    // the error path and the silent path of SaveToClipboardFormat.
    bool Refuse = false;
    bool NoMemory = false;

    std::optional<TClipboardData> GetData(unsigned format) override {
        auto it = Held.find(format);
        if (it == Held.end()) return std::nullopt;
        return it->second;
    }
    bool SetData(unsigned format, TClipboardData data) override {
        if (Refuse) return false;
        Held[format] = std::move(data);
        return true;
    }
    std::unique_ptr<TClipboardData> AllocBlock(std::size_t size) override {
        return NoMemory ? nullptr : Clipboard::AllocBlock(size);
    }
};

// Installs the fake as the application clipboard for as long as this object lives and resets it to
// null in the destructor. An assertion that leaves the test early therefore still uninstalls it.
struct InstalledClipboard {
    FakeClipboard Fake;
    InstalledClipboard() { SetAppClipboard(&Fake); }
    ~InstalledClipboard() { SetAppClipboard(nullptr); }
};

// A picture that is not a GIF: a red one that draws itself, or one that
// can neither draw nor be read (and says so through AssignTo).
class FakeGraphic : public gifbase::TGraphic {
public:
    bool Drawable = true;
    // A fixed 3×2 picture that ignores size changes and streams, so only Draw decides what an
    // assignment receives.
    bool GetEmpty() override { return false; }
    int GetWidth() override { return 3; }
    int GetHeight() override { return 2; }
    void SetWidth(int) override {}
    void SetHeight(int) override {}
    void LoadFromStream(TStream&) override {}
    void SaveToStream(TStream&) override {}
    // With Drawable false, the base Draw runs first, and the tests expect EConvertError from
    // Assign and AssignTo in that case. Otherwise the whole rect is filled red, so an assigned
    // copy is red everywhere, including the far corner (2,1).
    void Draw(TCanvas& canvas, const TRect& rect) override {
        if (!Drawable) gifbase::TGraphic::Draw(canvas, rect);
        canvas.BrushColor = RGBColor(255, 0, 0);
        canvas.FillRect(rect);
    }
};

// Appends three 2×2 frames whose second palette entry has red 0, 80 and 160 in turn. Every pixel
// is index i % 2, so frames 0 and 2 are all black and frame 1 is all (80,0,255).
void ThreeFrames(TGIFImage& image) {
    for (int i = 0; i < 3; ++i)
        IndexedFrame(image, {clBlack, RGBColor(std::uint8_t(80 * i), 0, 255)}, Bytes(4, std::uint8_t(i % 2)), 2, 2);
}

// Returns what() of a thrown std::exception, or an empty string when f returns normally. Other
// exception types pass through. An empty result therefore means "no error".
std::string ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

}  // namespace

TEST(GIFGraphic, AssignCopiesFramesAndSettingsButNotThisImagesOwnTuning) {
    TGIFImage source;
    ThreeFrames(source);
    source.SetDrawOptions({goAnimate, goTile});
    source.ColorReduction = rmQuantize;
    source.DitherMode = dmStucki;
    source.SetAnimationSpeed(300);
    source.Compression = gcRLE;
    std::vector<int> percents;
    source.OnProgress = [&](TObject*, gifbase::TProgressStage, int percent, bool, const TRect&, const std::string&) {
        percents.push_back(percent);
    };
    TGIFImage image;
    // Set on the target before Assign, and expected to still read 5 afterwards.
    image.SetReductionBits(5);
    image.OnWarning = [](TObject*, TGIFSeverity, const std::string&) {};
    image.Assign(&source);
    EXPECT_EQ(image.Images()->GetCount(), 3);
    EXPECT_EQ(Pixels(*image.Images()->GetImage(1)), Pixels(*source.Images()->GetImage(1)));
    EXPECT_TRUE((image.GetDrawOptions() == TGIFDrawOptions{goAnimate, goTile}));
    EXPECT_EQ(image.ColorReduction, rmQuantize);
    EXPECT_EQ(image.DitherMode, dmStucki);
    EXPECT_EQ(image.GetReductionBits(), 5);
    // Compression and animation speed are expected back at the library defaults rather than the
    // source's gcRLE and 300. Draw options, colour reduction and dither mode are copied.
    EXPECT_EQ(image.Compression, GIFImageDefaultCompression);
    EXPECT_EQ(image.GetAnimationSpeed(), GIFImageDefaultAnimationSpeed);
    // The target's own warning handler is expected to be cleared by Assign, and the source's
    // progress handler is not carried over.
    EXPECT_FALSE(image.OnWarning);
    EXPECT_FALSE(image.OnProgress);
    // Progress is reported through the source: 0 at the start, one step per frame of the three
    // (33, 66 and 100 as integer thirds), then a closing 100.
    EXPECT_EQ(percents, (std::vector<int>{0, 33, 66, 100, 100}));
    // Equals is expected to be false between two images with identical frames, and true only
    // against the same object.
    EXPECT_FALSE(image.Equals(&source));
    EXPECT_TRUE(image.Equals(&image));

    // Assigning an image to itself must keep its frames. Assigning null empties the image.
    image.Assign(&image);
    EXPECT_EQ(image.Images()->GetCount(), 3);
    image.Assign(nullptr);
    EXPECT_TRUE(image.GetEmpty());
}

TEST(GIFGraphic, OtherPicturesBecomeOneFrameOrAreRefused) {
    TGIFImage image;
    FakeGraphic red;
    // A non-GIF picture becomes a single frame of its own size, drawn through its Draw.
    image.Assign(&red);
    ASSERT_EQ(image.Images()->GetCount(), 1);
    EXPECT_EQ(image.GetWidth(), 3);
    EXPECT_EQ(image.GetBitmap()->Pixel(2, 1), RGBColor(255, 0, 0));

    FakeGraphic undrawable;
    undrawable.Drawable = false;
    // The failed assignment also leaves the image empty, because nothing of the failed conversion
    // is kept.
    EXPECT_THROW(image.Assign(&undrawable), EConvertError);
    EXPECT_TRUE(image.GetEmpty());

    // Back the other way: a bitmap receives the flattened first frame.
    ThreeFrames(image);
    TBitmap bitmap;
    image.AssignTo(&bitmap);
    EXPECT_EQ(bitmap.Width(), 2);
    // The flattened first frame of ThreeFrames is 2 wide and all index 0, which is black.
    EXPECT_EQ(bitmap.Pixel(0, 0), clBlack);
    EXPECT_THROW(image.AssignTo(&undrawable), EConvertError);
}

TEST(GIFGraphic, TheScreenShrinksOnlyToTheFramesAndHoldsSixteenBits) {
    TGIFImage image;
    // A 1×90 frame with trailing arguments 0 and 10. The table below makes 100 the smallest height
    // accepted, and 99 is refused with sBadHeight.
    IndexedFrame(image, {clBlack, clWhite}, Bytes(90, 1), 1, 90, 0, 10);
    const struct {
        int Value;
        const char* Error;
    } heights[] = {{100, ""}, {99, sBadHeight}, {65535, ""}, {65536, sBadDimension}, {70000, sBadDimension},
                   {-1, sBadDimension}};
    for (const auto& c : heights) {
        SCOPED_TRACE(c.Value);
        const int before = image.GetHeight();
        const std::string error = ErrorOf([&] { image.SetHeight(c.Value); });
        EXPECT_EQ(error, c.Error);
        // A refused height must leave the previous height in place.
        EXPECT_EQ(image.GetHeight(), error.empty() ? c.Value : before);
    }
    // The width setter applies the same sixteen-bit limit and also keeps its old value, 1, on
    // failure.
    EXPECT_EQ(ErrorOf([&] { image.SetWidth(70000); }), sBadDimension);
    EXPECT_EQ(image.GetWidth(), 1);
}

// The flattened first frame, against PIL's first frame of the same file.
TEST(GIFGraphic, TheBitmapIsTheFirstFrameDrawnOpaque) {
    if (!ToolExists(kPython) || !ToolExists(kConvert)) GTEST_SKIP() << "python3-pil or ImageMagick missing";
    TempDir dir;
    const std::string sprite = dir.File("sprite.gif");
    ASSERT_EQ(RunTool({kConvert, "-size", "10x8", "xc:none", "-fill", "yellow", "-draw", "circle 5,4 5,1", sprite})
                  .Status,
              0);
    // Three sources: an interlaced gradient, the transparent sprite in front of a plasma frame,
    // and a checkerboard with transparent white in front of a red frame. Only the first frame of
    // each is compared.
    const std::vector<std::vector<std::string>> makers = {
        {kConvert, "-size", "24x16", "gradient:navy-orange", "-colors", "30", "-interlace", "GIF"},
        {kConvert, sprite, "(", "-size", "24x16", "plasma:", "-colors", "64", ")"},
        {kConvert, "-size", "20x12", "pattern:checkerboard", "-transparent", "white", "(", "-size", "20x12",
         "xc:red", ")"},
    };
    int n = 0;
    // argv is taken by value so that appending the output path leaves makers unchanged.
    for (std::vector<std::string> argv : makers) {
        const std::string path = dir.File("f" + std::to_string(n++) + ".gif");
        SCOPED_TRACE(path);
        argv.push_back(path);
        ASSERT_EQ(RunTool(argv).Status, 0);
        ToolResult pil = RunTool({kPython, "-c",
                                 "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
                                 "sys.stdout.buffer.write(im.convert('RGB').tobytes())",
                                 path});
        ASSERT_EQ(pil.Status, 0);
        TGIFImage image;
        image.LoadFromFile(path);
        int changes = 0;
        // Attached after loading, so only changes made by GetBitmap are counted: building the
        // bitmap once gives one change, and the cached second call gives none.
        image.OnChange = [&](TObject*) { ++changes; };
        TBitmap* bitmap = image.GetBitmap();
        ASSERT_NE(bitmap, nullptr);
        EXPECT_EQ(image.GetBitmap(), bitmap) << "cached";
        EXPECT_EQ(changes, 1);
        // PIL writes three bytes per pixel in row order. For example, 24×16 gives 1152 bytes, and
        // the loop below builds ours in the same order.
        ASSERT_EQ(pil.Out.size(), std::size_t(bitmap->Width()) * bitmap->Height() * 3);
        Bytes ours;
        for (int y = 0; y < bitmap->Height(); ++y)
            for (int x = 0; x < bitmap->Width(); ++x) {
                const TColor c = bitmap->Pixel(x, y);
                ours.insert(ours.end(), {GetRValue(c), GetGValue(c), GetBValue(c)});
            }
        EXPECT_TRUE(ours == Bytes(pil.Out.begin(), pil.Out.end()));
    }
}

TEST(GIFGraphic, WriteDataWritesTheFile) {
    TGIFImage image;
    ThreeFrames(image);
    TMemoryStream stream;
    image.WriteData(stream);
    // WriteData is expected to produce byte for byte what SaveToFile would write.
    EXPECT_EQ(stream.Bytes(), SaveToBytes(image));
}

TEST(GIFGraphic, TheClipboardCarriesTheImageAndItsFirstFrame) {
    InstalledClipboard clipboard;
    TGIFImage image;
    ThreeFrames(image);
    unsigned format = 0;
    TClipboardData data;
    HPALETTE palette = nullptr;
    // The format, data and palette arguments receive the first frame as a bitmap. The whole GIF
    // goes onto the installed clipboard under CF_GIF. The returned palette handle is released
    // after every call.
    image.SaveToClipboardFormat(format, data, palette);
    DeleteObject(palette);
    EXPECT_EQ(format, CF_BITMAP);
    ASSERT_EQ(clipboard.Fake.Held.count(CF_GIF), 1u);
    EXPECT_EQ(clipboard.Fake.Held[CF_GIF], SaveToBytes(image));

    TGIFImage pasted;
    // With null data, the GIF is read back from the installed clipboard, and all three frames must
    // return.
    pasted.LoadFromClipboardFormat(CF_GIF, nullptr, nullptr);
    EXPECT_EQ(pasted.Images()->GetCount(), 3);
    TGIFImage fromBitmap;
    // The bitmap handed out by the save becomes a single frame with the same pixels as the first
    // frame.
    fromBitmap.LoadFromClipboardFormat(CF_BITMAP, &data, nullptr);
    ASSERT_EQ(fromBitmap.Images()->GetCount(), 1);
    EXPECT_EQ(fromBitmap.GetBitmap()->Pixel(1, 1), image.GetBitmap()->Pixel(1, 1));

    // Refused: an error; no memory: nothing and no error.
    clipboard.Fake.Held.clear();
    clipboard.Fake.Refuse = true;
    // A clipboard that refuses the data raises sFailedPaste.
    EXPECT_EQ(ErrorOf([&] { image.SaveToClipboardFormat(format, data, palette); }), sFailedPaste);
    DeleteObject(palette);
    clipboard.Fake.Refuse = false;
    clipboard.Fake.NoMemory = true;
    // When no block can be allocated, the save returns without error and stores nothing under
    // CF_GIF.
    EXPECT_EQ(ErrorOf([&] { image.SaveToClipboardFormat(format, data, palette); }), "");
    DeleteObject(palette);
    EXPECT_EQ(clipboard.Fake.Held.count(CF_GIF), 0u);
    // An empty image gives nothing.
    TGIFImage empty;
    format = 0;
    // An empty image leaves the format untouched at 0.
    empty.SaveToClipboardFormat(format, data, palette);
    EXPECT_EQ(format, 0u);
}

TEST(GIFGraphic, HostileClipboardDataIsRefusedWithAnError) {
    InstalledClipboard clipboard;
    const struct {
        const char* Name;
        unsigned Format;
        Bytes Data;
    } cases[] = {
        {"empty GIF", CF_GIF, {}},
        {"header only", CF_GIF, Hex("47 49 46 38 39 61 FF FF FF FF F7 00 00")},
        {"garbage", CF_GIF, Bytes(64, 0xEE)},
        {"empty bitmap", CF_BITMAP, {}},
        {"bitmap of a huge size",
         CF_BITMAP,
         Hex("42 4D 3E 00 00 00 00 00 00 00 36 00 00 00 28 00 00 00 FF FF FF 7F FF FF FF 7F 01 00 18 00 00 00 00 00"
             " 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TGIFImage image;
        // Warnings are swallowed here, so the non-empty result must come from a thrown exception.
        image.OnWarning = [](TObject*, TGIFSeverity, const std::string&) {};
        // Every case, whether truncated, random or of an absurd size, must end in an exception
        // rather than a crash or a silent load.
        EXPECT_NE(ErrorOf([&] { image.LoadFromClipboardFormat(c.Format, &c.Data, nullptr); }), "");
    }
    TGIFImage image;
    const Bytes some = Hex("00");
    // An unknown format number gets the unsupported-clipboard-format message.
    EXPECT_EQ(ErrorOf([&] { image.LoadFromClipboardFormat(99, &some, nullptr); }), "未支持的剪贴板格式");
    // CF_GIF with null data reads the installed clipboard, which holds nothing in this test, and
    // gets the same message.
    EXPECT_EQ(ErrorOf([&] { image.LoadFromClipboardFormat(CF_GIF, nullptr, nullptr); }), "未支持的剪贴板格式")
        << "nothing on the clipboard";
}
