/*
 * Turns a ReferenceEntry into HTML, as a full page or a short tip. Both forms start with the same
 * Heading and KindLine and then part: the page lays the flags out as a table, the tip as lines
 * grouped by effect. FlagEffectText words the effects for both. Entry texts pass through Escaped
 * on their way into the HTML, since pseudo-code and forms may hold < or &. Nothing is kept between
 * calls.
 */
#include "reference/ReferencePage.h"

#include "reference/FlagMeaning.h"

namespace {

// The flags an instruction's table shows, in the order of their bits from high to low.
const char* const ShownFlags[] = {"OF", "DF", "IF", "TF", "SF", "ZF", "AF", "PF", "CF"};

QString Escaped(const QString& text) {
    return text.toHtmlEscaped();
}

// The heading line: the names, the Chinese name, the kind and the processor.
QString Heading(const ReferenceEntry& entry, const char* tag) {
    // The first name is the heading, the others follow in brackets: je and jz give je（jz）. The tag
    // and the name go in through one arg call, so a % in a name such as %include is not taken for
    // a place marker.
    QString html = QStringLiteral("<%1>%2").arg(QLatin1String(tag), Escaped(entry.names.front()));
    if (entry.names.size() > 1)
        html +=
            QStringLiteral("（%1）").arg(Escaped(entry.names.mid(1).join(QStringLiteral("、"))));
    html += QStringLiteral(" — %1</%2>").arg(Escaped(entry.chinese), QLatin1String(tag));
    return html;
}

QString KindLine(const ReferenceEntry& entry) {
    QString line = Escaped(entry.kind);
    if (!entry.processor.isEmpty())
        line += QStringLiteral("，始于 %1").arg(Escaped(entry.processor));
    return line;
}

// Flags not in ShownFlags (IOPL, NT …) that a row names.
QStringList OtherFlags(const ReferenceEntry& entry) {
    // Flags are collected in the order they are first met, each one once even if several rows name
    // it. Within a row the QMap gives them sorted by name, so IOPL comes before NT.
    QStringList others;
    for (const FlagsRow& row : entry.flags)
        for (auto at = row.effects.cbegin(); at != row.effects.cend(); ++at) {
            bool shown = false;
            for (const char* flag : ShownFlags)
                shown = shown || at.key() == QLatin1String(flag);
            if (!shown && !others.contains(at.key()))
                others << at.key();
        }
    return others;
}

QString FlagsTable(const ReferenceEntry& entry) {
    // Callers check hasFlags first, so no rows here means an instruction that changes no flag, not
    // an entry without flag data. The return also guards the front() call below.
    if (entry.flags.empty())
        return QStringLiteral("<p><b>标志：</b>都不改变。</p>");
    QStringList flags;
    for (const char* flag : ShownFlags)
        flags << QLatin1String(flag);
    flags << OtherFlags(entry);
    // A single row without a condition needs no column for it. With two rows the column is there
    // even if one of the conditions is empty, and the header gets a blank cell to match.
    const bool conditions = entry.flags.size() > 1 || !entry.flags.front().when.isEmpty();
    QString html = QStringLiteral("<p><b>标志：</b></p><table border=\"1\" cellspacing=\"0\" "
                                  "cellpadding=\"3\"><tr>");
    if (conditions)
        html += QStringLiteral("<th></th>");
    for (const QString& flag : flags)
        html += QStringLiteral("<th>%1<br/><small>%2</small></th>").arg(flag, FlagMeaning(flag));
    html += QStringLiteral("</tr>");
    for (const FlagsRow& row : entry.flags) {
        html += QStringLiteral("<tr>");
        if (conditions)
            html += QStringLiteral("<td>%1</td>").arg(Escaped(row.when));
        // A flag the row does not name yields a null QChar, which FlagEffectText turns into 不变, so
        // every row fills all columns.
        for (const QString& flag : flags)
            html += QStringLiteral("<td align=\"center\">%1</td>")
                        .arg(FlagEffectText(row.effects.value(flag)));
        html += QStringLiteral("</tr>");
    }
    return html + QStringLiteral("</table>");
}

// One line per row: which flags it changes and how, for the tooltip.
QString FlagsSummary(const ReferenceEntry& entry) {
    if (entry.flags.empty())
        return QStringLiteral("标志：都不改变");
    QStringList lines;
    for (const FlagsRow& row : entry.flags) {
        QStringList parts;
        // The outer loop fixes the order of the groups, the map the order inside each. CF and ZF
        // with '*' and OF with '?' become “CF ZF 按结果；OF 未定义”. An effect missing from this list
        // would be left out of the tip, so it must match the reader's KnownEffects.
        for (const QChar effect :
             {QChar(u'*'), QChar(u'0'), QChar(u'1'), QChar(u'?'), QChar(u'R')}) {
            QStringList named;
            for (auto at = row.effects.cbegin(); at != row.effects.cend(); ++at)
                if (at.value() == effect)
                    named << at.key();
            if (!named.isEmpty())
                parts << QStringLiteral("%1 %2").arg(named.join(QLatin1Char(' ')),
                                                     FlagEffectText(effect));
        }
        const QString when = row.when.isEmpty() ? QString() : row.when + QStringLiteral("：");
        lines << QStringLiteral("标志：") + Escaped(when) + parts.join(QStringLiteral("；"));
    }
    return lines.join(QStringLiteral("<br/>"));
}

} // namespace

