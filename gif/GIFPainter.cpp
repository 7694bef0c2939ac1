/*
 * Plays a TGIFImage onto a canvas, frame by frame, either on a thread of its own (goAsync) or
 * inside the caller's call. TGIFImage::InternalPaint creates a TGIFPainter and registers it in the
 * image's painter list under that list's recursive mutex. Execute then loops over passes and
 * frames: it waits each frame's delay, scaled by the animation speed, and paints either directly
 * or through a composed buffer. Every touch of the image or canvas goes through DoSynchronize,
 * which runs it on the main thread for threaded painters. A painter leaves the list in
 * DoOnTerminate. The image's stop routines call Stop and then service the main thread's queue
 * until the threaded painters have ended.
 */
#include "gif/GIFPainter.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/core/MainThread.h"

// ---- wake event and clock

void TGIFWakeEvent::Set() {
    {
        // The flag is set under the lock, so a Set that comes before WaitFor is not lost. The
        // notify happens after the lock is released.
        std::lock_guard<std::mutex> guard(FLock);
        FSet = true;
    }
    FCond.notify_all();
}

// A negative time waits without limit. The predicate ignores spurious wake-ups. The result is true
// when Set woke the wait and false on a timeout, and the flag is cleared either way, so each Set
// wakes only one wait.
bool TGIFWakeEvent::WaitFor(int milliseconds) {
    std::unique_lock<std::mutex> guard(FLock);
    if (milliseconds < 0)
        FCond.wait(guard, [this] { return FSet; });
    else
        FCond.wait_for(guard, std::chrono::milliseconds(milliseconds), [this] { return FSet; });
    const bool woken = FSet;
    FSet = false;
    return woken;
}

// Polls and clears the flag without waiting.
bool TGIFWakeEvent::Take() {
    std::lock_guard<std::mutex> guard(FLock);
    const bool woken = FSet;
    FSet = false;
    return woken;
}

