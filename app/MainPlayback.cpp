// Playback: the play button and its timer, the frame slider, the frame
// count and the frame keys.
#include "app/Unit1.h"

#include <algorithm>
#include <cstdint>

#include "platform/core/SysUtils.h"

// ---------------------------------------------------------------- playback

void TForm1::Button6Click(TObject*) { Timer1->SetEnabled(!Timer1->Enabled()); }

void TForm1::Timer1Timer(TObject*) {
    const int v = TrackBar1->Position();
    TrackBar1->SetPosition(Timer1->Tag == 0 ? (v < TrackBar1->Max() ? v + 1 : v) : (v > TrackBar1->Min() ? v - 1 : v));
    if (TrackBar1->Position() == TrackBar1->Max()) Timer1->Tag = 1;
    if (TrackBar1->Position() == 1) Timer1->Tag = 0;
}

// Frame n of a count of c stands at n x 360 / (c + 1), in 64-bit whole
// numbers. For counts of 359 and more the last frames would reach 359, the
// target picture's own place, where the range draws nothing: the position is
// held below it.
double FramePositionOf(std::int64_t value, std::int64_t count) {
    if (count < 1) count = 1;
    std::int64_t q = value * 360 / (count + 1);
    q = std::max<std::int64_t>(0, std::min<std::int64_t>(q, 358));
    return double(q);
}

double TForm1::FramePosition(int value, int count) { return FramePositionOf(value, count); }

void TForm1::TrackBar1Change(TObject*) {
    const int v = TrackBar1->Position();
    spSkinStdLabel1->SetCaption(IntToStr(v) + " / ");
    MorphView1->Position = FramePosition(v, TrackBar1->Max());
    MorphView1->Paint();
}

// The count sets the slider's maximum (counts of 1 and less are not taken);
// the position is recomputed for the new count even when the slider's value
// stays where it was. While the field holds no number (emptied, a lone minus
// sign) the slider keeps its maximum, without a message.
void TForm1::Edit1Change(TObject*) {
    int count = 0;
    if (!TryStrToInt(Edit1->Text(), count)) return;
    Modified = true;
    const int before = TrackBar1->Position();
    TrackBar1->SetMax(count);
    if (TrackBar1->Position() == before) TrackBar1Change(TrackBar1);
}

const char* const kStartCounterText = "25/";

void TForm1::ShowStartFrameCounter() {
    {
        EventDetach<TNotifyEvent> off(Edit1->OnChange);
        Edit1->SetValue(kStartFrameCount);
    }
    {
        EventDetach<TNotifyEvent> off(TrackBar1->OnChange);
        TrackBar1->SetMax(kStartFrameCount);
        TrackBar1->SetPosition(TrackBar1->Min());
    }
    spSkinStdLabel1->SetCaption(kStartCounterText);
    MorphView1->Position = 0.0;
}

void TForm1::FirstFrame1Click(TObject*) { TrackBar1->SetPosition(TrackBar1->Min()); }
void TForm1::LastFrame1Click(TObject*) { TrackBar1->SetPosition(TrackBar1->Max()); }
void TForm1::PreviousFrame1Click(TObject*) {
    if (TrackBar1->Position() > TrackBar1->Min()) TrackBar1->SetPosition(TrackBar1->Position() - 1);
}
void TForm1::NextFrame1Click(TObject*) {
    if (TrackBar1->Position() < TrackBar1->Max()) TrackBar1->SetPosition(TrackBar1->Position() + 1);
}
