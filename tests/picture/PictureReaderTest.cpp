// Reading pictures made by independent tools (PIL, ImageMagick, tiffcp, a
// hand-written BMP header): every variant decodes to the picture it holds;
// a JPEG or PNG whose picture data are whole but whose end is missing or
// damaged is shown with one warning; other damaged, truncated and oversized
// files are refused with EPictureError or shown with what was wrong.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>

#include "platform/core/Exceptions.h"
#include "platform/core/LittleEndian.h"
#include "platform/picture/PictureReader.h"
#include "tests/picture/PictureTestSupport.h"
#include "tests/support/RunTool.h"
#include "tests/support/TempDir.h"

using namespace picture_test;

namespace {

// One generated file, the PPM it should decode to, and the largest and mean difference that
// Compare may report for it, which lets lossy formats differ slightly.
struct Variant {
    std::string File;
    std::string Expected;
    int TolMax = 0;
    double TolMean = 0;
};

class PictureFiles : public ::testing::Test {
protected:
    // Runs make_pictures.py once for the whole suite, writing every test file into a fresh
    // temporary directory. It then reads manifest.txt as whitespace-separated groups of file,
    // expected file, maximum and mean tolerance. The script's combined output is kept for SetUp's
    // failure message.
    static void SetUpTestSuite() {
        Dir = new TempDir;
        const ToolResult made =
            RunTool({"/usr/bin/python3", MORPH_SOURCE_DIR "/tests/picture/make_pictures.py", Dir->Path()});
        MakeOutput = made.Out + made.Err;
        std::ifstream manifest(Dir->File("manifest.txt"));
        Variant v;
        while (manifest >> v.File >> v.Expected >> v.TolMax >> v.TolMean) Variants.push_back(v);
    }
    // Deletes the directory and clears the shared state, so nothing from this suite outlives it.
    static void TearDownTestSuite() {
        delete Dir;
        Dir = nullptr;
        Variants.clear();
    }
    // An empty manifest means the script failed. Each fixture test then stops here with the
    // script's output, instead of passing over no files.
    void SetUp() override { ASSERT_FALSE(Variants.empty()) << "make_pictures.py failed:\n" << MakeOutput; }

    // Every file name is resolved inside the suite's temporary directory.
    static std::string PathOf(const std::string& name) { return Dir->File(name); }
    static std::vector<std::uint8_t> Bytes(const std::string& name) { return FileBytes(PathOf(name)); }

