#include "export/ExportUnit.h"

#include <QCoreApplication>
#include <QShowEvent>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unistd.h>

#include "engine/tmorphview/MorphView.h"
#include "gif/GIFImage.h"
#include "gif/GIFSubImage.h"
#include "platform/qt/GLContext.h"
#include "export/AviWriter.h"
#include "export/ExportTexts.h"
#include "export/FlashMovie.h"
#include "export/FramePipeline.h"
#include "export/Mail.h"
#include "gif/GIFQuantizer.h"
#include "platform/core/Bitmap.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Paths.h"
#include "platform/core/Stream.h"
#include "platform/core/SysUtils.h"
#include "platform/media/SwfMovie.h"
#include "platform/picture/PictureWriter.h"
#include "platform/qt/Desktop.h"
#include "platform/qt/Font.h"

TExport* Export = nullptr;
bool ExportCancelled = false;
std::chrono::steady_clock::time_point ExportStartTime;

namespace {

const char* const kCaption = "输出单位";
const char* const kCancelCaption = "取消  ";
const char* const kCloseCaption = "关闭 ";
const char* const kFailureCaption = "输出失败";
}  // namespace

const char* const kPictureFilter =
    "全部 (*.jpg;*.jpeg;*.bmp;*.png;*.tif)|*.jpg;*.jpeg;*.bmp;*.png;*.tif|JPEG 图片文件 (*.jpg;*.jpeg)|*.jpg;*."
    "jpeg|Bitmaps (*.bmp)|*.bmp|Png 文件 (*.png)|*.png|Gif 文件 (*.gif)|*.gif ";

namespace {

const char* const kNothingToExportText = "没有可以输出的动画。";
const char* const kUnknownModeText = "未知的输出方式: ";
const char* const kCannotCreateText = "无法创建文件 ";
const char* const kCannotSaveText = "无法保存图片 ";
const char* const kCannotWriteText = "无法写入文件 ";
const char* const kNoTempFolderText = "无法创建临时文件夹。";
const char* const kPageIsMovieText = "网页不能与它的 Flash 影片同名: ";
const char* const kTooManyFlashFramesText = "Flash 影片最多只能有 ";
const char* const kOverwriteText = "以下图片已经存在, 要替换它们吗?\n";
const char* const kOverwriteCaption = "确认替换";
const char* const kCannotOpenText = "无法打开 ";

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

// How often the result view is repainted on screen while an export runs.
constexpr std::chrono::milliseconds kExportRepaintInterval(40);

// The largest Flash movie: each frame holds one picture of its own, and a
// movie has at most that many pictures and frames.
constexpr int kMaxFlashFrames = std::min(SwfMovie::kMaxFrames, SwfMovie::kMaxPictures);

// Gives an unfinished AVI movie up: nothing is put in place.
struct AviAbort {
    void operator()(AviWriter* w) const { AviWriterAbort(w); }
};
using AviWriterPtr = std::unique_ptr<AviWriter, AviAbort>;

// Renames the file at path to a free name beside it and returns that name,
// or "" when nothing stands at path. Throws EWriteError.
std::string MoveAside(const std::string& path) {
    std::string aside = path + ".old-XXXXXX";
    const int fd = mkstemp(aside.data());
    if (fd < 0) throw EWriteError(kCannotWriteText + Quoted(path));
    close(fd);
    if (std::rename(path.c_str(), aside.c_str()) == 0) return aside;
    const int error = errno;
    std::remove(aside.c_str());
    if (error == ENOENT) return "";
    throw EWriteError(kCannotWriteText + Quoted(path));
}

// Puts two finished files in place together, or neither: the file standing
// at the first one's name waits under a name of its own until the second is
// in place, and goes back when either rename fails. failing names the file
// being put in place. Should even the way back fail, the old file is kept
// under its other name rather than lost.
void CommitBoth(TAtomicFileStream& first, TAtomicFileStream& second, std::string& failing) {
    failing = first.Target();
    const std::string aside = MoveAside(first.Target());
    bool firstInPlace = false;
    try {
        first.Commit();
        firstInPlace = true;
        failing = second.Target();
        second.Commit();
    } catch (...) {
        if (!aside.empty()) std::rename(aside.c_str(), first.Target().c_str());
        else if (firstInPlace) std::remove(first.Target().c_str());
        throw;
    }
    if (!aside.empty()) std::remove(aside.c_str());
}

}  // namespace

