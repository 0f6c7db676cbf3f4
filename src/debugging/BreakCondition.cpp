/*
 * Parses a breakpoint condition once into a flat vector of nodes and evaluates it against a
 * stopped machine. ConditionParser goes down by precedence, from || through && and comparisons to
 * single operands, and adds children before their parent, so nodes refer to each other by index.
 * BreakCondition::parse keeps the vector and the root's index; holds then walks from that root
 * through value. Parser and evaluation share the RegisterNames table, whose row numbers are what
 * the nodes store for registers.
 */
#include "debugging/BreakCondition.h"

#include <array>
#include <stdexcept>

namespace {

// How a written name maps to a machine register: the value is bits wide and starts at bit shift of
// reg, so ah is 8 bits of EAX from bit 8.
struct RegisterName {
    const char* name;
    Register reg;
    int bits;
    int shift;
};

// Rows are found by position: nodes store the row number, and the segment registers must stay last
// and together, from FirstSegmentName on. Names are in lower case because the parser lowers each
// word before looking it up.
constexpr std::array<RegisterName, 34> RegisterNames{{
    {"eax", Register::EAX, 32, 0},       {"ecx", Register::ECX, 32, 0},
    {"edx", Register::EDX, 32, 0},       {"ebx", Register::EBX, 32, 0},
    {"esp", Register::ESP, 32, 0},       {"ebp", Register::EBP, 32, 0},
    {"esi", Register::ESI, 32, 0},       {"edi", Register::EDI, 32, 0},
    {"ax", Register::EAX, 16, 0},        {"cx", Register::ECX, 16, 0},
    {"dx", Register::EDX, 16, 0},        {"bx", Register::EBX, 16, 0},
    {"sp", Register::ESP, 16, 0},        {"bp", Register::EBP, 16, 0},
    {"si", Register::ESI, 16, 0},        {"di", Register::EDI, 16, 0},
    {"al", Register::EAX, 8, 0},         {"cl", Register::ECX, 8, 0},
    {"dl", Register::EDX, 8, 0},         {"bl", Register::EBX, 8, 0},
    {"ah", Register::EAX, 8, 8},         {"ch", Register::ECX, 8, 8},
    {"dh", Register::EDX, 8, 8},         {"bh", Register::EBX, 8, 8},
    {"eip", Register::EIP, 32, 0},       {"ip", Register::EIP, 16, 0},
    {"eflags", Register::EFLAGS, 32, 0}, {"flags", Register::EFLAGS, 16, 0},
    {"cs", Register::CS, 16, 0},         {"ss", Register::SS, 16, 0},
    {"ds", Register::DS, 16, 0},         {"es", Register::ES, 16, 0},
    {"fs", Register::FS, 16, 0},         {"gs", Register::GS, 16, 0},
}};
constexpr int RegisterNameCount = static_cast<int>(RegisterNames.size());
constexpr int FirstSegmentName = 28; // cs, in the order of Segment

using Node = BreakCondition::Node;

// Recursive descent over the text, with m_at as the one cursor that the methods share. Errors
// leave any depth as a thrown QString and are caught in parse. The text is held by reference and
// must outlive the parser.
class ConditionParser {
public:
    explicit ConditionParser(const QString& text) : m_text(text) {}

    // Fills nodes and returns the root's index. On failure nodes may hold a partial tree, which
    // the caller must drop, and the reason is written through error, which therefore must not be
    // null.
    std::optional<int> parse(std::vector<Node>& nodes, QString* error) {
        m_nodes = &nodes;
        try {
            const int root = orExpression();
            skipSpace();
            // A whole expression may still leave text behind: "ax == 5 6" stops at the 6 and
            // reports character 9. Comparisons do not chain, so "1 < 2 < 3" ends here too, at the
            // second <.
            if (m_at < m_text.size())
                fail(QStringLiteral("多余的“%1”").arg(m_text.mid(m_at, 1)));
            return root;
        } catch (const QString& reason) {
            *error = reason;
            return std::nullopt;
        }
    }

private:
    // The position told is m_at counted from 1, so callers that have already read a word set m_at
    // back to its start first.
    [[noreturn]] void fail(const QString& what) const {
        throw QStringLiteral("条件第 %1 个字符处：%2").arg(m_at + 1).arg(what);
    }

