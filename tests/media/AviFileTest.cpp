// The AVI writer: movies that ffprobe and ffmpeg read frame for frame, the
// header sizes and index it fills in, the calls it refuses, and failures that
// never leave a temporary file or touch an existing target.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <map>
#include <sstream>

#include "media/MediaTestSupport.h"
#include "platform/media/AviFile.h"
#include "tests/support/RunTool.h"
#include "tests/support/TempDir.h"

using namespace mediatest;

namespace {

// What ffprobe says of the video stream, after counting the frames it reads.
std::map<std::string, std::string> Probe(const std::string& path) {
    // The -count_frames option makes nb_read_frames the number of frames ffprobe actually decoded,
    // not the count the header claims. The output is one key=value line per field.
    ToolResult r = RunTool({"ffprobe", "-v", "error", "-select_streams", "v:0", "-count_frames", "-show_entries",
                            "stream=codec_name,pix_fmt,width,height,r_frame_rate,nb_read_frames", "-of",
                            "default=noprint_wrappers=1", path});
    // Both a zero exit status and an empty stderr are required, so a warning ffprobe prints about
    // the file fails the test even when it reads the file.
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Err, "");
    std::map<std::string, std::string> fields;
    std::istringstream lines(r.Out);
    // Lines without '=' are skipped. The key ends at the first '=', so "r_frame_rate=25/1" gives
    // the key r_frame_rate and the value 25/1.
    for (std::string line; std::getline(lines, line);) {
        auto eq = line.find('=');
        if (eq != std::string::npos) fields[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return fields;
}

// Every frame as ffmpeg decodes it: packed bgr24, top-down.
std::string Decode(const std::string& path) {
    // The "-" output sends raw bgr24 frames to stdout, back to back with no row padding, so the
    // result compares directly with the PackedBgr strings of the written bitmaps. The -nostdin
    // option keeps ffmpeg off the test's input.
    ToolResult r = RunTool({"ffmpeg", "-v", "error", "-nostdin", "-i", path, "-f", "rawvideo", "-pix_fmt", "bgr24", "-"});
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Err, "");
    return r.Out;
}

// Reads a little-endian 32-bit value. Each byte goes through uint8_t first so that a char above
// 0x7F is not sign-extended, and at() throws rather than reading past the end. For example, the
// bytes 0x10 0 0 0 give 16.
std::uint32_t U32At(const std::string& b, std::size_t at) {
    return std::uint32_t(std::uint8_t(b.at(at))) | std::uint32_t(std::uint8_t(b.at(at + 1))) << 8 |
           std::uint32_t(std::uint8_t(b.at(at + 2))) << 16 | std::uint32_t(std::uint8_t(b.at(at + 3))) << 24;
}

// The layout of a finished one-stream file, checked field by field: the sizes
// patched at release, the counts in both headers and every index entry.
void CheckLayout(const std::string& b, int width, int height, std::uint32_t frames, std::uint32_t scale,
                 std::uint32_t rate) {
    // Each row is padded to a multiple of four bytes. A width of 33 gives 99 bytes, and (99+3)/4*4
    // = 100. A width of 1 gives 3 bytes, padded to 4.
    const std::uint32_t stride = (std::uint32_t(width) * 3 + 3) / 4 * 4;
    const std::uint32_t image = stride * std::uint32_t(height);
    // The file holds 224 header bytes, then one chunk per frame (an 8-byte header plus the image),
    // then the 8-byte idx1 header and 16 bytes per index entry. For 32x24 with 3 frames, the image
    // is 96*24 = 2304, so the size is 224+3*2312+8+48 = 7216.
    ASSERT_EQ(b.size(), 224 + frames * (8 + image) + 8 + 16 * frames);
    EXPECT_EQ(b.substr(0, 4), "RIFF");
    EXPECT_EQ(U32At(b, 4), b.size() - 8);
    EXPECT_EQ(b.substr(8, 4), "AVI ");
    EXPECT_EQ(b.substr(12, 4), "LIST");
    // The hdrl list runs from its size field's end at 20 to 212, where the movi LIST begins, so
    // 20+192 = 212.
    EXPECT_EQ(U32At(b, 16), 192u);
    EXPECT_EQ(b.substr(20, 4), "hdrl");
    EXPECT_EQ(b.substr(24, 4), "avih");
    // The value is rounded to the nearest microsecond, computed in 64 bits so that scale*1000000
    // cannot overflow. Scale 40 at rate 1000 gives 40000. Scale 1 at rate 12 gives (1000000+6)/12
    // = 83333.
    EXPECT_EQ(U32At(b, 32), (std::uint64_t(scale) * 1000000 + rate / 2) / rate);  // microseconds per frame
    EXPECT_EQ(U32At(b, 44), 0x10u);                                               // has index
    EXPECT_EQ(U32At(b, 48), frames);
    EXPECT_EQ(U32At(b, 56), 1u);  // streams
    EXPECT_EQ(U32At(b, 64), std::uint32_t(width));
    EXPECT_EQ(U32At(b, 68), std::uint32_t(height));
    EXPECT_EQ(b.substr(88, 4), "LIST");
    EXPECT_EQ(b.substr(96, 8), "strlstrh");
    EXPECT_EQ(b.substr(108, 8), "vidsDIB ");
    EXPECT_EQ(U32At(b, 128), scale);
    EXPECT_EQ(U32At(b, 132), rate);
    EXPECT_EQ(U32At(b, 140), frames);  // length
    EXPECT_EQ(U32At(b, 144), image);   // suggested buffer
    EXPECT_EQ(U32At(b, 156), 0u);                                                  // left, top
    // The frame rectangle's right and bottom are 16-bit halves, so 33x17 reads as 17<<16 | 33.
    EXPECT_EQ(U32At(b, 160), std::uint32_t(height) << 16 | std::uint32_t(width));  // right, bottom
    EXPECT_EQ(b.substr(164, 4), "strf");
    EXPECT_EQ(U32At(b, 176), std::uint32_t(width));
    EXPECT_EQ(U32At(b, 180), std::uint32_t(height));
    EXPECT_EQ(U32At(b, 184), 24u << 16 | 1u);  // planes 1, 24 bits
    EXPECT_EQ(U32At(b, 192), image);
    EXPECT_EQ(b.substr(212, 4), "LIST");
    // The movi list size counts its own "movi" code plus every frame chunk.
    EXPECT_EQ(U32At(b, 216), 4 + frames * (8 + image));
    EXPECT_EQ(b.substr(220, 4), "movi");
    const std::size_t index = 224 + std::size_t(frames) * (8 + image);
    EXPECT_EQ(b.substr(index, 4), "idx1");
    EXPECT_EQ(U32At(b, index + 4), 16 * frames);
    for (std::uint32_t i = 0; i < frames; ++i) {
        const std::size_t e = index + 8 + 16 * i;
        EXPECT_EQ(b.substr(e, 4), "00db");
        EXPECT_EQ(U32At(b, e + 4), 0x10u);  // key frame
        const std::uint32_t offset = U32At(b, e + 8);
        // Offsets count from the "movi" code at 220, so the first chunk sits at 4 and each next
        // one a whole chunk further. For 9x5, the image is 28*5 = 140, so entry 1 is at 4+148 =
        // 152.
        EXPECT_EQ(offset, 4 + i * (8 + image));
        // This checks that each index entry lands on a real chunk header whose size is the image
        // size.
        EXPECT_EQ(b.substr(220 + offset, 4), "00db");  // counted from the "movi" code
        EXPECT_EQ(U32At(b, 220 + offset + 4), image);
        EXPECT_EQ(U32At(b, e + 12), image);
    }
}

// Rate/Scale is the frame rate: 1000/40 is 25 per second. FrameRate is the reduced fraction
// ffprobe is expected to print.
struct MovieCase {
    int Width, Height, Frames;
    std::uint32_t Scale, Rate;
    const char* FrameRate;  // as ffprobe gives it
};

void PrintTo(const MovieCase& c, std::ostream* os) {
    *os << c.Width << "x" << c.Height << " " << c.Frames << " frames at " << c.Rate << "/" << c.Scale;
}

class AviMovies : public testing::TestWithParam<MovieCase> {};

TEST_P(AviMovies, FfmpegReadsEveryFrameAsWritten) {
    const MovieCase c = GetParam();
    TempDir dir;
    const std::string path = dir.File("movie.avi");
    // An existing file already stands at the target. Afterwards only movie.avi may remain in the
    // folder, holding the new movie.
    WriteFileBytes(path, "an older file at the target");

    std::unique_ptr<AviFile> file;
    ASSERT_EQ(AviFile::Open(path, file), AVIERR_OK);
    AviStream* video = nullptr;
    ASSERT_EQ(file->CreateStream(AviStreamInfo{c.Scale, c.Rate}, video), AVIERR_OK);
    ASSERT_EQ(video->SetFormat(AviVideoFormat{c.Width, c.Height}), AVIERR_OK);
    std::string expected;
    for (int i = 0; i < c.Frames; ++i) {
        TBitmap frame = PatternBitmap(c.Width, c.Height, i);
        // Each frame goes at Length(), the next free position. The PositionAhead and
        // PositionBehind cases show that other positions are refused.
        ASSERT_EQ(video->Write(video->Length(), frame), AVIERR_OK);
        expected += PackedBgr(frame);
    }
    ASSERT_EQ(file->Release(), AVIERR_OK);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"movie.avi"});

    auto probe = Probe(path);
    EXPECT_EQ(probe["codec_name"], "rawvideo");
    EXPECT_EQ(probe["pix_fmt"], "bgr24");
    EXPECT_EQ(probe["width"], std::to_string(c.Width));
    EXPECT_EQ(probe["height"], std::to_string(c.Height));
    EXPECT_EQ(probe["r_frame_rate"], c.FrameRate);
    EXPECT_EQ(probe["nb_read_frames"], std::to_string(c.Frames));
    // EXPECT_TRUE on == is used so that a mismatch does not print the whole decoded byte strings.
    EXPECT_TRUE(Decode(path) == expected) << "decoded frames differ from the written ones";
    CheckLayout(ReadFileBytes(path), c.Width, c.Height, std::uint32_t(c.Frames), c.Scale, c.Rate);
}