// ---------------------------------------------------------------- save dialog

FileDialogRequest ExportSaveRequest(int mode) {
    FileDialogRequest r;
    r.OverwritePrompt = true;
    switch (mode) {
        case kExportGif: r.DefaultExt = "gif", r.FileName = "MyPhoto.gif", r.Filter = "*.gif|*.gif"; break;
        case kExportFlash: r.DefaultExt = "swf", r.FileName = "MyPhoto.swf", r.Filter = "*.swf|*.swf"; break;
        case kExportAvi: r.DefaultExt = "avi", r.FileName = "MyPhoto.avi", r.Filter = "*.avi|*.avi"; break;
        case kExportHtml: r.DefaultExt = "html", r.FileName = "MyPhoto.html", r.Filter = "*.html|*.html"; break;
        default: r.DefaultExt = "bmp", r.FileName = "MyPhoto.jpg", r.Filter = kPictureFilter; break;
    }
    return r;
}

// ---------------------------------------------------------------- gauge

TGauge::TGauge(QWidget* parent) : QProgressBar(parent) {
    setTextVisible(true);
    setFormat("%p%");
    Sync();
}

void TGauge::Sync() {
    setRange(FMin, FMax);
    setValue(FPosition);
}

void TGauge::SetPosition(int p) {
    FPosition = std::max(FMin, std::min(p, FMax));
    Sync();
}

void TGauge::SetMax(int m) {
    FMax = std::max(FMin, m);
    FPosition = std::min(FPosition, FMax);
    Sync();
}

// ---------------------------------------------------------------- dialog

TExport::TExport(QWidget* Owner) : QDialog(Owner) {
    setObjectName("Export");
    setWindowTitle(kCaption);
    // Only a close box, which cancels like the cancel button (reject).
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    TFont font;
    font.Name = "宋体";
    font.Height = -12;
    setFont(font.ToQFont());
    setFixedSize(514, 307);

    spSkinPanel1 = new QWidget(this);
    spSkinPanel1->setObjectName("spSkinPanel1");
    spSkinPanel1->setGeometry(16, 16, 479, 249);
    TrackBar1 = new TGauge(spSkinPanel1);
    TrackBar1->setObjectName("TrackBar1");
    TrackBar1->setGeometry(16, 24, 441, 25);

    auto label = [this](const char* name, int x, int y, int w, const char* caption) {
        auto* l = new TLabel(spSkinPanel1, caption);
        l->setObjectName(name);
        l->setGeometry(x, y, w, 16);
        return l;
    };
    spSkinStdLabel5 = label("spSkinStdLabel5", 24, 56, 425, "");
    spSkinStdLabel1 = label("spSkinStdLabel1", 24, 88, 90, "耗费时间:");
    spSkinStdLabel2 = label("spSkinStdLabel2", 120, 88, 113, "");
    spSkinStdLabel6 = label("spSkinStdLabel6", 248, 88, 65, "文件大小:");
    spSkinStdLabel7 = label("spSkinStdLabel7", 312, 88, 80, "");
    spSkinStdLabel3 = label("spSkinStdLabel3", 24, 120, 90, "已完成帧值:");
    spSkinStdLabel4 = label("spSkinStdLabel4", 120, 120, 121, "");

    spSkinCheckRadioBox1 = new TCheckBox(spSkinPanel1, "当完成后关闭此对话框");
    spSkinCheckRadioBox1->setObjectName("spSkinCheckRadioBox1");
    spSkinCheckRadioBox1->setGeometry(24, 160, 217, 25);
    spSkinCheckRadioBox1->SetChecked(false);

    auto button = [this](const char* name, int x, const char* caption) {
        auto* b = new TButton(spSkinPanel1, caption);
        b->setObjectName(name);
        b->setGeometry(x, 208, 75, 25);
        return b;
    };
    spSkinButton5 = button("spSkinButton5", 24, "发邮件给");
    spSkinButton1 = button("spSkinButton1", 112, "打开");
    spSkinButton2 = button("spSkinButton2", 200, "打开文件夹");
    spSkinButton3 = button("spSkinButton3", 288, "删除");
    spSkinButton4 = button("spSkinButton4", 376, "关闭");
    spSkinButton5->OnClick = [this](TObject* s) { spSkinButton5Click(s); };
    spSkinButton1->OnClick = [this](TObject* s) { spSkinButton1Click(s); };
    spSkinButton2->OnClick = [this](TObject* s) { spSkinButton2Click(s); };
    spSkinButton3->OnClick = [this](TObject* s) { spSkinButton3Click(s); };
    spSkinButton4->OnClick = [this](TObject* s) { spSkinButton4Click(s); };

    Timer2 = new TTimer(this, 300, false);
    Timer2->OnTimer = [this](TObject* s) { Timer2Timer(s); };
    Timer3 = new TTimer(this, 50, false);
    Timer3->OnTimer = [this](TObject* s) { Timer3Timer(s); };
}

