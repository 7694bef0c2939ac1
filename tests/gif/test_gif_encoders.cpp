// The code-stream writers: golden bytes, sub-block framing, interlace order,
// colour checks and the code patterns of both encoders.
#include <gtest/gtest.h>

#include <sstream>

#include "GIFTestSupport.h"
#include "tests/support/RunTool.h"
#include "tests/support/TempDir.h"

using namespace giftest;

namespace {

// The codes of a one-frame GIF file, as giflib's giftext -z lists them
// (three hex digits per code).
std::vector<int> CodesOf(const Bytes& gif) {
    TempDir dir;
    WriteFile(dir.File("f.gif"), gif);
    ToolResult r = RunTool({"/usr/bin/giftext", "-z", dir.File("f.gif")});
    EXPECT_EQ(r.Status, 0);
    // Lines of the form "00000: 100 005 102 ...".
    std::vector<int> codes;
    std::istringstream in(r.Out);
    std::string line;
    while (std::getline(in, line)) {
        if (line.size() < 7 || line[5] != ':' || line.find_first_not_of("0123456789abcdefABCDEF") != 5) continue;
        std::istringstream words(line.substr(6));
        std::string w;
        while (words >> w) codes.push_back(int(std::stoul(w, nullptr, 16)));
    }
    return codes;
}

Bytes OneFrameGIF(TGIFCompression compression, int bits, const Bytes& pixels, int width, int height) {
    TGIFImage image;
    image.Compression = compression;
    MakeIndexedImage(image, bits, pixels, width, height, false);
    return SaveToBytes(image);
}

// The data sub-blocks of encoded image data: the sizes of the blocks in
// order, the terminator not included. Fails when the framing is broken.
std::vector<int> BlockSizes(const Bytes& data) {
    std::vector<int> sizes;
    std::size_t pos = 1;
    while (pos < data.size() && data[pos] != 0) {
        sizes.push_back(data[pos]);
        pos += 1 + data[pos];
    }
    EXPECT_EQ(pos, data.size() - 1) << "terminator must be the last byte";
    return sizes;
}

}  // namespace

TEST(GIFEncoders, GoldenBytesBothEncoders) {
    struct Case {
        const char* name;
        int bits;
        int colors;
        Bytes pixels;
        int width, height;
        const char* expected;
    } cases[] = {
        {"ten pixels of 5", 8, 256, Bytes(10, 5), 10, 1, "08 07 00 0B 08 1C 48 30 20 00"},
        {"no pixel data", 8, 256, Bytes(), 0, 0, "08 02 01 01 00"},
        {"two colours use code size 2", 1, 2, Bytes(1, 1), 1, 1, "02 02 4C 01 00"},
        {"zero bits per pixel raised to 2", 0, 1, Bytes(1, 0), 1, 1, "02 02 44 01 00"},
    };
    for (const Case& c : cases) {
        for (TGIFCompression compression : {gcLZW, gcRLE}) {
            Bytes out = EncodeFrame(compression, c.bits, c.colors, c.pixels, c.width, c.height);
            EXPECT_EQ(ToHex(out), c.expected) << c.name << (compression == gcRLE ? " (RLE)" : " (LZW)");
        }
    }
}

TEST(GIFEncoders, SubBlocksAreFullUntilTheLast) {
    // Alternating colours with the run-length encoder keep every code at 9
    // bits, so the data grow by a few bytes per pixel count; each length
    // from 250 to 260 data bytes shows up.
    bool saw255 = false, saw256 = false;
    for (int n = 200; n < 240; ++n) {
        Bytes pixels(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) pixels[std::size_t(i)] = std::uint8_t(i % 2 ? 200 : 7);
        Bytes out = EncodeFrame(gcRLE, 8, 256, pixels, n, 1);
        std::vector<int> sizes = BlockSizes(out);
        int total = 0;
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            total += sizes[i];
            if (i + 1 < sizes.size()) {
                EXPECT_EQ(sizes[i], 255);
            }
        }
        if (total == 255) {
            saw255 = true;
            EXPECT_EQ(sizes.size(), 1u);
            EXPECT_EQ(out[out.size() - 2 - 255], 0xFF);
        }
        if (total == 256) {
            saw256 = true;
            ASSERT_EQ(sizes.size(), 2u);
            EXPECT_EQ(sizes[1], 1);
        }
    }
    EXPECT_TRUE(saw255);
    EXPECT_TRUE(saw256);
}

