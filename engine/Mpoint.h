// The morph data model: anchor points and per-picture edit state, the undo
// record, normalised point pairs, triangles, picture slots, the morph between
// two slots and the handle through which a view owns its morph.
//
// Coordinate spaces:
//   picture pixels   MPoint in an MLine: origin top-left of the current
//                    (cropped) picture, y down, 0..W x 0..H
//   triangulation    (X, H - Y): origin bottom-left, y up, in pixels
//   normalised       CPointPair in a CRange, texture coordinates, drawing:
//                    (X / W, 1 - Y / H), origin bottom-left, y up, 0..1
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/Madjust.h"
#include "platform/core/Bitmap.h"

// A triangle vertex or point index that names no point.
constexpr std::int32_t kNoPoint = -1;

struct MPoint {
    float X = 0.0f;
    float Y = 0.0f;
    MPoint() = default;
    MPoint(int x, int y) : X(float(x)), Y(float(y)) {}
    MPoint(float x, float y) : X(x), Y(y) {}
    bool operator==(const MPoint& o) const { return X == o.X && Y == o.Y; }
    bool operator!=(const MPoint& o) const { return !(*this == o); }
};

// The edit state of one picture view. Points 0..3 are the corners of the
// current picture: top-left (0, 0), bottom-left (0, H), bottom-right (W, H),
// top-right (W, 0); anchor points start at index 4. Point i of picture 1 and
// point i of picture 2 are partners.
struct MLine {
    std::vector<MPoint> Points;
    std::vector<std::int32_t> Codes;       // enabled edit codes, ascending
    std::array<std::int32_t, 9> Params{};  // as MAdjust::Params

    bool HasCode(std::int32_t code) const;
    MAdjust Adjust() const;
    void SetAdjust(const MAdjust& adjust);
    bool operator==(const MLine& o) const { return Points == o.Points && Codes == o.Codes && Params == o.Params; }
    bool operator!=(const MLine& o) const { return !(*this == o); }
};

// One undo or redo snapshot.
struct MorphVector {
    MLine Line1;  // picture 1
    MLine Line2;  // picture 2
};

struct CDoublePoint {
    double X = 0.0;
    double Y = 0.0;
    // Clamps both values into 0..1. Writing the fields directly does not.
    CDoublePoint(double x = 0.0, double y = 0.0);
};

struct CPointPair {
    CDoublePoint P1;  // in picture 1, normalised
    CDoublePoint P2;  // in picture 2, normalised
    // The point at target weight t (clamped into 0..1), clamped into 0..1.
    CDoublePoint Interpolate(double t) const;
};

class CTriangle {
public:
    CTriangle() : V{kNoPoint, kNoPoint, kNoPoint} {}
    CTriangle(std::int32_t a, std::int32_t b, std::int32_t c) : V{a, b, c} {}
    virtual ~CTriangle() = default;
    CTriangle(const CTriangle&) = default;
    CTriangle& operator=(const CTriangle&) = default;

    std::int32_t GetVertex(int k) const { return V[k]; }
    bool operator==(const CTriangle& o) const { return V[0] == o.V[0] && V[1] == o.V[1] && V[2] == o.V[2]; }
    bool operator!=(const CTriangle& o) const { return !(*this == o); }

    // True when p lies inside or on the circle through the three vertices.
    // Three collinear vertices have no circle: false.
    static bool InCircumcircle(const CDoublePoint& p, double x0, double y0, double x1, double y1, double x2,
                               double y2);
    // The circle through three vertices: its centre and the squared distance
    // of the first vertex from it. False when there is none (collinear
    // vertices, or a centre that is not a number).
    static bool Circumcircle(double x0, double y0, double x1, double y1, double x2, double y2, double& cx,
                             double& cy, double& r2);

    std::int32_t V[3];
};

// One picture slot.
class CImage {
public:
    explicit CImage(double angle = 0.0);
    virtual ~CImage();
    CImage(const CImage&) = delete;
    CImage& operator=(const CImage&) = delete;
    CImage(CImage&& other) noexcept;
    CImage& operator=(CImage&& other) noexcept;

    void SetAngle(double x);
    double GetAngle() const { return Angle; }
    unsigned GetTexture() const { return Texture; }
    int GetWidth() const { return Width; }
    int GetHeight() const { return Height; }
    bool HasPicture() const { return LoadedBitmap != nullptr; }