    void skipSpace() {
        while (m_at < m_text.size() && m_text[m_at].isSpace())
            ++m_at;
    }

    // Moves past the token only on a match; blanks before it are skipped either way. At the end of
    // the text the piece compared is too short to match.
    bool take(QLatin1StringView token) {
        skipSpace();
        if (m_text.mid(m_at, token.size()) != token)
            return false;
        m_at += token.size();
        return true;
    }

    // Gives an index rather than a pointer, since the vector may move its nodes as it grows.
    int add(Node node) {
        m_nodes->push_back(std::move(node));
        return static_cast<int>(m_nodes->size()) - 1;
    }

    int joined(Node::Kind kind, int left, int right) {
        Node node;
        node.kind = kind;
        node.left = left;
        node.right = right;
        return add(node);
    }

    // The loosest level. Its operands are whole && chains, so "a || b && c" groups as a || (b &&
    // c); equal operators group from the left.
    int orExpression() {
        int left = andExpression();
        while (take(QLatin1StringView("||")))
            left = joined(Node::Kind::Or, left, andExpression());
        return left;
    }

    int andExpression() {
        int left = comparison();
        while (take(QLatin1StringView("&&")))
            left = joined(Node::Kind::And, left, comparison());
        return left;
    }

    // Without an operator the operand's own node is returned, which is how a bare value becomes a
    // condition. A comparison in parentheses is an operand as well: "(ax == 5) == 1" compares its
    // 1 or 0 with 1.
    int comparison() {
        const int left = operand();
        // Two-character operators first, so that <= is not < followed by =.
        static const std::array<std::pair<const char*, Node::Compare>, 6> Operators{{
            {"==", Node::Compare::Equal},
            {"!=", Node::Compare::NotEqual},
            {"<=", Node::Compare::LessEqual},
            {">=", Node::Compare::GreaterEqual},
            {"<", Node::Compare::Less},
            {">", Node::Compare::Greater},
        }};
        for (const auto& [text, compare] : Operators) {
            if (!take(QLatin1StringView(text)))
                continue;
            Node node;
            node.kind = Node::Kind::Compare;
            node.compare = compare;
            node.left = left;
            node.right = operand();
            return add(node);
        }
        skipSpace();
        // A single = would otherwise be reported just as surplus text or a missing parenthesis.
        if (m_at < m_text.size() && m_text[m_at] == u'=')
            fail(QStringLiteral("比较相等要写 =="));
        return left;
    }

    // Takes letters, digits and underscores and returns them in lower case; empty, with the cursor
    // after the blanks, when something else stands there.
    QString word() {
        skipSpace();
        const qsizetype start = m_at;
        while (m_at < m_text.size() && (m_text[m_at].isLetterOrNumber() || m_text[m_at] == u'_'))
            ++m_at;
        return m_text.mid(start, m_at - start).toLower();
    }

    static int registerIndex(const QString& name) {
        for (int i = 0; i < RegisterNameCount; ++i)
            if (name == QLatin1StringView(RegisterNames[static_cast<std::size_t>(i)].name))
                return i;
        return -1;
    }

    // A number at the position: decimal, 0x.. or ..h.
    std::optional<std::int64_t> number() {
        skipSpace();
        // A number must start with a digit, which keeps ah the register rather than 0Ah.
        // Hexadecimal that begins with a letter needs a leading zero: 0FFh is a number, FFh is
        // looked up as a name.
        if (m_at >= m_text.size() || !m_text[m_at].isDigit())
            return std::nullopt;
        const qsizetype start = m_at;
        const QString text = word();
        bool ok = false;
        std::int64_t value = 0;
        // 0x10 and 10h both give 16, while 10 gives ten.
        if (text.startsWith(QLatin1StringView("0x")))
            value = text.mid(2).toLongLong(&ok, 16);
        else if (text.endsWith(u'h'))
            value = text.chopped(1).toLongLong(&ok, 16);
        else
            value = text.toLongLong(&ok, 10);
        // Values over 32 bits are refused as well as malformed ones. No sign is read here, so the
        // result is not negative.
        if (!ok || value > 0xFFFFFFFFll) {
            m_at = start;
            fail(QStringLiteral("“%1”不是数").arg(text));
        }
        return value;
    }