namespace {

class TSystemClock : public TGIFPainterClock {
public:
    // Uses the steady clock, so changes to the wall clock cannot stretch or cut a frame delay.
    std::int64_t Now() override {
        using namespace std::chrono;
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    }
    void Sleep(int milliseconds) override {
        if (milliseconds <= 0)
            std::this_thread::yield();
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
    // Painters call the clock rather than the event directly, so an image's PainterClock can
    // replace the timing as a whole.
    bool Wait(TGIFWakeEvent& event, int milliseconds) override { return event.WaitFor(milliseconds); }
};

// Handles the calls painters hand to the main thread, or yields when there
// are none: the step of every wait of the main thread for a painter.
void ServicePainters() {
    // CheckSynchronize reports whether it ran any queued call. Yielding only when it ran none
    // keeps this busy loop from spinning hot.
    if (!CheckSynchronize()) std::this_thread::yield();
}

}  // namespace

TGIFPainterClock& GIFSystemClock() {
    // A function-local static, created on first use and shared by every painter that has no clock
    // of its own.
    static TSystemClock clock;
    return clock;
}

// ---- painter

std::atomic<int> TGIFPainter::FLiveCount{0};

// The state of one run from the first frame.
struct TGIFPainter::TPass {
    // One pass unless a loop extension sets a count; -1 means without end, because only counts
    // above 0 are ever decremented.
    int LoopCount = 1;
    // The frame that held the loop extension. Later passes start there, so frames before it play
    // only once.
    int LoopStart = 0;
    bool LoopSeen = false;
    // The wait before the next frame, in GIF delay units, later multiplied by GIFDelayExp.
    int Delay = 0;
    // LastTime and LastWait let the next wait subtract half of the time the last frame overran its
    // wait.
    std::int64_t LastTime = 0;
    int LastWait = 0;
    bool Painted = false;  // a frame was painted in this pass
};

TGIFPainter::TGIFPainter(TGIFPainter** slot, TGIFImage* image, TCanvas* canvas, const TRect& rect,
                         TGIFDrawOptions options)
    : FImage(image),
      FCanvas(canvas),
      FCanvasHandle(canvas->Handle()),
      FTargetRect(rect),
      FDrawOptions(options),
      FAnimationSpeed(image->GetAnimationSpeed()),
      FClock(image->PainterClock ? image->PainterClock : &GIFSystemClock()) {
    const int frameCount = image->Images()->GetCount();
    // The wake event is used only on the painter's own thread, when it animates more than one
    // frame at a non-negative speed. Only then can a speed change cut a running wait short.
    FHasWakeEvent = options.Contains(goAsync) && options.Contains(goAnimate) && frameCount > 1 && FAnimationSpeed >= 0;
    // The top byte of the colour is masked off, leaving the three colour bytes.
    if (image->DrawBackgroundColor != clNone)
        FFillColor = image->DrawBackgroundColor & 0xFFFFFF;
    else if (image->GetColorMap()->Count() > 0)
        FFillColor = image->GetBackgroundColor();
    else
        FFillColor = clWhite;  // the window colour
    // Buffers only when a frame clears or restores its place.
    bool clears = options.Contains(goClearOnLoop);
    // The search stops at the first frame that clears to the background or restores what was under
    // it.
    for (int i = 0; i < frameCount && !clears; ++i) {
        const TGIFGraphicControlExtension* gce = image->Images()->GetImage(i)->FirstGraphicControl();
        if (gce && (gce->GetDisposal() == dmBackground || gce->GetDisposal() == dmPrevious)) clears = true;
    }
    if (clears) {
        // The composed buffer is the size of the logical screen. The background copy is taken from
        // the canvas only once, here, so later changes under the rectangle do not show through.
        FComposeBuffer = TBitmap(image->GetWidth(), image->GetHeight(), pf32bit);
        if (options.Contains(goTransparent)) {
            FBackgroundCopy = TBitmap(rect.Width(), rect.Height(), pf32bit);
            StretchBlit32(FBackgroundCopy, TRect(0, 0, rect.Width(), rect.Height()), canvas->Bitmap(), rect);
        }
        FBuffered = true;
    }
    OnPaintStart = image->OnPaintStart;
    OnPaintFrame = image->OnPaintFrame;
    OnAfterPaintFrame = image->OnAfterPaintFrame;
    OnPaintLoop = image->OnPaintLoop;
    OnPaintEnd = image->OnPaintEnd;
    // A threaded painter frees itself when its thread ends, and DoOnTerminate takes it out of the
    // image's list first.
    if (IsAsync()) {
        FreeOnTerminate = true;
        OnTerminate = [this](TObject*) { DoOnTerminate(); };
    }
    FOwnerSlot = slot;
    // The slot, such as the image's FDrawPainter, points at this painter until DoOnTerminate
    // clears it. That happens only if the slot still points here.
    if (slot) *slot = this;
    ++FLiveCount;
}

TGIFPainter::~TGIFPainter() {
    // StopAndJoin comes before DoOnTerminate, so the thread can no longer touch the buffers that
    // DoOnTerminate releases.
    StopAndJoin();
    DoOnTerminate();
    --FLiveCount;
}

void TGIFPainter::DoOnTerminate() {
    // DoOnTerminate runs from both the terminate handler and the destructor; FEnded makes the
    // second call do nothing.
    if (FEnded) return;
    FEnded = true;
    // With no image, the painter was already taken out of the list by DropAsyncPainters, so the
    // list is left alone.
    if (FImage) {
        TGIFPainterList& list = FImage->Painters();
        std::lock_guard<std::recursive_mutex> guard(list.Lock);
        if (FOwnerSlot && *FOwnerSlot == this) *FOwnerSlot = nullptr;
        list.Items.erase(std::remove(list.Items.begin(), list.Items.end(), this), list.Items.end());
    }
    FImage = nullptr;
    FComposeBuffer = TBitmap();
    FComposeState = TGIFComposeState();
    FBackgroundCopy = TBitmap();
    FShown = TBitmap();
}

std::exception_ptr TGIFPainter::RunHere() {
    // Returns what Execute trapped instead of throwing it, so the caller can free the painter
    // before rethrowing.
    Execute();
    return FTrappedException;
}

void TGIFPainter::Start() {
    // A painter in the caller's thread is run through RunHere instead.
    if (IsAsync()) Resume();
}

void TGIFPainter::Stop() {
    // Terminate alone would not end a painter that is waiting or suspended. Setting the event ends
    // the wait, and the resume lets the thread see Terminated and leave.
    Terminate();
    if (IsAsync()) {
        FWakeEvent.Set();
        Priority = gifbase::tpNormal;
        Resume();
    }
}

void TGIFPainter::Restart() {
    // Both Execute loops check this flag, so the running pass ends and playback starts again from
    // the first frame.
    FRestartPending = true;
    if (IsAsync() && Suspended()) Resume();
}

void TGIFPainter::SetAnimationSpeed(int value) {
    // A value outside 0 to 1000 is clamped; for example, 1500 becomes 1000.
    value = std::clamp(value, 0, 1000);
    if (value == FAnimationSpeed) return;
    FAnimationSpeed = value;
    // With a wake event, a running wait ends at once and the next wait uses the new speed.
    // Otherwise the whole pass starts over.
    if (FHasWakeEvent)
        FWakeEvent.Set();
    else
        FRestartPending = true;
}

void TGIFPainter::SetActiveImage(int index) {
    // Indices outside the frame list are ignored. An OnAfterPaintFrame handler can use this to
    // choose the next frame (see the check on FActiveImage after that event).
    if (FImage && index >= 0 && index < FImage->Images()->GetCount()) FActiveImage = index;
}

void TGIFPainter::DoSynchronize(const std::function<void()>& method) {
    // After termination, calls are skipped, so no event runs and no frame is looked up.
    if (Terminated()) return;
    auto run = [this, &method] {
        // FInCall counts calls that are running, nested ones included, and InCall reports it.
        // Leave decrements the count even when the method throws.
        ++FInCall;
        struct Leave {
            int& Count;
            ~Leave() { --Count; }
        } leave{FInCall};
        method();
    };
    if (IsAsync())
        Synchronize(run);
    else
        run();
}

void TGIFPainter::FirePainterEvent(const TNotifyEvent& handler) {
    if (!handler) return;
    DoSynchronize([this, &handler] { handler(this); });
}

bool TGIFPainter::CanvasAlive() { return FCanvasHandle.Alive(); }

TGIFSubImage* TGIFPainter::FrameAt(int index) {
    // A forgotten image or a canvas whose handle has gone ends the painter. An index past the last
    // frame only returns nullptr, which ends the frame loop.
    if (!FImage || !CanvasAlive()) {
        Terminate();
        return nullptr;
    }
    if (index < 0 || index >= FImage->Images()->GetCount()) return nullptr;
    return FImage->Images()->GetImage(index);
}

void TGIFPainter::Execute() {
    try {
        // Set true so that the first run enters the loop; each Restart sets it again.
        FRestartPending = true;
        while (FRestartPending && !Terminated()) {
            FActiveImage = 0;
            FirePainterEvent(OnPaintStart);
            FFramePainted = false;
            FRestartPending = false;
            TPass pass;
            // On its own thread the first frame shows at once, because a delay of 0 only yields.
            // In the caller's thread a one-unit wait comes first, and messages are processed while
            // it lasts.
            pass.Delay = IsAsync() ? 0 : 1;
            FPreviousDisposal = dmNoDisposal;
            pass.LastTime = FClock->Now();
            while ((pass.LoopCount != 0 || FDrawOptions.Contains(goLoopContinously)) && !Terminated() &&
                   !FRestartPending) {
                FActiveImage = pass.LoopStart;
                // FFramePainted is reset only on a restart, so OnPaintLoop fires from the second
                // pass on, and only if a frame has been painted.
                if (FFramePainted) FirePainterEvent(OnPaintLoop);
                pass.Painted = false;
                // The frame loop ends at the first missing or empty frame.
                while (!Terminated() && !FRestartPending && ActiveFrameReady()) {
                    WaitBeforeFrame(pass);
                    if (Terminated() || FRestartPending) break;
                    FirePainterEvent(OnPaintFrame);
                    if (Terminated()) break;
                    ReadFrameExtensions(pass);
                    PaintActiveFrame(pass);
                    // An OnAfterPaintFrame handler may pick another frame through SetActiveImage.
                    // The index moves on by one only when the handler left it unchanged; for
                    // example, if the handler sets 3 while frame 5 shows, frame 3 comes next.
                    const int shown = FActiveImage;
                    FirePainterEvent(OnAfterPaintFrame);
                    if (!Terminated() && FActiveImage == shown) FActiveImage = shown + 1;
                    if (!FDrawOptions.Contains(goAnimate)) break;
                }
                // The count is read from the loop extension on the first pass. With Loops 2, the
                // count drops to 1 after pass one and to 0 after pass two, so the animation plays
                // two passes.
                if (pass.LoopCount > 0) --pass.LoopCount;
                if (!FDrawOptions.Contains(goAnimate) || !FDrawOptions.Contains(goLoop)) break;
                // A pass that shows nothing would be repeated for ever.
                if (!pass.Painted) break;
            }
        }
        // -1 marks that no frame is active once the painter has finished.
        FActiveImage = -1;
        FirePainterEvent(OnPaintEnd);
    } catch (const std::exception&) {
        Terminate();
        FActiveImage = -1;
        FTrappedException = std::current_exception();
        // On the painter's own thread the error is raised on the main
        // thread once the painter has ended.
        if (IsAsync()) FatalException = FTrappedException;
    }
}

bool TGIFPainter::ActiveFrameReady() {
    // The frame is looked up on the main thread. The check of Terminated afterwards catches a
    // painter that FrameAt ended during the lookup.
    bool ready = false;
    DoSynchronize([this, &ready] {
        const TGIFSubImage* frame = FrameAt(FActiveImage);
        ready = frame && !frame->GetEmpty();
    });
    return ready && !Terminated();
}

void TGIFPainter::WaitBeforeFrame(TPass& pass) {
    // The first frame on the painter's own thread has a delay of 0, so it only yields.
    if (pass.Delay <= 0) {
        FClock->Sleep(0);
        return;
    }
    // The frame is rendered now, so the wait absorbs the time it takes.
    if (!FBuffered) {
        DoSynchronize([this] {
            if (TGIFSubImage* frame = FrameAt(FActiveImage)) {
                frame->GetBitmap();
                if (FDrawOptions.Contains(goTransparent) && frame->HasTransparency()) frame->HasMask();
            }
        });
    }
    const std::int64_t now = FClock->Now();
    const int speed = FAnimationSpeed;
    int wait;
    // The delay is scaled by 100 over the speed, so 100 is normal speed. For example, a delay of
    // 100 ms with 40 ms since the last frame beyond its wait gives 100 - 20 = 80, and at speed 200
    // the wait is 80 x 100 / 200 = 40 ms.
    if (speed > 0) {
        // The halving truncates toward zero, as integer division does.
        wait = MulDiv(std::int64_t(pass.Delay) * GIFDelayExp - (now - pass.LastTime - pass.LastWait) / 2, 100, speed);
        pass.LastWait = wait;
    } else {
        // Speed 0 halts the animation. On its own thread the painter waits without limit until the
        // wake event is set; in the caller's thread it waits the maximum delay.
        wait = IsAsync() ? -1 : GIFMaximumDelay * GIFDelayExp;
    }
    pass.LastTime = now;
    if (IsAsync())
        WaitOwnThread(wait, pass);
    else
        WaitCallerThread(wait);
}

void TGIFPainter::WaitOwnThread(int wait, TPass& pass) {
    if (CheckSuspended()) return;
    // A wait of 0 or less is skipped, except at speed 0. There the wait is -1, which means no
    // limit.
    if (wait > 0 || FAnimationSpeed == 0) {
        if (FClock->Wait(FWakeEvent, wait)) {
            // After a wake-up, the time spent waiting must not shorten the next wait, so the drift
            // values start over.
            pass.LastWait = 0;
            pass.LastTime = FClock->Now();
        }
    }
    CheckSuspended();
}

void TGIFPainter::WaitCallerThread(int wait) {
    // The wait is at least 1 ms. Slices of at most 100 ms, measured against the clock, keep
    // messages flowing and let a stop or restart be seen within one slice.
    if (wait <= 0) wait = 1;
    std::int64_t start = FClock->Now();
    std::int64_t remaining = wait;
    while (remaining > 0 && !Terminated() && !FRestartPending) {
        FClock->Sleep(int(std::min<std::int64_t>(remaining, 100)));
        const std::int64_t now = FClock->Now();
        remaining -= now - start;
        start = now;
        // The caller's messages keep flowing; a quit ends the painter.
        if (ProcessMessages()) Terminate();
    }
}

void TGIFPainter::ReadFrameExtensions(TPass& pass) {
    DoSynchronize([this, &pass] {
        // A frame with no graphic control gets dmNoDisposal. When a frame has several, the last
        // one in its list gives the disposal.
        FCurrentDisposal = dmNoDisposal;
        TGIFSubImage* frame = FrameAt(FActiveImage);
        if (!frame) return;
        TGIFExtensionList* extensions = frame->Extensions();
        for (int i = 0; i < extensions->GetCount(); ++i) {
            TGIFExtension* extension = extensions->GetExtension(i);
            if (auto* loop = dynamic_cast<TGIFAppExtNSLoop*>(extension)) {
                // Only the first loop extension of a pass counts, so the loop start stays fixed.
                if (pass.LoopSeen) continue;
                pass.LoopSeen = true;
                pass.LoopCount = loop->Loops;
                pass.LoopStart = FActiveImage;
                // On its own thread, a count of 0 or continuous looping means no end (-1). In the
                // caller's thread a count of 0 stays 0, which gives one pass unless
                // goLoopContinously keeps the outer loop going.
                if ((pass.LoopCount == 0 || FDrawOptions.Contains(goLoopContinously)) && IsAsync()) pass.LoopCount = -1;
            } else if (auto* gce = dynamic_cast<TGIFGraphicControlExtension*>(extension)) {
                FCurrentDisposal = gce->GetDisposal();
            }
        }
    });
}

void TGIFPainter::PaintActiveFrame(TPass& pass) {
    DoSynchronize([this, &pass] {
        TGIFSubImage* frame = FrameAt(FActiveImage);
        if (!frame) return;
        if (FBuffered)
            DoPaintFrame();
        else
            DoPaint(*frame);
        pass.Painted = true;
    });
    // The disposal just used becomes the previous disposal, even when the frame was missing and
    // nothing was painted.
    FPreviousDisposal = FCurrentDisposal;
    if (Terminated()) return;
    // A frame without a graphic control, or with a delay of 0, gets GIFDefaultDelay.
    int delay = GIFDefaultDelay;
    DoSynchronize([this, &delay] {
        const TGIFSubImage* frame = FrameAt(FActiveImage);
        const TGIFGraphicControlExtension* gce = frame ? frame->FirstGraphicControl() : nullptr;
        if (gce && gce->GetDelay() > 0) {
            // Very short delays are raised to GIFMinimumDelay.
            delay = std::max<int>(gce->GetDelay(), GIFMinimumDelay);
            // Only the caller's thread is spared very long waits.
            if (!IsAsync()) delay = std::min(delay, GIFMaximumDelay);
        }
    });
    pass.Delay = delay;
}

void TGIFPainter::DoPaint(TGIFSubImage& frame) {
    frame.Draw(*FCanvas, FTargetRect, FDrawOptions.Contains(goTransparent), FDrawOptions.Contains(goTile));
    FFramePainted = true;
}

void TGIFPainter::DoPaintFrame() {
    // With goClearOnLoop, each return to frame 0 starts from a fresh buffer of the same size and a
    // new compose state, so the previous pass leaves nothing behind.
    if (FDrawOptions.Contains(goClearOnLoop) && FActiveImage == 0) {
        FComposeBuffer = TBitmap(FComposeBuffer.Width(), FComposeBuffer.Height(), pf32bit);
        FComposeState = TGIFComposeState();
    }
    ComposeFrame(*FImage, FActiveImage, FComposeBuffer, FComposeState);
    PresentComposed();
    FFramePainted = true;
}

// The composed screen over what shows where it is empty (the canvas as it
// was, with goTransparent, else the fill colour), stretched onto the target
// rectangle, or tiled from its top-left with goTile.
void TGIFPainter::PresentComposed() {
    const int width = FComposeBuffer.Width(), height = FComposeBuffer.Height();
    const int targetWidth = FTargetRect.Width(), targetHeight = FTargetRect.Height();
    // A zero-sized screen or target rectangle paints nothing.
    if (width <= 0 || height <= 0 || targetWidth <= 0 || targetHeight <= 0) return;
    // The shown bitmap is kept between frames and reallocated only when the target size changes.
    if (FShown.Width() != targetWidth || FShown.Height() != targetHeight)
        FShown = TBitmap(targetWidth, targetHeight, pf32bit);
    if (!FBackgroundCopy.Empty()) {
        FShown = FBackgroundCopy;
    } else {
        // Pixels are stored as blue, green, red and then an opaque alpha of 255.
        const std::uint8_t fill[4] = {GetBValue(FFillColor), GetGValue(FFillColor), GetRValue(FFillColor), 255};
        for (int y = 0; y < targetHeight; ++y) {
            std::uint8_t* row = FShown.ScanLine(y);
            for (int x = 0; x < targetWidth; ++x) std::memcpy(row + std::size_t(x) * 4, fill, 4);
        }
    }
    // Empty pixels of the composed screen are masked out.
    TBitmap mask(width, height, pf1bit);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* src = FComposeBuffer.ScanLine(y);
        std::uint8_t* bits = mask.ScanLine(y);
        // The mask gets one bit per pixel, most significant bit first. For example, x = 10 sets
        // bit 0x20 of byte 1 wherever alpha is 0.
        for (int x = 0; x < width; ++x)
            if (src[std::size_t(x) * 4 + 3] == 0) bits[x >> 3] = std::uint8_t(bits[x >> 3] | (0x80 >> (x & 7)));
    }
    const TRect whole(0, 0, width, height);
    if (FDrawOptions.Contains(goTile)) {
        // Tiles keep the screen's own size and step across and down the target from its top-left
        // corner.
        for (int top = 0; top < targetHeight; top += height)
            for (int left = 0; left < targetWidth; left += width)
                StretchBlit32(FShown, TRect(left, top, left + width, top + height), FComposeBuffer, whole, &mask);
    } else {
        StretchBlit32(FShown, TRect(0, 0, targetWidth, targetHeight), FComposeBuffer, whole, &mask);
    }
    // The finished frame reaches the canvas in one draw, so the clearing fill never shows on its
    // own.
    FCanvas->Draw(FTargetRect.Left, FTargetRect.Top, FShown);
}

