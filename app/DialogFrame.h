// What the program's dialogs share: their frame, their buttons and their
// modal showing centred on the window that owns them.
#pragma once

#include <QFont>
#include <functional>

class QDialog;
class QWidget;
class TButton;

// A fixed client size and a title bar without buttons.
void SetUpDialog(QDialog* dialog, const char* name, const char* title, int width, int height);
// The forms' font: "宋体", 12 pixels.
QFont FormFont();
// A 75 x 25 button at (x, y).
TButton* PlaceButton(QWidget* parent, const char* name, const char* caption, int x, int y);
// Shows the dialog modally, centred on its owner's window, and runs onShow
// once it shows; returns the dialog's result.
int ShowModalCentred(QDialog* dialog, const std::function<void()>& onShow);