// Test names use integer rate/scale: 1000/40 gives "25fps" and 12/1 gives "12fps". The cases
// sharing 25fps stay distinct by their sizes.
INSTANTIATE_TEST_SUITE_P(Sizes, AviMovies,
                         testing::Values(MovieCase{32, 24, 3, 40, 1000, "25/1"},  // rows need no padding
                                         MovieCase{33, 17, 4, 40, 1000, "25/1"},  // 99-byte rows padded to 100
                                         MovieCase{1, 1, 2, 40, 1000, "25/1"},    // 3-byte row padded to 4
                                         MovieCase{35, 3, 1, 1, 12, "12/1"}),
                         [](const testing::TestParamInfo<MovieCase>& info) {
                             const MovieCase& c = info.param;
                             return std::to_string(c.Width) + "x" + std::to_string(c.Height) + "_" +
                                    std::to_string(c.Rate / c.Scale) + "fps";
                         });

// A stream that never gets a format writes no strl list. The 108 bytes are the 12-byte RIFF
// header, a 76-byte hdrl list (8 + "hdrl" + 8 + 56 avih), a 12-byte empty movi list and an empty
// 8-byte idx1.
TEST(AviFile, FileWithoutFramesHasNoStream) {
    TempDir dir;
    const std::string path = dir.File("empty.avi");
    std::unique_ptr<AviFile> file;
    ASSERT_EQ(AviFile::Open(path, file), AVIERR_OK);
    AviStream* video = nullptr;
    ASSERT_EQ(file->CreateStream(AviStreamInfo{40, 1000}, video), AVIERR_OK);  // never given a format
    ASSERT_EQ(file->Release(), AVIERR_OK);
    const std::string b = ReadFileBytes(path);
    ASSERT_EQ(b.size(), 108u);
    EXPECT_EQ(U32At(b, 4), 100u);
    EXPECT_EQ(U32At(b, 16), 68u);  // hdrl holds the main header only
    EXPECT_EQ(U32At(b, 48), 0u);   // frames
    EXPECT_EQ(U32At(b, 56), 0u);   // streams
    // The empty movi list's size is 4, covering only its own code.
    EXPECT_EQ(b.substr(88, 12), std::string("LIST\x04\0\0\0movi", 12));
    EXPECT_EQ(b.substr(100, 8), std::string("idx1\0\0\0\0", 8));
}

