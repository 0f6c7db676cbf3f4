#pragma once

#include <QIcon>

// The mark on the tab of a document with unsaved changes: a dot in the colour of the tab's
// text. An icon, not a change of the caption, which the window's questions quote.
QIcon ModifiedIcon(const QColor& colour);