    static TempDir* Dir;
    static std::vector<Variant> Variants;
    static std::string MakeOutput;
};

// Storage for the suite-wide state that SetUpTestSuite fills and TearDownTestSuite clears.
TempDir* PictureFiles::Dir = nullptr;
std::vector<Variant> PictureFiles::Variants;
std::string PictureFiles::MakeOutput;

// Sizes are asserted first, so differences are only measured between pictures of equal size; the
// tolerances come from the manifest line.
TEST_F(PictureFiles, EveryVariantDecodesToItsPicture) {
    for (const Variant& v : Variants) {
        SCOPED_TRACE(v.File);
        TBitmap picture;
        std::string error;
        ASSERT_TRUE(TryReadPictureFile(PathOf(v.File), &picture, &error)) << error;
        EXPECT_EQ(picture.PixelFormat(), pf24bit);
        TBitmap expected = ReadPpm(PathOf(v.Expected));
        ASSERT_EQ(picture.Width(), expected.Width());
        ASSERT_EQ(picture.Height(), expected.Height());
        Difference d = Compare(picture, expected);
        EXPECT_LE(d.Max, v.TolMax);
        EXPECT_LE(d.Mean, v.TolMean);
    }
}

// A PNG named .jpg and a BMP named .TIF both decode by their signatures and must match the same
// expected picture exactly.
TEST_F(PictureFiles, ContentChoosesTheFormatBeforeTheExtension) {
    std::vector<std::uint8_t> png = Bytes("png_rgb.png");
    TBitmap expected = ReadPpm(PathOf("exp_rgb.ppm"));
    EXPECT_EQ(Compare(ReadPicture(png, "photo.jpg"), expected).Max, 0);
    EXPECT_EQ(Compare(ReadPicture(Bytes("bmp_24.bmp"), "photo.TIF"), expected).Max, 0);

    // Bytes of no known format: the extension picks the decoder, which then
    // says what is wrong; without a known extension the format is unknown.
    std::vector<std::uint8_t> junk(200, 0x5A);
    // EPictureUnsupported is caught first, so a read that ignored the extension is told apart from
    // the PNG decoder's own error, whose text must name PNG.
    try {
        ReadPicture(junk, "photo.PNG");
        FAIL() << "junk read as PNG";
    } catch (const EPictureUnsupported&) {
        FAIL() << "PNG extension ignored";
    } catch (const EPictureError& e) {
        EXPECT_NE(std::string(e.what()).find("PNG"), std::string::npos) << e.what();
    }
    // With an unknown extension, both junk and a null buffer of length 0 are unsupported. An empty
    // buffer named .jpg goes to the JPEG decoder and fails there.
    EXPECT_THROW(ReadPicture(junk, "photo.xyz"), EPictureUnsupported);
    EXPECT_THROW(ReadPicture(nullptr, 0, "photo.xyz"), EPictureUnsupported);
    EXPECT_THROW(ReadPicture(std::vector<std::uint8_t>{}, "empty.jpg"), EPictureError);
}

TEST(PictureFormats, AreToldBySignatureAndByExtension) {
    auto detect = [](const std::string& s) {
        return DetectPictureFormat(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
    };
    EXPECT_EQ(detect(std::string("\xFF\xD8\xFF\xE0", 4)), TPictureFormat::Jpeg);
    EXPECT_EQ(detect("\x89PNG\r\n\x1A\n...."), TPictureFormat::Png);
    EXPECT_EQ(detect("GIF89a......"), TPictureFormat::Gif);
    EXPECT_EQ(detect(std::string("II*\0\x08\0\0\0", 8)), TPictureFormat::Tiff);
    EXPECT_EQ(detect(std::string("MM\0*\0\0\0\x08", 8)), TPictureFormat::Tiff);
    // The letters BM alone do not make a BMP: the accepted header here also carries 40 at offset
    // 14, and the text starting with BMW is refused.
    EXPECT_EQ(detect(std::string("BM\0\0\0\0\0\0\0\0\0\0\0\0\x28\0\0\0", 18)), TPictureFormat::Bmp);
    EXPECT_EQ(detect("BMW is a car, not a bitmap"), TPictureFormat::Unknown);
    EXPECT_EQ(detect(""), TPictureFormat::Unknown);
    // Only the last extension counts, in any letter case, and dots in directory names are ignored.
    EXPECT_EQ(PictureFormatFromName("/a.b/Frame.JPEG"), TPictureFormat::Jpeg);
    EXPECT_EQ(PictureFormatFromName("x.TiFf"), TPictureFormat::Tiff);
    EXPECT_EQ(PictureFormatFromName("x.png.bak"), TPictureFormat::Unknown);
    EXPECT_EQ(PictureFormatFromName("/dir.jpg/noext"), TPictureFormat::Unknown);
}

// GIF pictures read through the project's GIF codec: the first frame on its
// logical screen, transparent pixels white, compared with PIL's decoding.
TEST_F(PictureFiles, GifFirstFrameMatchesPil) {
    // ImageMagick reduces the RGB source to a 64-colour GIF, and PIL decodes that GIF into a PNG
    // reference. Our first-frame decoding must match the reference byte for byte.
    const std::string made = PathOf("made.gif"), ref = PathOf("made_ref.png");
    ASSERT_EQ(RunTool({"/usr/bin/convert", PathOf("src_rgb.png"), "-colors", "64", made}).Status, 0);
    ASSERT_EQ(RunTool({"/usr/bin/python3", "-c",
                       "from PIL import Image; Image.open('" + made + "').convert('RGB').save('" + ref + "')"})
                  .Status,
              0);
    const TBitmap ours = ReadPictureFile(made), theirs = ReadPictureFile(ref);
    ASSERT_EQ(ours.Width(), theirs.Width());
    ASSERT_EQ(ours.Height(), theirs.Height());
    EXPECT_EQ(ours.Bits(), theirs.Bits());

    // An animation with a transparent first frame placed inside a larger screen.
    const std::string anim = PathOf("anim.gif");
    const std::string script = PathOf("anim.py");
    {
        std::ofstream py(script);
        // The palette holds black at index 0, which is saved as transparent, then two colours.
        // Frame a is all index 1 except its corner at index 0, and frame b is all index 2.
        py << "import sys\nfrom PIL import Image\n"
              "pal = [0,0,0, 200,10,20, 10,200,30] + [0]*759\n"
              "a = Image.new('P', (4, 3), 1); a.putpalette(pal); a.putpixel((0, 0), 0)\n"
              "b = Image.new('P', (4, 3), 2); b.putpalette(pal)\n"
              "a.save(sys.argv[1], save_all=True, append_images=[b], transparency=0, duration=50, loop=0)\n";
    }
    ASSERT_EQ(RunTool({"/usr/bin/python3", script, anim}).Status, 0);
    const TBitmap frame = ReadPictureFile(anim);
    ASSERT_EQ(frame.Width(), 4);
    EXPECT_EQ(At(frame, 0, 0), (Rgb{255, 255, 255}));  // transparent: white
    EXPECT_EQ(At(frame, 1, 0), (Rgb{200, 10, 20}));     // the first frame, not the second
}

TEST_F(PictureFiles, DamagedGifIsRefusedAndChangesNothing) {
    TBitmap before = Pattern(3, 3);
    TBitmap picture = before;
    std::string error;
    // A GIF header for a 4 x 3 screen whose flag byte announces a global colour table, followed by
    // fewer bytes than that table needs.
    WriteBytes(PathOf("bad.gif"), {'G', 'I', 'F', '8', '9', 'a', 4, 0, 3, 0, 0x80, 0, 0, 1, 2, 3});
    EXPECT_THROW(ReadPictureFile(PathOf("bad.gif")), EPictureError);
    // The Try form must fail with a message and leave the picture it was handed as it was.
    EXPECT_FALSE(TryReadPictureFile(PathOf("bad.gif"), &picture, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(picture.Bits(), before.Bits());  // untouched on failure
}

TEST_F(PictureFiles, MissingFileIsAnError) {
    // A missing file throws EFOpenError rather than a picture error. The Try form returns false
    // and leaves the picture empty.
    EXPECT_THROW(ReadPictureFile(PathOf("no such file.png")), EFOpenError);
    std::string error;
    TBitmap picture;
    EXPECT_FALSE(TryReadPictureFile(PathOf("no such file.png"), &picture, &error));
    EXPECT_TRUE(picture.Empty());
}

// ---- damaged files

const char* const kSeeds[] = {"jpeg_baseline.jpg", "jpeg_progressive.jpg", "jpeg_cmyk_im.jpg", "png_rgb.png",
                              "png_interlaced.png", "png_palette_trns.png", "tiff_lzw.tif", "tiff_jpeg.tif",
                              "tiff_tiled.tif", "bmp_24.bmp", "bmp_8.bmp", "bmp_32alpha.bmp"};

// Refused, or (a JPEG or PNG cut after its picture data) shown with what
// was wrong; never shown as if whole. Where exactly the line runs: below.
TEST_F(PictureFiles, TruncatedFilesAreNeverShownSilently) {
    // Each seed is cut to three quarters, half, 40 and 12 bytes. A read that returns must carry at
    // least one warning; EPictureError is accepted, and any other exception escapes and fails the
    // test.
    for (const char* name : kSeeds) {
        std::vector<std::uint8_t> whole = Bytes(name);
        for (std::size_t keep : {whole.size() * 3 / 4, whole.size() / 2, std::size_t(40), std::size_t(12)}) {
            SCOPED_TRACE(std::string(name) + " cut to " + std::to_string(keep));
            std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + std::ptrdiff_t(keep));
            try {
                TPictureWarnings warnings;
                ReadPicture(cut, name, &warnings);
                EXPECT_FALSE(warnings.empty());
            } catch (const EPictureError&) {
            }
        }
    }
}

TEST_F(PictureFiles, DamagedHeadersAreRefused) {
    // Offsets count from the file's start, or for JPEG from its frame
    // header (FF C0: length, precision, height, width, components).
    struct Damage {
        const char* File;
        std::size_t Offset;
        std::uint8_t Value;
    };
    // Each case overwrites one byte of an otherwise valid file.
    const Damage cases[] = {
        {"png_rgb.png", 29, 0x00},       // IHDR's CRC no longer matches
        {"png_rgb.png", 24, 0x07},       // bit depth 7
        {"bmp_24.bmp", 28, 0x07},        // 7 bits per pixel
        {"bmp_24.bmp", 14, 0x33},        // info header size 51
        {"tiff_lzw.tif", 4, 0xF0},       // first directory beyond the end
        {"jpeg_baseline.jpg", 4, 0x07},  // 7-bit samples
        {"jpeg_baseline.jpg", 9, 0x02},  // two components
    };
    for (const Damage& d : cases) {
        SCOPED_TRACE(std::string(d.File) + " @" + std::to_string(d.Offset));
        std::vector<std::uint8_t> bytes = Bytes(d.File);
        std::size_t base = 0;
        // For JPEG, the base is the first FF C0 frame marker, found by scanning. If there is none,
        // base stops at the last byte and the assertion below ends the case.
        if (DetectPictureFormat(bytes.data(), bytes.size()) == TPictureFormat::Jpeg)
            while (base + 1 < bytes.size() && !(bytes[base] == 0xFF && bytes[base + 1] == 0xC0)) ++base;
        ASSERT_LT(base + d.Offset, bytes.size());
        bytes[base + d.Offset] = d.Value;
        // Each damaged header must be refused, not decoded into some picture.
        EXPECT_THROW(ReadPicture(bytes, d.File), EPictureError);
    }
}

// Random damage: every outcome is a picture or an EPictureError, under the
// sanitizers, never a crash or another exception.
TEST_F(PictureFiles, RandomDamageNeverCrashes) {
    // A fixed seed and a 64-bit linear congruential step, keeping the high 31 bits, so every run
    // damages the same bytes in the same way.
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    auto next = [&]() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return std::uint32_t(state >> 33);
    };
    for (const char* name : kSeeds) {
        std::vector<std::uint8_t> whole = Bytes(name);
        for (int round = 0; round < 120; ++round) {
            std::vector<std::uint8_t> bytes = whole;
            // One to four random bytes are overwritten. Every fifth round, the file is also cut to
            // a random length below its size, which can be zero.
            int hits = 1 + int(next() % 4);
            for (int i = 0; i < hits; ++i) bytes[next() % bytes.size()] = std::uint8_t(next());
            if (round % 5 == 4) bytes.resize(next() % bytes.size());
            try {
                TBitmap picture = ReadPicture(bytes, name);
                // A returned picture must be 24-bit. Any other std::exception is recorded, and the
                // remaining rounds still run.
                ASSERT_EQ(picture.PixelFormat(), pf24bit);
            } catch (const EPictureError&) {
            } catch (const std::exception& e) {
                ADD_FAILURE() << name << " round " << round << ": " << e.what();
            }
        }
    }
}

// ---- declared sizes beyond the limits

void PutBE32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    // Writes v big-endian, most significant byte first, as PNG fields are stored.
    for (int i = 0; i < 4; ++i) b[at + std::size_t(i)] = std::uint8_t(v >> (24 - 8 * i));
}

// The bitwise reflected CRC-32 that PNG chunks carry. The mask 0u - (c & 1u) is all ones only when
// the low bit is set, so the polynomial is XORed in only then.
std::uint32_t Crc32(const std::uint8_t* p, std::size_t n) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return c ^ 0xFFFFFFFFu;
}

