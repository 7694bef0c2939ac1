// The views' tool cursors "Cur_0" .. "Cur_6": 0 over an anchor point or
// carrying one, 1 zoom in, 2 zoom out, 3 add point, 4 delete point, 5 panning,
// 6 pan tool.
#pragma once

#include <QCursor>

QCursor ToolCursor(int index);

// The application-wide cursor: a tool cursor holds over every window until
// the default is put back.
void SetScreenToolCursor(int index);
void SetScreenDefaultCursor();
// The index shown application-wide, -1 for the default.
int ScreenToolCursor();
