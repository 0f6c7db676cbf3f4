#pragma once

#include "documents/Document.h"

// One open document: the record behind one tab, by the name the window's code gives it.
using TDocWin = Document;
