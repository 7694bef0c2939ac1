// Importing a picture, the output size and the morph type.
#include "app/Unit1.h"

#include "app/CustomSizeUnit.h"
#include "export/ExportUnit.h"
#include "platform/core/Dialogs.h"
#include "platform/core/SysUtils.h"
#include "platform/picture/PictureReader.h"

namespace {

const char* const kImportFailedText = "无法读取图片: ";
const char* const kImportTooLargeText = "图片太大，无法读取: ";
const char* const kImportNoMemoryText = "内存不足，无法读取图片: ";
const char* const kDamagedPictureText = "图片已损坏，只显示了能读出的部分: ";
const char* const kCustomEntryText = "自定义大小... ";

}  // namespace

// ---------------------------------------------------------------- import

void TForm1::Button1Click(TObject*) { ImportPictureDialog(0); }
void TForm1::Button2Click(TObject*) { ImportPictureDialog(1); }

PictureChoice TForm1::ImportPictureDialog(int k) {
    FileDialogRequest r;
    r.Filter = kPictureFilter;
    r.FileMustExist = true;
    const FileDialogResult chosen = AppDialogs().OpenFile(r);
    PictureChoice choice;
    if (!chosen.Accepted) return choice;
    choice.FileName = chosen.FileName;
    choice.Imported = ImportPicture(k, chosen.FileName);
    return choice;
}

// The path keeps its case: file names on Linux are case-sensitive. The
// picture is read once and made ready for both of its views before either
// changes, so both take it or neither does.
bool TForm1::ImportPicture(int k, const std::string& path) {
    if (path.size() > 899) {
        ShowMessage(kImportFailedText + path);
        return false;
    }
    CImage forView, forResult;
    TPictureWarnings damage;
    {
        TBitmap picture;
        TPictureFailure failure = TPictureFailure::Unreadable;
        if (!TryReadPictureFile(path, &picture, nullptr, &damage, &failure)) {
            ShowMessage((failure == TPictureFailure::TooLarge      ? kImportTooLargeText
                         : failure == TPictureFailure::OutOfMemory ? kImportNoMemoryText
                                                                   : kImportFailedText) +
                        path);
            return false;
        }
        try {
            if (!forView.LoadPicture(picture, path) || !forResult.LoadPicture(std::move(picture), path)) {
                ShowMessage(kImportFailedText + path);
                return false;
            }
        } catch (const std::bad_alloc&) {
            ShowMessage(kImportNoMemoryText + path);
            return false;
        }
    }
    EndCarrying();
    const ViewControls c = Controls(PictureView(k));
    TMorphView* view = c.View;
    view->InitFile1(path, 0, std::move(forView));
    MorphView1->InitFile1(path, k, std::move(forResult));
    (k == 0 ? ImageFile1 : ImageFile2) = path;
    MissingFile[k].clear();
    view->Paint();
    SelectEntry(c.Zoom, 0, true);
    ShowNewPictures();
    UpdateMenuState(true);
    if (!damage.empty()) {
        std::string text = kDamagedPictureText + path;
        for (const std::string& line : damage) text += "\n" + line;
        ShowMessage(text);
    }
    return true;
}

// After new pictures: the result's morph rebuilt and fitted, the slider at
// the middle frame, the output sizes refreshed with the first one chosen,
// and an undo snapshot.
void TForm1::ShowNewPictures() {
    MorphView1->SetMorph(MorphView2->Cylinder, MorphView3->Cylinder);
    SelectEntry(ComboBox3, 0, true);
    TrackBar1->SetPosition(TrackBar1->Max() / 2);
    RefreshSizeTexts();
    ComboBox4->SetItemIndex(0);
    PushUndoSnapshot();
}

void TForm1::SelectEntry(TComboBox* list, int index, bool runHandler) {
    {
        EventDetach<TNotifyEvent> off(list->OnChange);
        list->SetItemIndex(index);
    }
    if (runHandler && list->OnChange) list->OnChange(list);
}

// ---------------------------------------------------------------- output size and morph type

void TForm1::ComboBox4Change(TObject*) {
    const int entry = ComboBox4->ItemIndex();
    CRange* range = MorphView1->Cylinder.Range.get();
    if (entry == kSizeCustom) {
        if (CustomSize) {
            const std::optional<QSize> size =
                CustomSize->Ask(MorphView1->Cylinder.GetWidth(), MorphView1->Cylinder.GetHeight());
            if (size) {
                ApplyCustomSize(size->width(), size->height());
            } else {
                // The output size never changed: its entry is shown again.
                const int mode = range ? range->SizeMode : kSizePicture1;
                SelectEntry(ComboBox4, mode >= kSizePicture1 && mode <= kSizeCustom ? mode : kSizePicture1, false);
            }
        }
    } else if (entry >= kSizePicture1 && entry < kSizeCustom) {
        for (TMenuItem* m : ms) m->SetChecked(false);
        if (entry <= kSizeAverage) ms[entry]->SetCaption(ComboBox4->Item(entry));
        ms[entry]->SetChecked(true);
        if (range) range->SetSizeMode(entry);
        Modified = true;
        ComboBox4->SetItem(kSizeCustom, kCustomEntryText);
        ms[kSizeCustom]->SetCaption(ComboBox4->Item(kSizeCustom));
    }
    RefitResult();
    MorphView1->Paint();
}

// A fitting zoom shown in the result's list (best fit, fit width, fit
// height) fits the view to the output size now in force, as choosing it in
// the list does, bars and mirrored lists included; a percentage stays.
void TForm1::RefitResult() {
    const int entry = ComboBox3->ItemIndex();
    if (entry < 0 || entry > 2 || ComboBox3->Text() != ComboBox3->Item(entry)) return;
    ComboBox3Change(ComboBox3);
}

void TForm1::ApplyCustomSize(int width, int height) {
    if (MorphView1->Cylinder.Range) MorphView1->Cylinder.Range->SetCustomSize(width, height);
    Modified = true;
    const std::string text = IntToStr(width) + "x" + IntToStr(height) + kCustomSizeSuffix;
    ComboBox4->SetItem(kSizeCustom, text);
    ms[kSizeCustom]->SetCaption(text);
    ms[kSizeCustom]->SetChecked(true);
}

void TForm1::ComboBox4DropDown(TObject*) { ComboBox4->Tag = ComboBox4->ItemIndex(); }

void TForm1::msClick(int entry) { ComboBox4->SetItemIndex(entry); }

void TForm1::Morphing2Click(TObject*) { ChooseMorphType(Morphing2, kMorphPictures); }
void TForm1::WarpingImage11Click(TObject*) { ChooseMorphType(WarpingImage11, kWarpPicture1); }
void TForm1::WarpingImage21Click(TObject*) { ChooseMorphType(WarpingImage21, kWarpPicture2); }

void TForm1::ChooseMorphType(TMenuItem* item, int type) {
    item->SetChecked(true);
    if (MorphView1->Cylinder.Range) MorphView1->Cylinder.Range->SetMorphType(type);
    Modified = true;
    MorphView1->Paint();
}