// A refused call changes nothing: the frames around it make a good movie.
struct Refusal {
    const char* Name;
    AviResult Expected;
    // Call runs after frame 0 is written, so position 1 is the only valid next position. Write(2)
    // is ahead of it and Write(0) is behind it.
    std::function<AviResult(AviFile&, AviStream&)> Call;
};

void PrintTo(const Refusal& r, std::ostream* os) { *os << r.Name; }

class AviRefusals : public testing::TestWithParam<Refusal> {};

TEST_P(AviRefusals, LeaveTheStreamUsable) {
    TempDir dir;
    const std::string path = dir.File("movie.avi");
    std::unique_ptr<AviFile> file;
    ASSERT_EQ(AviFile::Open(path, file), AVIERR_OK);
    AviStream* video = nullptr;
    ASSERT_EQ(file->CreateStream(AviStreamInfo{40, 1000}, video), AVIERR_OK);
    ASSERT_EQ(video->SetFormat(AviVideoFormat{9, 5}), AVIERR_OK);
    TBitmap first = PatternBitmap(9, 5, 1), second = PatternBitmap(9, 5, 2);
    ASSERT_EQ(video->Write(0, first), AVIERR_OK);
    // The good frame written at position 1 afterwards, and the decode of exactly two frames, show
    // the refused call neither advanced Length() nor wrote data.
    EXPECT_EQ(GetParam().Call(*file, *video), GetParam().Expected);
    ASSERT_EQ(video->Write(1, second), AVIERR_OK);
    ASSERT_EQ(file->Release(), AVIERR_OK);
    EXPECT_EQ(Probe(path)["nb_read_frames"], "2");
    EXPECT_TRUE(Decode(path) == PackedBgr(first) + PackedBgr(second));
}