TExport::~TExport() {
    if (Export == this) Export = nullptr;
}

void TExport::Arm(int mode, const std::string& fileName, const ExportSource& source) {
    spSkinStdLabel5->SetCaption(fileName);
    FileName = fileName;
    Mode = mode;
    Source = source;
    TrackBar1->SetMax(source.FrameSlider ? source.FrameSlider->Max() : 0);
    TrackBar1->SetPosition(1);
    // Cleared here, not when the driver starts, so that a cancel in the
    // moments before the driver's start is not forgotten.
    ExportCancelled = false;
    FailureText.clear();
    FState = TState::Armed;
}

void TExport::Execute(int mode, const std::string& fileName, const ExportSource& source) {
    if (DriverActive || isVisible() || FState == TState::Running || FState == TState::Armed) return;
    Arm(mode, fileName, source);
    Timer2->SetEnabled(true);
    if (QWidget* owner = parentWidget())
        move(owner->frameGeometry().center() - QPoint(width() / 2, height() / 2));
    exec();
}

void TExport::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    Guarded([this] { FormShow(this); });
}

void TExport::FormShow(TObject*) {
    spSkinStdLabel6->setVisible(false);
    spSkinStdLabel7->setVisible(false);
    spSkinStdLabel7->SetCaption("");
    spSkinButton4->setFocus();
    ShowResultButtons(false);
    spSkinButton4->SetCaption(kCancelCaption);
}

void TExport::ShowResultButtons(bool enabled) {
    for (TButton* b : {spSkinButton1, spSkinButton2, spSkinButton3, spSkinButton5}) b->setEnabled(enabled);
}

// Cancels a running or armed export (both timers stop at once) and closes.
void TExport::spSkinButton4Click(TObject*) {
    ExportCancelled = true;
    Timer2->SetEnabled(false);
    Timer3->SetEnabled(false);
    if (FState == TState::Armed || FState == TState::Running) FState = TState::Cancelled;
    done(QDialog::Rejected);
}

void TExport::reject() {
    Guarded([this] { spSkinButton4Click(this); });
}

// ---------------------------------------------------------------- progress

void TExport::Timer3Timer(TObject*) {
    spSkinStdLabel2->SetCaption(ElapsedText(ExportStartTime));
    spSkinStdLabel4->SetCaption(IntToStr(TrackBar1->Position()) + " / " + IntToStr(TrackBar1->Max()));
}

std::string TExport::ElapsedText(std::chrono::steady_clock::time_point start) const {
    const auto elapsed = std::chrono::steady_clock::now() - start;
    return FormatElapsed(std::chrono::duration_cast<std::chrono::seconds>(elapsed).count());
}

std::string TExport::FormatElapsed(std::int64_t seconds) { return ::FormatElapsed(seconds); }

// A file that cannot be read shows no size.
void TExport::ShowFileSize(const std::string& name) {
    const std::int64_t size = FileSize(name);
    spSkinStdLabel7->SetCaption(size < 0 ? std::string() : FileSizeText(size));
}

// ---------------------------------------------------------------- driver