QString FlagEffectText(QChar effect) {
    switch (effect.unicode()) {
    case u'*':
        return QStringLiteral("按结果");
    case u'0':
        return QStringLiteral("清 0");
    case u'1':
        return QStringLiteral("置 1");
    case u'?':
        return QStringLiteral("未定义");
    case u'R':
        return QStringLiteral("恢复");
    default:
        return QStringLiteral("不变");
    }
}

QString ReferencePageHtml(const ReferenceEntry& entry) {
    QString html = Heading(entry, "h2");
    html += QStringLiteral("<p><i>%1</i></p>").arg(KindLine(entry));
    if (!entry.forms.isEmpty()) {
        html += QStringLiteral("<p><b>形式：</b></p><pre>");
        QStringList forms;
        for (const QString& form : entry.forms)
            forms << Escaped(form);
        html += forms.join(QLatin1Char('\n')) + QStringLiteral("</pre>");
    }
    html += QStringLiteral("<p>%1</p>").arg(Escaped(entry.description));
    if (!entry.pseudoCode.isEmpty())
        html +=
            QStringLiteral("<p><b>伪代码：</b></p><pre>%1</pre>").arg(Escaped(entry.pseudoCode));
    if (!entry.rows.empty()) {
        html += QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\">");
        // The first row is the table's header; the rest are data.
        for (std::size_t i = 0; i < entry.rows.size(); ++i) {
            const char* cell = i == 0 ? "th" : "td";
            html += QStringLiteral("<tr>");
            for (const QString& text : entry.rows[i])
                html +=
                    QStringLiteral("<%1>%2</%1>").arg(QLatin1String(cell), Escaped(text.trimmed()));
            html += QStringLiteral("</tr>");
        }
        html += QStringLiteral("</table>");
    }
    // Registers and directives usually have hasFlags false and so get no flags section, rather
    // than a statement that no flag changes.
    if (entry.hasFlags)
        html += FlagsTable(entry);
    if (!entry.example.isEmpty())
        html += QStringLiteral("<p><b>示例：</b></p><pre>%1</pre>").arg(Escaped(entry.example));
    return html;
}

QString ReferenceTipHtml(const ReferenceEntry& entry) {
    QString html = Heading(entry, "b");
    html += QStringLiteral("<br/><i>%1</i>").arg(KindLine(entry));
    if (!entry.forms.isEmpty()) {
        QStringList forms;
        for (const QString& form : entry.forms.mid(0, 3))
            forms << Escaped(form);
        // Five forms give three lines and an ellipsis; exactly three give no ellipsis.
        if (entry.forms.size() > 3)
            forms << QStringLiteral("…");
        html += QStringLiteral("<br/><tt>%1</tt>").arg(forms.join(QStringLiteral("<br/>")));
    }
    // The first sentence says what it does; the rest is for the page.
    const qsizetype stop = entry.description.indexOf(QStringLiteral("。"));
    // stop + 1 keeps the full stop itself. A description without one is shown whole.
    const QString said = stop < 0 ? entry.description : entry.description.left(stop + 1);
    html += QStringLiteral("<br/>%1").arg(Escaped(said));
    if (entry.hasFlags)
        html += QStringLiteral("<br/>") + FlagsSummary(entry);
    html += QStringLiteral("<br/><small>F1：指令参考</small>");
    return html;
}
