#include "running/GuestKeyboard.h"

#include "running/GuestKeys.h"

#include <algorithm>

namespace {

// The X key symbols of the right-hand modifiers.
constexpr quint32 ShiftRightSymbol = 0xFFE2;
constexpr quint32 ControlRightSymbol = 0xFFE4;
constexpr quint32 AltRightSymbol = 0xFFEA;

// The PC key a modifier key is; empty for a key that is not one.
QString ModifierCode(int key, quint32 symbol) {
    switch (key) {
    case Qt::Key_Shift:
        return symbol == ShiftRightSymbol ? QStringLiteral("shift_r") : QStringLiteral("shift");
    case Qt::Key_Control:
        return symbol == ControlRightSymbol ? QStringLiteral("ctrl_r") : QStringLiteral("ctrl");
    case Qt::Key_Alt:
        return symbol == AltRightSymbol ? QStringLiteral("alt_r") : QStringLiteral("alt");
    case Qt::Key_AltGr:
        return QStringLiteral("alt_r");
    case Qt::Key_CapsLock:
        return QStringLiteral("caps_lock");
    default:
        return {};
    }
}

// Both hands' keys of a modifier count as it: "shift_r" holds Shift as "shift" does.
QString ModifierFamily(const QString& code) {
    return code.endsWith(QLatin1String("_r")) ? code.chopped(2) : code;
}

QList<GuestKeyEvent> Events(const QStringList& codes, bool down) {
    QList<GuestKeyEvent> events;
    for (const QString& code : codes)
        events.append({code, down});
    return events;
}

} // namespace

bool GuestKeyboard::modifierHeld(const QString& code) const {
    return std::any_of(m_held.begin(), m_held.end(), [&code](const Held& held) {
        return held.codes.size() == 1 && ModifierFamily(held.codes.front()) == code;
    });
}

QList<GuestKeyEvent> GuestKeyboard::press(const HostKey& key) {
    const auto held = std::find_if(m_held.begin(), m_held.end(),
                                   [&key](const Held& h) { return h.identity == key.identity; });
    // Pressed again before its release: the keyboard's repeat, the key's make code once more.
    if (held != m_held.end())
        return {{held->codes.back(), true}};
    QStringList codes;
    if (const QString modifier = ModifierCode(key.key, key.symbol); !modifier.isEmpty()) {
        codes << modifier;
    } else {
        codes = GuestKeyCodes(key.key, key.modifiers, key.text);
        if (codes.isEmpty())
            return {};
        // The modifiers it needs, less those held down already.
        const QString name = codes.takeLast();
        codes.removeIf([this](const QString& code) { return modifierHeld(code); });
        codes << name;
    }
    m_held.push_back({key.identity, codes});
    return Events(codes, true);
}

QList<GuestKeyEvent> GuestKeyboard::release(const HostKey& key) {
    if (key.autoRepeat)
        return {};
    const auto held = std::find_if(m_held.begin(), m_held.end(),
                                   [&key](const Held& h) { return h.identity == key.identity; });
    if (held == m_held.end())
        return {};
    QStringList codes = held->codes;
    std::reverse(codes.begin(), codes.end());
    m_held.erase(held);
    return Events(codes, false);
}

QList<GuestKeyEvent> GuestKeyboard::releaseAll() {
    QList<GuestKeyEvent> events;
    for (auto held = m_held.rbegin(); held != m_held.rend(); ++held)
        for (auto code = held->codes.crbegin(); code != held->codes.crend(); ++code)
            events.append({*code, false});
    m_held.clear();
    return events;
}
