/*
 * Implements the morph's small value types: edit sets, points clamped to the unit square,
 * circumcircle tests, the picture slot that owns a shared GL texture, and the range with its two
 * slots, point pairs, triangles and output size. A range stores triangles flat, three point
 * indices each, and CCylinder reaches them through Range, which Create sets.
 */
#include "engine/Mpoint.h"

#include <algorithm>
#include <cmath>

#include "platform/qt/GLContext.h"

// binary_search relies on Codes being sorted ascending; in an unsorted list a present code can be
// missed.
bool MAdjust::HasCode(std::int32_t code) const { return std::binary_search(Codes.begin(), Codes.end(), code); }

bool MLine::HasCode(std::int32_t code) const { return std::binary_search(Codes.begin(), Codes.end(), code); }

MAdjust MLine::Adjust() const {
    MAdjust a;
    a.Codes = Codes;
    a.Params = Params;
    return a;
}

void MLine::SetAdjust(const MAdjust& adjust) {
    Codes = adjust.Codes;
    Params = adjust.Params;
}

// Both coordinates are clamped to 0..1, so (1.2, -0.1) becomes (1, 0).
CDoublePoint::CDoublePoint(double x, double y) : X(std::clamp(x, 0.0, 1.0)), Y(std::clamp(y, 0.0, 1.0)) {}

CDoublePoint CPointPair::Interpolate(double t) const {
    // t is clamped too, so 1.5 gives P2; with t 0.25, P1.X 0.2 and P2.X 0.6, X is 0.75 * 0.2 +
    // 0.25 * 0.6 = 0.3.
    t = std::clamp(t, 0.0, 1.0);
    return CDoublePoint((1.0 - t) * P1.X + t * P2.X, (1.0 - t) * P1.Y + t * P2.Y);
}

bool CTriangle::Circumcircle(double x0, double y0, double x1, double y1, double x2, double y2, double& cx,
                             double& cy, double& r2) {
    double d = x0 * (y1 - y2) + x1 * (y2 - y0) + x2 * (y0 - y1);
    // d is twice the signed area, so zero means the three points are collinear and have no circle.
    if (d == 0.0) return false;
    double s0 = x0 * x0 + y0 * y0, s1 = x1 * x1 + y1 * y1, s2 = x2 * x2 + y2 * y2;
    // Example (0,0), (2,0), (0,2): d = 4, s1 = s2 = 4, cx = 8 / 8 = 1, cy = 8 / 8 = 1, r2 = 2.
    cx = (s0 * (y1 - y2) + s1 * (y2 - y0) + s2 * (y0 - y1)) / (2 * d);
    cy = (s0 * (x2 - x1) + s1 * (x0 - x2) + s2 * (x1 - x0)) / (2 * d);
    r2 = (x0 - cx) * (x0 - cx) + (y0 - cy) * (y0 - cy);
    return !std::isnan(r2);
}

bool CTriangle::InCircumcircle(const CDoublePoint& p, double x0, double y0, double x1, double y1, double x2,
                               double y2) {
    double cx, cy, r2;
    if (!Circumcircle(x0, y0, x1, y1, x2, y2, cx, cy, r2)) return false;
    // A point exactly on the circle counts as inside; a collinear triangle never contains
    // anything.
    return r2 >= (p.X - cx) * (p.X - cx) + (p.Y - cy) * (p.Y - cy);
}

// ---- picture slot

CImage::CImage(double angle) { SetAngle(angle); }

CImage::~CImage() { DeleteTexture(); }

CImage::CImage(CImage&& other) noexcept
    : Adjust(std::move(other.Adjust)), LoadedBitmap(std::move(other.LoadedBitmap)),
      FileName(std::move(other.FileName)), Texture(other.Texture), Angle(other.Angle), Width(other.Width),
      Height(other.Height) {
    // Zeroing the source's Texture keeps its destructor from deleting the texture this slot now
    // holds.
    other.Texture = 0;
}

CImage& CImage::operator=(CImage&& other) noexcept {
    if (this != &other) {
        DeleteTexture();
        Adjust = std::move(other.Adjust);
        LoadedBitmap = std::move(other.LoadedBitmap);
        FileName = std::move(other.FileName);
        Texture = other.Texture;
        Angle = other.Angle;
        Width = other.Width;
        Height = other.Height;
        other.Texture = 0;
    }
    return *this;
}

// trunc keeps the sign, so 370 gives 10, -370 gives -10 and 360 gives 0; Angle stays strictly
// between -360 and 360.
void CImage::SetAngle(double x) { Angle = x - 360.0 * std::trunc(x / 360.0); }

void CImage::DeleteTexture() {
    if (Texture == 0) return;
    DeleteSharedTexture(Texture);
    Texture = 0;
}

void CImage::Release() {
    DeleteTexture();
    LoadedBitmap.reset();
    Adjust = MAdjust();
    Width = 0;
    Height = 0;
}

// ---- range