// No name is passed, so the format comes from the bytes alone. Any EPictureError passes, whatever
// its text.
void ExpectTooLarge(const std::vector<std::uint8_t>& bytes, const char* what) {
    SCOPED_TRACE(what);
    try {
        ReadPicture(bytes);
        ADD_FAILURE() << "accepted";
    } catch (const EPictureError& e) {
        SUCCEED() << e.what();
    }
}

TEST_F(PictureFiles, HugeDeclaredSizesAreRefusedBeforeAllocating) {
    // JPEG: the frame header after FF C0 holds precision, then height and
    // width, big-endian.
    std::vector<std::uint8_t> jpeg = Bytes("jpeg_baseline.jpg");
    // Finds the first FF C0 frame marker; i + 9 < size keeps every written byte inside the file.
    for (std::size_t i = 2; i + 9 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
            jpeg[i + 5] = 0xEA;  // height 60000
            jpeg[i + 6] = 0x60;
            jpeg[i + 7] = 0xEA;  // width 60000
            jpeg[i + 8] = 0x60;
            break;
        }
    ExpectTooLarge(jpeg, "JPEG 60000 x 60000");

    // PNG: IHDR data at 16, its CRC at 29 over bytes 12..28.
    for (std::uint32_t side : {60000u, 100000u, 0x7FFFFFFFu}) {
        std::vector<std::uint8_t> png = Bytes("png_rgb.png");
        // Width and height both get the same side, then the IHDR CRC is recomputed, so only the
        // declared size is wrong.
        PutBE32(png, 16, side);
        PutBE32(png, 20, side);
        PutBE32(png, 29, Crc32(&png[12], 17));
        ExpectTooLarge(png, ("PNG side " + std::to_string(side)).c_str());
    }

    // TIFF, little-endian, one directory of 9 entries (tag, type, count,
    // value): a grey picture of 60000 x 60000 in one strip.
    std::vector<std::uint8_t> tiff = {'I', 'I', 42, 0, 8, 0, 0, 0, 9, 0};
    // Each entry is 12 bytes: tag, type, a count of 1 and the value itself. Types 3 and 4 are the
    // TIFF SHORT and LONG types, and a little-endian SHORT fits in the low bytes of the value
    // field.
    auto entry = [&](std::uint16_t tag, std::uint16_t type, std::uint32_t value) {
        AppendLE16(tiff, tag);
        AppendLE16(tiff, type);
        AppendLE32(tiff, 1);
        AppendLE32(tiff, value);
    };
    entry(256, 4, 60000);      // ImageWidth
    entry(257, 4, 60000);      // ImageLength
    entry(258, 3, 8);          // BitsPerSample
    entry(259, 3, 1);          // Compression: none
    entry(262, 3, 1);          // Photometric: black is zero
    entry(273, 4, 200);        // StripOffsets
    entry(277, 3, 1);          // SamplesPerPixel
    entry(278, 4, 60000);      // RowsPerStrip
    // 60000 * 60000 = 3600000000 bytes, one byte per grey pixel.
    entry(279, 4, 3600000000u);  // StripByteCounts
    // Adds the zero next-directory offset and 100 padding bytes. The file is then 222 bytes, so
    // offset 200 lies inside it but the declared strip does not.
    tiff.resize(tiff.size() + 4 + 100, 0);
    ExpectTooLarge(tiff, "TIFF 60000 x 60000");

    // BMP: the 54-byte headers of a 24-bit picture and a few pixels.
    for (auto [w, h] : {std::pair<std::uint32_t, std::uint32_t>{60000, 60000}, {70000, 1}, {1, 70000},
                        {1, 0x80000000u}}) {
        // 54 bytes of file header and info header, then 64 zero pixel bytes. The fields set are
        // file size at 2, pixel offset at 10, info header size at 14, width at 18, height at 22,
        // one plane at 26 and 24 bits at 28. A height of 0x80000000 is the most negative 32-bit
        // value when read as signed.
        std::vector<std::uint8_t> bmp(54 + 64, 0);
        bmp[0] = 'B';
        bmp[1] = 'M';
        PutLE32(bmp.data() + 2, std::uint32_t(bmp.size()));
        PutLE32(bmp.data() + 10, 54);
        PutLE32(bmp.data() + 14, 40);
        PutLE32(bmp.data() + 18, w);
        PutLE32(bmp.data() + 22, h);
        bmp[26] = 1;
        bmp[28] = 24;
        ExpectTooLarge(bmp, ("BMP " + std::to_string(w) + " x " + std::to_string(h)).c_str());
    }
}

