// Builds the sample projects (Samples/*.mph) from the table beside this file:
//
//   make_samples TABLE PICTURE_FOLDER OUTPUT_FOLDER
//
// Each picture is read for its size, so that the four corners the project
// keeps are those of the cropped picture and every point can be checked to
// lie on it. The pictures are stored as "\Samples\name", the form the
// program keeps for a picture in its own Samples folder. Any mistake in the
// table stops the build with its line number.
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/ProjectFile.h"
#include "platform/picture/PictureReader.h"

namespace {

// One project block of the table, filled entry by entry until the next "project" line; index 0 of
// Pictures and Lines belongs to picture 1.
struct Sample {
    std::string File;
    std::string Pictures[2];
    // Stays -1 and 0 unless the block has "type" and "frames" lines; Build copies these values as
    // they are.
    std::int32_t MorphType = -1;
    std::int32_t FrameCount = 0;
    MLine Lines[2];
    std::vector<std::array<float, 4>> Pairs;  // x1 y1 x2 y2, whole-picture pixels
    // The number of the block's "project" line, used for errors found only when the block is
    // built.
    int Line = 0;                             // where the block starts
};

class TableError : public std::runtime_error {
public:
    // The message reads "line N: what", which main prints after the table's path.
    TableError(int line, const std::string& what) : std::runtime_error("line " + std::to_string(line) + ": " + what) {}
};

// The colour edits by name: the edit code and the place of its value (-1:
// the edit takes none).
struct EditName {
    std::int32_t Code;
    int Param;
};
// Looked up by the word after edit1 or edit2; a name missing from this map stops the build.
const std::map<std::string, EditName> kEdits = {
    {"red", {kEditRed, kParamRed}},
    {"green", {kEditGreen, kParamGreen}},
    {"blue", {kEditBlue, kParamBlue}},
    {"brightness", {kEditBrightness, kParamBrightness}},
    {"contrast", {kEditContrast, kParamContrast}},
    {"negative", {kEditNegative, -1}},
    {"grey", {kEditGrey, -1}},
    {"blur", {kEditBlur, -1}},
    {"sharpen", {kEditSharpen, -1}},
    {"edges", {kEditEdges, -1}},
    {"emboss", {kEditEmboss, -1}},
    {"highpass", {kEditHighPass, -1}},
};

// Reads what remains of a line as exactly n numbers.
template <typename T>
std::vector<T> Numbers(std::istringstream& in, std::size_t n, int line) {
    std::vector<T> values;
    T v;
    while (in >> v) values.push_back(v);
    // Reading stops at the first token that is not a number, so eof is false then: "frames 12 x"
    // fails, and so do too few or too many numbers.
    if (!in.eof() || values.size() != n)
        throw TableError(line, "expected " + std::to_string(n) + " numbers");
    return values;
}

void AddEdit(MLine& line, std::istringstream& in, int lineNo) {
    std::string name;
    in >> name;
    const auto edit = kEdits.find(name);
    if (edit == kEdits.end()) throw TableError(lineNo, "unknown edit '" + name + "'");
    // An edit without a value still goes through Numbers with a count of 0, so any text after its
    // name is an error.
    if (edit->second.Param >= 0) line.Params[std::size_t(edit->second.Param)] = Numbers<std::int32_t>(in, 1, lineNo)[0];
    else Numbers<std::int32_t>(in, 0, lineNo);
    // Codes are kept in ascending order: with {2, 9}, a new code 8 goes between them, giving {2,
    // 8, 9}, and a second 9 is refused.
    auto at = line.Codes.begin();
    while (at != line.Codes.end() && *at < edit->second.Code) ++at;
    if (at != line.Codes.end() && *at == edit->second.Code) throw TableError(lineNo, "edit '" + name + "' given twice");
    line.Codes.insert(at, edit->second.Code);
}

std::vector<Sample> ReadTable(const std::string& path) {
    std::ifstream file(path);
    if (!file) throw std::runtime_error("cannot read " + path);
    std::vector<Sample> samples;
    int lineNo = 0;
    for (std::string text; std::getline(file, text);) {
        ++lineNo;
        // Everything from '#' onwards is a comment; a line left blank is skipped by the failed
        // read of the key.
        const std::size_t hash = text.find('#');
        if (hash != std::string::npos) text.erase(hash);
        std::istringstream in(text);
        std::string key;
        if (!(in >> key)) continue;
        if (key == "project") {
            samples.emplace_back();
            samples.back().Line = lineNo;
            if (!(in >> samples.back().File)) throw TableError(lineNo, "project without a file name");
            continue;
        }
        // Entries apply to the most recent project, so a repeated type, frames or pictures entry
        // overwrites the earlier one, while each pair entry adds a pair.
        if (samples.empty()) throw TableError(lineNo, "'" + key + "' before the first project");
        Sample& s = samples.back();
        if (key == "pictures") {
            if (!(in >> s.Pictures[0] >> s.Pictures[1])) throw TableError(lineNo, "two pictures expected");
        } else if (key == "type") {
            s.MorphType = Numbers<std::int32_t>(in, 1, lineNo)[0];
        } else if (key == "frames") {
            s.FrameCount = Numbers<std::int32_t>(in, 1, lineNo)[0];
        } else if (key == "crop1" || key == "crop2") {
            const std::vector<std::int32_t> m = Numbers<std::int32_t>(in, 4, lineNo);
            MLine& line = s.Lines[key == "crop1" ? 0 : 1];
            // The four numbers go, in order, to the four parameters starting at kParamCropLeft.
            for (int k = 0; k < 4; ++k) line.Params[std::size_t(kParamCropLeft + k)] = m[std::size_t(k)];
        } else if (key == "edit1" || key == "edit2") {
            AddEdit(s.Lines[key == "edit1" ? 0 : 1], in, lineNo);
        } else if (key == "pair") {
            const std::vector<float> p = Numbers<float>(in, 4, lineNo);
            s.Pairs.push_back({p[0], p[1], p[2], p[3]});
        } else {
            throw TableError(lineNo, "unknown entry '" + key + "'");
        }
    }
    return samples;
}

// The picture's size after its crop; the crop must leave a picture.
void CroppedSize(const std::string& picturePath, const MLine& line, int tableLine, float& w, float& h) {
    // The whole picture is read, but only its width and height are used.
    const TBitmap picture = ReadPictureFile(picturePath);
    const auto& p = line.Params;
    // With a 640 x 480 picture, crops of 10 and 20 across and 0 and 30 down leave 610 x 450.
    const int cw = picture.Width() - p[kParamCropLeft] - p[kParamCropRight];
    const int ch = picture.Height() - p[kParamCropTop] - p[kParamCropBottom];
    for (int k = kParamCropLeft; k <= kParamCropBottom; ++k)
        if (p[std::size_t(k)] < 0) throw TableError(tableLine, "negative crop for " + picturePath);
    if (cw < 1 || ch < 1) throw TableError(tableLine, "the crop leaves nothing of " + picturePath);
    w = float(cw);
    h = float(ch);
}

ProjectRecord Build(const Sample& s, const std::string& pictureFolder) {
    // A pictures entry always sets both names or throws, so checking the first is enough.
    if (s.Pictures[0].empty()) throw TableError(s.Line, s.File + " has no pictures");
    if (s.Pairs.empty()) throw TableError(s.Line, s.File + " has no point pairs");
    ProjectRecord p;
    p.MorphType = s.MorphType;
    p.FrameCount = s.FrameCount;
    p.Path1 = "\\Samples\\" + s.Pictures[0];
    p.Path2 = "\\Samples\\" + s.Pictures[1];
    MLine* lines[2] = {&p.Line1, &p.Line2};
    for (int k = 0; k < 2; ++k) {
        MLine& line = *lines[k];
        line = s.Lines[k];
        float w, h;
        CroppedSize(pictureFolder + "/" + s.Pictures[k], line, s.Line, w, h);
        // The first four points are the corners of the cropped picture; the pairs' points follow
        // them.
        line.Points = {MPoint(0.0f, 0.0f), MPoint(0.0f, h), MPoint(w, h), MPoint(w, 0.0f)};
        const float left = float(line.Params[kParamCropLeft]), top = float(line.Params[kParamCropTop]);
        for (const auto& pair : s.Pairs) {
            // Table points are in whole-picture pixels, so the left and top crops are subtracted:
            // x 15 with a left crop of 10 becomes 5.
            const MPoint point(pair[std::size_t(2 * k)] - left, pair[std::size_t(2 * k + 1)] - top);
            // The test is strict, so a point lying on the cropped picture's edge is rejected too.
            if (!(point.X > 0.0f && point.X < w && point.Y > 0.0f && point.Y < h))
                throw TableError(s.Line, s.File + ": point (" + std::to_string(pair[std::size_t(2 * k)]) + ", " +
                                             std::to_string(pair[std::size_t(2 * k + 1)]) + ") lies outside picture " +
                                             std::to_string(k + 1));
            line.Points.push_back(point);
        }
    }
    // What the program would refuse to open is refused here.
    const std::vector<std::uint8_t> bytes = EncodeProject(p);
    // The decoded result is discarded; any exception from decoding ends the build in main.
    DecodeProject(bytes.data(), bytes.size());
    return p;
}

void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    // Writing to a ".part" file and renaming it means the file appears under its own name only
    // when fully written.
    const std::string temporary = path + ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        if (!out) throw std::runtime_error("cannot write " + temporary);
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) throw std::runtime_error("cannot write " + path);
}

}  // namespace

int main(int argc, char** argv) {
    // Exit code 2 means wrong usage; 1 means a table, picture or write error.
    if (argc != 4) {
        std::fprintf(stderr, "usage: make_samples TABLE PICTURE_FOLDER OUTPUT_FOLDER\n");
        return 2;
    }
    try {
        // Samples are built and written one at a time, so files written before an error remain in
        // the output folder.
        for (const Sample& s : ReadTable(argv[1])) WriteFile(std::string(argv[3]) + "/" + s.File, EncodeProject(Build(s, argv[2])));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_samples: %s: %s\n", argv[1], e.what());
        return 1;
    }
    return 0;
}