TEST(GIFEncoders, InterlacedRowOrder) {
    struct Case {
        int height;
        std::vector<int> order;
    } cases[] = {
        {3, {0, 2, 1}},
        {10, {0, 8, 4, 2, 6, 1, 3, 5, 7, 9}},
        {1, {0}},
    };
    for (const Case& c : cases) {
        Bytes pixels;
        for (int r = 0; r < c.height; ++r) pixels.push_back(std::uint8_t(r));
        for (TGIFCompression compression : {gcLZW, gcRLE}) {
            // Encoded interlaced, decoded as plain rows: the rows come in
            // the order the encoder wrote them.
            Bytes out = EncodeFrame(compression, 4, 16, pixels, 1, c.height, true);
            TMemoryStream stream(out);
            Bytes rows(std::size_t(c.height), 0xEE);
            TGIFDecoder decoder(stream, nullptr);
            decoder.Decode(rows.data(), 1, c.height, false);
            std::vector<int> got(rows.begin(), rows.end());
            EXPECT_EQ(got, c.order) << "height " << c.height;
        }
    }
}

TEST(GIFEncoders, PixelBeyondTheColourCountIsRefused) {
    for (TGIFCompression compression : {gcLZW, gcRLE}) {
        // A 5-entry local table is written as 8 entries, yet 5..7 are not colours.
        for (int bad : {5, 6, 7}) {
            TGIFImage image;
            image.Compression = compression;
            auto* frame = new TGIFSubImage(&image);
            image.Add(frame);
            for (int i = 0; i < 5; ++i) frame->ColorMap()->Add(RGBColor(std::uint8_t(i * 40), 0, 0));
            frame->DoSetBounds(0, 0, 600, 1);
            for (int i = 0; i < 600; ++i) frame->Data()[i] = std::uint8_t(1 + i % 2);
            frame->Data()[599] = std::uint8_t(bad);
            TMemoryStream stream;
            try {
                frame->Compress(stream);
                FAIL() << "value " << bad << " was accepted";
            } catch (const GIFException& e) {
                EXPECT_STREQ(e.what(), sInvalidColor);
            }
            // The code-size byte and the bytes packed so far are there; no
            // terminator.
            const Bytes& b = stream.Bytes();
            ASSERT_GE(b.size(), 2u);
            EXPECT_EQ(b[0], 3);
            EXPECT_NE(b.back(), 0) << "no terminator after a failed frame";
        }
    }
}

TEST(GIFEncoders, RunLengthAlternatingNeverWidens) {
    // 8 bits per pixel: after every 254 codes a clear code, so no code ever
    // needs 10 bits.
    Bytes pixels(3000);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = std::uint8_t(i % 2 ? 9 : 200);
    std::vector<int> codes = CodesOf(OneFrameGIF(gcRLE, 8, pixels, 100, 30));
    ASSERT_FALSE(codes.empty());
    std::vector<std::size_t> clears;
    for (std::size_t i = 0; i < codes.size(); ++i) {
        EXPECT_LT(codes[i], 512);
        if (codes[i] == 256) clears.push_back(i);
    }
    ASSERT_GE(clears.size(), 3u);
    for (std::size_t k = 1; k < clears.size(); ++k) EXPECT_EQ(clears[k] - clears[k - 1], 255u);
}

