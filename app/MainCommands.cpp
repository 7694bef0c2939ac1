// Keys, tools and the commands of the menus and buttons that belong to no
// other room: save the frame, exchange the pictures, the mesh, the export
// loop, new project, the samples, the help and the maker's links, and the
// hidden test buttons.
#include "app/Unit1.h"

#include "app/WizardUnit.h"
#include "export/ExportUnit.h"
#include "export/Mail.h"
#include "gif/GIFImage.h"
#include "platform/core/Dialogs.h"
#include "platform/core/Exceptions.h"
#include "platform/core/IniFile.h"
#include "platform/core/Paths.h"
#include "platform/core/Stream.h"
#include "platform/core/SysUtils.h"
#include "platform/picture/PictureReader.h"
#include "platform/qt/Desktop.h"

const SampleProject kSampleProjects[10] = {
    {"GriltoCat1", "女孩变猫", "Girl2Cat.mph", false},
    {"BoytoCushaw1", "男孩变南瓜", "Boy2Cushaw.mph", false},
    {"ZiduvotoMonkey1", "zu变猴子", "Ziduvo2Monkey.mph", false},
    {"Ruvudova1", "viru", "Ruvudova.mph", false},
    {"BoytoDizeruv1", "男孩变沃瑞", "Boy2Dizeruv.mph", false},
    {"CattoTiger1", "猫变老虎", "Cat2Tiger.mph", false},
    {"GriltoBoy1", "女孩变男孩", "Girl2Boy.mph", false},
    {"CushawWarp", "南瓜扭曲", "CushawWarp.mph", true},
    {"GrilWarp1", "女人扭曲", "GirlWarp.mph", true},
    {"ZiduvoWarp1", "zu扭曲", "ZiduvoWarp.mph", true},
};

// The subject "I have some Questions" as the first header field (RFC 6068).
const char* const kSupportMailLink = "mailto:support@vedozid.example.org?subject=I%20have%20some%20Questions";

namespace {

const char* const kSaveFrameFailedText = "无法保存画面: ";
const char* const kCannotOpenText = "无法打开 ";
const char* const kCannotReadText = "无法读取图片: ";
const char* const kCannotWriteText = "无法写入文件 ";

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

// A page of our own under the data root, opened with the desktop's handler.
void OpenPage(const std::string& relative) {
    const std::string path = DataRoot() + relative;
    const auto failed = [path] { ShowMessage(kCannotOpenText + Quoted(path)); };
    if (!FileExists(path) || !OpenWithDesktop(path, failed)) failed();
}

void OpenLink(const std::string& link) {
    const auto failed = [link] { ShowMessage(kCannotOpenText + Quoted(link)); };
    if (!OpenLinkWithDesktop(link, failed)) failed();
}

// The pictures of the run's temporary folder, in order, as the frames of
// one animated GIF written there; a picture that cannot be read is named
// and nothing is written.
void WriteTestGif(const std::vector<std::string>& pictures, const std::string& output) {
    const std::string folder = RunTempDir();
    TGIFImage image;
    image.ColorReduction = rmQuantize;
    image.DitherMode = dmFloydSteinberg;
    image.SetDrawOptions(TGIFDrawOptions{goLoop});
    for (const std::string& name : pictures) {
        TBitmap picture;
        std::string why;
        if (!TryReadPictureFile(folder + name, &picture, &why)) {
            ShowMessage(kCannotReadText + Quoted(folder + name) + (why.empty() ? "" : ": " + why));
            return;
        }
        AppendGifFrame(image, picture, false);
    }
    try {
        TAtomicFileStream out(folder + output);
        image.SaveToStream(out);
        out.Commit();
    } catch (const std::exception& e) {
        ShowMessage(kCannotWriteText + Quoted(folder + output) + ": " + ShownText(e, "写入失败"));
    }
}

}  // namespace

// ---------------------------------------------------------------- commands and keys

// A key standing for a self-checking entry acts as a click on it: the mark
// toggles, then the handler runs, also while the entry is disabled.
void TForm1::ClickWithMark(TMenuItem* item) {
    item->SetChecked(!item->Checked());
    item->Click();
}

bool TForm1::ZoomListHasFocus() const {
    // The window's focus, also while another window is active.
    const QWidget* focus = focusWidget();
    for (const TComboBox* list : {ComboBox1, ComboBox2, ComboBox3})
        if (focus && (focus == list || list->isAncestorOf(focus))) return true;
    return false;
}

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
        case Qt::Key_F4: ClickWithMark(Show1); break;
        case Qt::Key_F8: ClickWithMark(SwapImage1); break;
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
            // Typed into a zoom list, "0" is the list's own ("250").
            if (ZoomListHasFocus()) break;
            ComboBox1->SetItemIndex(0);
            ComboBox2->SetItemIndex(0);
            ComboBox3->SetItemIndex(0);
            break;
        case Qt::Key_Minus:
        case Qt::Key_Underscore:
            for (ViewId v : {ViewId::Result, ViewId::Picture1, ViewId::Picture2}) SendWheel(v, +1);
            break;
        case Qt::Key_Equal:
        case Qt::Key_Plus:
            for (ViewId v : {ViewId::Result, ViewId::Picture1, ViewId::Picture2}) SendWheel(v, -1);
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

// ---------------------------------------------------------------- new project, samples, help and links

// Each asks first about unsaved work, and does nothing when the user
// cancels.
void TForm1::NewProject1Click(TObject*) {
    if (!AskToSaveChanges()) return;
    CloseProject();
    if (Wizard) Wizard->ShowModal();
}

void TForm1::NewProject2Click(TObject* Sender) { CloseProject1Click(Sender); }

void TForm1::OpenSample(const std::string& fileName) {
    if (AskToSaveChanges()) OpenProject(DataRoot() + "Samples/" + fileName);
}

void TForm1::Help2Click(TObject*) { OpenPage("Help/index.html"); }
void TForm1::RivuredProducts1Click(TObject*) { OpenPage("Web/ourproducts.htm"); }
void TForm1::spSkinButton5Click(TObject*) { OpenLink(kProductWebAddress); }
void TForm1::SubmitMyQuestion1Click(TObject*) { OpenLink(kSupportMailLink); }

void TForm1::Button3Click(TObject*) { WriteTestGif({"1.BMP", "2.BMP", "1.BMP", "2.BMP"}, "zzzzzzzz.gif"); }
void TForm1::Button7Click(TObject*) { WriteTestGif({"1.gif", "2.gif"}, "tempppppppp.gif"); }