void CRange::Init() {
    Source = 0;
    Target = 1;
    SlotCount = 2;
    Slots.clear();
    Slots.emplace_back(0.0);
    Slots.emplace_back(0.0);
    Slots[0].SetAngle(0.0);
    Slots[1].SetAngle(359.0);
    PointCount = 4;
    Pairs.assign(4, CPointPair());
    const double corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // Each pair starts identical in both pictures; triangles 0-1-2 and 0-3-2 cover the square
    // through its diagonal.
    for (int i = 0; i < 4; ++i) Pairs[i].P1 = Pairs[i].P2 = CDoublePoint(corners[i][0], corners[i][1]);
    TriangleCount = 2;
    Triangles = {0, 1, 2, 0, 3, 2};
}

void CRange::ResizeArrays(int points, int triangles) {
    // Negative counts give empty arrays; every entry is reset, not just the new ones.
    Pairs.assign(std::size_t(std::max(points, 0)), CPointPair());
    Triangles.assign(std::size_t(std::max(triangles, 0)) * 3, 0);
}

const FixedSizeRow kFixedSizes[4] = {
    {kSizeVcdNtsc, {352, 240}, "352x240 VCD NTSC"},
    {kSizeVcdPal, {352, 288}, "352x288 VCD PAL"},
    {kSizeDvdNtsc, {720, 480}, "720x480 DVD NTSC"},
    {kSizeDvdPal, {720, 576}, "720x576 DVD PAL"},
};

OutputSize FixedOutputSize(int mode) {
    for (const FixedSizeRow& row : kFixedSizes)
        if (row.Mode == mode) return row.Size;
    return {0, 0};
}

void CRange::SetSizeMode(int m) {
    if (m == kSizePicture1 || m == kSizePicture2) {
        SizeMode = m;
    } else if (m == kSizeAverage) {
        // Averaging needs both slots, otherwise the mode is left unchanged; widths 720 and 353
        // give 536 by integer division.
        if (Slots.size() < 2) return;
        SizeMode = kSizeAverage;
        OutWidth = (Slots[std::size_t(Source)].Width + Slots[std::size_t(Target)].Width) / 2;
        OutHeight = (Slots[std::size_t(Source)].Height + Slots[std::size_t(Target)].Height) / 2;
    } else if (m >= kSizeVcdNtsc && m <= kSizeDvdPal) {
        SizeMode = m;
        OutputSize s = FixedOutputSize(m);
        OutWidth = s.Width;
        OutHeight = s.Height;
    }
}

void CRange::SetCustomSize(int w, int h) {
    SizeMode = kSizeCustom;
    OutWidth = w;
    OutHeight = h;
}

int CRange::GetWidth() const {
    if (SizeMode == kSizePicture1 || SizeMode == kSizePicture2) {
        std::size_t slot = std::size_t(SizeMode == kSizePicture1 ? Source : Target);
        return slot < Slots.size() ? Slots[slot].Width : 0;
    }
    return OutWidth;
}

int CRange::GetHeight() const {
    if (SizeMode == kSizePicture1 || SizeMode == kSizePicture2) {
        std::size_t slot = std::size_t(SizeMode == kSizePicture1 ? Source : Target);
        return slot < Slots.size() ? Slots[slot].Height : 0;
    }
    return OutHeight;
}

void CRange::SetForward(bool forward) {
    // Roles are swapped before the angles are set, so the new source gets 0 and the new target
    // 359.
    Source = forward ? 0 : 1;
    Target = forward ? 1 : 0;
    if (Slots.size() < 2) return;
    Slots[std::size_t(Source)].SetAngle(0.0);
    Slots[std::size_t(Target)].SetAngle(359.0);
}

// ---- cylinder

void CCylinder::Create() {
    Loaded = 1;
    Range = std::make_shared<CRange>();
    Range->Init();
}

int CCylinder::GetWidth() const { return Range ? Range->GetWidth() : 0; }
int CCylinder::GetHeight() const { return Range ? Range->GetHeight() : 0; }

// at throws for a bad index, but unlike the count getters this dereferences Range without checking
// it.
CPointPair CCylinder::GetPair(int i) const { return Range->Pairs.at(std::size_t(i)); }

void CCylinder::SetSourcePoint(int i, const CDoublePoint& p) { Range->Pairs.at(std::size_t(i)).P1 = p; }
void CCylinder::SetTargetPoint(int i, const CDoublePoint& p) { Range->Pairs.at(std::size_t(i)).P2 = p; }

int CCylinder::GetTriangleVertex(int i, int k) const { return Range->Triangles.at(std::size_t(3 * i + k)); }
void CCylinder::SetTriangleVertex(int i, int k, int v) { Range->Triangles.at(std::size_t(3 * i + k)) = v; }

int CCylinder::GetTriangleCount() const { return Range ? Range->TriangleCount : 0; }
int CCylinder::GetPointCount() const { return Range ? Range->PointCount : 0; }

void CCylinder::SetCounts(int points, int triangles) {
    Range->PointCount = points;
    Range->TriangleCount = triangles;
    // ResizeArrays clears every pair and triangle entry, so points and triangles must be filled in
    // again afterwards.
    Range->ResizeArrays(points, triangles);
}

void CCylinder::SetShowMesh(bool flag) {
    if (Range) Range->ShowMesh = flag;
}
