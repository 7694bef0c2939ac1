// The main window: the result view on top, picture 1 and picture 2 side by
// side below it with the tool column between them, the output buttons and
// the menus. It keeps the two pictures' anchor points paired, takes the
// undo snapshots, plays the animation and holds the output size and the
// morph type.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <string>
#include <vector>

#include "app/ProjectFile.h"
#include "engine/tmorphview/MorphView.h"
#include "platform/core/Dialogs.h"
#include "platform/qt/Controls.h"

class QDialog;
class QFrame;
class QGroupBox;
class QMenuBar;
class TForm1;
class TFlash;
class TCustomSize;
class TCropForm;
class TAdjustForm;
class TGIFImage;
class TExport;
class TWizard;

// The application's forms, set as each is created (see main.cpp). Those of
// dialogs still to come stay null and the commands that open them do
// nothing until they exist.
extern TForm1* Form1;
extern TFlash* Flash;
extern TCustomSize* CustomSize;
extern TCropForm* CropForm;
extern TAdjustForm* AdjustForm;
extern TWizard* Wizard;
extern TExport* Export;  // defined with the export dialog

// Texts of the window.
extern const char* const kRefusePicture1Text;  // "请输入图片 1         "
extern const char* const kRefusePicture2Text;  // "请输入图片 2         "
// The frame counter as the window starts: the frame count, and the
// label's first text in front of it.
constexpr int kStartFrameCount = 50;
extern const char* const kStartCounterText;  // "25/"

// The three views of the window: the result on top, the two pictures below.
enum class ViewId { Result, Picture1, Picture2 };
// Picture k (0 or 1, also its slot in the result view) and its view.
inline ViewId PictureView(int k) { return k == 0 ? ViewId::Picture1 : ViewId::Picture2; }

// The sample projects of the File menu: item, caption, file in the data
// root's Samples folder, and whether it is in the warp submenu.
struct SampleProject {
    const char* Name;
    const char* Caption;
    const char* File;
    bool Warp;
};
extern const SampleProject kSampleProjects[10];
// The maker's support mail link.
extern const char* const kSupportMailLink;

// What an import through the open dialog came to: the chosen file (empty
// when the dialog was cancelled) and whether its picture was imported.
struct PictureChoice {
    std::string FileName;
    bool Imported = false;
};

class TForm1 : public QMainWindow, public TObject {
public:
    explicit TForm1(QWidget* Owner = nullptr);
    ~TForm1() override;

    // ---- start-up, layout, state (MainLayout.cpp)
    void FormCreate(TObject* Sender);
    void FormResize(TObject* Sender);
    // The layout rule for an outer window size of W x H.
    void LayOut(int W, int H);
    void UpdateMenuState(bool enabled);
    void RefreshSizeTexts();
    void Timer2Timer(TObject* Sender);
    void ExitProgram1Click(TObject* Sender);
    void About1Click(TObject* Sender);

    // ---- import, output size, morph type (MainImport.cpp)
    void Button1Click(TObject* Sender);
    void Button2Click(TObject* Sender);
    // Asks for picture k's file (0, 1) and imports it.
    PictureChoice ImportPictureDialog(int k);
    // False, with a message and nothing changed, when the picture cannot be
    // read.
    bool ImportPicture(int k, const std::string& path);
    // What an import and an opened project end with.
    void ShowNewPictures();
    void ComboBox4Change(TObject* Sender);
    void ComboBox4DropDown(TObject* Sender);
    void msClick(int entry);
    // The custom output size chosen in the custom-size dialog.
    void ApplyCustomSize(int width, int height);
    // After an output-size change: a fitting zoom of the result fits again.
    void RefitResult();
    void Morphing2Click(TObject* Sender);
    void WarpingImage11Click(TObject* Sender);
    void WarpingImage21Click(TObject* Sender);

    // ---- crop and colour edits of a picture (CropAdjustCommands.cpp)
    void Button14Click(TObject* Sender);  // crop picture 1
    void Button17Click(TObject* Sender);  // crop picture 2
    void Button22Click(TObject* Sender);  // adjust picture 1
    void Button19Click(TObject* Sender);  // adjust picture 2
    // Picture k's edits with a new crop: both of its views re-textured, the
    // points outside the crop gone with their partners, an undo snapshot,
    // the output sizes.
    void ApplyCrop(int k, const MAdjust& adjust);
    // Picture k's edits with new colour edits: both of its views
    // re-textured, an undo snapshot.
    void ApplyAdjust(int k, const MAdjust& adjust);

