#include "mainwindow/Unit1.h"

#include "mainwindow/About.h"

void TForm1::MenuItem11Click() {
    // Each use turns staying on top on or off, the check mark showing which. Changing a window
    // flag hides the window; Qt keeps its place, size, state and focus widget, so showing it
    // again is all that is left to do.
    const bool onTop = !windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    const bool wasVisible = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    MenuItem11->setChecked(onTop);
    if (wasVisible)
        show();
}

void TForm1::MHAboutClick() {
    ShowAboutBox(this);
}