TEST(GIFEncoders, LZWClearsBeforeCode4095) {
    // Random 8-bit pixels fill the table several times over.
    Bytes pixels(60000);
    std::uint32_t seed = 12345;
    for (auto& p : pixels) {
        seed = seed * 1103515245u + 12345u;
        p = std::uint8_t(seed >> 16);
    }
    std::vector<int> codes = CodesOf(OneFrameGIF(gcLZW, 8, pixels, 300, 200));
    ASSERT_FALSE(codes.empty());
    // After a clear, entries 258..4094 are made by 3837 codes; the next code
    // finds the table full and is followed by the clear: 3838 codes apart.
    std::vector<std::size_t> clears;
    int highest = 0;
    for (std::size_t i = 0; i < codes.size(); ++i) {
        if (codes[i] == 256) clears.push_back(i);
        highest = std::max(highest, codes[i]);
    }
    ASSERT_GE(clears.size(), 3u);
    for (std::size_t k = 1; k < clears.size(); ++k) EXPECT_EQ(clears[k] - clears[k - 1], 3839u);
    EXPECT_LT(highest, 4095);
    EXPECT_GT(highest, 2047);
}

TEST(GIFEncoders, RunLengthRunsUseTheTable) {
    // One long run: after the clear, P, then the codes for runs of 2, 3, 4
    // ... pixels; far fewer codes than pixels.
    Bytes pixels(5000, 3);
    std::vector<int> codes = CodesOf(OneFrameGIF(gcRLE, 8, pixels, 100, 50));
    ASSERT_GE(codes.size(), 4u);
    EXPECT_EQ(codes[0], 256);
    EXPECT_EQ(codes[1], 3);
    EXPECT_EQ(codes[2], 258);
    EXPECT_EQ(codes[3], 259);
    EXPECT_LT(codes.size(), 200u);
}

TEST(GIFEncoders, StreamAdaptorRefusesReadAndSeek) {
    TMemoryStream target;
    TGIFStream bare(target);
    std::uint8_t b = 0;
    EXPECT_THROW(bare.Write(&b, 1), Exception);
    TGIFWriter writer(target);
    EXPECT_THROW(writer.Read(&b, 1), Exception);
    EXPECT_THROW(writer.Seek(0, soBeginning), Exception);
    try {
        writer.Seek(0, soBeginning);
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), sInvalidStream);
    }
}

TEST(GIFEncoders, IntegerSquareRootAndRunCodeCount) {
    struct Case {
        std::int64_t x, root;
    } roots[] = {{0, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 2}, {15, 3}, {16, 4}, {17, 4}, {1000000, 1000},
                 {999999, 999}, {4294967296LL, 65536}};
    for (const auto& c : roots) EXPECT_EQ(IntegerSquareRoot(c.x), c.root) << c.x;
    // Runs of 1, 2, 3 ... after a clear: 1 + 2 + 3 = 6 pixels take 3 codes.
    EXPECT_EQ(TRLEEncoder::RunCodeCount(6, 3837), 3);
    EXPECT_EQ(TRLEEncoder::RunCodeCount(7, 3837), 4);
    EXPECT_EQ(TRLEEncoder::RunCodeCount(1, 3837), 1);
    // With 3 codes between clears a run of 6 + 6 + 1 needs 3 + 3 + 1.
    EXPECT_EQ(TRLEEncoder::RunCodeCount(13, 3), 7);
}

TEST(GIFEncoders, DictionaryHoldsAFullTable) {
    // 2-bit frames make the most entries: 6..4094. Every one is found, keys
    // never stored are absent, and a reset forgets them all.
    THashTable table;
    auto keyOf = [](int code) { return ((code * 7) % 4096) << 8 | (code & 3); };
    for (int code = 6; code <= 4094; ++code) table.Store(keyOf(code), code);
    for (int code = 6; code <= 4094; ++code) ASSERT_EQ(table.Find(keyOf(code)), code);
    int absent = 0;
    for (int key = 0; key < (1 << 20); key += 97) absent += table.Find(key) < 0;
    EXPECT_GT(absent, 10000);
    table.Reset();
    for (int code = 6; code <= 4094; ++code) ASSERT_EQ(table.Find(keyOf(code)), -1);
}
