/*
 * Gives the program's dialogs a fixed-size frame whose title bar has no buttons, buttons of one
 * size, and a modal showing centred on the owner's window. ShowModalCentred does the centring,
 * then starts the dialog's event loop, and runs onShow from inside that loop.
 */
#include "app/DialogFrame.h"

#include <QDialog>
#include <QTimer>

#include "platform/qt/Controls.h"
#include "platform/qt/Font.h"

void SetUpDialog(QDialog* dialog, const char* name, const char* title, int width, int height) {
    dialog->setObjectName(name);
    dialog->setWindowTitle(title);
    dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    dialog->setFixedSize(width, height);
}

QFont FormFont() {
    TFont font;
    font.Name = "宋体";
    font.Height = -12;
    return font.ToQFont();
}

TButton* PlaceButton(QWidget* parent, const char* name, const char* caption, int x, int y) {
    auto* b = new TButton(parent, caption);
    b->setObjectName(name);
    b->setGeometry(x, y, 75, 25);
    return b;
}

int ShowModalCentred(QDialog* dialog, const std::function<void()>& onShow) {
    if (QWidget* owner = dialog->parentWidget())
        dialog->move(owner->window()->frameGeometry().center() - QPoint(dialog->width() / 2, dialog->height() / 2));
    // The zero-delay timer fires only once exec's event loop is running, so onShow runs after the
    // dialog shows. Because the dialog is the timer's context, the call is dropped if the dialog
    // is gone first.
    QTimer::singleShot(0, dialog, [onShow] { Guarded(onShow); });
    return dialog->exec();
}
