#pragma once

#include "reference/ReferenceEntry.h"

#include <QString>

// An entry as rich text (Qt's HTML subset): the whole page the reference dock shows, and the
// first lines of it that a tooltip shows.
QString ReferencePageHtml(const ReferenceEntry& entry);
QString ReferenceTipHtml(const ReferenceEntry& entry);

// What an effect of a flags row means ('*' 按结果设置, '?' 未定义 …); a flag the row does
// not name is 不变.
QString FlagEffectText(QChar effect);