// ---- files whose end is missing or damaged

using Octets = std::vector<std::uint8_t>;

// The first n bytes of b; n must not exceed b.size().
Octets Head(const Octets& b, std::size_t n) { return Octets(b.begin(), b.begin() + std::ptrdiff_t(n)); }

// Reads the big-endian 32-bit value at position at.
std::uint32_t GetBE32(const Octets& b, std::size_t at) {
    return std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 | std::uint32_t(b[at + 2]) << 8 | b[at + 3];
}

// A JPEG file's last scan: its SOS marker and its data, which run up to the
// end marker (FF D9) closing the file.
struct JpegScan {
    std::size_t Marker = 0, Data = 0, End = 0;
};
// Expects the file to end with FF D9, then searches backwards for the last FF DA. Data skips the
// marker and its segment, whose big-endian length counts its own two bytes; End is where FF D9
// begins.
JpegScan LastScan(const Octets& b) {
    JpegScan s;
    EXPECT_TRUE(b.size() > 4 && b[b.size() - 2] == 0xFF && b.back() == 0xD9) << "no end marker";
    for (std::size_t i = b.size() - 2; i > 0 && !s.Marker; --i)
        if (b[i] == 0xFF && b[i + 1] == 0xDA) s.Marker = i;
    s.Data = s.Marker + 2 + (std::size_t(b[s.Marker + 2]) << 8 | b[s.Marker + 3]);
    s.End = b.size() - 2;
    return s;
}

