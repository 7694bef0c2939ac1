// The crop dialog: the whole unedited picture fitted into a 388 x 388 area,
// darkened outside the crop rectangle, with eight handles to drag the
// rectangle's edges and corners, or the rectangle itself. Its result is the
// picture's edits with four new margins in picture pixels (left, top, right,
// bottom); the main window applies them.
//
// Three coordinate systems: dialog coordinates (the client area; the
// rectangle and the handles), view coordinates (the mouse on Image1, which
// covers PL <= x < PL + PW, PT <= y < PT + PH of the dialog) and picture
// pixels (the margins). All divisions round toward zero.
#pragma once

#include <QDialog>
#include <array>
#include <optional>

#include "engine/Madjust.h"
#include "engine/tmorphview/OpenGLPanel.h"
#include "platform/core/Bitmap.h"
#include "platform/qt/Controls.h"

// One drag handle: 20 x 20 dialog pixels, its top-left corner at X, Y.
struct CCropHandle {
    int X = 0;
    int Y = 0;
    int Width = 20;
    int Height = 20;
    int Index = 0;
};

class TCropForm : public QDialog, public TObject {
public:
    // What a press on the view holds.
    static constexpr int kHoldNothing = -1;
    static constexpr int kHoldRectangle = 9;

    explicit TCropForm(QWidget* Owner = nullptr);
    ~TCropForm() override;

    // One use: shows the picture with the crop of current (clamped to the
    // picture) and returns current with the new margins on OK, nothing on
    // Cancel, Esc or the window's close.
    std::optional<MAdjust> Ask(const TBitmap& unedited, const MAdjust& current);

    // ---- the steps of a use
    // Texture, handle textures, the view's size and place, the rectangle
    // and the labels for the picture and Adjust.
    void LoadPicture(const TBitmap& picture);
    void LoadHandleTextures();
    // Puts the handles on the rectangle's edges (dialog coordinates) and
    // redraws.
    void PlaceHandles(int left, int top, int right, int bottom);
    // Draws the view now.
    void RenderView();
    // What a dialog point lies on: a handle 0 .. 7, the rectangle
    // (kHoldRectangle) or nothing (kHoldNothing).
    int HitTest(int px, int py) const;

    // ---- handlers
    void FormCreate(TObject* Sender);
    void FormShow(TObject* Sender);
    void Image1MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void Image1MouseMove(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void Image1MouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void Label7MouseEnter(TObject* Sender);
    void Button1Click(TObject* Sender);  // OK
    void Button2Click(TObject* Sender);  // Cancel
    void FormClose(TObject* Sender);

    // ---- fields
    MAdjust Adjust;                    // the edits of the picture in use
    const TBitmap* Picture = nullptr;  // the unedited picture, during a use
    unsigned Texture = 0;
    std::array<unsigned, 8> HandleTextures{};
    std::array<CCropHandle, 8> Handles{};
    int Selected = kHoldNothing;
    int LastX = 0, LastY = 0;
    int CropLeft = 0, CropTop = 0, CropWidth = 0, CropHeight = 0;

    // ---- controls
    TOpenGLPanel* Image1 = nullptr;
    TLabel *Label1 = nullptr, *Label2 = nullptr, *Label3 = nullptr, *Label4 = nullptr, *Label5 = nullptr,
           *Label6 = nullptr, *Label7 = nullptr, *Label8 = nullptr, *Label9 = nullptr, *Label10 = nullptr,
           *Label11 = nullptr, *Label12 = nullptr;
    TButton* Button1 = nullptr;
    TButton* Button2 = nullptr;

protected:
    void reject() override;  // Esc and the window's close: Cancel
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void DrawView();
    void ShowMargins();
    void HoverCursor(int hit);
    void DragHandle(int dx, int dy);
    void DragRectangle(int dx, int dy);
    void StoreMargins(bool left, bool top, bool right, bool bottom);
    void DeleteTextures();

    bool Holding = false;  // a press on the view holds Selected until its release
};
