// Undo and redo: whole records of both pictures' points and edits.
#include "app/Unit1.h"

#include "platform/picture/PictureOps.h"

// ---------------------------------------------------------------- undo and redo

void TForm1::PushUndoSnapshot() {
    Modified = true;
    if (!Undo1->Enabled()) Undo1->SetEnabled(true);
    // The edits shown on each picture; a view without a picture keeps those
    // of its line (a project's missing picture).
    for (TMorphView* v : {MorphView2, MorphView3}) {
        if (!v->Cylinder.Range || v->Cylinder.Range->Slots.empty() || !v->Cylinder.Range->Slots[0].HasPicture())
            continue;
        const MAdjust& shown = v->Cylinder.Range->Slots[0].Adjust;
        v->Line.Codes = shown.Codes;
        v->Line.Params = shown.Params;
    }
    UndoList.push_back(MorphVector{MorphView2->Line, MorphView3->Line});
    RedoList.clear();
    MorphView1->SetMorph(MorphView2->Cylinder, MorphView3->Cylinder);
}

void TForm1::EndCarrying() {
    MorphView2->DropCarriedPoint();
    MorphView3->DropCarriedPoint();
    MorphView2->BlinkTimer->stop();
    MorphView3->BlinkTimer->stop();
}

void TForm1::Undo1Click(TObject*) {
    if (UndoList.empty()) return;
    EndCarrying();
    Modified = true;
    RedoList.push_back(UndoList.back());
    UndoList.pop_back();
    if (UndoList.empty()) {
        Undo1->SetEnabled(false);
        if (!Redo1->Enabled()) Redo1->SetEnabled(true);
        for (TMorphView* v : {MorphView2, MorphView3})
            if (v->Line.Points.size() > 4) v->Line.Points.resize(4);
        MorphView2->RefreshTriangleList();
        MorphView3->RefreshTriangleList();
        MorphView2->Paint();
        MorphView3->Paint();
        MorphView1->SetMorph(MorphView2->Cylinder, MorphView3->Cylinder);
        return;
    }
    if (!Redo1->Enabled()) Redo1->SetEnabled(true);
    RestoreRecord(UndoList.back());
}

void TForm1::Redo1Click(TObject*) {
    if (RedoList.empty()) return;
    EndCarrying();
    Modified = true;
    UndoList.push_back(RedoList.back());
    if (!Undo1->Enabled()) Undo1->SetEnabled(true);
    const MorphVector record = RedoList.back();
    RedoList.pop_back();
    RestoreRecord(record);
}

MAdjust TForm1::FitToPicture(const MLine& line, const CImage& slot) {
    MAdjust a = line.Adjust();
    if (slot.LoadedBitmap) {
        const ImageProc::TCropMargins m = ImageProc::ClampCropMargins(
            slot.LoadedBitmap->Width(), slot.LoadedBitmap->Height(), ImageProc::CropMarginsOf(a.Params));
        a.Params[kParamCropLeft] = m.Left;
        a.Params[kParamCropTop] = m.Top;
        a.Params[kParamCropRight] = m.Right;
        a.Params[kParamCropBottom] = m.Bottom;
    }
    return a;
}

// The record's edits are re-applied to the unedited pictures. A picture
// re-imported since the record was taken may be smaller: the record's crop
// is first fitted to the picture now in the slot (and kept so in the view's
// line, which keeps the crop origin and so the points where they are). A
// slot without a picture has nothing to re-apply and is left alone.
void TForm1::RestoreRecord(const MorphVector& record) {
    MorphView2->Line = record.Line1;
    MorphView3->Line = record.Line2;
    CImage* pics[4] = {nullptr, nullptr, nullptr, nullptr};
    if (MorphView2->Cylinder.Range) pics[0] = &MorphView2->Cylinder.Range->Slots[0];
    if (MorphView3->Cylinder.Range) pics[1] = &MorphView3->Cylinder.Range->Slots[0];
    if (MorphView1->Cylinder.Range && MorphView1->Cylinder.Range->Slots.size() >= 2) {
        pics[2] = &MorphView1->Cylinder.Range->Slots[0];
        pics[3] = &MorphView1->Cylinder.Range->Slots[1];
    }
    if (pics[0] && pics[0]->HasPicture()) {
        const MAdjust a = FitToPicture(MorphView2->Line, *pics[0]);
        MorphView2->Line.Params = a.Params;
        // The partner form keeps the pairs: a point that no longer lies on
        // the picture goes together with its partner.
        MorphView2->SetCrop(0, a, MorphView3->Line);
    }
    if (pics[1] && pics[1]->HasPicture()) {
        const MAdjust a = FitToPicture(MorphView3->Line, *pics[1]);
        MorphView3->Line.Params = a.Params;
        MorphView3->SetCrop(0, a, MorphView2->Line);
    }
    if (pics[2] && pics[2]->HasPicture()) MorphView1->SetCrop(0, FitToPicture(MorphView2->Line, *pics[2]), false);
    if (pics[3] && pics[3]->HasPicture()) MorphView1->SetCrop(1, FitToPicture(MorphView3->Line, *pics[3]), false);
    MorphView2->RefreshTriangleList();
    MorphView3->RefreshTriangleList();
    MorphView2->Paint();
    MorphView3->Paint();
    MorphView1->SetMorph(MorphView2->Cylinder, MorphView3->Cylinder);
    // A crop undone or redone changes the pictures' sizes, as the crop did.
    RefreshSizeTexts();
}
