// The export dialog and its driver. An export command of the main window
// asks for the output file and hands the mode, the file and the main
// window's frame slider and result view to TExport::Execute, which shows the
// dialog modally. 300 ms later the one-shot Timer2 runs the driver inside its
// own timer event: it steps the frame slider through every frame, renders
// each frame off screen at the output size, hands it to the writer of the
// mode, and processes pending events after each written frame, so the
// progress timer (Timer3) and the cancel button keep working.
//
// Modes: 1 animated GIF, 2 Flash movie, 3 AVI, 4 HTML page with its Flash
// movie beside it, 5 numbered pictures (MyPhoto.jpg gives MyPhoto1.jpg,
// MyPhoto2.jpg, ...).
//
// What the driver guarantees:
// - The cancel button, Escape and the window's close box cancel at any
//   moment, also in the 300 ms before the first frame; a cancel stops both
//   timers.
// - Every step is checked. A frame that cannot be rendered, a file that
//   cannot be written or a full disk ends the export with a message; it is
//   never reported as done.
// - The GIF, AVI, Flash and HTML outputs are written under temporary names
//   beside their targets and renamed only when complete, so a cancelled or
//   failed export leaves whatever stood at the chosen names untouched. The
//   picture sequence asks before it overwrites numbered pictures, and
//   removes the pictures it wrote when it is cancelled or fails.
// - The Flash movie's frame pictures live in a private folder under the
//   run's temporary folder and are removed however the export ends.
#pragma once

#include <functional>

#include <QDialog>
#include <QProgressBar>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Dialogs.h"
#include "platform/qt/Controls.h"

class TBitmap;
class TMorphView;
class QShowEvent;

// The export modes (the values of TExport::Mode).
// The picture files the program reads and writes, for the open and save
// dialogs (a blank at the end, as the forms have it).
extern const char* const kPictureFilter;

constexpr int kExportGif = 1;
constexpr int kExportFlash = 2;
constexpr int kExportAvi = 3;
constexpr int kExportHtml = 4;
constexpr int kExportSequence = 5;

// Milliseconds per AVI frame: 25 frames per second.
constexpr int kAviFramePeriod = 40;
// Frames per second of the Flash movie, and its size unit (twips per pixel).
constexpr int kFlashFrameRate = 12;
constexpr int kTwipsPerPixel = 20;

// The save dialog of a mode's export command: default extension, proposed
// file name, filter, and the question before an existing file is replaced.
FileDialogRequest ExportSaveRequest(int mode);

// The parts of the main window the export works with.
class TGIFImage;

// Appends a picture to a GIF image as a new frame (colour-reduced by the
// image's settings as it is added) with one graphic control extension:
// delay 1, transparency as asked, no disposal.
void AppendGifFrame(TGIFImage& image, TBitmap& bitmap, bool transparent);

struct ExportSource {
    // The frame slider: setting it to n shows frame n in the result view
    // (its change handler sets the view's position); its maximum is the
    // frame count.
    TTrackBar* FrameSlider = nullptr;
    // The result view, rendered off screen at its output size.
    TMorphView* View = nullptr;
    // The Flash movie plays in a loop (no stop action on its last frame).
    bool LoopMovie = false;
    // Appends a picture to a GIF image as a frame with its graphic control
    // extension (the main window's AddGifFrame; AppendGifFrame when unset).
    // Called on a worker thread, one frame at a time in frame order, with a
    // picture already reduced to the image's colours: it may touch the image
    // and the picture only.
    std::function<void(TGIFImage& image, TBitmap& bitmap, bool transparent)> AddGifFrame;
};

// The dialog's progress gauge: a value kept within Min .. Max, shown as a
// percentage of the range. A new maximum lowers a larger value.
class TGauge : public QProgressBar, public TObject {
public:
    explicit TGauge(QWidget* parent = nullptr);
    int Position() const { return FPosition; }
    void SetPosition(int p);
    int Min() const { return FMin; }
    int Max() const { return FMax; }
    void SetMax(int m);

private:
    void Sync();
    int FMin = 0, FMax = 100, FPosition = 0;
};

class TExport : public QDialog, public TObject {
public:
    // Where an export stands.
    enum class TState {
        Idle,       // no export yet, or the dialog was closed after one
        Armed,      // shown, waiting for the driver's timer
        Running,    // the driver runs
        Done,       // written; the result buttons act on it
        Failed,     // stopped by an error (a message was shown)
        Cancelled,  // stopped by the user
    };

    explicit TExport(QWidget* Owner = nullptr);
    ~TExport() override;

