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

std::vector<GuestKeyboard::Held>::iterator GuestKeyboard::held(quint32 identity) {
    return std::find_if(m_held.begin(), m_held.end(),
                        [identity](const Held& h) { return h.identity == identity; });
}

QList<GuestKeyEvent> GuestKeyboard::press(const HostKey& key) {
    const bool repeated =
        m_waiting && m_waiting->identity == key.identity && m_waiting->time == key.time;
    QList<GuestKeyEvent> events;
    if (repeated)
        m_waiting.reset();
    else
        events = settle();
    // Pressed again before its release: the keyboard's repeat, the key's make code once more.
    if (const auto down = held(key.identity); down != m_held.end())
        return events << GuestKeyEvent{down->codes.back(), true};
    QStringList codes;
    if (const QString modifier = ModifierCode(key.key, key.symbol); !modifier.isEmpty()) {
        codes << modifier;
    } else {
        codes = GuestKeyCodes(key.key, key.modifiers, key.text);
        if (codes.isEmpty())
            return events;
        // The modifiers it needs, less those held down already.
        const QString name = codes.takeLast();
        codes.removeIf([this](const QString& code) { return modifierHeld(code); });
        codes << name;
    }
    m_held.push_back({key.identity, codes});
    return events << Events(codes, true);
}

QList<GuestKeyEvent> GuestKeyboard::release(const HostKey& key) {
    if (key.autoRepeat)
        return {};
    QList<GuestKeyEvent> events = settle();
    if (held(key.identity) == m_held.end())
        return events;
    // Without a moment no press can be matched to it: the key goes up at once.
    if (key.time == 0)
        return events << up(key.identity);
    m_waiting = Waiting{key.identity, key.time};
    return events;
}

QList<GuestKeyEvent> GuestKeyboard::settle() {
    if (!m_waiting)
        return {};
    const quint32 identity = m_waiting->identity;
    m_waiting.reset();
    return up(identity);
}

QList<GuestKeyEvent> GuestKeyboard::up(quint32 identity) {
    const auto down = held(identity);
    QStringList codes = down->codes;
    std::reverse(codes.begin(), codes.end());
    m_held.erase(down);
    return Events(codes, false);
}

QList<GuestKeyEvent> GuestKeyboard::releaseAll() {
    m_waiting.reset();
    QList<GuestKeyEvent> events;
    for (auto held = m_held.rbegin(); held != m_held.rend(); ++held)
        for (auto code = held->codes.crbegin(); code != held->codes.crend(); ++code)
            events.append({*code, false});
    m_held.clear();
    return events;
}