INSTANTIATE_TEST_SUITE_P(
    Calls, AviRefusals,
    testing::Values(
        Refusal{"WiderFrame", AVIERR_BADSIZE, [](AviFile&, AviStream& s) { return s.Write(1, PatternBitmap(10, 5, 0)); }},
        Refusal{"ShorterFrame", AVIERR_BADSIZE, [](AviFile&, AviStream& s) { return s.Write(1, PatternBitmap(9, 4, 0)); }},
        Refusal{"ThirtyTwoBitFrame", AVIERR_BADFORMAT,
                [](AviFile&, AviStream& s) { return s.Write(1, TBitmap(9, 5, pf32bit)); }},
        Refusal{"PositionAhead", AVIERR_BADPARAM, [](AviFile&, AviStream& s) { return s.Write(2, PatternBitmap(9, 5, 0)); }},
        Refusal{"PositionBehind", AVIERR_BADPARAM, [](AviFile&, AviStream& s) { return s.Write(0, PatternBitmap(9, 5, 0)); }},
        Refusal{"NewFormatAfterFrames", AVIERR_BADFORMAT,
                [](AviFile&, AviStream& s) { return s.SetFormat(AviVideoFormat{10, 5}); }},
        Refusal{"SecondStream", AVIERR_UNSUPPORTED,
                [](AviFile& f, AviStream&) {
                    AviStream* other = nullptr;
                    return f.CreateStream(AviStreamInfo{40, 1000}, other);
                }}),
    [](const testing::TestParamInfo<Refusal>& info) { return std::string(info.param.Name); });