// ---- the image's drawing entry points

TGIFPainter* TGIFImage::InternalPaint(TGIFPainter** slot, TCanvas& canvas, const TRect& rect,
                                      TGIFDrawOptions options) {
    if (GetEmpty() || rect.Left >= rect.Right || rect.Top >= rect.Bottom) {
        // An empty image or an empty rectangle gets no painter, and the slot is cleared.
        if (slot) *slot = nullptr;
        return nullptr;
    }
    if (FImages->GetCount() == 1) {
        // A single frame has nothing to animate, so it is painted once in the caller's thread.
        options.Exclude(goAsync);
        options.Exclude(goAnimate);
    }
    TGIFPainter* painter;
    {
        // The painter is created and registered under the list lock, so a concurrent stop sees
        // either no painter or a registered one.
        std::lock_guard<std::recursive_mutex> guard(FPainters.Lock);
        painter = new TGIFPainter(slot, this, &canvas, rect, options);
        FPainters.Items.push_back(painter);
    }
    if (painter->IsAsync()) {
        // A threaded painter is returned before it runs; Paint or Draw starts it.
        painter->Priority = ThreadPriority;
        return painter;
    }
    // In the caller's thread: run, end, and only then raise what it trapped.
    // The image may be gone by now (freed from an event): no member is
    // touched after the run.
    std::unique_ptr<TGIFPainter> owned(painter);
    std::exception_ptr error = painter->RunHere();
    owned.reset();
    if (error) std::rethrow_exception(error);
    return nullptr;
}

