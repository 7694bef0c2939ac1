// JPEG reading and writing through libjpeg.
//
// libjpeg reports fatal errors by calling the error manager's error_exit,
// which must not return. Ours copies the message and longjmps back to the
// function that called setjmp. That function (RunDecode / RunEncode) keeps no
// object with a destructor in its own frame, and everything between it and
// the longjmp is libjpeg's C code or our plain callbacks, so no destructor is
// ever skipped. The C++ state (the bitmap being filled, buffers) lives in a
// state object owned by the caller one frame up, which also destroys the
// libjpeg object whatever happened.
//
// Damage. libjpeg reports running out of data ("premature end of JPEG
// file") as a warning, hands itself an end marker (EOI) and goes on, padding
// what is missing with grey. We take the warning as the end of the file and
// look at what was still wanted:
//   nothing: the file lacks only its end marker. The data ran out while
//     libjpeg looked for the next marker or filled its bit buffer ahead with
//     bits it then never used; every component was in a scan, and in a
//     progressive file every coefficient was refined to its last bit. Shown,
//     with the warning "JPEG 图片缺少结束标记".
//   more bits of a scan (libjpeg then reports a premature end of data
//     segment), more of a marker segment, or scans that never came (a
//     progressive or multi-scan file cut between scans): the file is cut
//     inside its picture data and refused (EPictureError). So is every
//     arithmetic-coded file that runs out: that decoder reads on past the
//     data with zeros and says nothing.
// Corrupt data in a file read to its end (a segment ending early, a bad
// Huffman or arithmetic code, a marker where a restart marker belongs,
// bytes left over before a marker, an inconsistent progression) are decoded
// around by libjpeg; the picture is shown with the one line "JPEG 图片数据损坏"
// (libjpeg's own words are English and stay inside). Other warnings (an unknown JFIF
// revision or Adobe transform) leave the pixels as the file holds them and
// stay silent.
//
// Written: JFIF (APP0 with density 96 x 96 dots per inch), baseline,
// quality 90 tables, YCbCr without chroma subsampling (4:4:4).
//
// CMYK and YCCK files are decoded to CMYK and converted here. Files with an
// Adobe marker (Photoshop, ImageMagick, PIL) store the inks inverted, so
// R = C * K / 255; files without one store them plainly, so
// R = (255 - C) * (255 - K) / 255.

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// jpeglib.h first: jerror.h's list of messages depends on its settings.
#include <jpeglib.h>
#include <jerror.h>

#include "platform/core/Stream.h"
#include "platform/picture/PictureCodecs.h"
#include "platform/picture/PictureFormat.h"