// A PNG chunk: At is where its length field is; its data follow at At + 8,
// its CRC at At + 8 + Length.
struct PngChunk {
    std::string Type;
    std::size_t At = 0, Length = 0;
};
// Walks the chunks from byte 8, just after the signature. Each chunk takes 12 bytes plus its data,
// and the walk stops once fewer than 12 bytes remain at the next chunk's start.
std::vector<PngChunk> Chunks(const Octets& b) {
    std::vector<PngChunk> out;
    for (std::size_t at = 8; at + 12 <= b.size(); at += 12 + out.back().Length)
        out.push_back({std::string(b.begin() + std::ptrdiff_t(at + 4), b.begin() + std::ptrdiff_t(at + 8)), at,
                       GetBE32(b, at)});
    return out;
}
// Returns the first chunk of that type; if there is none, it records a failure and returns an
// empty chunk.
PngChunk Chunk(const Octets& b, const std::string& type) {
    for (const PngChunk& c : Chunks(b))
        if (c.Type == type) return c;
    ADD_FAILURE() << "no " << type << " chunk";
    return {};
}
// The first chunk after the image data (ImageMagick writes text there).
PngChunk AfterImageData(const Octets& b) {
    // Steps back to just after the last IDAT. The chunk found there must exist, and must not be
    // IEND, so that a chunk with data sits between the image data and the end.
    std::vector<PngChunk> all = Chunks(b);
    std::size_t i = all.size();
    while (i > 0 && all[i - 1].Type != "IDAT") --i;
    EXPECT_TRUE(i > 0 && i + 1 < all.size() && all[i].Type != "IEND") << "no chunk after IDAT";
    return i < all.size() ? all[i] : PngChunk{};
}

