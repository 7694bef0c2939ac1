// The main window's project commands: open (from the menu or by path), save,
// save as and close, over the project file codec (ProjectFile.h).
//
// Opening reads, checks and decodes the whole file and reads both pictures
// before anything of the current work changes; a file that does not fit, or
// edits that do not fit its pictures, leave the open project as it was and
// say what is wrong. A picture that cannot be read, or not shown, is
// reported and that picture stays missing: its point editing is refused, and
// its stored path, points and edits are saved back as the file held them,
// until another picture is imported in its place.
#include <QApplication>
#include <QCursor>

#include "app/Unit1.h"
#include "platform/core/Dialogs.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Paths.h"
#include "platform/core/Stream.h"
#include "platform/core/SysUtils.h"
#include "platform/picture/PictureOps.h"
#include "platform/picture/PictureReader.h"

namespace {

const char* kProjectFilter = "*.mph|*.mph";
const char* const kSaveChangesText = "当前工程已修改，是否保存？";
const char* const kProgramTitle = "Vedozid";
// No project comes near this; a larger file is not one.
constexpr std::int64_t kMaxProjectBytes = std::int64_t(64) << 20;

class BusyCursor {
public:
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
};

// A path for a message: a zero byte in it shown as "\0".
std::string Shown(const std::string& path) {
    std::string text;
    for (char c : path) text += c == '\0' ? std::string("\\0") : std::string(1, c);
    return text;
}

bool CropFits(const MLine& line, const TBitmap& picture) {
    return ImageProc::CropMarginsValid(picture.Width(), picture.Height(), ImageProc::CropMarginsOf(line.Params));
}

}  // namespace

bool TForm1::SaveProjectFile(const std::string& path) {
    BusyCursor busy;
    try {
        ProjectRecord p;
        p.Line1 = MorphView2->Line;
        p.Line2 = MorphView3->Line;
        p.Path1 = StoredPath(0);
        p.Path2 = StoredPath(1);
        p.MorphType = MorphView1->Cylinder.Range ? MorphView1->Cylinder.Range->MorphType : kMorphPictures;
        // The field's number; while it holds none, the count in force.
        int count = 0;
        p.FrameCount = TryStrToInt(Edit1->Text(), count) ? count : TrackBar1->Max();
        const std::vector<std::uint8_t> bytes = EncodeProject(p);
        WriteWholeFile(path, bytes.data(), bytes.size());
        Modified = false;
        return true;
    } catch (const std::exception& e) {
        ShowMessage(std::string("无法保存项目 ") + path + ":\n" + ShownText(e, "写入失败"));
        return false;
    }
}

// A picture the project names but that could not be loaded keeps the path
// the file held, so a save does not lose it.
std::string TForm1::StoredPath(int k) const {
    const std::string& loaded = k == 0 ? ImageFile1 : ImageFile2;
    if (loaded.empty()) return MissingFile[k];
    return StoredPicturePath(loaded, DataRoot());
}

// Puts a checked project into the views: both pictures' points and edits,
// the morph type (the menu follows it) and the frame count.
void TForm1::LoadProjectFile(const ProjectRecord& project) {
    MorphView2->Line = project.Line1;
    MorphView3->Line = project.Line2;
    if (MorphView1->Cylinder.Range) MorphView1->Cylinder.Range->SetMorphType(project.MorphType);
    TMenuItem* const types[3] = {Morphing2, WarpingImage11, WarpingImage21};  // by TMorphType
    types[project.MorphType]->SetChecked(true);
    Edit1->SetText(IntToStr(project.FrameCount));
}

bool TForm1::OpenProjectDialog(const std::string& initialDir) {
    if (!AskToSaveChanges()) return false;
    FileDialogRequest r;
    r.Filter = kProjectFilter;
    r.InitialDir = initialDir;
    r.FileMustExist = true;
    const FileDialogResult chosen = AppDialogs().OpenFile(r);
    if (!chosen.Accepted) return false;
    return OpenProject(chosen.FileName);
}