namespace picture_codec {

namespace {

// Progressive files may hold any number of scans; a damaged one can repeat
// scans to make decoding take ages. Real files have a few dozen at most.
constexpr int kMaxScans = 1000;
// Ceiling for libjpeg's own working memory (coefficient buffers of
// progressive files); beyond it libjpeg fails instead of allocating.
constexpr long kMaxJpegWorkingMemory = 1L << 30;

// libjpeg's own words (English) are not kept: the user gets ours.
struct ErrorManager {
    jpeg_error_mgr Pub;  // first: libjpeg hands back a pointer to it
    std::jmp_buf Jump;
};

ErrorManager* ErrorOf(j_common_ptr cinfo) { return reinterpret_cast<ErrorManager*>(cinfo->err); }

[[noreturn]] void ErrorExit(j_common_ptr cinfo) { std::longjmp(ErrorOf(cinfo)->Jump, 1); }

// Writing: warnings are only counted.
void EmitMessage(j_common_ptr cinfo, int level) {
    if (level >= 0) return;  // trace messages
    cinfo->err->num_warnings++;
}

void OutputMessage(j_common_ptr) {}

void InitErrors(ErrorManager& err) {
    jpeg_std_error(&err.Pub);
    err.Pub.error_exit = ErrorExit;
    err.Pub.emit_message = EmitMessage;
    err.Pub.output_message = OutputMessage;
}

// ---- reading

enum class ReadFailure { None, Library, TooLarge, OutOfMemory };

// A corrupt-data warning, kept once per kind. Filled inside libjpeg's
// callbacks, so it allocates nothing.
struct ReadState {
    jpeg_decompress_struct Info{};
    ErrorManager Error{};
    jpeg_progress_mgr Progress{};
    bool Created = false;
    ReadFailure Failure = ReadFailure::None;
    bool Cmyk = false;
    TBitmap* Result = nullptr;  // the caller's new, empty bitmap
    std::vector<std::uint8_t> InkRow;
    // The result's rows, handed to the library several at a time so that
    // it decodes straight into them (one row a call goes through a spare
    // row of its own when it makes two at once).
    std::vector<JSAMPROW> Rows;
    bool RanOut = false;                 // libjpeg reported the end of the data
    bool Scanned[MAX_COMPONENTS] = {};   // the component was in a scan
    bool DataComplete = false;           // see PictureDataComplete
    bool Damaged = false;                // corrupt data was read through
    ReadState() = default;
    ReadState(const ReadState&) = delete;
    ReadState& operator=(const ReadState&) = delete;
    ~ReadState() {
        if (Created) jpeg_destroy_decompress(&Info);
    }
};

ReadState* ReadStateOf(j_common_ptr cinfo) { return static_cast<ReadState*>(cinfo->client_data); }

// The warnings that say the picture data are damaged (see the top).
bool IsDamage(int code) {
    switch (code) {
        case JWRN_EXTRANEOUS_DATA:
        case JWRN_HIT_MARKER:
        case JWRN_HUFF_BAD_CODE:
        case JWRN_ARITH_BAD_CODE:
        case JWRN_MUST_RESYNC:
        case JWRN_BOGUS_PROGRESSION: return true;
        default: return false;
    }
}

[[noreturn]] void FailAtEndOfData(j_common_ptr cinfo) {
    cinfo->err->msg_code = JWRN_JPEG_EOF;
    ErrorExit(cinfo);
}

// Reading: the end of the data is noted, and it must be the end of the
// picture; corrupt data is noted.
void EmitReadMessage(j_common_ptr cinfo, int level) {
    if (level >= 0) return;  // trace messages
    cinfo->err->num_warnings++;
    ReadState* s = ReadStateOf(cinfo);
    int code = cinfo->err->msg_code;
    if (code == JWRN_JPEG_EOF) {
        // A second time: libjpeg read its own end marker as data.
        if (s->RanOut) FailAtEndOfData(cinfo);
        s->RanOut = true;
    } else if (IsDamage(code)) {
        // After the end: libjpeg wanted bits the file does not have.
        if (s->RanOut) FailAtEndOfData(cinfo);
        s->Damaged = true;
    }
}

// Called before each piece of input or output work; notes the components
// of the scan being read.
void ProgressMonitor(j_common_ptr cinfo) {
    auto* info = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (info->input_scan_number > kMaxScans) std::longjmp(ErrorOf(cinfo)->Jump, 1);
    ReadState* s = ReadStateOf(cinfo);
    for (int i = 0; i < info->comps_in_scan && i < MAX_COMPS_IN_SCAN; ++i) {
        int c = info->cur_comp_info[i]->component_index;
        if (c >= 0 && c < MAX_COMPONENTS) s->Scanned[c] = true;
    }
}

// Whether the picture's data were all read: every component was in a scan
// and, in a progressive file, every coefficient was refined to its last bit.
// Never for arithmetic coding: its decoder reads past the end of a scan
// with zeros and says nothing, so where the data ran out cannot be told.
bool PictureDataComplete(const ReadState* s) {
    const jpeg_decompress_struct& info = s->Info;
    if (info.arith_code) return false;
    for (int c = 0; c < info.num_components && c < MAX_COMPONENTS; ++c) {
        if (!s->Scanned[c]) return false;
        if (!info.progressive_mode) continue;
        if (!info.coef_bits) return false;
        for (int k = 0; k < DCTSIZE2; ++k)
            if (info.coef_bits[c][k] != 0) return false;
    }
    return true;
}

bool AllocateResult(ReadState* s, int width, int height) noexcept {
    try {
        // Every row is decoded into it at once: no zero-fill first.
        *s->Result = TBitmap::Unfilled(width, height, pf24bit);
        if (s->Cmyk) s->InkRow.assign(std::size_t(width) * 4, 0);
        else
            for (int y = 0; y < height; ++y) s->Rows.push_back(s->Result->ScanLine(y));
        return true;
    } catch (...) {
        return false;
    }
}

void InkRowToBgr(ReadState* s, std::uint8_t* dst) noexcept {
    const std::uint8_t* ink = s->InkRow.data();
    bool inverted = s->Info.saw_Adobe_marker;
    for (JDIMENSION x = 0; x < s->Info.output_width; ++x, ink += 4, dst += 3) {
        unsigned c = ink[0], m = ink[1], y = ink[2], k = ink[3];
        if (!inverted) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        dst[0] = std::uint8_t((y * k + 127) / 255);
        dst[1] = std::uint8_t((m * k + 127) / 255);
        dst[2] = std::uint8_t((c * k + 127) / 255);
    }
}

// No object with a destructor may live in this frame (see the top).
bool RunDecode(ReadState* s, const std::uint8_t* data, std::size_t size) {
    InitErrors(s->Error);
    s->Error.Pub.emit_message = EmitReadMessage;
    s->Info.err = &s->Error.Pub;
    s->Info.client_data = s;  // kept by jpeg_create_decompress
    s->Created = true;        // jpeg_destroy copes with a half-made object
    if (setjmp(s->Error.Jump)) {
        s->Failure = ReadFailure::Library;
        return false;
    }
    jpeg_create_decompress(&s->Info);
    s->Info.mem->max_memory_to_use = kMaxJpegWorkingMemory;
    s->Progress.progress_monitor = ProgressMonitor;
    s->Info.progress = &s->Progress;
    jpeg_mem_src(&s->Info, data, static_cast<unsigned long>(size));
    jpeg_read_header(&s->Info, TRUE);
    if (!PictureSizeAllowed(s->Info.image_width, s->Info.image_height)) {
        s->Failure = ReadFailure::TooLarge;
        return false;
    }
    s->Cmyk = s->Info.jpeg_color_space == JCS_CMYK || s->Info.jpeg_color_space == JCS_YCCK;
    // Grey, YCbCr and RGB files all come out as blue, green, red.
    s->Info.out_color_space = s->Cmyk ? JCS_CMYK : JCS_EXT_BGR;
    jpeg_start_decompress(&s->Info);
    if (!AllocateResult(s, int(s->Info.output_width), int(s->Info.output_height))) {
        s->Failure = ReadFailure::OutOfMemory;
        return false;
    }
    while (s->Info.output_scanline < s->Info.output_height) {
        int y = int(s->Info.output_scanline);
        JSAMPROW ink = s->InkRow.data();
        JSAMPARRAY rows = s->Cmyk ? &ink : s->Rows.data() + y;
        const JDIMENSION wanted = s->Cmyk ? 1 : s->Info.output_height - JDIMENSION(y);
        if (jpeg_read_scanlines(&s->Info, rows, wanted) < 1) {
            s->Failure = ReadFailure::Library;
            return false;
        }
        if (s->Cmyk) InkRowToBgr(s, s->Result->ScanLine(y));
    }
    // Asked now: finishing frees the progression status. A file with more
    // than one scan has been read whole by jpeg_start_decompress already.
    s->DataComplete = PictureDataComplete(s);
    // Read on to the end marker (or the end of the data).
    jpeg_finish_decompress(&s->Info);
    if (s->RanOut && !s->DataComplete) FailAtEndOfData(reinterpret_cast<j_common_ptr>(&s->Info));
    return true;
}

// ---- writing

struct VectorDestination {
    jpeg_destination_mgr Pub;  // first: libjpeg hands back a pointer to it
    std::vector<std::uint8_t>* Out;
};

void InitDestination(j_compress_ptr cinfo) {
    auto* d = reinterpret_cast<VectorDestination*>(cinfo->dest);
    bool failed = false;
    try {
        d->Out->resize(1 << 16);
    } catch (...) {
        failed = true;
    }
    if (failed) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 0);
    d->Pub.next_output_byte = d->Out->data();
    d->Pub.free_in_buffer = d->Out->size();
}

boolean EmptyOutput(j_compress_ptr cinfo) {
    auto* d = reinterpret_cast<VectorDestination*>(cinfo->dest);
    std::size_t used = d->Out->size();
    bool failed = false;
    try {
        d->Out->resize(used * 2);
    } catch (...) {
        failed = true;
    }
    if (failed) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 0);
    d->Pub.next_output_byte = d->Out->data() + used;
    d->Pub.free_in_buffer = d->Out->size() - used;
    return TRUE;
}