void TExport::Timer2Timer(TObject*) {
    Timer2->SetEnabled(false);
    if (FState != TState::Armed || ExportCancelled) return;
    FState = TState::Running;
    DriverActive = true;
    struct Leave {
        TExport& Dialog;
        ~Leave() { Dialog.DriverActive = false; }
    } leave{*this};
    Timer3->SetEnabled(true);
    ExportStartTime = std::chrono::steady_clock::now();

    TOutcome outcome = TOutcome::Failed;
    try {
        if (!Source.FrameSlider || !Source.View || TrackBar1->Max() < 1) {
            outcome = Failed(kNothingToExportText);
        } else {
            // The frame counter, the slider and the gauge follow every frame;
            // the result view is shown at most every 40 ms.
            TMorphView::PaintThrottle throttle(*Source.View, kExportRepaintInterval);
            switch (Mode) {
                case kExportGif: outcome = ExportGif(); break;
                case kExportFlash:
                case kExportHtml: outcome = ExportFlash(); break;
                case kExportAvi: outcome = ExportAvi(); break;
                case kExportSequence: outcome = ExportSequence(); break;
                default: outcome = Failed(kUnknownModeText + IntToStr(Mode)); break;
            }
        }
    } catch (const std::exception& e) {
        // The branch's writer and temporary files are gone by now.
        outcome = Failed(ShownText(e, "未知错误"));
    } catch (...) {
        outcome = Failed("未知错误");
    }
    Timer3->SetEnabled(false);

    switch (outcome) {
        case TOutcome::Cancelled:
            FState = TState::Cancelled;
            if (isVisible()) done(QDialog::Rejected);
            return;
        case TOutcome::Failed:
            FState = TState::Failed;
            Timer3Timer(this);
            spSkinButton4->SetCaption(kCloseCaption);
            AppDialogs().MessageBox(FailureText, kFailureCaption, MsgButtons::Ok, MsgIcon::Error);
            return;
        case TOutcome::Done:
            break;
    }
    FState = TState::Done;
    Timer3Timer(this);  // the final time and frame count
    spSkinStdLabel6->setVisible(true);
    spSkinStdLabel7->setVisible(true);
    if (spSkinCheckRadioBox1->Checked()) {
        done(QDialog::Accepted);
    } else {
        ShowResultButtons(true);
        spSkinButton4->SetCaption(kCloseCaption);
    }
}

TExport::TOutcome TExport::Failed(const std::string& message) {
    FailureText = message;
    return TOutcome::Failed;
}

std::string TExport::FrameFailedText(int n) const { return "无法生成第 " + IntToStr(n) + " 帧。"; }

// Sets the slider from the frame number. When the slider already stands at
// n its change handler does not run, and the view might still show another
// position (a count changed since, a view moved by code): the handler is
// run here, so the frame is always drawn at its own position.
void TExport::RenderFrame(int n) {
    TTrackBar* slider = Source.FrameSlider;
    const int before = slider->Position();
    slider->SetPosition(n);
    if (slider->Position() == before && slider->OnChange) slider->OnChange(slider);
    TrackBar1->SetPosition(n);
}

// The result view at its current position, off screen at the output size.
bool TExport::GrabFrame(TBitmap& frame) {
    TMorphView& view = *Source.View;
    const int w = view.Cylinder.GetWidth(), h = view.Cylinder.GetHeight();
    frame = TBitmap();
    if (w <= 0 || h <= 0 || w > OffscreenFrame::MaxSide() || h > OffscreenFrame::MaxSide()) return false;
    frame = TBitmap::Unfilled(w, h, pf24bit);  // only its size counts: the frame replaces it
    if (!view.SaveBitmap(frame)) {
        frame = TBitmap();
        return false;
    }
    return true;
}

int TExport::PipelineWorkers() const {
    return FrameThreads == kAutomaticFrameThreads ? FramePipeline::AutomaticWorkers() : FrameThreads;
}

bool TExport::ProcessMessages() {
    QCoreApplication::processEvents();
    return ExportCancelled;
}

void AppendGifFrame(TGIFImage& image, TBitmap& bitmap, bool transparent) {
    const int k = image.Add(&bitmap);
    TGIFSubImage* frame = image.Images()->GetImage(k);
    auto extension = std::make_unique<TGIFGraphicControlExtension>(frame);
    extension->SetDelay(1);
    extension->SetTransparent(transparent);
    extension->SetDisposal(dmNone);
    frame->Extensions()->Add(extension.get());
    extension.release();
}

