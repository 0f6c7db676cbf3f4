/*
 * Translates a key press into the names of the keys to press in the guest. A press that types a
 * printable character without Ctrl or Alt is looked up by that character in UsKey(), which also
 * decides about Shift. Other presses go by their key code, through NamedKeys() or the ranges of
 * function keys, letters and digits, and take Shift from the modifiers.
 */
#include "running/GuestKeys.h"

#include <QHash>

#include <utility>

namespace {

// Keys that type no character, or one that depends on nothing but the key.
const QHash<int, QString>& NamedKeys() {
    // Qt reports Shift+Tab as Key_Backtab, so it maps to the same key as Tab; the Shift is added
    // from the modifiers.
    static const QHash<int, QString> keys{
        {Qt::Key_Return, QStringLiteral("ret")},
        {Qt::Key_Enter, QStringLiteral("kp_enter")},
        {Qt::Key_Escape, QStringLiteral("esc")},
        {Qt::Key_Backspace, QStringLiteral("backspace")},
        {Qt::Key_Tab, QStringLiteral("tab")},
        {Qt::Key_Backtab, QStringLiteral("tab")},
        {Qt::Key_Space, QStringLiteral("spc")},
        {Qt::Key_Up, QStringLiteral("up")},
        {Qt::Key_Down, QStringLiteral("down")},
        {Qt::Key_Left, QStringLiteral("left")},
        {Qt::Key_Right, QStringLiteral("right")},
        {Qt::Key_Home, QStringLiteral("home")},
        {Qt::Key_End, QStringLiteral("end")},
        {Qt::Key_PageUp, QStringLiteral("pgup")},
        {Qt::Key_PageDown, QStringLiteral("pgdn")},
        {Qt::Key_Insert, QStringLiteral("insert")},
        {Qt::Key_Delete, QStringLiteral("delete")},
    };
    return keys;
}

// A printable ASCII character as the US keyboard types it: its key, and whether Shift is held.
std::pair<QString, bool> UsKey(char c) {
    // The two characters of one US key share a name and differ in the flag.
    static const QHash<char, std::pair<const char*, bool>> punctuation{
        {'-', {"minus", false}},         {'_', {"minus", true}},
        {'=', {"equal", false}},         {'+', {"equal", true}},
        {'[', {"bracket_left", false}},  {'{', {"bracket_left", true}},
        {']', {"bracket_right", false}}, {'}', {"bracket_right", true}},
        {';', {"semicolon", false}},     {':', {"semicolon", true}},
        {'\'', {"apostrophe", false}},   {'"', {"apostrophe", true}},
        {'`', {"grave_accent", false}},  {'~', {"grave_accent", true}},
        {'\\', {"backslash", false}},    {'|', {"backslash", true}},
        {',', {"comma", false}},         {'<', {"comma", true}},
        {'.', {"dot", false}},           {'>', {"dot", true}},
        {'/', {"slash", false}},         {'?', {"slash", true}},
        {' ', {"spc", false}},
    };
    // The index is the digit whose key types the character with Shift: "%" stands at index 5, so
    // it is Shift and 5.
    static const char ShiftedDigits[] = ")!@#$%^&*(";
    if (c >= 'a' && c <= 'z')
        return {QString(QLatin1Char(c)), false};
    if (c >= 'A' && c <= 'Z')
        return {QString(QLatin1Char(c - 'A' + 'a')), true};
    if (c >= '0' && c <= '9')
        return {QString(QLatin1Char(c)), false};
    // Stopping at 10 leaves out the string's closing NUL.
    for (int digit = 0; digit < 10; ++digit)
        if (ShiftedDigits[digit] == c)
            return {QString::number(digit), true};
    const auto found = punctuation.constFind(c);
    // The empty name tells the caller that no key types this character.
    if (found == punctuation.constEnd())
        return {};
    return {QString::fromLatin1(found->first), found->second};
}

} // namespace

QStringList GuestKeyCodes(int key, Qt::KeyboardModifiers modifiers, const QString& text) {
    QStringList codes;
    if (modifiers & Qt::ControlModifier)
        codes << QStringLiteral("ctrl");
    if (modifiers & Qt::AltModifier)
        codes << QStringLiteral("alt");
    // A space is excluded here and found in NamedKeys() instead, which keeps a Shift held with it.
    const bool plainCharacter = !(modifiers & (Qt::ControlModifier | Qt::AltModifier)) &&
                                text.size() == 1 && text[0].unicode() > 0x20 &&
                                text[0].unicode() < 0x7F;
    if (plainCharacter) {
        const auto [name, shift] = UsKey(static_cast<char>(text[0].unicode()));
        if (name.isEmpty())
            return {};
        // The Shift held on the user's keyboard is ignored here. On a German layout Shift+7 types
        // "/", which gives "slash" alone, since the US key needs no Shift.
        if (shift)
            codes << QStringLiteral("shift");
        return codes << name;
    }
    if (modifiers & Qt::ShiftModifier)
        codes << QStringLiteral("shift");
    if (const auto named = NamedKeys().constFind(key); named != NamedKeys().constEnd())
        return codes << *named;
    // Qt numbers the function keys in sequence, so Key_F5 gives 4 + 1, "f5".
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12)
        return codes << QStringLiteral("f%1").arg(key - Qt::Key_F1 + 1);
    // Qt's codes for these keys are the ASCII capitals and digits, so Ctrl+C gives "ctrl", "c".
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))
        return codes << QString(QChar(key)).toLower();
    // Modifiers collected so far are dropped, so pressing Ctrl by itself sends nothing.
    return {};
}