TGIFPainter* TGIFImage::Paint(TCanvas& canvas, const TRect& rect, TGIFDrawOptions options) {
    // Only a threaded painter comes back; one in the caller's thread has already run and been
    // freed.
    TGIFPainter* painter = InternalPaint(nullptr, canvas, rect, options);
    if (painter) painter->Start();
    return painter;
}

void TGIFImage::Draw(TCanvas& canvas, const TRect& rect) {
    // FDrawing stops event handlers from drawing the image again while a draw is running.
    if (FDrawing || GetEmpty()) return;
    // Events run inside this call may free the image: after each, nothing
    // of it is touched unless it still lives.
    const std::weak_ptr<char> life = FLife;
    FDrawing = true;
    struct Leave {
        const std::weak_ptr<char>& Life;
        bool& Flag;
        ~Leave() {
            // The flag belongs to the image, so it is reset only if the image still lives.
            if (!Life.expired()) Flag = false;
        }
    } leave{life, FDrawing};
    // A single frame, or no animation, draws frame 0 directly without a painter.
    if (FImages->GetCount() == 1 || !FDrawOptions.Contains(goAnimate)) {
        FImages->GetImage(0)->Draw(canvas, rect, FDrawOptions.Contains(goTransparent), FDrawOptions.Contains(goTile));
        return;
    }
    const bool direct = FDrawOptions.Contains(goDirectDraw);
    // The off-screen bitmap is kept up to date by the running painter, so a redraw only copies it
    // out.
    if (FBitmap && !direct) {
        DrawTiled(canvas, rect, FBitmap->Bitmap());
        return;
    }
    {
        std::lock_guard<std::recursive_mutex> guard(FPainters.Lock);
        // A painter that already draws to this canvas and rectangle is left running.
        if (FDrawPainter && FDrawPainter->TargetCanvas() == &canvas && FDrawPainter->TargetRect() == rect) return;
    }
    // Any earlier painter is stopped and the off-screen bitmap freed before a new one is made.
    StopDraw();
    TCanvas* target = &canvas;
    TRect targetRect = rect;
    if (!direct) {
        NewBitmap();
        // The new off-screen bitmap starts as a copy of the canvas at the rectangle, and the
        // painter draws into it instead of the canvas.
        FBitmap->CopyRect(FBitmap->ClipRect(), canvas, rect);
        if (life.expired() || !FBitmap) return;
        target = FBitmap.get();
        targetRect = FBitmap->ClipRect();
    }
    TGIFPainter* painter = InternalPaint(&FDrawPainter, *target, targetRect, FDrawOptions);
    if (life.expired()) return;
    if (painter) painter->Start();
    // With direct drawing the painter paints the canvas itself, so there is nothing to copy and no
    // reason to wait.
    if (direct) return;
    // The first frame is waited for; the painter's calls are handled meanwhile.
    while (FDrawPainter && !FDrawPainter->Terminated() && !FDrawPainter->FramePainted()) {
        ServicePainters();
        if (life.expired()) return;
    }
    if (FBitmap) DrawTiled(canvas, rect, FBitmap->Bitmap());
}