// The writer works on a memory stream here, so nothing touches the disk.
TEST(AviFile, RefusesBadSetUpAndCallsAfterRelease) {
    AviFile file(std::make_unique<TMemoryStream>());
    AviStream* video = nullptr;
    EXPECT_EQ(file.CreateStream(AviStreamInfo{40, 0}, video), AVIERR_BADPARAM);
    EXPECT_EQ(file.CreateStream(AviStreamInfo{0, 1000}, video), AVIERR_BADPARAM);
    // A refused CreateStream leaves the out pointer as it was, still null.
    EXPECT_EQ(video, nullptr);
    ASSERT_EQ(file.CreateStream(AviStreamInfo{40, 1000}, video), AVIERR_OK);
    EXPECT_EQ(video->Write(0, PatternBitmap(4, 4, 0)), AVIERR_BADFORMAT);  // no format yet
    // Refused formats: a zero width, a negative height, 32768 in either dimension, and a bit count
    // of 32.
    for (AviVideoFormat bad : {AviVideoFormat{0, 5}, AviVideoFormat{5, -1}, AviVideoFormat{32768, 5},
                               AviVideoFormat{5, 32768}, AviVideoFormat{5, 5, 32}})
        EXPECT_EQ(video->SetFormat(bad), AVIERR_BADFORMAT) << bad.Width << " x " << bad.Height << " x " << bad.BitCount;
    ASSERT_EQ(video->SetFormat(AviVideoFormat{4, 4}), AVIERR_OK);
    // Repeating the same format before any frame is accepted. The NewFormatAfterFrames case shows
    // that a different format after frames is refused.
    ASSERT_EQ(video->SetFormat(AviVideoFormat{4, 4}), AVIERR_OK);  // the same again
    ASSERT_EQ(file.Release(), AVIERR_OK);
    // After Release the stream object can still be called, and every call, including a second
    // Release, gives AVIERR_BADHANDLE.
    EXPECT_EQ(video->Write(0, PatternBitmap(4, 4, 0)), AVIERR_BADHANDLE);
    EXPECT_EQ(video->SetFormat(AviVideoFormat{4, 4}), AVIERR_BADHANDLE);
    EXPECT_EQ(file.CreateStream(AviStreamInfo{40, 1000}, video), AVIERR_BADHANDLE);
    EXPECT_EQ(file.Release(), AVIERR_BADHANDLE);
}

