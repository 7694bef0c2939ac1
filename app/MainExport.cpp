// The export commands: each asks for the file and runs the export dialog in
// its mode.
#include "app/Unit1.h"

#include "engine/FrameRender.h"
#include "export/ExportUnit.h"
#include "platform/core/Dialogs.h"

namespace {

const char* const kNoOutputSizeText = "无法输出: 输出大小为 0 x 0。请输入图片 1, 或另选一种输出大小。";

}  // namespace

// ---------------------------------------------------------------- export

void TForm1::Button12Click(TObject*) { ExportMovie(kExportGif); }
void TForm1::Button11Click(TObject*) { ExportMovie(kExportFlash); }
void TForm1::Button10Click(TObject*) { ExportMovie(kExportAvi); }
void TForm1::spSkinButton1Click(TObject*) { ExportMovie(kExportHtml); }
void TForm1::spSkinButton4Click(TObject*) { ExportMovie(kExportSequence); }

// The save dialog of the mode, then the export dialog, modally; nothing
// follows when it closes. An output size no frame can be made at is said
// first, and nothing is asked or written.
void TForm1::ExportMovie(int mode) {
    const int w = MorphView1->Cylinder.GetWidth(), h = MorphView1->Cylinder.GetHeight();
    if (w <= 0 || h <= 0) {
        ShowMessage(kNoOutputSizeText);
        return;
    }
    if (!OutputSizeFits(w, h)) {
        ShowMessage(OutputSizeLimitText());
        return;
    }
    if (!Export) return;
    const FileDialogResult chosen = AppDialogs().SaveFile(ExportSaveRequest(mode));
    if (!chosen.Accepted) return;
    ExportSource source;
    source.FrameSlider = TrackBar1;
    source.View = MorphView1;
    source.LoopMovie = Exportloopmovie1->Checked();
    source.AddGifFrame = [this](TGIFImage& image, TBitmap& bitmap, bool transparent) {
        AddGifFrame(image, bitmap, transparent);
    };
    Export->Execute(mode, chosen.FileName, source);
}

// Appends the picture as a frame of the GIF with its graphic control
// extension (see AppendGifFrame).
void TForm1::AddGifFrame(TGIFImage& image, TBitmap& bitmap, bool transparent) {
    AppendGifFrame(image, bitmap, transparent);
}