    // The export command's steps after its save dialog: puts the file name
    // into the dialog, sets the mode, sets the gauge to 1 of the frame
    // count, arms the driver's timer and shows the dialog modally. Returns
    // when the dialog is closed. Does nothing while an export is armed or
    // running.
    void Execute(int mode, const std::string& fileName, const ExportSource& source);
    // The same without showing the dialog or arming Timer2: the caller runs
    // the driver itself (Timer2Timer); for measurements.
    void Arm(int mode, const std::string& fileName, const ExportSource& source);

    // ---- handlers
    void FormShow(TObject* Sender);
    void Timer2Timer(TObject* Sender);  // the driver
    void Timer3Timer(TObject* Sender);  // the progress texts
    void spSkinButton4Click(TObject* Sender);  // cancel while running, close afterwards
    void spSkinButton1Click(TObject* Sender);  // open the result
    void spSkinButton2Click(TObject* Sender);  // open its folder
    void spSkinButton3Click(TObject* Sender);  // delete it
    void spSkinButton5Click(TObject* Sender);  // send it by e-mail

    // ---- progress texts
    std::string ElapsedText(std::chrono::steady_clock::time_point start) const;
    static std::string FormatElapsed(std::int64_t seconds);
    void ShowFileSize(const std::string& name);

    TState State() const { return FState; }
    // The numbered picture n of a picture sequence named name: the name
    // without its extension, n in decimal, the extension.
    static std::string SequenceName(const std::string& name, int n);

    // Threads that encode and write frames while the next ones render
    // (kAutomaticFrameThreads: as many as suit the machine); with 0 every
    // frame is written on this thread before the next one renders. The
    // files are the same either way.
    static constexpr int kAutomaticFrameThreads = -1;
    int FrameThreads = kAutomaticFrameThreads;

    // What the export command set.
    int Mode = 0;
    std::string FileName;
    ExportSource Source;

    // ---- controls
    QWidget* spSkinPanel1 = nullptr;
    TGauge* TrackBar1 = nullptr;
    TLabel* spSkinStdLabel5 = nullptr;  // the output file name
    TLabel* spSkinStdLabel1 = nullptr;
    TLabel* spSkinStdLabel2 = nullptr;  // elapsed time
    TLabel* spSkinStdLabel6 = nullptr;
    TLabel* spSkinStdLabel7 = nullptr;  // file size
    TLabel* spSkinStdLabel3 = nullptr;
    TLabel* spSkinStdLabel4 = nullptr;  // frame counter
    TCheckBox* spSkinCheckRadioBox1 = nullptr;  // close when the export ends
    TButton* spSkinButton5 = nullptr;
    TButton* spSkinButton1 = nullptr;
    TButton* spSkinButton2 = nullptr;
    TButton* spSkinButton3 = nullptr;
    TButton* spSkinButton4 = nullptr;
    TTimer* Timer2 = nullptr;
    TTimer* Timer3 = nullptr;

protected:
    // Escape and the window's close box: the cancel button.
    void reject() override;
    void showEvent(QShowEvent* event) override;

private:
    enum class TOutcome { Done, Cancelled, Failed };

    // One branch per kind of output. Each renders and writes its frames and
    // answers how it ended; whatever it made on the way (writer, temporary
    // files) is released when it returns or throws.
    TOutcome ExportGif();
    TOutcome ExportFlash();
    TOutcome ExportAvi();
    TOutcome ExportSequence();

    // Shows frame n: the main window's frame slider and the gauge set to n.
    void RenderFrame(int n);
    // Renders the current frame at the output size into a new 24-bit bitmap
    // (what TMorphView::SaveBitmap gives, through the export's kept
    // off-screen frame).
    bool GrabFrame(TBitmap& frame);
    int PipelineWorkers() const;
    // Processes pending events; true when the export was cancelled meanwhile.
    bool ProcessMessages();
    // Keeps the message shown once the branch has cleaned up.
    TOutcome Failed(const std::string& message);
    std::string FrameFailedText(int n) const;
    // The picture sequence's numbered pictures that exist already.
    std::vector<std::string> ExistingSequenceFiles() const;
    void ShowResultButtons(bool enabled);

    TState FState = TState::Idle;
    // True while the driver runs, also after a cancel has hidden the dialog
    // and until the driver has seen it.
    bool DriverActive = false;
    std::string FailureText;
};

// The dialog, made once at start-up.
extern TExport* Export;
// Set by the cancel button, read after each frame that is written; cleared
// when an export is armed.
extern bool ExportCancelled;
// When the driver started (a monotonic clock).
extern std::chrono::steady_clock::time_point ExportStartTime;