void TGIFImage::DrawTiled(TCanvas& canvas, const TRect& rect, const TBitmap& bitmap) {
    if (!FDrawOptions.Contains(goTile)) {
        canvas.StretchDraw(rect, bitmap);
        return;
    }
    const int width = GetWidth(), height = GetHeight();
    // Tiles of no width or height would never move on.
    if (width <= 0 || height <= 0) return;
    // 64-bit positions keep the additions from overflowing near the end of the int range. Every
    // tile is stretched to the image's size.
    for (std::int64_t left = rect.Left; left < rect.Right; left += width)
        for (std::int64_t top = rect.Top; top < rect.Bottom; top += height)
            canvas.StretchDraw(TRect(int(left), int(top), int(left) + width, int(top) + height), bitmap);
}

void TGIFImage::StopDrawPainter() {
    // Stop only asks the painter to end. The lock is released before servicing, because the
    // painter's synchronized calls and its DoOnTerminate take the lock. DoOnTerminate clears
    // FDrawPainter through the slot, which ends the loop.
    for (;;) {
        std::unique_lock<std::recursive_mutex> guard(FPainters.Lock);
        TGIFPainter* painter = FDrawPainter;
        if (!painter) break;
        painter->Stop();
        // One in the caller's thread ends by its own loop; one whose call is
        // running (its event stops it) cannot end until that returns.
        if (!painter->IsAsync() || painter->InCall()) break;
        guard.unlock();
        ServicePainters();
    }
}

