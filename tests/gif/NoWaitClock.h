// A painter clock that never waits: time moves only by what the painter
// sleeps, so an animation plays as fast as it can be drawn.
#pragma once

#include <cstdint>

#include "gif/GIFPainter.h"

class NoWaitClock : public TGIFPainterClock {
public:
    std::int64_t Now() override { return FNow; }
    void Sleep(int milliseconds) override { FNow += milliseconds > 0 ? milliseconds : 0; }
    bool Wait(TGIFWakeEvent&, int) override { return false; }

private:
    std::int64_t FNow = 0;
};