    int operand() {
        skipSpace();
        if (m_at >= m_text.size())
            fail(QStringLiteral("缺少操作数"));
        if (take(QLatin1StringView("("))) {
            const int inner = orExpression();
            if (!take(QLatin1StringView(")")))
                fail(QStringLiteral("缺少右括号"));
            return inner;
        }
        // Kind is left at its default, Number.
        if (const auto value = number()) {
            Node node;
            node.number = *value;
            return add(node);
        }
        const qsizetype start = m_at;
        const QString name = word();
        int size = 0;
        if (name == QLatin1StringView("byte"))
            size = 1;
        else if (name == QLatin1StringView("word"))
            size = 2;
        else if (name == QLatin1StringView("dword"))
            size = 4;
        if (size) {
            // "ptr" is optional: if the next word is another, the cursor goes back so that "byte
            // [bx]" and "byte ptr [bx]" both reach the bracket.
            const qsizetype afterSize = m_at;
            if (word() != QLatin1StringView("ptr"))
                m_at = afterSize;
            skipSpace();
            if (m_at >= m_text.size() || m_text[m_at] != u'[')
                fail(QStringLiteral("%1 后面要有 [地址]").arg(name));
            return memory(size);
        }
        // An empty word means the next character cannot start a name; a bracket opens memory of
        // the code's default size, and anything else, such as the minus in "ax == -1", is an
        // error.
        if (name.isEmpty()) {
            if (m_text[m_at] == u'[')
                return memory(0);
            fail(QStringLiteral("无法识别“%1”").arg(m_text.mid(m_at, 1)));
        }
        const int reg = registerIndex(name);
        if (reg < 0) {
            m_at = start;
            fail(QStringLiteral("“%1”不是寄存器").arg(name));
        }
        Node node;
        node.kind = Node::Kind::Register;
        node.reg = reg;
        return add(node);
    }

    // [seg:term+term-number…] at the position, its size given (0: the code's).
    int memory(int size) {
        // Both callers have seen the bracket, so this take succeeds.
        take(QLatin1StringView("["));
        Node node;
        node.kind = Node::Kind::Memory;
        node.size = size;
        bool first = true;
        bool negative = false;
        for (;;) {
            skipSpace();
            const qsizetype start = m_at;
            if (const auto value = number()) {
                // Constants are summed while parsing: [bx-2+6] keeps bx as a base and 4 as the
                // displacement.
                node.number += negative ? -*value : *value;
            } else {
                const QString name = word();
                const int reg = registerIndex(name);
                if (reg < 0) {
                    m_at = start;
                    fail(name.isEmpty() ? QStringLiteral("缺少地址")
                                        : QStringLiteral("“%1”不是寄存器").arg(name));
                }
                // A segment name is a prefix only with a colon after it and before any term; [ds]
                // falls through to the refusal below.
                if (first && reg >= FirstSegmentName && take(QLatin1StringView(":"))) {
                    node.reg = reg - FirstSegmentName;
                    continue;
                }
                const RegisterName& named = RegisterNames[static_cast<std::size_t>(reg)];
                // Refuses segment registers, 8-bit registers, (E)IP and the flags, and a register
                // after a minus. The test against EDI relies on the general registers coming first
                // in Register. Other registers may be combined freely, so [ax+cx] is accepted
                // though 16-bit code has no such form.
                if (reg >= FirstSegmentName || named.reg > Register::EDI || named.bits == 8 ||
                    negative) {
                    m_at = start;
                    fail(QStringLiteral("%1 不能用在地址里").arg(name));
                }
                node.bases.push_back(reg);
            }
            first = false;
            if (take(QLatin1StringView("+"))) {
                negative = false;
            } else if (take(QLatin1StringView("-"))) {
                negative = true;
            } else if (take(QLatin1StringView("]"))) {
                return add(node);
            } else {
                fail(QStringLiteral("地址缺少 ]"));
            }
        }
    }

