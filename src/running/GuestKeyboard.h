#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <Qt>

#include <optional>
#include <vector>

// One change of the guest's keyboard: a PC key (a QEMU key name) going down or up.
struct GuestKeyEvent {
    QString code;
    bool down = true;
    bool operator==(const GuestKeyEvent&) const = default;
};

// A key as the window system reported it going down or up.
struct HostKey {
    int key = 0;
    Qt::KeyboardModifiers modifiers;
    QString text;
    // Tells a key's press from another's and finds its release: the scan code where the
    // platform gives one, else the Qt key.
    quint32 identity = 0;
    // The X key symbol, which tells the right-hand modifiers from the left ones; 0 where unknown.
    quint32 symbol = 0;
    bool autoRepeat = false;
    // When the window system says it happened, in milliseconds; 0 where unknown. X gives an
    // auto-repeat's release and press the same moment.
    quint64 time = 0;
};

// The guest's keyboard following the host's: each key goes down when it is pressed here and up
// when it is released, so that a program sees a key held for as long as it is held. A held key
// repeats as a PC keyboard's does, by its make code again without a release between: the host's
// auto-repeat, which X reports as release and press pairs, never reaches the guest as a release.
// A key that types its character with modifiers the user does not hold (a "!" typed on a layout
// where it is not Shift+1) is wrapped in them for as long as it is held.
//
// Qt tells an auto-repeat's release by looking for its press among the events already read; on
// a loaded machine the press can arrive a moment later, and the pair looks like the key let go
// and pressed again. So a release waits: a press of the same key at the same moment makes it a
// repeat, and anything else that happens to the keyboard, or settle(), lets the key go up.
class GuestKeyboard {
public:
    QList<GuestKeyEvent> press(const HostKey& key);
    QList<GuestKeyEvent> release(const HostKey& key);
    // Whether a release is waiting to be told from a repeat.
    bool unsettled() const { return m_waiting.has_value(); }
    // The waiting release, if any, goes up: no press came for it.
    QList<GuestKeyEvent> settle();
    // Every key still down goes up, the last pressed first: the keyboard went elsewhere.
    QList<GuestKeyEvent> releaseAll();

private:
    struct Held {
        quint32 identity;
        QStringList codes; // as they went down: added modifiers, then the key
    };
    bool modifierHeld(const QString& code) const;
    std::vector<Held>::iterator held(quint32 identity);
    // A held key goes up, its added modifiers after it.
    QList<GuestKeyEvent> up(quint32 identity);

    struct Waiting {
        quint32 identity;
        quint64 time;
    };

    std::vector<Held> m_held;
    std::optional<Waiting> m_waiting;
};
