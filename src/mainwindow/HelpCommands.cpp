#include "mainwindow/Unit1.h"

#include "mainwindow/About.h"

void TForm1::MenuItem11Click() {
    // Changing a window flag hides the window; Qt keeps its place, size, state and focus
    // widget, so showing it again is all that is left to do. Setting the flag a second time
    // changes nothing, not even the visibility.
    const bool wasVisible = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    if (wasVisible)
        show();
}

void TForm1::MHAboutClick() {
    ShowAboutBox(this);
}
