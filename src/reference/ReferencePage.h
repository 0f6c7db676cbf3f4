#pragma once

#include "reference/ReferenceEntry.h"

#include <QString>

// An entry as rich text (Qt's HTML subset): the whole page the reference dock shows, and the
// first lines of it that a tooltip shows (the heading, the kind, up to three forms, the first
// sentence of the description and the flags it changes).
QString ReferencePageHtml(const ReferenceEntry& entry);
QString ReferenceTipHtml(const ReferenceEntry& entry);

// What an effect of a flags row means ('*' 按结果, '?' 未定义 …); a flag the row does not
// name is 不变.
QString FlagEffectText(QChar effect);
