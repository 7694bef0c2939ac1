// The crop ("剪切") and adjust ("调整") buttons under each picture: each
// asks its dialog for the picture's new edits and applies them here, in one
// place per kind of edit.
#include <optional>

#include "app/AdjustUnit.h"
#include "app/CropUnit.h"
#include "app/Unit1.h"
#include "platform/core/Dialogs.h"

// A carried point is put down first: a new crop may erase points in both
// views.
template <class EditDialog>
void TForm1::EditPicture(int k, EditDialog* dialog, void (TForm1::*apply)(int, const MAdjust&)) {
    if (!dialog) return;
    const TBitmap* picture = ImportedPicture(k);
    if (!picture) return;
    EndCarrying();
    const TMorphView* view = Controls(PictureView(k)).View;
    const std::optional<MAdjust> edits = dialog->Ask(*picture, view->Line.Adjust());
    if (edits) (this->*apply)(k, *edits);
    PaintViews();
}

void TForm1::Button14Click(TObject*) { EditPicture(0, CropForm, &TForm1::ApplyCrop); }
void TForm1::Button17Click(TObject*) { EditPicture(1, CropForm, &TForm1::ApplyCrop); }
void TForm1::Button22Click(TObject*) { EditPicture(0, AdjustForm, &TForm1::ApplyAdjust); }
void TForm1::Button19Click(TObject*) { EditPicture(1, AdjustForm, &TForm1::ApplyAdjust); }

// Both pictures' buttons come on with the first import, so a picture may
// still be missing.
const TBitmap* TForm1::ImportedPicture(int k) {
    TMorphView* view = Controls(PictureView(k)).View;
    const CImage* slot = view->Cylinder.Range && !view->Cylinder.Range->Slots.empty()
                             ? &view->Cylinder.Range->Slots[0]
                             : nullptr;
    if (!slot || !slot->HasPicture()) {
        ShowMessage(k == 0 ? kRefusePicture1Text : kRefusePicture2Text);
        return nullptr;
    }
    return slot->LoadedBitmap.get();
}

// The view keeps the margins as fitted to its picture, and the result's slot
// gets the same.
void TForm1::ApplyCrop(int k, const MAdjust& adjust) {
    TMorphView* view = Controls(PictureView(k)).View;
    TMorphView* partner = Controls(PictureView(1 - k)).View;
    view->SetCrop(0, adjust, partner->Line);
    partner->RefreshTriangleList();
    const MAdjust used = view->Cylinder.Range->Slots[0].Adjust;
    MorphView1->SetCrop(k, used);
    view->Line.SetAdjust(used);
    PushUndoSnapshot();
    RefreshSizeTexts();
    MorphView1->Paint();
}

void TForm1::ApplyAdjust(int k, const MAdjust& adjust) {
    TMorphView* view = Controls(PictureView(k)).View;
    view->SetAdjust(0, adjust);
    MorphView1->SetAdjust(k, adjust);
    PushUndoSnapshot();
}

void TForm1::PaintViews() {
    MorphView1->Paint();
    MorphView2->Paint();
    MorphView3->Paint();
}