void TermDestination(j_compress_ptr cinfo) {
    auto* d = reinterpret_cast<VectorDestination*>(cinfo->dest);
    d->Out->resize(d->Out->size() - d->Pub.free_in_buffer);  // shrinking never throws
}

struct WriteState {
    jpeg_compress_struct Info{};
    ErrorManager Error{};
    VectorDestination Destination{};
    bool Created = false;
    std::vector<std::uint8_t> Bytes;
    WriteState() = default;
    WriteState(const WriteState&) = delete;
    WriteState& operator=(const WriteState&) = delete;
    ~WriteState() {
        if (Created) jpeg_destroy_compress(&Info);
    }
};

// No object with a destructor may live in this frame (see the top).
bool RunEncode(WriteState* s, const TBitmap* frame, int quality) {
    InitErrors(s->Error);
    s->Info.err = &s->Error.Pub;
    s->Created = true;
    if (setjmp(s->Error.Jump)) return false;
    jpeg_create_compress(&s->Info);
    s->Destination.Pub.init_destination = InitDestination;
    s->Destination.Pub.empty_output_buffer = EmptyOutput;
    s->Destination.Pub.term_destination = TermDestination;
    s->Destination.Out = &s->Bytes;
    s->Info.dest = &s->Destination.Pub;
    s->Info.image_width = JDIMENSION(frame->Width());
    s->Info.image_height = JDIMENSION(frame->Height());
    s->Info.input_components = 3;
    s->Info.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&s->Info);
    jpeg_set_quality(&s->Info, quality, TRUE);
    // Full-resolution colour (4:4:4): frames have sharp colour edges, which
    // halved chroma would smear.
    for (int c = 0; c < s->Info.num_components; ++c) {
        s->Info.comp_info[c].h_samp_factor = 1;
        s->Info.comp_info[c].v_samp_factor = 1;
    }
    // JFIF density: 96 dots per inch.
    s->Info.write_JFIF_header = TRUE;
    s->Info.density_unit = 1;
    s->Info.X_density = 96;
    s->Info.Y_density = 96;
    jpeg_start_compress(&s->Info, TRUE);
    while (s->Info.next_scanline < s->Info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(frame->ScanLine(int(s->Info.next_scanline)));
        jpeg_write_scanlines(&s->Info, &row, 1);
    }
    jpeg_finish_compress(&s->Info);
    return true;
}

}  // namespace

void DecodeJpeg(const std::uint8_t* data, std::size_t size, TBitmap& out, TPictureWarnings& warnings) {
    ReadState s;
    s.Result = &out;
    if (!RunDecode(&s, data, size)) {
        switch (s.Failure) {
            case ReadFailure::TooLarge:
                CheckPictureSize(s.Info.image_width, s.Info.image_height, "JPEG");
                throw EPictureTooLarge("JPEG 图片尺寸过大");
            case ReadFailure::OutOfMemory: throw EOutOfMemory("JPEG 图片内存不足");
            // The decoder's own words are English: the user gets ours.
            default: throw EPictureError("JPEG 图片无法读取");
        }
    }
    if (s.Damaged) warnings.push_back("JPEG 图片数据损坏");
    if (s.RanOut) warnings.push_back("JPEG 图片缺少结束标记");
}

void EncodeJpeg(const TBitmap& frame, TStream& out, int quality) {
    WriteState s;
    if (!RunEncode(&s, &frame, quality)) throw EPictureError("JPEG 图片无法写入");
    out.WriteBuffer(s.Bytes.data(), std::int64_t(s.Bytes.size()));
}

}  // namespace picture_codec