// The limit counts the whole file, index included: a frame that would pass it
// is refused, and the frames before make a complete movie of at most that size.
TEST(AviFile, RefusesToPassTheSizeLimit) {
    // A 2x2 frame chunk is 24 bytes: rows of 6 bytes padded to 8, two rows, plus the 8-byte chunk
    // header.
    const std::int64_t frame = 8 + 2 * 8;  // 2 x 2 pixels: two rows of 6 bytes padded to 8
    // A complete two-frame file is 224 + 2*(24+16) + 8 = 312. A third frame would add its chunk
    // and its 16-byte index entry, making 352.
    const std::int64_t twoFrames = 224 + 2 * (frame + 16) + 8;
    // The three limits are exactly two frames (312), one byte short of three frames (351), and one
    // byte short of two frames (311). The first two allow two frames and the last allows one.
    for (std::int64_t limit : {twoFrames, twoFrames + frame + 15, twoFrames - 1}) {
        auto* out = new TMemoryStream;
        AviFile file(std::unique_ptr<TStream>(out), limit);
        AviStream* video = nullptr;
        ASSERT_EQ(file.CreateStream(AviStreamInfo{40, 1000}, video), AVIERR_OK);
        ASSERT_EQ(video->SetFormat(AviVideoFormat{2, 2}), AVIERR_OK);
        const std::uint32_t fits = limit < twoFrames ? 1 : 2;
        AviResult last = AVIERR_OK;
        // Frames are written until one is refused, at most four, so the loop stops at the first
        // frame that would pass the limit.
        for (int i = 0; i < 4 && last == AVIERR_OK; ++i) last = video->Write(video->Length(), PatternBitmap(2, 2, i));
        EXPECT_EQ(last, AVIERR_UNSUPPORTED) << "limit " << limit;
        EXPECT_EQ(video->Length(), fits) << "limit " << limit;
        ASSERT_EQ(file.Release(), AVIERR_OK);
        EXPECT_LE(out->Size(), limit);
        TempDir dir;
        // The memory stream is saved to disk only so that ffprobe can read it.
        out->SaveToFile(dir.File("limited.avi"));
        EXPECT_EQ(Probe(dir.File("limited.avi"))["nb_read_frames"], std::to_string(fits));
    }
}

// Whichever write fails (headers, a frame, the index, the headers rewritten
// at the end), the failure is reported and sticks.
TEST(AviFile, EveryWriteIsChecked) {
    // A 33x17 frame chunk is 8 + 100*17 = 1708 bytes.
    const std::int64_t frame = 8 + 100 * 17;  // 33 x 17
    // frames is where idx1 starts (224+3*1708 = 5348), and index is the end of the finished file
    // (5348+8+48 = 5404).
    const std::int64_t frames = 224 + 3 * frame;
    const std::int64_t index = frames + 8 + 3 * 16;
    // The failure points are at the start, inside the headers, at the first frame chunk, inside
    // it, at idx1, inside the index, at the file's end, and past it.
    for (std::int64_t failAfter : {std::int64_t(0), std::int64_t(100), std::int64_t(224), std::int64_t(224 + 500),
                                   frames, frames + 20, index, index + 200}) {
        AviFile file(std::make_unique<FailingStream>(failAfter));
        AviStream* video = nullptr;
        ASSERT_EQ(file.CreateStream(AviStreamInfo{40, 1000}, video), AVIERR_OK);
        ASSERT_EQ(video->SetFormat(AviVideoFormat{33, 17}), AVIERR_OK);
        std::vector<AviResult> results;
        for (int i = 0; i < 3; ++i) results.push_back(video->Write(video->Length(), PatternBitmap(33, 17, i)));
        // A failure before the index must show up in some Write. Every later Write fails too, and
        // Failed() reports it.
        const bool failedInFrames = failAfter < frames;
        if (failedInFrames) {
            auto first = std::find(results.begin(), results.end(), AVIERR_FILEWRITE);
            ASSERT_NE(first, results.end()) << "fail after " << failAfter;
            EXPECT_TRUE(std::all_of(results.begin(), first, [](AviResult r) { return r == AVIERR_OK; }));
            EXPECT_TRUE(std::all_of(first, results.end(), [](AviResult r) { return r == AVIERR_FILEWRITE; }));
            EXPECT_TRUE(file.Failed());
        } else {
            // When the failure point lies past the frames, all three writes succeed and only
            // Release reports the failure.
            EXPECT_EQ(results, std::vector<AviResult>(3, AVIERR_OK)) << "fail after " << failAfter;
        }
        EXPECT_EQ(file.Release(), AVIERR_FILEWRITE) << "fail after " << failAfter;
    }
}

// The outcomes that must keep an existing target and leave no temporary file.
enum class Ending { FullDisk, Discard, Destroy };