// The GIF branch: every frame rendered, the even ones kept as frames of one
// GIF image (each colour-reduced as the GIF codec's Add does it, with a
// graphic control extension of delay 1 and no disposal, no loop extension),
// pending events processed and the cancel flag read after each kept frame;
// the image is written at the end under a temporary name beside the chosen
// file and renamed when complete, so a cancel or a failure (a count of 1
// keeps no frame, which the codec refuses to write) leaves whatever stood
// at the name as it was.
//
// The colour reduction of a kept frame runs on a worker while the next
// frames render; the reduced picture (8 bits, the palette in its table) is
// added in frame order, which the codec takes as it is: the same frame as
// adding the 24-bit picture. Right after it is added, still on a worker,
// the frame is coded as the image's save writes it (its extensions,
// descriptor, table and compressed pixels: none of it depends on the frames
// after it); the file is then the header, those codes in order and the
// trailer, the bytes a save of the whole image writes.
TExport::TOutcome TExport::ExportGif() {
    RenderFrame(1);
    const std::string name = FileName;
    TGIFImage image;
    image.Compression = gcRLE;
    image.ColorReduction = rmQuantize;
    image.DitherMode = dmFloydSteinberg;
    image.SetDrawOptions(TGIFDrawOptions{goLoop});
    const TColorReduction reduction = image.ColorReduction;
    const TDitherMode dither = image.DitherMode;
    const int bits = image.GetReductionBits();
    const auto addFrame = Source.AddGifFrame ? Source.AddGifFrame : AppendGifFrame;
    std::vector<std::vector<std::uint8_t>> coded;
    FramePipeline pipeline(PipelineWorkers());
    for (int i = 1; i <= TrackBar1->Max(); ++i) {
        RenderFrame(i);
        if (i % 2 == 1) continue;
        auto frame = std::make_shared<TBitmap>();
        if (!GrabFrame(*frame)) return Failed(FrameFailedText(i));
        pipeline.Submit(
            [frame, reduction, dither, bits] {
                *frame = std::move(*ReduceColors(*frame, reduction, dither, nullptr, bits));
            },
            [frame, &image, addFrame, &coded] {
                addFrame(image, *frame, false);
                TMemoryStream code;
                image.Images()->GetImage(image.Images()->GetCount() - 1)->SaveToStream(code);
                coded.push_back(std::move(code.Bytes()));
            });
        if (ProcessMessages()) return TOutcome::Cancelled;
    }
    pipeline.Finish();
    try {
        TAtomicFileStream out(name);
        image.Header()->SaveToStream(out);
        for (const std::vector<std::uint8_t>& code : coded) out.WriteBuffer(code.data(), std::int64_t(code.size()));
        TGIFTrailer(&image).SaveToStream(out);
        out.Commit();
    } catch (const std::exception& e) {
        return Failed(kCannotWriteText + Quoted(name) + ": " + ShownText(e, "写入失败"));
    }
    ShowFileSize(name);
    return TOutcome::Done;
}

// The AVI: one uncompressed key frame per frame, 25 frames per second. The
// frames are appended in order by the pipeline while the next ones render.
TExport::TOutcome TExport::ExportAvi() {
    RenderFrame(1);
    const std::string name = FileName;
    AviWriterPtr writer(AviWriterOpen(name, kAviFramePeriod, nullptr));
    if (!writer) return Failed(kCannotCreateText + Quoted(name));
    FramePipeline pipeline(PipelineWorkers());
    for (int j = 1; j <= TrackBar1->Max(); ++j) {
        RenderFrame(j);
        auto frame = std::make_shared<TBitmap>();
        if (!GrabFrame(*frame)) return Failed(FrameFailedText(j));
        pipeline.Submit(nullptr, [frame, w = writer.get()] {
            const AviResult r = AviWriterAddFrame(w, frame.get());
            if (r != AVIERR_OK) throw Exception(AviErrorMessage(r));
        });
        if (ProcessMessages()) return TOutcome::Cancelled;
    }
    pipeline.Finish();
    const AviResult r = AviWriterClose(writer.release());
    if (r != AVIERR_OK) return Failed(AviErrorMessage(r));
    ShowFileSize(name);
    return TOutcome::Done;
}

