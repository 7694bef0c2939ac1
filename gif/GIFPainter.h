// The animation painter: shows a TGIFImage on a canvas, one frame or the
// animation with its delays, loops and disposals, either inside the
// caller's thread or on a thread of its own.
//
// A painter on its own thread only keeps time there. Everything that reads
// or changes the image or the canvas (frame lookups, extensions, rendering,
// drawing, the paint events) runs on the main thread through Synchronize,
// and looks the frame up again by index at each use: the image may have
// changed, lost frames or gone between two steps. A canvas that has gone
// stops the painter. Frames are composed through ComposeFrame
// (GIFCompose.h); an animation without a frame that clears or restores its
// place is drawn straight on the canvas without buffers.
//
// Timing, in the caller's thread or not: a frame stays for its delay in
// hundredths of a second × GIFDelayExp (12) ms, scaled by 100 / speed; a
// delay of 0 (or none) counts as GIFDefaultDelay, shorter ones as
// GIFMinimumDelay, and in the caller's thread longer ones as
// GIFMaximumDelay. Half of the time the previous step overran its wait is
// taken off the next wait.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>

#include "gif/GIFCompose.h"
#include "gif/GIFImage.h"

// An auto-reset event: Set ends one wait, present or next.
class TGIFWakeEvent {
public:
    void Set();
    // Waits up to milliseconds (-1: without limit); true when Set ended the
    // wait (which resets the event).
    bool WaitFor(int milliseconds);
    // True, and reset, when set.
    bool Take();

private:
    std::mutex FLock;
    std::condition_variable FCond;
    bool FSet = false;
};

// Where painters take the time and wait. Tests give a fake.
class TGIFPainterClock {
public:
    virtual ~TGIFPainterClock() = default;
    virtual std::int64_t Now() = 0;  // milliseconds
    // A slice of a wait in the caller's thread; 0 yields.
    virtual void Sleep(int milliseconds) = 0;
    // A wait on the painter's own thread: up to milliseconds (-1: without
    // limit); true when the event ended it.
    virtual bool Wait(TGIFWakeEvent& event, int milliseconds) = 0;
};
TGIFPainterClock& GIFSystemClock();

class TGIFPainter : public gifbase::TThread {
public:
    // Made by TGIFImage::InternalPaint, on the main thread. slot (may be
    // null) receives the painter and is cleared when it ends.
    TGIFPainter(TGIFPainter** slot, TGIFImage* image, TCanvas* canvas, const TRect& rect, TGIFDrawOptions options);
    ~TGIFPainter() override;

    // The painter's own thread: starts or resumes it; in the caller's thread
    // nothing.
    void Start();
    // Ends the painter: at once when it waits, or after the call it is
    // running on the main thread.
    void Stop();
    // Starts again from the first frame.
    void Restart();
    // 0..1000 percent; cuts a wait short.
    void SetAnimationSpeed(int value);
    int GetAnimationSpeed() const { return FAnimationSpeed; }
    // The frame being painted; -1 when not running. Set from an event to
    // choose the frame painted next; indices outside the frames are ignored.
    int GetActiveImage() const { return FActiveImage; }
    void SetActiveImage(int index);

    bool IsAsync() const { return FDrawOptions.Contains(goAsync); }
    TGIFDrawOptions DrawOptions() const { return FDrawOptions; }
    TCanvas* TargetCanvas() const { return FCanvas; }
    TRect TargetRect() const { return FTargetRect; }
    bool FramePainted() const { return FFramePainted; }
    // Whether frames are composed in buffers (else drawn straight).
    bool HasBuffers() const { return FBuffered; }
    // Main thread: whether one of this painter's calls is running now (an
    // event handler asking to stop it must not wait for it).
    bool InCall() const { return FInCall > 0; }
    // How many painters exist now, on any thread.
    static int LiveCount() { return FLiveCount; }

    TNotifyEvent OnPaintStart;
    TNotifyEvent OnPaintFrame;
    TNotifyEvent OnAfterPaintFrame;
    TNotifyEvent OnPaintLoop;
    TNotifyEvent OnPaintEnd;

protected:
    void Execute() override;

private:
    friend class TGIFImage;
    struct TPass;

    // In the caller's thread: runs the painter; returns the error it trapped.
    std::exception_ptr RunHere();
    // Main thread, under the image's painter lock.
    void ForgetImage() { FImage = nullptr; }
    void DoOnTerminate();

    // Runs method on the main thread unless terminated.
    void DoSynchronize(const std::function<void()>& method);
    void FirePainterEvent(const TNotifyEvent& handler);
    // Main thread: the frame at index, or null (the painter stops when the
    // image or the canvas has gone).
    TGIFSubImage* FrameAt(int index);
    bool CanvasAlive();

    // The steps of Execute.
    bool ActiveFrameReady();
    void WaitBeforeFrame(TPass& pass);
    void WaitOwnThread(int wait, TPass& pass);
    void WaitCallerThread(int wait);
    void ReadFrameExtensions(TPass& pass);
    void PaintActiveFrame(TPass& pass);
    // Main thread.
    void DoPaint(TGIFSubImage& frame);
    void DoPaintFrame();
    void PresentComposed();

    TGIFImage* FImage;  // main thread only; null once forgotten
    TCanvas* FCanvas;
    TCanvasHandle FCanvasHandle;
    TRect FTargetRect;
    TGIFDrawOptions FDrawOptions;
    std::atomic<int> FAnimationSpeed;
    std::atomic<int> FActiveImage{-1};
    std::atomic<bool> FRestartPending{false};
    std::atomic<bool> FFramePainted{false};
    int FCurrentDisposal = dmNoDisposal;
    int FPreviousDisposal = dmNoDisposal;
    TGIFPainter** FOwnerSlot = nullptr;
    bool FHasWakeEvent = false;
    TGIFWakeEvent FWakeEvent;
    TGIFPainterClock* FClock;
    std::exception_ptr FTrappedException;
    bool FEnded = false;
    int FInCall = 0;

    // Composition: the logical screen composed so far (alpha 0 where
    // nothing shows), what the canvas showed under the target, the colour
    // shown where neither does, and the picture put on the canvas.
    bool FBuffered = false;
    TBitmap FComposeBuffer;
    TGIFComposeState FComposeState;
    TBitmap FBackgroundCopy;
    TColor FFillColor = clWhite;
    TBitmap FShown;
    static std::atomic<int> FLiveCount;
};