    // Reads a picture file into the slot: the unedited picture and a
    // nearest-pixel texture of it. A file that cannot be read leaves the slot
    // exactly as it was: false, with the reason in error.
    bool LoadFile(const std::string& path, std::string* error = nullptr);
    // The same with a picture already read from path.
    bool LoadPicture(TBitmap picture, const std::string& path, std::string* error = nullptr);
    // Re-textures the slot from its unedited picture with the crop and the
    // colour edits (linear filter, a new texture name). Crop margins that
    // would leave no picture are clamped first; Adjust keeps the margins used.
    void ApplyCropAndAdjust(MAdjust a);
    // The colour and filter edits of Adjust, in their fixed order.
    void ApplyEffects(TBitmap& bitmap) const;
    // Deletes the texture, frees the loaded picture, clears the edits and
    // the size; the file name and the angle stay.
    void Release();
    void DeleteTexture();

    MAdjust Adjust;
    std::unique_ptr<TBitmap> LoadedBitmap;  // the picture exactly as read
    std::string FileName;
    unsigned Texture = 0;  // OpenGL texture name, 0 for none
    double Angle = 0.0;
    std::int32_t Width = 0;   // of the current (cropped) picture
    std::int32_t Height = 0;
};

// The morph between a source slot and a target slot.
// The morph types, as a project file stores them.
enum TMorphType : std::int32_t { kMorphPictures = 0, kWarpPicture1 = 1, kWarpPicture2 = 2 };

// The output size modes: the entries of the size list and the size menu.
enum TSizeMode : std::int32_t {
    kSizePicture1 = 0,
    kSizePicture2 = 1,
    kSizeAverage = 2,
    kSizeVcdNtsc = 3,
    kSizeVcdPal = 4,
    kSizeDvdNtsc = 5,
    kSizeDvdPal = 6,
    kSizeCustom = 7,
};

class CRange {
public:
    CRange() = default;
    virtual ~CRange() = default;
    CRange(const CRange&) = delete;
    CRange& operator=(const CRange&) = delete;

    void Init();
    void ResizeArrays(int points, int triangles);
    void SetSizeMode(int m);
    void SetCustomSize(int w, int h);
    int GetWidth() const;
    int GetHeight() const;
    void SetMorphType(int type) { MorphType = type; }
    void SetForward(bool forward);
    // Loads both slots (defined with the picture slots).
    bool LoadFiles(const std::string& path1, const std::string& path2);

    // The renderer (Renderer.cpp).
    bool InRange(double x) const;
    double Fraction(double x) const;
    bool Draw(double position);

    std::int32_t SizeMode = 0;
    std::int32_t OutWidth = 0;
    std::int32_t OutHeight = 0;
    bool Flip = false;
    std::int32_t Source = 0;
    std::int32_t Target = 0;
    std::int32_t SlotCount = 0;
    std::int32_t MorphType = 0;
    bool OffScreen = false;
    std::vector<CImage> Slots;
    std::vector<CPointPair> Pairs;
    std::vector<std::int32_t> Triangles;  // three point indices per triangle
    std::int32_t TriangleCount = 0;
    std::int32_t PointCount = 0;
    bool ShowMesh = false;
};

// A view's handle on its range. Copies share the range; the view's own
// cylinder keeps it alive for the whole run.
class CCylinder {
public:
    CCylinder() = default;
    virtual ~CCylinder() = default;
    CCylinder(const CCylinder&) = default;
    CCylinder& operator=(const CCylinder&) = default;

    void Create();
    int GetWidth() const;
    int GetHeight() const;
    CPointPair GetPair(int i) const;
    void SetSourcePoint(int i, const CDoublePoint& p);
    void SetTargetPoint(int i, const CDoublePoint& p);
    int GetTriangleVertex(int i, int k) const;
    void SetTriangleVertex(int i, int k, int v);
    int GetTriangleCount() const;
    int GetPointCount() const;
    void SetCounts(int points, int triangles);
    void SetShowMesh(bool flag);
    bool Draw(double position);

    std::int32_t Loaded = 0;
    std::shared_ptr<CRange> Range;
};

// The fixed output sizes of modes 3 to 6.
struct OutputSize {
    int Width;
    int Height;
};
OutputSize FixedOutputSize(int mode);

// The fixed output sizes with their captions, one row per mode.
struct FixedSizeRow {
    std::int32_t Mode;
    OutputSize Size;
    const char* Caption;
};
extern const FixedSizeRow kFixedSizes[4];