std::string TExport::SequenceName(const std::string& name, int n) {
    const std::string ext = ExtractFileExt(name);
    return name.substr(0, name.size() - ext.size()) + IntToStr(n) + ext;
}

std::vector<std::string> TExport::ExistingSequenceFiles() const {
    std::vector<std::string> found;
    for (int n = 1; n <= TrackBar1->Max(); ++n) {
        const std::string path = SequenceName(FileName, n);
        if (FileExists(path)) found.push_back(path);
    }
    return found;
}

// Numbered pictures in the format of the chosen name's extension. Pictures
// that stand there already are replaced only when the user agrees; a
// cancelled or failed sequence removes the pictures it wrote. Each picture
// is encoded and written on a worker while the next frames render.
TExport::TOutcome TExport::ExportSequence() {
    RenderFrame(1);
    const std::vector<std::string> existing = ExistingSequenceFiles();
    if (!existing.empty()) {
        std::string text = kOverwriteText;
        for (std::size_t i = 0; i < existing.size() && i < 5; ++i) text += ExtractFileName(existing[i]) + "\n";
        if (existing.size() > 5) text += "... (" + IntToStr(std::int64_t(existing.size())) + ")\n";
        if (AppDialogs().MessageBox(text, kOverwriteCaption, MsgButtons::YesNo, MsgIcon::Question) != MsgResult::Yes)
            return TOutcome::Cancelled;
    }
    // The pictures 1 to written are in place: the pipeline puts them there
    // one by one in frame order and stops at the first failure. Read here
    // only once the pipeline has stopped.
    std::atomic<int> written{0};
    bool keep = false;
    struct Cleanup {
        const TExport& Dialog;
        const std::atomic<int>& Written;
        const bool& Keep;
        ~Cleanup() {
            if (Keep) return;
            for (int k = 1; k <= Written; ++k) DeleteFile(SequenceName(Dialog.FileName, k));
        }
    } cleanup{*this, written, keep};
    FramePipeline pipeline(PipelineWorkers());
    for (int n = 1; n <= TrackBar1->Max(); ++n) {
        RenderFrame(n);
        // What TMorphView::SaveFile does: the frame at the output size,
        // written in the format of the extension through a temporary file.
        auto frame = std::make_shared<TBitmap>();
        if (!GrabFrame(*frame)) return Failed(FrameFailedText(n));
        // Encoded and flushed to disk on a worker, put in place in frame
        // order: a failure leaves the pictures after it as they stood.
        const std::string path = SequenceName(FileName, n);
        auto file = std::make_shared<TPendingPictureFile>();
        pipeline.Submit(
            [frame, file, path] {
                std::string why;
                if (!file->Write(*frame, path, &why)) throw Exception(kCannotSaveText + Quoted(path) + ": " + why);
                *frame = TBitmap();
            },
            [file, path, n, &written] {
                std::string why;
                if (!file->Commit(&why)) throw Exception(kCannotSaveText + Quoted(path) + ": " + why);
                written = n;
            });
        if (ProcessMessages()) return TOutcome::Cancelled;
    }
    pipeline.Finish();
    keep = true;
    return TOutcome::Done;
}