// What a damaged ending must lead to; the Refused and NotSilent checks also hold the error text to
// the program's own words.
enum class Outcome {
    ShownWhole,  // the whole file's picture; one warning, or none when Warning is null
    Refused,     // EPictureError
    NotSilent,   // refused, or shown with a first warning as Warning says
};

struct Ending {
    const char* File;
    const char* Damage;
    // Builds the damaged bytes from the whole file's bytes.
    std::function<Octets(const Octets&)> Make;
    Outcome Expect;
    const char* Warning;  // the exact line
};

// JPEG endings show the picture when only the end marker is missing or cut. They are refused when
// any scan byte is lost at the end, and removing bytes inside the scan may be refused or shown
// with a data warning. PNG endings show the picture when only IEND, or the chunk after IDAT, is
// missing, cut or has a bad CRC, each with its own warning. They are refused when IDAT itself is
// cut.
const Ending kEndings[] = {
    // JPEG: PIL's baseline and ImageMagick's progressive file.
    {"jpeg_baseline.jpg", "whole", [](const Octets& b) { return b; }, Outcome::ShownWhole, nullptr},
    {"jpeg_baseline.jpg", "end marker removed", [](const Octets& b) { return Head(b, LastScan(b).End); },
     Outcome::ShownWhole, "JPEG 图片缺少结束标记"},
    {"jpeg_baseline.jpg", "end marker cut to its first byte", [](const Octets& b) { return Head(b, b.size() - 1); },
     Outcome::ShownWhole, "JPEG 图片缺少结束标记"},
    {"jpeg_baseline.jpg", "cut in the middle of the scan",
     [](const Octets& b) { JpegScan s = LastScan(b); return Head(b, (s.Data + s.End) / 2); }, Outcome::Refused,
     nullptr},
    {"jpeg_baseline.jpg", "the scan's last byte gone with the end marker",
     [](const Octets& b) { return Head(b, LastScan(b).End - 1); }, Outcome::Refused, nullptr},
    {"jpeg_baseline.jpg", "20 bytes taken out of the scan, end marker kept",
     [](const Octets& b) {
         // Removes 20 bytes from the middle of the last scan, so the file still ends with FF D9.
         JpegScan s = LastScan(b);
         Octets out = b;
         auto middle = out.begin() + std::ptrdiff_t((s.Data + s.End) / 2);
         out.erase(middle, middle + 20);
         return out;
     },
     Outcome::NotSilent, "JPEG 图片数据损坏"},
    {"jpeg_progressive.jpg", "whole", [](const Octets& b) { return b; }, Outcome::ShownWhole, nullptr},
    {"jpeg_progressive.jpg", "end marker removed", [](const Octets& b) { return Head(b, LastScan(b).End); },
     Outcome::ShownWhole, "JPEG 图片缺少结束标记"},
    {"jpeg_progressive.jpg", "cut in the middle of the last scan",
     [](const Octets& b) { JpegScan s = LastScan(b); return Head(b, (s.Data + s.End) / 2); }, Outcome::Refused,
     nullptr},
    {"jpeg_progressive.jpg", "the last scan's last byte gone with the end marker",
     [](const Octets& b) { return Head(b, LastScan(b).End - 1); }, Outcome::Refused, nullptr},
    {"jpeg_progressive.jpg", "cut before the last scan", [](const Octets& b) { return Head(b, LastScan(b).Marker); },
     Outcome::Refused, nullptr},

    // PNG: ImageMagick's files, text chunks after the image data.
    {"png_rgb.png", "whole", [](const Octets& b) { return b; }, Outcome::ShownWhole, nullptr},
    {"png_rgb.png", "IEND removed", [](const Octets& b) { return Head(b, Chunk(b, "IEND").At); },
     Outcome::ShownWhole, "PNG 图片缺少结束块"},
    {"png_rgb.png", "IEND's CRC wrong",
     [](const Octets& b) {
         Octets out = b;
         // IEND carries no data, so its CRC starts right at At + 8.
         out[Chunk(b, "IEND").At + 8] ^= 0x5A;
         return out;
     },
     Outcome::ShownWhole, "PNG 图片结尾损坏"},
    {"png_rgb.png", "cut inside the chunk after the image data",
     [](const Octets& b) {
         PngChunk c = AfterImageData(b);
         // Cuts halfway through that chunk's data, so its CRC and IEND are lost.
         return Head(b, c.At + 8 + c.Length / 2);
     },
     Outcome::ShownWhole, "PNG 图片缺少结束块"},
    {"png_rgb.png", "CRC of the chunk after the image data wrong",
     [](const Octets& b) {
         PngChunk c = AfterImageData(b);
         Octets out = b;
         // Flips bits in the first byte of that chunk's CRC; its data stay intact.
         out[c.At + 8 + c.Length] ^= 0x5A;
         return out;
     },
     Outcome::ShownWhole, "PNG 图片数据损坏"},
    {"png_rgb.png", "cut in the middle of IDAT",
     [](const Octets& b) {
         PngChunk c = Chunk(b, "IDAT");
         // Cuts halfway through the first IDAT's data, so the picture data are incomplete.
         return Head(b, c.At + 8 + c.Length / 2);
     },
     Outcome::Refused, nullptr},
    {"png_rgb.png", "one row fewer declared than the image data hold",
     [](const Octets& b) {
         Octets out = b;  // IHDR's height at 20, its CRC at 29 over bytes 12..28
         // The header stays valid, but the image data now hold one row more than it declares.
         PutBE32(out, 20, GetBE32(out, 20) - 1);
         PutBE32(out, 29, Crc32(&out[12], 17));
         return out;
     },
     Outcome::NotSilent, "PNG 图片数据损坏"},
    {"png_interlaced.png", "whole", [](const Octets& b) { return b; }, Outcome::ShownWhole, nullptr},
    {"png_interlaced.png", "IEND removed", [](const Octets& b) { return Head(b, Chunk(b, "IEND").At); },
     Outcome::ShownWhole, "PNG 图片缺少结束块"},
    {"png_interlaced.png", "cut in the middle of IDAT",
     [](const Octets& b) {
         PngChunk c = Chunk(b, "IDAT");
         return Head(b, c.At + 8 + c.Length / 2);
     },
     Outcome::Refused, nullptr},
};