const char* EndingName(Ending e) {
    return e == Ending::FullDisk ? "FullDisk" : e == Ending::Discard ? "Discard" : "Destroy";
}
void PrintTo(Ending e, std::ostream* os) { *os << EndingName(e); }

class AviEndings : public testing::TestWithParam<Ending> {};

TEST_P(AviEndings, KeepTheTargetAndLeaveNoTemporaryFile) {
    TempDir dir;
    const std::string path = dir.File("movie.avi");
    WriteFileBytes(path, "the movie that stood here before");
    {
        std::unique_ptr<FileSizeLimit> disk;
        // The limit is held only for FullDisk and only inside the braces. Two frames come to
        // 224+2*30104 = 60432 bytes, under 64 KiB, while a third would reach 90536.
        if (GetParam() == Ending::FullDisk) disk = std::make_unique<FileSizeLimit>(64 * 1024);
        std::unique_ptr<AviFile> file;
        ASSERT_EQ(AviFile::Open(path, file), AVIERR_OK);
        AviStream* video = nullptr;
        ASSERT_EQ(file->CreateStream(AviStreamInfo{40, 1000}, video), AVIERR_OK);
        // 101 pixels take 303 bytes, padded to 304, and 304*99 = 30096 bytes per image.
        ASSERT_EQ(video->SetFormat(AviVideoFormat{101, 99}), AVIERR_OK);  // 30 KB a frame
        AviResult r = AVIERR_OK;
        for (int i = 0; i < 4 && r == AVIERR_OK; ++i) r = video->Write(video->Length(), PatternBitmap(101, 99, i));
        switch (GetParam()) {
        case Ending::FullDisk: EXPECT_EQ(file->Release(), AVIERR_FILEWRITE); break;
        case Ending::Discard:
            ASSERT_EQ(r, AVIERR_OK);
            // After Discard there is nothing left to release, so Release returns AVIERR_BADHANDLE.
            file->Discard();
            EXPECT_EQ(file->Release(), AVIERR_BADHANDLE);
            break;
        // Here the writer is destroyed at the closing brace without any Release.
        case Ending::Destroy: ASSERT_EQ(r, AVIERR_OK); break;
        }
    }
    // The check runs after the braces close, so the writer is gone in all three endings before the
    // target is read.
    EXPECT_EQ(ReadFileBytes(path), "the movie that stood here before");
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"movie.avi"});
}

INSTANTIATE_TEST_SUITE_P(Outcomes, AviEndings, testing::Values(Ending::FullDisk, Ending::Discard, Ending::Destroy),
                         [](const testing::TestParamInfo<Ending>& info) { return std::string(EndingName(info.param)); });

TEST(AviFile, UnwritableTargets) {
    TempDir dir;
    std::unique_ptr<AviFile> file;
    // When the parent folder is missing, Open fails and leaves file null.
    EXPECT_EQ(AviFile::Open(dir.File("missing/movie.avi"), file), AVIERR_FILEOPEN);
    EXPECT_EQ(file, nullptr);

    // A folder stands at the target: the rename at the end fails.
    const std::string folder = dir.File("movie.avi");
    // Open still succeeds with a folder at the target; the failure shows up only at Release. The
    // folder and its contents are kept afterwards.
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    WriteFileBytes(folder + "/inside", "kept");
    ASSERT_EQ(AviFile::Open(folder, file), AVIERR_OK);
    AviStream* video = nullptr;
    ASSERT_EQ(file->CreateStream(AviStreamInfo{40, 1000}, video), AVIERR_OK);
    ASSERT_EQ(video->SetFormat(AviVideoFormat{3, 3}), AVIERR_OK);
    ASSERT_EQ(video->Write(0, PatternBitmap(3, 3, 0)), AVIERR_OK);
    EXPECT_EQ(file->Release(), AVIERR_FILEWRITE);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"movie.avi"});
    EXPECT_EQ(ReadFileBytes(folder + "/inside"), "kept");
}

}  // namespace