// The Flash movie (mode 2) or the page with its movie beside it (mode 4):
// each frame becomes a JPEG picture in a private temporary folder, shown
// full-frame in its frame of the movie; the movie stops on its last frame
// unless the loop option is on. The movie and the page are written under
// temporary names and put in place together at the end, or neither is.
// The pictures are encoded on workers; they join the movie in frame order.
TExport::TOutcome TExport::ExportFlash() {
    RenderFrame(1);
    const std::string name = FileName;
    const std::string moviePath = Mode == kExportHtml ? MoviePathForPage(name) : name;
    if (Mode == kExportHtml && moviePath == name) return Failed(kPageIsMovieText + Quoted(name));
    if (TrackBar1->Max() > kMaxFlashFrames)
        return Failed(kTooManyFlashFramesText + IntToStr(kMaxFlashFrames) + " 帧。");

    QTemporaryDir frames(QString::fromStdString(RunTempDir() + "frames-XXXXXX"));
    if (!frames.isValid()) return Failed(kNoTempFolderText);
    const std::string folder = frames.path().toStdString() + "/";

    SwfMovie movie;
    SwfAction action;
    const int w = Source.View->Cylinder.GetWidth(), h = Source.View->Cylinder.GetHeight();
    if (w <= 0 || h <= 0) return Failed(FrameFailedText(1));
    movie.SetSize(w * kTwipsPerPixel, h * kTwipsPerPixel);
    movie.SetFrameRate(kFlashFrameRate);
    FramePipeline pipeline(PipelineWorkers());
    for (int n = 1; n <= TrackBar1->Max(); ++n) {
        RenderFrame(n);
        const std::string jpg = folder + "M" + IntToStr(n) + ".jpg";
        auto frame = std::make_shared<TBitmap>();
        if (!GrabFrame(*frame) || frame->Width() != w || frame->Height() != h) return Failed(FrameFailedText(n));
        auto picture = std::make_shared<SwfPicture>();
        pipeline.Submit(
            [frame, picture, jpg, w, h] {
                SaveFrameJpeg(*frame, jpg);
                *frame = TBitmap();
                picture->MakePicture(0, 0, w * kTwipsPerPixel, h * kTwipsPerPixel, w, h, jpg);
            },
            [picture, &movie, n] {
                movie.GotoFrame(n - 1);
                movie.AddObject(*picture);
            });
        if (ProcessMessages()) return TOutcome::Cancelled;
    }
    pipeline.Finish();
    if (!Source.LoopMovie) {
        action.MakeActionStop();
        movie.AddAction(action);
    }
    // Both files are complete under their temporary names before either is
    // renamed, and then both are put in place or neither.
    std::string writing = moviePath;
    try {
        TAtomicFileStream movieOut(moviePath);
        movie.SaveToStream(movieOut);
        if (Mode == kExportHtml) {
            writing = name;
            const std::string page = HtmlPageText(ExtractFileName(moviePath));
            TAtomicFileStream pageOut(name);
            pageOut.WriteBuffer(page.data(), std::int64_t(page.size()));
            CommitBoth(movieOut, pageOut, writing);
        } else {
            movieOut.Commit();
        }
    } catch (const std::exception& e) {
        return Failed(kCannotWriteText + Quoted(writing) + ": " + ShownText(e, "写入失败"));
    }
    ShowFileSize(moviePath);
    return TOutcome::Done;
}

// ---------------------------------------------------------------- results

void TExport::spSkinButton1Click(TObject*) {
    const std::string target = Mode == kExportSequence ? SequenceName(FileName, 1) : FileName;
    const auto failed = [target] { ShowMessage(kCannotOpenText + Quoted(target)); };
    if (!OpenWithDesktop(target, failed)) failed();
}

void TExport::spSkinButton2Click(TObject*) {
    std::string folder = ExtractFilePath(FileName);
    if (folder.empty()) folder = "./";
    const auto failed = [folder] { ShowMessage(kCannotOpenText + Quoted(folder)); };
    if (!OpenWithDesktop(folder, failed)) failed();
}

void TExport::spSkinButton3Click(TObject*) {
    switch (Mode) {
        case kExportHtml:
            DeleteFile(FileName);
            DeleteFile(MoviePathForPage(FileName));
            break;
        case kExportSequence:
            for (int n = 1; n <= TrackBar1->Max(); ++n) DeleteFile(SequenceName(FileName, n));
            break;
        default: DeleteFile(FileName); break;
    }
    spSkinStdLabel6->setVisible(false);
    spSkinStdLabel7->setVisible(false);
    spSkinStdLabel7->SetCaption("");
    ShowResultButtons(false);
}

void TExport::spSkinButton5Click(TObject*) {
    if (Mode == kExportSequence) return;
    MailRequest request;
    request.Set("To", "");
    request.Set("Subject", kProductWebAddress);
    request.Set("Body", "");
    request.Set("Attachment0", FileName);
    if (Mode == kExportHtml) request.Set("Attachment1", MoviePathForPage(FileName));
    SendMail(request);
}