// "Shown whole" means equal to the whole file as PIL reads it.
TEST_F(PictureFiles, AFileEndingEarlyIsShownOnlyWhenItsPictureDataAreWhole) {
    // PIL's decoding of each undamaged file is made once and cached by file name.
    std::map<std::string, TBitmap> pil;
    for (const Ending& e : kEndings) {
        SCOPED_TRACE(std::string(e.File) + ", " + e.Damage);
        Octets bytes = e.Make(Bytes(e.File));
        TPictureWarnings warnings;
        // Refused cases must throw EPictureError whose text has no lowercase ASCII letter;
        // uppercase format names such as PNG still pass.
        if (e.Expect == Outcome::Refused) {
            try {
                ReadPicture(bytes, e.File, &warnings);
                ADD_FAILURE() << "read";
            } catch (const EPictureError& error) {
                // The program's own words: no library's English text.
                const std::string text = error.what();
                EXPECT_TRUE(std::none_of(text.begin(), text.end(), [](char c) { return c >= 'a' && c <= 'z'; }))
                    << text;
            }
            continue;
        }
        TBitmap picture;
        // A NotSilent case may throw; a ShownWhole case that throws fails.
        try {
            picture = ReadPicture(bytes, e.File, &warnings);
        } catch (const EPictureError& error) {
            EXPECT_EQ(e.Expect, Outcome::NotSilent) << error.what();
            continue;
        }
        // A NotSilent case that returns must carry a warning, and its first warning must be the
        // expected line exactly.
        if (e.Expect == Outcome::NotSilent) {
            ASSERT_FALSE(warnings.empty());
            EXPECT_EQ(warnings[0], e.Warning);
            continue;
        }
        // PIL decodes the undamaged file on disk, which is the reference for every damaged variant
        // of it.
        if (!pil.count(e.File)) {
            std::string ppm = PathOf(std::string(e.File) + ".pil.ppm");
            ASSERT_EQ(RunTool({"/usr/bin/python3", "-c",
                               "from PIL import Image; Image.open('" + PathOf(e.File) + "').convert('RGB').save('" +
                                   ppm + "')"})
                          .Status,
                      0);
            pil[e.File] = ReadPpm(ppm);
        }
        // A shown picture must equal PIL's decoding exactly. There must then be exactly one
        // warning when Warning is set, and none otherwise.
        EXPECT_EQ(Compare(picture, pil[e.File]).Max, 0);
        ASSERT_EQ(warnings.size(), e.Warning ? 1u : 0u);
        if (e.Warning) {
            EXPECT_EQ(warnings[0], e.Warning);
        }
    }
}