void TGIFImage::StopDraw() {
    StopDrawPainter();
    // The off-screen bitmap is freed only after its painter has stopped.
    FreeBitmap();
}

void TGIFImage::PaintStop() {
    for (;;) {
        std::unique_lock<std::recursive_mutex> guard(FPainters.Lock);
        if (FPainters.Items.empty()) break;
        // The loop repeats while any threaded painter that is not inside a call is still listed.
        // Such painters leave the list from DoOnTerminate once their queued calls have been
        // serviced here.
        int waiting = 0;
        // Stopping may end a painter's list entry only later, on this thread.
        const std::vector<TGIFPainter*> painters(FPainters.Items);
        for (auto it = painters.rbegin(); it != painters.rend(); ++it) {
            (*it)->Stop();
            if ((*it)->IsAsync() && !(*it)->InCall()) ++waiting;
        }
        if (waiting == 0) break;
        guard.unlock();
        ServicePainters();
    }
    // With the painters ended, the off-screen bitmap can go.
    FreeBitmap();
}

void TGIFImage::DropAsyncPainters() {
    std::lock_guard<std::recursive_mutex> guard(FPainters.Lock);
    // Each painter is stopped and forgets the image, so it no longer reads frames or touches the
    // list. The list is then emptied without waiting for any of them to end.
    for (TGIFPainter* painter : FPainters.Items) {
        painter->Stop();
        painter->ForgetImage();
    }
    FPainters.Items.clear();
    FDrawPainter = nullptr;
}

void TGIFImage::PaintStart() {
    std::lock_guard<std::recursive_mutex> guard(FPainters.Lock);
    // Start resumes only threaded painters; the others ignore it.
    for (TGIFPainter* painter : FPainters.Items) painter->Start();
}

void TGIFImage::PaintResume() { PaintStart(); }

void TGIFImage::PaintPause() {
    std::lock_guard<std::recursive_mutex> guard(FPainters.Lock);
    // A painter in the caller's thread has no thread of its own to hold.
    for (TGIFPainter* painter : FPainters.Items)
        if (painter->IsAsync()) painter->Suspend();
}

void TGIFImage::PaintRestart() {
    std::lock_guard<std::recursive_mutex> guard(FPainters.Lock);
    // A restart also resumes a painter that PaintPause suspended.
    for (TGIFPainter* painter : FPainters.Items) painter->Restart();
}