    // ---- undo and redo (MainUndo.cpp)
    void PushUndoSnapshot();
    void Undo1Click(TObject* Sender);
    void Redo1Click(TObject* Sender);

    // ---- playback (MainPlayback.cpp)
    void Button6Click(TObject* Sender);
    void Timer1Timer(TObject* Sender);
    void TrackBar1Change(TObject* Sender);
    void Edit1Change(TObject* Sender);
    void FirstFrame1Click(TObject* Sender);
    void LastFrame1Click(TObject* Sender);
    void PreviousFrame1Click(TObject* Sender);
    void NextFrame1Click(TObject* Sender);
    // The result view's position for a frame of a frame count.
    static double FramePosition(int value, int count);
    // The frame counter as the window starts: the start count, the slider
    // at the first frame, the label's first text, the result at position 0.
    void ShowStartFrameCounter();

    // ---- point editing across the pictures (MainPoints.cpp)
    void MorphView2MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void MorphView3MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void MorphView2MouseMove(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void MorphView3MouseMove(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void MorphView1MouseMove(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);

    // ---- zoom and scroll mirroring (MainZoom.cpp)
    void ComboBox1Change(TObject* Sender);
    void ComboBox2Change(TObject* Sender);
    void ComboBox3Change(TObject* Sender);
    void ScrollBarChange(ViewId view, bool horizontal);
    void SyncMorphView1Bars(TObject* Sender, TShiftState Shift, int WheelDelta, const TPoint& MousePos, bool& Handled);
    void SyncMorphView2Bars(TObject* Sender, TShiftState Shift, int WheelDelta, const TPoint& MousePos, bool& Handled);
    void SyncMorphView3Bars(TObject* Sender, TShiftState Shift, int WheelDelta, const TPoint& MousePos, bool& Handled);
    void MorphView1MouseWhell(TObject* Sender, TShiftState Shift, int WheelDelta, const TPoint& MousePos, bool& Handled);
    void MorphView2MouseWhell(TObject* Sender, TShiftState Shift, int WheelDelta, const TPoint& MousePos, bool& Handled);
    void MorphView3MouseWhell(TObject* Sender, TShiftState Shift, int WheelDelta, const TPoint& MousePos, bool& Handled);

    // ---- commands and keys (MainCommands.cpp)
    void FormKeyDown(int Key, TShiftState Shift);
    void MoveClick(TObject* Sender);
    void Zoom1Click(TObject* Sender);
    void Zoom2Click(TObject* Sender);
    void Hot1Click(TObject* Sender);
    void Hot2Click(TObject* Sender);
    void Button5Click(TObject* Sender);
    void SwapImage1Click(TObject* Sender);
    void Show1Click(TObject* Sender);
    void Exportloopmovie1Click(TObject* Sender);
    void NewProject1Click(TObject* Sender);
    void NewProject2Click(TObject* Sender);
    // A sample project: its file in the data root's Samples folder.
    void OpenSample(const std::string& fileName);
    void Help2Click(TObject* Sender);
    void RivuredProducts1Click(TObject* Sender);
    void spSkinButton5Click(TObject* Sender);
    void SubmitMyQuestion1Click(TObject* Sender);
    // The hidden test buttons, never shown: pictures of the run's temporary
    // folder written there as one animated GIF.
    void Button3Click(TObject* Sender);
    void Button7Click(TObject* Sender);

    // ---- export commands: each asks for the file and runs the export
    // dialog in its mode (MainExport.cpp)
    void Button12Click(TObject* Sender);       // GIF
    void Button11Click(TObject* Sender);       // Flash movie
    void Button10Click(TObject* Sender);       // AVI
    void spSkinButton1Click(TObject* Sender);  // HTML page with its Flash movie
    void spSkinButton4Click(TObject* Sender);  // numbered pictures

    // The save dialog with a default extension, a proposed name and a
    // filter, asking before it overwrites a file.
    static FileDialogResult AskSaveName(const std::string& defaultExt, const std::string& fileName,
                                        const std::string& filter);

    // ---- GIF export
    void AddGifFrame(TGIFImage& image, TBitmap& bitmap, bool transparent);

    // ---- project files (ProjectCommands.cpp)
    bool SaveProjectFile(const std::string& path);
    // Picture k's path as a project file stores it.
    std::string StoredPath(int k) const;
    void LoadProjectFile(const ProjectRecord& project);
    // Asks for a project file, starting in initialDir when one is given, and
    // opens it; true only when a project was opened.
    bool OpenProjectDialog(const std::string& initialDir = std::string());
    bool OpenProject(const std::string& path);
    void OpenProject1Click(TObject* Sender);
    void SaveProject1Click(TObject* Sender);
    void N3Click(TObject* Sender);
    // Asks for a file name and saves there; false when cancelled or failed.
    bool SaveProjectAs();
    void CloseProject1Click(TObject* Sender);
    // The close itself, asking nothing.
    void CloseProject();
    // Before a command throws the open work away (new, open, a sample,
    // close, quit): when the work changed since it was created, opened or
    // saved, asks whether to save it. True to go on: nothing changed, saved
    // (under its name, or one asked for), or not to be saved; false when the
    // user cancelled, or the save was cancelled or failed.
    bool AskToSaveChanges();

    // ---- fields
    std::string ProjectFile;
    std::string ImageFile1;  // path of picture 1; empty while it is missing
    std::string ImageFile2;
    // The stored path of a picture the open project names but that could not
    // be loaded, exactly as the file held it; empty once a picture is
    // imported into its place.
    std::string MissingFile[2];
    std::vector<MorphVector> UndoList;
    std::vector<MorphVector> RedoList;
    // The work changed since the window was made, or a project was opened,
    // saved or closed: points, edits, pictures, frame count, output size or
    // morph type.
    bool Modified = false;

    // ---- controls
    QMenuBar* spSkinMainMenuBar1 = nullptr;
    QWidget* Client = nullptr;  // the client area the panels are placed on

    QFrame* Panel11 = nullptr;
    QWidget* spSkinPanel14 = nullptr;
    TComboBox* ComboBox4 = nullptr;
    TComboBox* ComboBox3 = nullptr;
    QFrame* ScrollBox3 = nullptr;
    TMorphView* MorphView1 = nullptr;
    TScrollBar* ScrollBar5 = nullptr;
    TScrollBar* ScrollBar6 = nullptr;
    QWidget* spSkinPanel9 = nullptr;
    TButton* Button6 = nullptr;
    TTrackBar* TrackBar1 = nullptr;
    TLabel* spSkinStdLabel1 = nullptr;
    TSpinEdit* Edit1 = nullptr;

    QFrame* Panel22 = nullptr;
    QWidget* spSkinPanel5 = nullptr;
    TButton* Button1 = nullptr;
    TButton* Button14 = nullptr;
    TButton* Button22 = nullptr;
    TComboBox* ComboBox1 = nullptr;
    QFrame* ScrollBox1 = nullptr;
    TMorphView* MorphView2 = nullptr;
    TScrollBar* ScrollBar1 = nullptr;
    TScrollBar* ScrollBar2 = nullptr;

    QFrame* Panel33 = nullptr;
    QWidget* spSkinPanel6 = nullptr;
    TButton* Button2 = nullptr;
    TButton* Button17 = nullptr;
    TButton* Button19 = nullptr;
    TComboBox* ComboBox2 = nullptr;
    QFrame* ScrollBox2 = nullptr;
    TMorphView* MorphView3 = nullptr;
    TScrollBar* ScrollBar3 = nullptr;
    TScrollBar* ScrollBar4 = nullptr;

    QFrame* Panel00 = nullptr;
    TSpeedButton* Move = nullptr;
    TSpeedButton* Zoom1 = nullptr;
    TSpeedButton* Zoom2 = nullptr;
    TSpeedButton* Hot1 = nullptr;
    TSpeedButton* Hot2 = nullptr;
    TCheckBox* LeftRight = nullptr;
    TCheckBox* TopBottom = nullptr;

    QGroupBox* Panel55 = nullptr;
    TButton* Button11 = nullptr;
    TButton* Button10 = nullptr;
    TButton* Button12 = nullptr;
    TButton* spSkinButton1 = nullptr;
    TButton* Button5 = nullptr;
    TButton* spSkinButton4 = nullptr;
    QGroupBox* Panel66 = nullptr;
    TButton* spSkinButton5 = nullptr;
    TButton* Button3 = nullptr;
    TButton* Button7 = nullptr;

    TTimer* Timer1 = nullptr;
    TTimer* Timer2 = nullptr;

    // Menus.
    TMenuItem *N1 = nullptr, *NewProject1 = nullptr, *NewProject2 = nullptr, *OpenProject1 = nullptr,
              *OpenExamples1 = nullptr, *Morphing1 = nullptr, *Warping1 = nullptr, *SaveProject1 = nullptr,
              *N3 = nullptr, *CloseProject1 = nullptr, *ImportImage11 = nullptr, *ImportImage21 = nullptr,
              *ExportSingleFrame1 = nullptr, *ExportMovie1 = nullptr, *Export1 = nullptr, *ExportSwf1 = nullptr,
              *ExportAvi1 = nullptr, *ExportHtml1 = nullptr, *Export2 = nullptr, *ExitProgram1 = nullptr;
    TMenuItem *Edit2 = nullptr, *Undo1 = nullptr, *Redo1 = nullptr, *SwapImage1 = nullptr;
    TMenuItem *View1 = nullptr, *Show1 = nullptr;
    TMenuItem *Movie1 = nullptr, *Size1 = nullptr, *MorphType1 = nullptr, *Morphing2 = nullptr,
              *WarpingImage11 = nullptr, *WarpingImage21 = nullptr, *Exportloopmovie1 = nullptr;
    TMenuItem* ms[8] = {};
    TMenuItem *Play1 = nullptr, *Play2 = nullptr, *FirstFrame1 = nullptr, *LastFrame1 = nullptr,
              *PreviousFrame1 = nullptr, *NextFrame1 = nullptr;
    TMenuItem *Help1 = nullptr, *RivuredProducts1 = nullptr, *SubmitMyQuestion1 = nullptr, *Help2 = nullptr,
              *About1 = nullptr;
    std::vector<TMenuItem*> SampleItems;

protected:
    void resizeEvent(QResizeEvent* e) override;
    // Quitting (the close box, the exit command) asks first about unsaved
    // work, and stays when the user cancels.
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // One view with its zoom list and scroll bars.
    struct ViewControls {
        TMorphView* View;
        TComboBox* Zoom;
        TScrollBar* HBar;
        TScrollBar* VBar;
    };
    ViewControls Controls(ViewId view) const;
    std::vector<ViewId> Mirrors(ViewId view) const;
    ViewId ViewOf(const TMorphView* view) const;
    void BuildMenus();
    void BuildResultPanel();
    QFrame* BuildPicturePanel(int k);
    void BuildToolColumn();
    void BuildOutputPanels();
    void BuildTimers();
    void WireViews();

    // Refusal of point editing while the partner picture is missing: true
    // when the press must not reach the view.
    bool RefusePress(TMorphView* view, QEvent* event);
    void PictureMouseDown(TMorphView* view, TMorphView* partner, TMouseButton Button, int X, int Y);
    void PictureMouseMove(TMorphView* view, TMorphView* partner, int X, int Y);
    void Pan(ViewId view, int X, int Y);
    void ZoomListChange(ViewId view);
    void SyncBars(ViewId view);
    void SyncViewBars(ViewId view);
    void SendWheel(ViewId view, int direction);
    void ViewWheel(ViewId view, int direction);
    void SetTool(int mode);
    void ClickWithMark(TMenuItem* item);
    bool ZoomListHasFocus() const;
    void EndCarrying();
    void RestoreRecord(const MorphVector& record);
    // The crop of a record, clamped to the picture now in the slot.
    static MAdjust FitToPicture(const MLine& line, const CImage& slot);
    void SelectEntry(TComboBox* list, int index, bool runHandler);
    // Checks the morph-type item and sets its type on the result.
    void ChooseMorphType(TMenuItem* item, int type);
    // The unedited picture k (0, 1), or null after telling the user to
    // import it first.
    const TBitmap* ImportedPicture(int k);
    // Asks the dialog for picture k's new edits and applies them.
    template <class EditDialog>
    void EditPicture(int k, EditDialog* dialog, void (TForm1::*apply)(int, const MAdjust&));
    void PaintViews();
    void ExportMovie(int mode);
};
