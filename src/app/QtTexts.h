#pragma once

class QTranslator;

// The interface is Chinese whatever the locale, so Qt's own texts (dialog buttons, file dialogs,
// the command line's help) are too. Needs the application object; texts must outlive it.
void LoadQtTexts(QTranslator& texts);