// ---- PNG as RGBA

TEST_F(PictureFiles, PngAsRgbaBottomRowFirstWithAlphaZeroWhereNone) {
    // Must match how the generator drew png_rgba.png: red rises with x, green with y, blue is 255
    // minus their mean, and alpha cycles through 0, 64, 128 and 255 every four columns.
    const int W = 41, H = 29;
    auto source = [&](int x, int y) {
        int r = x * 255 / (W - 1), g = y * 255 / (H - 1), b = 255 - (r + g) / 2;
        static const int alpha[4] = {0, 64, 128, 255};
        return std::array<int, 4>{r, g, b, alpha[(x / 4) % 4]};
    };
    TRgbaPixels rgba = ReadPngRgbaFile(PathOf("png_rgba.png"));
    ASSERT_EQ(rgba.Width, W);
    ASSERT_EQ(rgba.Height, H);
    ASSERT_EQ(rgba.Bytes.size(), std::size_t(W * H * 4));
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            // Rows are stored bottom row first: source row y sits at stored row H - 1 - y, four
            // bytes per pixel in R, G, B, A order.
            const std::uint8_t* p = &rgba.Bytes[std::size_t(((H - 1 - y) * W + x) * 4)];
            ASSERT_EQ((std::array<int, 4>{p[0], p[1], p[2], p[3]}), source(x, y)) << x << "," << y;
        }

    // A PNG without alpha gets alpha 0, not 255. This loop assumes png_rgb.png has the size and
    // colours of png_rgba.png, since it checks neither.
    TRgbaPixels opaque = ReadPngRgbaFile(PathOf("png_rgb.png"));
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const std::uint8_t* p = &opaque.Bytes[std::size_t(((H - 1 - y) * W + x) * 4)];
            auto s = source(x, y);
            ASSERT_EQ((std::array<int, 4>{p[0], p[1], p[2], p[3]}), (std::array<int, 4>{s[0], s[1], s[2], 0}));
        }

    // Transparency chunk: index 3 (x / 6 + y / 5 * 7 == 3 mod 16) has alpha 0.
    TRgbaPixels trns = ReadPngRgbaFile(PathOf("png_palette_trns.png"));
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            int index = (x / 6 + (y / 5) * 7) % 16;
            // Only the alpha byte is checked: 0 for palette index 3 and 255 for every other index.
            ASSERT_EQ(trns.Bytes[std::size_t(((H - 1 - y) * W + x) * 4 + 3)], index == 3 ? 0 : 255);
        }

    TRgbaPixels grey16 = ReadPngRgbaFile(PathOf("png_grey16.png"));
    // The last stored row is source row 0, and bytes 4 to 7 are its pixel at x = 1.
    const std::uint8_t* top = &grey16.Bytes[std::size_t((H - 1) * W * 4)];
    EXPECT_EQ((std::array<int, 4>{top[4], top[5], top[6], top[7]}), (std::array<int, 4>{5, 5, 5, 0}));

    std::vector<std::uint8_t> jpeg = Bytes("jpeg_baseline.jpg");
    // Non-PNG bytes are refused. A file missing IEND still gives the full pixels, while a file cut
    // in half is refused.
    EXPECT_THROW(ReadPngRgba(jpeg.data(), jpeg.size()), EPictureError);
    std::vector<std::uint8_t> cut = Bytes("png_rgba.png");
    std::vector<std::uint8_t> noEnd = Head(cut, Chunk(cut, "IEND").At);
    EXPECT_EQ(ReadPngRgba(noEnd.data(), noEnd.size()).Bytes, rgba.Bytes);
    cut.resize(cut.size() / 2);
    EXPECT_THROW(ReadPngRgba(cut.data(), cut.size()), EPictureError);
}

}  // namespace