bool TForm1::OpenProject(const std::string& path) {
    BusyCursor busy;
    // Everything is read and checked, and each picture made ready for both
    // of its views, before anything of the open work changes.
    ProjectRecord project;
    CImage loaded[2][2];  // per picture: its own view's slot, the result's slot
    std::string paths[2];
    std::string missing;
    std::string damaged;
    try {
        // The file system would open the part before a zero byte.
        if (path.find('\0') != std::string::npos) throw EProjectError("项目文件名含有空字符");
        const std::int64_t size = FileSize(path);
        if (size < 0) throw EProjectError("找不到项目文件");
        if (size > kMaxProjectBytes) throw EProjectError("项目文件太大");
        const std::vector<std::uint8_t> bytes = ReadWholeFile(path);
        project = DecodeProject(bytes.data(), bytes.size());
        const std::string stored[2] = {project.Path1, project.Path2};
        const MLine* lines[2] = {&project.Line1, &project.Line2};
        for (int k = 0; k < 2; ++k) {
            if (stored[k].empty()) continue;
            const std::string resolved = ResolvedPicturePath(stored[k], DataRoot());
            TBitmap picture;
            std::string why;
            TPictureWarnings damage;
            if (!TryReadPictureFile(resolved, &picture, &why, &damage)) {
                missing += "\n" + resolved + ": " + why;
                continue;
            }
            if (!CropFits(*lines[k], picture))
                throw EProjectError("图片 " + std::to_string(k + 1) + " 的裁剪超出图片大小");
            if (!loaded[k][0].LoadPicture(picture, resolved, &why) ||
                !loaded[k][1].LoadPicture(std::move(picture), resolved, &why)) {
                loaded[k][0] = CImage();
                missing += "\n" + resolved + ": " + why;
                continue;
            }
            paths[k] = resolved;
            if (!damage.empty()) damaged += "\n" + resolved;
            for (const std::string& line : damage) damaged += "\n" + line;
        }
    } catch (const std::exception& e) {
        ShowMessage(std::string("无法打开项目 ") + Shown(path) + ":\n" + ShownText(e, "项目文件无法读取"));
        return false;
    }

    // Then the open work is replaced.
    EndCarrying();
    ProjectFile = path;
    RedoList.clear();
    UndoList.clear();
    MorphView2->Line = MLine();
    MorphView3->Line = MLine();
    LoadProjectFile(project);
    ImageFile1 = paths[0];
    ImageFile2 = paths[1];
    MissingFile[0] = paths[0].empty() ? project.Path1 : std::string();
    MissingFile[1] = paths[1].empty() ? project.Path2 : std::string();

    // The result view keeps no edits of its own from earlier work.
    MorphView1->Line.Codes.clear();
    MorphView1->Line.Params.fill(0);
    TMorphView* const views[2] = {MorphView2, MorphView3};
    TComboBox* const zooms[2] = {ComboBox1, ComboBox2};
    for (int k = 0; k < 2; ++k) {
        if (!paths[k].empty()) {
            views[k]->InitFile(paths[k], 0, std::move(loaded[k][0]));
            MorphView1->InitFile(paths[k], k, std::move(loaded[k][1]));
        } else {
            // A missing picture: nothing of an earlier picture stays, and its
            // points and edits stay as the file holds them.
            if (views[k]->Cylinder.Range) views[k]->Cylinder.Range->Slots[0].Release();
            if (MorphView1->Cylinder.Range) MorphView1->Cylinder.Range->Slots[std::size_t(k)].Release();
            views[k]->RefreshTriangleList();
        }
        SelectEntry(zooms[k], 0, true);
    }
    MorphView1->SetAdjust(0, project.Line1.Adjust());
    MorphView1->SetAdjust(1, project.Line2.Adjust());
    ShowNewPictures();
    UpdateMenuState(!ImageFile1.empty() || !ImageFile2.empty());
    Modified = false;
    // One note for what could not be read and what was read only in part.
    std::string note;
    if (!missing.empty()) note = "项目中的图片无法读取:" + missing;
    if (!damaged.empty()) note += (note.empty() ? "" : "\n") + std::string("项目中的图片已损坏，只显示了能读出的部分:") + damaged;
    if (!note.empty()) ShowMessage(note);
    return true;
}

void TForm1::OpenProject1Click(TObject*) { OpenProjectDialog(); }

void TForm1::SaveProject1Click(TObject* Sender) {
    if (!ProjectFile.empty()) {
        SaveProjectFile(ProjectFile);
    } else if (!ImageFile1.empty() && !ImageFile2.empty()) {
        N3Click(Sender);
    }
}

void TForm1::N3Click(TObject*) { SaveProjectAs(); }

bool TForm1::SaveProjectAs() {
    const FileDialogResult chosen = AskSaveName("mph", "MyPhoto.mph", kProjectFilter);
    if (!chosen.Accepted || !SaveProjectFile(chosen.FileName)) return false;
    ProjectFile = chosen.FileName;
    return true;
}

bool TForm1::AskToSaveChanges() {
    if (!Modified) return true;
    switch (AppDialogs().MessageBox(kSaveChangesText, kProgramTitle, MsgButtons::YesNoCancel, MsgIcon::Question)) {
        case MsgResult::Yes: return ProjectFile.empty() ? SaveProjectAs() : SaveProjectFile(ProjectFile);
        case MsgResult::No: return true;
        default: return false;
    }
}

void TForm1::CloseProject1Click(TObject*) {
    if (AskToSaveChanges()) CloseProject();
}

void TForm1::CloseProject() {
    EndCarrying();
    Morphing2->SetChecked(true);
    WarpingImage11->SetChecked(false);
    WarpingImage21->SetChecked(false);
    ProjectFile.clear();
    ImageFile1.clear();
    ImageFile2.clear();
    MissingFile[0].clear();
    MissingFile[1].clear();
    for (TMorphView* v : {MorphView1, MorphView2, MorphView3}) v->InitClose();
    // The result morphs again, as the menu now says.
    if (MorphView1->Cylinder.Range) MorphView1->Cylinder.Range->SetMorphType(kMorphPictures);
    UndoList.clear();
    RedoList.clear();
    RefreshSizeTexts();
    for (TComboBox* list : {ComboBox1, ComboBox2, ComboBox3, ComboBox4}) list->SetItemIndex(0);
    // The output size is back at picture 1's, which is none: the result's
    // mesh, made while the old size was in force, goes as at start-up.
    MorphView1->RefreshTriangleList();
    ShowStartFrameCounter();
    UpdateMenuState(false);
    MorphView1->Paint();
    Modified = false;
}