    const QString& m_text;
    qsizetype m_at = 0;
    std::vector<Node>* m_nodes = nullptr;
};

// Cuts the named part out of the full register: with EAX 1234ABCDh, ah is shifted by 8 and masked
// to ABh, and ax is ABCDh.
std::uint32_t RegisterValue(const MachineState& state, int index) {
    const RegisterName& named = RegisterNames[static_cast<std::size_t>(index)];
    const std::uint32_t full = state[named.reg];
    if (named.bits == 32)
        return full;
    return (full >> named.shift) & (named.bits == 16 ? 0xFFFFu : 0xFFu);
}

} // namespace

std::optional<BreakCondition> BreakCondition::parse(const QString& text, QString* error) {
    BreakCondition condition;
    ConditionParser parser(text);
    const auto root = parser.parse(condition.m_nodes, error);
    if (!root)
        return std::nullopt;
    // The root is set only after a full parse; value would index outside the nodes with the
    // default of -1.
    condition.m_root = *root;
    return condition;
}

bool BreakCondition::holds(const MachineState& state, const MemoryReader& linear) const {
    return value(m_root, state, linear) != 0;
}

// Evaluates one node and, through it, its children. Registers and memory enter as unsigned 32-bit
// values widened to 64 bits, so FFFFh in ax compares as 65535, not as -1.
std::int64_t BreakCondition::value(int index, const MachineState& state,
                                   const MemoryReader& linear) const {
    const Node& node = m_nodes[static_cast<std::size_t>(index)];
    switch (node.kind) {
    case Node::Kind::Number:
        return node.number;
    case Node::Kind::Register:
        return RegisterValue(state, node.reg);
    case Node::Kind::Memory: {
        std::int64_t offset = node.number;
        bool stack = false;
        for (const int base : node.bases) {
            // EBP or ESP among the bases, under their 16-bit names too, makes SS the default
            // segment; a segment written in the condition wins over that.
            offset += RegisterValue(state, base);
            const Register reg = RegisterNames[static_cast<std::size_t>(base)].reg;
            stack |= reg == Register::EBP || reg == Register::ESP;
        }
        const bool wide = state.codeSize() == 32;
        // The sum is made in 64 bits and then cut to the code's address size, so in 16-bit code
        // FFFFh + 2 wraps to 0001h.
        const auto effective = static_cast<std::uint32_t>(offset) & (wide ? 0xFFFFFFFFu : 0xFFFFu);
        const Segment segment = node.reg >= 0 ? static_cast<Segment>(node.reg)
                                : stack       ? Segment::SS
                                              : Segment::DS;
        const auto at = LinearOf(state, segment, effective);
        if (!at)
            throw std::runtime_error(
                QStringLiteral("条件中的内存地址无法换算为线性地址").toStdString());
        const int size = node.size ? node.size : wide ? 4 : 2;
        const std::string bytes = linear(*at, static_cast<std::uint32_t>(size));
        // A short read is an error, so that no comparison is made with half a value.
        if (bytes.size() < static_cast<std::size_t>(size))
            throw std::runtime_error(
                QStringLiteral("条件中的内存 %1 读不出").arg(*at, 0, 16).toUpper().toStdString());
        // Lowest byte first in memory: 34 12 read as a word gives 1234h.
        std::uint32_t result = 0;
        for (int i = size - 1; i >= 0; --i)
            result = result << 8 | static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)]);
        return result;
    }
    case Node::Kind::Compare: {
        const std::int64_t left = value(node.left, state, linear);
        const std::int64_t right = value(node.right, state, linear);
        switch (node.compare) {
        case Node::Compare::Equal:
            return left == right;
        case Node::Compare::NotEqual:
            return left != right;
        case Node::Compare::Less:
            return left < right;
        case Node::Compare::Greater:
            return left > right;
        case Node::Compare::LessEqual:
            return left <= right;
        case Node::Compare::GreaterEqual:
            return left >= right;
        }
        return 0;
    }
    // The right side is not evaluated once the left decides. In "ax == 5 && [bx] == 1" memory is
    // read only while ax is 5, so an unreadable address raises no error before that.
    case Node::Kind::And:
        return value(node.left, state, linear) && value(node.right, state, linear);
    case Node::Kind::Or:
        return value(node.left, state, linear) || value(node.right, state, linear);
    }
    return 0;
}
