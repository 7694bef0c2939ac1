// Keys, tools and the commands of the menus and buttons that belong to no
// other room: save the frame, exchange the pictures, the mesh, the export
// loop.
#include "app/Unit1.h"

#include "platform/core/Dialogs.h"
#include "platform/core/IniFile.h"
#include "platform/core/Paths.h"

namespace {

const char* const kSaveFrameFailedText = "无法保存画面: ";

}  // namespace

// ---------------------------------------------------------------- commands and keys

void TForm1::SetTool(int mode) {
    for (TMorphView* v : {MorphView1, MorphView2, MorphView3}) v->Mode = mode;
}

void TForm1::MoveClick(TObject*) { SetTool(kModePan); }
void TForm1::Zoom1Click(TObject*) { SetTool(kModeZoomIn); }
void TForm1::Zoom2Click(TObject*) { SetTool(kModeZoomOut); }
void TForm1::Hot1Click(TObject*) { SetTool(kModeAddPoint); }
void TForm1::Hot2Click(TObject*) { SetTool(kModeDeletePoint); }

void TForm1::FormKeyDown(int Key, TShiftState Shift) {
    if (Shift & ssCtrl) {
        TMenuItem* item = nullptr;
        switch (Key) {
            case Qt::Key_Z: item = Undo1; break;
            case Qt::Key_Y: item = Redo1; break;
            case Qt::Key_P: item = Play2; break;
            case Qt::Key_S: item = SaveProject1; break;
            case Qt::Key_O: item = OpenProject1; break;
            case Qt::Key_N: item = NewProject2; break;
            case Qt::Key_W: NewProject1->Click(); return;
            default: break;
        }
        if (item) item->Click();
    }
    switch (Key) {
        case Qt::Key_F1: Help2->Click(); break;
        case Qt::Key_F4: Show1->Click(); break;
        case Qt::Key_F8: SwapImage1->Click(); break;
        case Qt::Key_Home: FirstFrame1->Click(); break;
        case Qt::Key_End: LastFrame1->Click(); break;
        case Qt::Key_BracketLeft:
        case Qt::Key_BraceLeft: PreviousFrame1->Click(); break;
        case Qt::Key_BracketRight:
        case Qt::Key_BraceRight: NextFrame1->Click(); break;
        case Qt::Key_H:
            MoveClick(this);
            Move->SetDown(true);
            break;
        case Qt::Key_0:
            ComboBox1->SetItemIndex(0);
            ComboBox2->SetItemIndex(0);
            ComboBox3->SetItemIndex(0);
            break;
        case Qt::Key_Minus:
        case Qt::Key_Underscore:
            for (int v : {1, 2, 3}) SendWheel(v, +1);
            break;
        case Qt::Key_Equal:
        case Qt::Key_Plus:
            for (int v : {1, 2, 3}) SendWheel(v, -1);
            break;
        case Qt::Key_Q:
            Zoom1Click(this);
            Zoom1->SetDown(true);
            break;
        case Qt::Key_W:
            Zoom2Click(this);
            Zoom2->SetDown(true);
            break;
        case Qt::Key_A:
            Hot1Click(this);
            Hot1->SetDown(true);
            break;
        case Qt::Key_E:
            Hot2Click(this);
            Hot2->SetDown(true);
            break;
        default: break;
    }
}

FileDialogResult TForm1::AskSaveName(const std::string& defaultExt, const std::string& fileName,
                                     const std::string& filter) {
    FileDialogRequest r;
    r.DefaultExt = defaultExt;
    r.FileName = fileName;
    r.Filter = filter;
    r.OverwritePrompt = true;
    return AppDialogs().SaveFile(r);
}

void TForm1::Button5Click(TObject*) {
    const FileDialogResult chosen = AskSaveName("bmp", "MyPhoto.jpg", kPictureFilter);
    if (!chosen.Accepted) return;
    std::string error;
    if (!MorphView1->SaveFile(chosen.FileName, &error)) ShowMessage(kSaveFrameFailedText + error);
}

void TForm1::SwapImage1Click(TObject*) {
    const int x22 = Panel22->x();
    Panel22->move(Panel33->x(), Panel22->y());
    Panel33->move(x22, Panel33->y());
    if (MorphView1->Cylinder.Range) MorphView1->Cylinder.Range->SetForward(!SwapImage1->Checked());
    MorphView1->Paint();
}

void TForm1::Show1Click(TObject*) {
    for (TMorphView* v : {MorphView1, MorphView2, MorphView3}) v->ShowMesh(Show1->Checked());
}

void TForm1::Exportloopmovie1Click(TObject*) {
    TIniFile ini(WritableConfigFilePath());
    ini.WriteString("Options", "ExportLoop", Exportloopmovie1->Checked() ? "1" : "0");
}
