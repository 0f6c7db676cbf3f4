/*
 * Opens the options dialog over the main window on a menu click.
 */
#include "mainwindow/Unit1.h"

#include "settings/options.h"

void TForm1::MenuItem8Click() {
    ShowOptionsDialog(this);
}
