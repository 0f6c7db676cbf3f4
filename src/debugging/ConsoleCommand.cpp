/*
 * Parses one line typed in the debugger's console into a ConsoleCommand, or into a message saying
 * what is wrong with it. ParseConsoleLine splits the line into lower-case words and gives them to
 * a Parser, whose parse() picks a method by the first word; that method checks the arguments and
 * returns a filled command or a refusal. Nothing is carried out here, and the machine is not
 * consulted. The help table supplies the usage texts but not the dispatch, so a new command needs
 * an entry there and a branch in parse().
 */
#include "debugging/ConsoleCommand.h"

#include <QRegularExpression>
#include <QStringList>

#include <array>

namespace {

// One command's help. `word` is the key HelpOf compares, two words for the info commands; `usage`
// and `meaning` are read as UTF-8.
struct CommandHelp {
    const char* word;
    const char* usage;
    const char* meaning;
};

// The order help lists them in: running first, then breakpoints, then what is shown.
constexpr std::array<CommandHelp, 26> Commands{{
    {"c", "c", "继续运行，到下一个断点停下"},
    {"s", "s [n]", "单步进入 n 条指令（默认 1 条），走完才报告停在哪里"},
    {"n", "n", "单步跳过：call、int、loop、rep 整条执行完"},
    {"b", "b ADDR", "在物理地址 ADDR 处设断点"},
    {"pb", "pb ADDR", "在物理地址 ADDR 处设断点（同 b）"},
    {"vb", "vb SEG:OFF", "在逻辑地址处设断点：实模式为段:偏移，保护模式为选择子:偏移"},
    {"lb", "lb ADDR", "在线性地址 ADDR 处设断点"},
    {"info break", "info break", "列出全部断点：源文件行上的和编号的"},
    {"d", "d N", "删除第 N 号断点"},
    {"bpe", "bpe N", "启用第 N 号断点"},
    {"bpd", "bpd N", "停用第 N 号断点"},
    {"watch", "watch read|write ADDR [LEN]",
     "物理地址 ADDR 起的 LEN 个字节（默认 1）被读或被写之后停下"},
    {"modebp", "modebp", "处理器的模式（实模式、保护模式）改变时停下"},
    {"r", "r", "显示通用寄存器、EIP 和 EFLAGS"},
    {"sreg", "sreg", "显示段寄存器及其描述符缓存，和 GDTR、IDTR"},
    {"creg", "creg", "显示控制寄存器 CR0、CR2、CR3、CR4"},
    {"info gdt", "info gdt", "列出全局描述符表 GDT"},
    {"info idt", "info idt", "列出中断描述符表 IDT（实模式下为中断向量表）"},
    {"info ldt", "info ldt", "列出局部描述符表 LDT"},
    {"info tss", "info tss", "显示 TR 所指的任务状态段 TSS"},
    {"info tab", "info tab", "列出页表的映射：线性地址 -> 物理地址"},
    {"x", "x /nuf ADDR",
     "按线性地址显示内存：n 个单位，u 为 b、h、w、g（1、2、4、8 字节），f 为 x、d、u、o、t、c"},
    {"xp", "xp /nuf ADDR", "按物理地址显示内存，n、u、f 同 x"},
    {"u", "u [/n] [ADDR]", "从线性地址 ADDR（默认 CS:EIP）起反汇编 n 条指令（默认 1 条）"},
    {"page", "page ADDR", "线性地址 ADDR 经页目录和页表得到的物理地址"},
    {"setpmem", "setpmem ADDR SIZE VALUE", "把 VALUE 写入物理地址 ADDR 起的 SIZE（1、2、4）个字节"},
}};

// Beside the table: help and set have usages of their own.
constexpr CommandHelp SetHelp{"set", "set $reg = VALUE",
                              "改寄存器的值，如 set $eax = 0x10、set ax = 5、set $cs = 0x07c0"};
// Kept out of the table like SetHelp, so HelpOf and ConsoleHelp each have to name the two
// separately.
constexpr CommandHelp HelpHelp{"help", "help [CMD]", "列出全部命令；help CMD 显示该命令的用法"};

// Finds a command's help by its exact word, or null. "info" alone has no entry, only "info break",
// "info gdt" and so on, so callers must treat it themselves. The pointer refers to a constant and
// stays valid.
const CommandHelp* HelpOf(const QString& word) {
    for (const CommandHelp& help : Commands)
        if (word == QLatin1String(help.word))
            return &help;
    if (word == QLatin1String(SetHelp.word))
        return &SetHelp;
    if (word == QLatin1String(HelpHelp.word))
        return &HelpHelp;
    return nullptr;
}

QString UsageLine(const CommandHelp& help) {
    return QStringLiteral("用法：%1    %2")
        .arg(QString::fromUtf8(help.usage), QString::fromUtf8(help.meaning));
}

// What was wrong, then how the command is written.
ConsoleParse Refused(const QString& wrong, const QString& word) {
    // Without an entry for the word, the message goes out alone, with no usage line.
    const CommandHelp* help = HelpOf(word);
    return {std::nullopt, help ? wrong + u'\n' + UsageLine(*help) : wrong};
}

// A name for a register or a part of one: `bits` is the part's width and `shift` its lowest bit in
// the whole register. "ah" is EAX with 8 bits at shift 8, which are bits 8 to 15.
struct NamedRegister {
    const char* name;
    Register which;
    int bits;
    int shift;
};

// The names are in lower case because ParseConsoleLine lowers what was typed before it is looked
// up here.
constexpr std::array<NamedRegister, 34> Registers{{
    {"eax", Register::EAX, 32, 0}, {"ecx", Register::ECX, 32, 0},
    {"edx", Register::EDX, 32, 0}, {"ebx", Register::EBX, 32, 0},
    {"esp", Register::ESP, 32, 0}, {"ebp", Register::EBP, 32, 0},
    {"esi", Register::ESI, 32, 0}, {"edi", Register::EDI, 32, 0},
    {"eip", Register::EIP, 32, 0}, {"eflags", Register::EFLAGS, 32, 0},
    {"ax", Register::EAX, 16, 0},  {"cx", Register::ECX, 16, 0},
    {"dx", Register::EDX, 16, 0},  {"bx", Register::EBX, 16, 0},
    {"sp", Register::ESP, 16, 0},  {"bp", Register::EBP, 16, 0},
    {"si", Register::ESI, 16, 0},  {"di", Register::EDI, 16, 0},
    {"ip", Register::EIP, 16, 0},  {"flags", Register::EFLAGS, 16, 0},
    {"al", Register::EAX, 8, 0},   {"cl", Register::ECX, 8, 0},
    {"dl", Register::EDX, 8, 0},   {"bl", Register::EBX, 8, 0},
    {"ah", Register::EAX, 8, 8},   {"ch", Register::ECX, 8, 8},
    {"dh", Register::EDX, 8, 8},   {"bh", Register::EBX, 8, 8},
    {"cs", Register::CS, 16, 0},   {"ss", Register::SS, 16, 0},
    {"ds", Register::DS, 16, 0},   {"es", Register::ES, 16, 0},
    {"fs", Register::FS, 16, 0},   {"gs", Register::GS, 16, 0},
}};

// The result carries the name as well, so that a message can say "ah" where the register alone
// would only say EAX.
std::optional<ConsoleCommand::RegisterPart> RegisterNamed(const QString& name) {
    for (const NamedRegister& r : Registers)
        if (name == QLatin1String(r.name))
            return ConsoleCommand::RegisterPart{r.which, r.bits, r.shift, name};
    return std::nullopt;
}

// The largest value of `bits` bits, also used as a mask: 0xFF for 8. 32 is handled apart because
// shifting a 32-bit value by 32 is undefined.
std::uint32_t Widest(int bits) {
    return bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
}

// The value fits the bits as it is, or as a negative number written with a minus (-1 in a byte
// is 0xff).
bool FitsIn(std::uint32_t value, int bits) {
    // For 8 bits the shift gives 0xFFFFFF80, so -128 just fits, while -129, which is 0xFFFFFF7F,
    // does not; 0 to 0xFF pass the first test. With 32 bits the first test passes everything.
    return value <= Widest(bits) || value >= (0xFFFFFFFFu << (bits - 1));
}

QString NotANumber(const QString& what, const QString& text) {
    return QStringLiteral("%1“%2”不是数：可写 0x7c00、31744 或 7c00h。").arg(what, text);
}

// Parses a single command: the word and its arguments, already split and in lower case. An object
// serves one parse() call, since info() changes m_word on the way. Its methods return their errors
// as results and throw nothing of their own.
class Parser {
public:
    Parser(QString word, QStringList args) : m_word(std::move(word)), m_args(std::move(args)) {}

    ConsoleParse parse();

private:
    // Every accepted command leaves through here, which stamps it with m_word as it is at that
    // moment; info() relies on this to give it the two-word name.
    ConsoleParse done(ConsoleCommand command) const {
        command.word = m_word;
        return {std::move(command), {}};
    }
    ConsoleParse refused(const QString& wrong) const { return Refused(wrong, m_word); }
    // The arguments are exactly as many as the command takes (at most `most`).
    bool takes(int least, int most) const {
        return m_args.size() >= least && m_args.size() <= most;
    }
    // Called after takes() has said no; it tells missing arguments from a wrong number of them.
    ConsoleParse wrongCount() const {
        return refused(m_args.isEmpty() ? QStringLiteral("%1 缺少参数。").arg(m_word)
                                        : QStringLiteral("%1 的参数个数不对。").arg(m_word));
    }

    ConsoleParse breakpoint(AddressSpace space);
    ConsoleParse numbered(ConsoleCommand::Kind kind);
    ConsoleParse watch();
    ConsoleParse info();
    ConsoleParse examine(AddressSpace space);
    ConsoleParse disassemble();
    ConsoleParse setMemory();
    ConsoleParse setRegister();
    ConsoleParse help();
    // A /nuf or /n field (without its slash) into the command; false, with the error, when it
    // is not one.
    bool units(const QString& field, bool onlyCount, ConsoleCommand& command, QString* error) const;
    std::optional<std::uint32_t> address(const QString& text, QString* error) const;

    QString m_word;
    QStringList m_args;
};

// Reads a linear or physical address, which is a single number. `error` is written only on
// failure, so callers look at it only when the result is empty.
std::optional<std::uint32_t> Parser::address(const QString& text, QString* error) const {
    const auto value = ParseConsoleNumber(text);
    if (!value)
        *error = NotANumber(QStringLiteral("地址"), text);
    return value;
}

ConsoleParse Parser::parse() {
    using Kind = ConsoleCommand::Kind;
    // For the commands without arguments: anything after the word is refused, not ignored, so "c
    // 5" does not run the program.
    const auto alone = [this](Kind kind) {
        if (!m_args.isEmpty())
            return refused(QStringLiteral("%1 不带参数。").arg(m_word));
        ConsoleCommand command;
        command.kind = kind;
        return done(command);
    };
    if (m_word == u"c")
        return alone(Kind::Continue);
    if (m_word == u"n")
        return alone(Kind::Next);
    if (m_word == u"r")
        return alone(Kind::Registers);
    if (m_word == u"sreg")
        return alone(Kind::SegmentRegisters);
    if (m_word == u"creg")
        return alone(Kind::ControlRegisters);
    if (m_word == u"modebp")
        return alone(Kind::ModeBreak);
    if (m_word == u"s") {
        if (!takes(0, 1))
            return wrongCount();
        ConsoleCommand command;
        command.kind = Kind::Step;
        // Without an argument the count keeps the command's own default.
        if (!m_args.isEmpty()) {
            const auto count = ParseConsoleNumber(m_args[0]);
            // The upper limit also makes the cast to int below lossless.
            if (!count || *count == 0 || *count > 1000000)
                return refused(
                    QStringLiteral("步数“%1”应是 1 到 1000000 之间的数。").arg(m_args[0]));
            command.count = int(*count);
        }
        return done(command);
    }
    // b and pb are the same command and mean a physical address; lb and vb are the linear and the
    // logical form.
    if (m_word == u"b" || m_word == u"pb")
        return breakpoint(AddressSpace::Physical);
    if (m_word == u"lb")
        return breakpoint(AddressSpace::Linear);
    if (m_word == u"vb")
        return breakpoint(AddressSpace::Logical);
    if (m_word == u"d")
        return numbered(Kind::Delete);
    if (m_word == u"bpe")
        return numbered(Kind::Enable);
    if (m_word == u"bpd")
        return numbered(Kind::Disable);
    if (m_word == u"watch")
        return watch();
    if (m_word == u"info")
        return info();
    if (m_word == u"x")
        return examine(AddressSpace::Linear);
    if (m_word == u"xp")
        return examine(AddressSpace::Physical);
    if (m_word == u"u")
        return disassemble();
    if (m_word == u"page") {
        if (!takes(1, 1))
            return wrongCount();
        QString error;
        const auto at = address(m_args[0], &error);
        if (!at)
            return refused(error);
        ConsoleCommand command;
        command.kind = Kind::Page;
        // The address is marked as linear and passed on unresolved; no page table is read while
        // parsing.
        command.address = Address::linear(*at);
        command.hasAddress = true;
        return done(command);
    }
    if (m_word == u"setpmem")
        return setMemory();
    if (m_word == u"set")
        return setRegister();
    if (m_word == u"help")
        return help();
    // An unknown word has no usage to show, so the message points to help.
    return {std::nullopt, QStringLiteral("没有“%1”这个命令。输入 help 列出全部命令。").arg(m_word)};
}

// Serves all the commands that set a breakpoint at an address. A logical address is split at its
// colon; for the other two spaces the argument is one number.
ConsoleParse Parser::breakpoint(AddressSpace space) {
    if (!takes(1, 1))
        return wrongCount();
    ConsoleCommand command;
    command.kind = ConsoleCommand::Kind::Break;
    command.hasAddress = true;
    if (space == AddressSpace::Logical) {
        // The line was split at spaces, so "0x7c0: 5" arrives as two arguments and has been
        // refused above. A second colon stays in the offset and makes it no number.
        const int colon = m_args[0].indexOf(u':');
        if (colon < 0)
            return refused(
                QStringLiteral("“%1”不是 段:偏移 形式的地址（如 0x07c0:0x0005）。").arg(m_args[0]));
        const QString segmentText = m_args[0].left(colon);
        const QString offsetText = m_args[0].mid(colon + 1);
        const auto segment = ParseConsoleNumber(segmentText);
        // A missing segment, as in ":5", ends here too, since an empty text is not a number. The
        // range test must precede the cast to 16 bits, which would drop the upper half.
        if (!segment || *segment > 0xFFFF)
            return refused(
                QStringLiteral("段或选择子“%1”应是 0 到 0xffff 之间的数。").arg(segmentText));
        const auto offset = ParseConsoleNumber(offsetText);
        if (!offset)
            return refused(NotANumber(QStringLiteral("偏移"), offsetText));
        command.address = Address::logical(std::uint16_t(*segment), *offset);
        return done(command);
    }
    QString error;
    const auto at = address(m_args[0], &error);
    if (!at)
        return refused(error);
    // The segment is given as 0, as these spaces are addressed by the offset alone.
    command.address = {space, 0, *at};
    return done(command);
}

ConsoleParse Parser::numbered(ConsoleCommand::Kind kind) {
    if (!takes(1, 1))
        return wrongCount();
    const auto number = ParseConsoleNumber(m_args[0]);
    // Numbers start at 1, and the upper limit is the largest int, which the cast below needs.
    // Whether a breakpoint has this number is not known here.
    if (!number || *number == 0 || *number > 0x7FFFFFFF)
        return refused(QStringLiteral("断点编号“%1”应是正整数（见 info break）。").arg(m_args[0]));
    ConsoleCommand command;
    command.kind = kind;
    command.number = int(*number);
    return done(command);
}

ConsoleParse Parser::watch() {
    if (!takes(2, 3))
        return wrongCount();
    ConsoleCommand command;
    command.kind = ConsoleCommand::Kind::Watch;
    // The access word comes first and has no default: "watch 0x7c00 2" is refused because its
    // first argument is not read or write.
    if (m_args[0] == u"read")
        command.access = Breakpoint::Access::Read;
    else if (m_args[0] == u"write")
        command.access = Breakpoint::Access::Write;
    else
        return refused(QStringLiteral("“%1”应是 read 或 write。").arg(m_args[0]));
    QString error;
    const auto at = address(m_args[1], &error);
    if (!at)
        return refused(error);
    command.address = Address::physical(*at);
    command.hasAddress = true;
    // Without a length the command keeps its default. The limit includes 0x10000, so a whole 64
    // KiB can be watched.
    if (m_args.size() == 3) {
        const auto length = ParseConsoleNumber(m_args[2]);
        if (!length || *length == 0 || *length > 0x10000)
            return refused(QStringLiteral("长度“%1”应是 1 到 65536 之间的字节数。").arg(m_args[2]));
        command.length = *length;
    }
    return done(command);
}

ConsoleParse Parser::info() {
    // Built by hand because refused() would find no help for plain "info". The two HelpOf results
    // are dereferenced unchecked, so "info break" and "info gdt" must stay in the table.
    if (m_args.size() != 1)
        return {std::nullopt,
                QStringLiteral("info 后应是 break、gdt、idt、ldt、tss 或 tab 之一。\n") +
                    UsageLine(*HelpOf(QStringLiteral("info break"))) + u'\n' +
                    UsageLine(*HelpOf(QStringLiteral("info gdt")))};
    const QString& topic = m_args[0];
    ConsoleCommand command;
    // Fits all the topics but break, which replaces it below.
    command.kind = ConsoleCommand::Kind::InfoTable;
    if (topic == u"break") {
        command.kind = ConsoleCommand::Kind::InfoBreak;
        // The command is then called by the same two words as its entry in the help table.
        m_word = QStringLiteral("info break");
        return done(command);
    }
    using Table = ConsoleCommand::Table;
    const std::array<std::pair<const char*, Table>, 5> tables{{{"gdt", Table::Gdt},
                                                               {"idt", Table::Idt},
                                                               {"ldt", Table::Ldt},
                                                               {"tss", Table::Tss},
                                                               {"tab", Table::Tab}}};
    // m_word changes only when a topic matches; an unknown one falls through to the message, which
    // lists those that are known.
    for (const auto& [name, table] : tables) {
        if (topic == QLatin1String(name)) {
            command.table = table;
            m_word = QStringLiteral("info ") + topic;
            return done(command);
        }
    }
    return {std::nullopt,
            QStringLiteral("info 后的“%1”不认识：应是 break、gdt、idt、ldt、tss 或 tab 之一。")
                .arg(topic)};
}

bool Parser::units(const QString& field, bool onlyCount, ConsoleCommand& command,
                   QString* error) const {
    // Count, unit and format in this order, each optional: "4bx" is 4, b and x, and "10d" is 10
    // and d. No letter is both a unit and a format, so a single letter is never ambiguous. An
    // empty field matches too and changes nothing.
    static const QRegularExpression shape(QStringLiteral("^(\\d*)([bhwg]?)([xduotc]?)$"));
    const auto match = shape.match(field);
    // For u the same shape is used, but a unit or a format is refused, since only a count makes
    // sense for instructions.
    if (!match.hasMatch() || (onlyCount && !match.captured(2).isEmpty()) ||
        (onlyCount && !match.captured(3).isEmpty())) {
        *error = onlyCount ? QStringLiteral("“/%1”应是 /n，n 为指令条数。").arg(field)
                           : QStringLiteral("“/%1”应是 /nuf：n 为个数，u 为 b、h、w、g 之一，"
                                            "f 为 x、d、u、o、t、c 之一。")
                                 .arg(field);
        return false;
    }
    // A part left out keeps the value the command already has. toInt fails on digits beyond an
    // int's range, which gets the same message as 0 or more than 4096.
    if (!match.captured(1).isEmpty()) {
        bool ok = false;
        const int count = match.captured(1).toInt(&ok);
        if (!ok || count == 0 || count > 4096) {
            *error = QStringLiteral("个数“%1”应在 1 到 4096 之间。").arg(match.captured(1));
            return false;
        }
        command.count = count;
    }
    // Only the four letters of the pattern get here, so the last case can only be g, with 8 bytes.
    if (const QString unit = match.captured(2); !unit.isEmpty())
        command.unitBytes = unit == u"b" ? 1 : unit == u"h" ? 2 : unit == u"w" ? 4 : 8;
    if (const QString format = match.captured(3); !format.isEmpty())
        command.format = format.at(0).toLatin1();
    return true;
}

// Handles x and xp, which differ only in the space of the address.
ConsoleParse Parser::examine(AddressSpace space) {
    ConsoleCommand command;
    command.kind = ConsoleCommand::Kind::Examine;
    // Works on a copy, so that the /nuf field can be taken off the front and what remains must be
    // just the address. A field written after the address is not recognized and counts as one
    // argument too many.
    QStringList rest = m_args;
    if (!rest.isEmpty() && rest[0].startsWith(u'/')) {
        QString error;
        if (!units(rest.takeFirst().mid(1), false, command, &error))
            return refused(error);
    }
    if (rest.size() != 1)
        return rest.isEmpty() ? refused(QStringLiteral("%1 缺少地址。").arg(m_word))
                              : refused(QStringLiteral("%1 的参数个数不对。").arg(m_word));
    QString error;
    const auto at = address(rest[0], &error);
    if (!at)
        return refused(error);
    command.address = {space, 0, *at};
    command.hasAddress = true;
    return done(command);
}

// Both the count and the address may be left out, so "u" alone is a complete command.
ConsoleParse Parser::disassemble() {
    ConsoleCommand command;
    command.kind = ConsoleCommand::Kind::Disassemble;
    QStringList rest = m_args;
    if (!rest.isEmpty() && rest[0].startsWith(u'/')) {
        QString error;
        if (!units(rest.takeFirst().mid(1), true, command, &error))
            return refused(error);
    }
    if (rest.size() > 1)
        return refused(QStringLiteral("u 的参数个数不对。"));
    // Without an address, hasAddress is left as it was, and that is how whoever runs the command
    // can tell that none was typed.
    if (rest.size() == 1) {
        QString error;
        const auto at = address(rest[0], &error);
        if (!at)
            return refused(error);
        command.address = Address::linear(*at);
        command.hasAddress = true;
    }
    return done(command);
}

ConsoleParse Parser::setMemory() {
    if (!takes(3, 3))
        return wrongCount();
    QString error;
    const auto at = address(m_args[0], &error);
    if (!at)
        return refused(error);
    // The size is checked before the value because it decides which values fit. With at most 4
    // bytes, the 8 * size passed on stays within the 32 bits that FitsIn and Widest can handle.
    const auto size = ParseConsoleNumber(m_args[1]);
    if (!size || (*size != 1 && *size != 2 && *size != 4))
        return refused(QStringLiteral("字节数“%1”应是 1、2 或 4。").arg(m_args[1]));
    // A minus is allowed for values, though not for addresses, sizes or counts.
    const auto value = ParseConsoleNumber(m_args[2], true);
    if (!value)
        return refused(NotANumber(QStringLiteral("值"), m_args[2]));
    if (!FitsIn(*value, int(8 * *size)))
        return refused(QStringLiteral("值“%1”放不进 %2 个字节。").arg(m_args[2]).arg(*size));
    ConsoleCommand command;
    command.kind = ConsoleCommand::Kind::SetMemory;
    command.address = Address::physical(*at);
    command.hasAddress = true;
    command.length = *size;
    // Cuts a negative value down to its size: -1 in 2 bytes was read as 0xFFFFFFFF, fits, and is
    // stored as 0xFFFF.
    command.value = *value & Widest(int(8 * *size));
    return done(command);
}

ConsoleParse Parser::setRegister() {
    // "$eax = 5", "eax=5", "$eax =5": the register, an equals sign, the value.
    const QString text = m_args.join(u' ');
    // The name is letters only and the value a single word, so "ax = 5 6" does not match and gets
    // the message about the form. The dollar sign is left out of the captured name, which is then
    // looked up as it is in the table.
    static const QRegularExpression shape(QStringLiteral("^\\$?([a-z]+)\\s*=\\s*(\\S+)$"));
    const auto match = shape.match(text);
    if (!match.hasMatch())
        return refused(QStringLiteral("应写作 set $寄存器 = 值。"));
    const auto part = RegisterNamed(match.captured(1));
    if (!part)
        return refused(QStringLiteral("没有寄存器“%1”。").arg(match.captured(1)));
    const auto value = ParseConsoleNumber(match.captured(2), true);
    if (!value)
        return refused(NotANumber(QStringLiteral("值"), match.captured(2)));
    // The width is that of the named part, not of the register behind it: 0x100 is refused for ah
    // but accepted for ax.
    if (!FitsIn(*value, part->bits))
        return refused(QStringLiteral("值“%1”放不进 %2 位的 %3。")
                           .arg(match.captured(2))
                           .arg(part->bits)
                           .arg(part->name));
    ConsoleCommand command;
    command.kind = ConsoleCommand::Kind::SetRegister;
    command.part = *part;
    // The value is cut to the part's width but not moved into place: for ah = -1 it is 0xFF, and
    // the shift of 8 travels in `part`.
    command.value = *value & Widest(part->bits);
    return done(command);
}

ConsoleParse Parser::help() {
    ConsoleCommand command;
    command.kind = ConsoleCommand::Kind::Help;
    if (m_args.isEmpty())
        return done(command);
    // Joined again with a space, so that "help info gdt" finds the entry "info gdt".
    const QString topic = m_args.join(u' ');
    // "info" is let through although HelpOf does not know it, because ConsoleUsage answers it with
    // the whole group.
    if (!HelpOf(topic) && !(topic == u"info"))
        return {std::nullopt,
                QStringLiteral("没有“%1”这个命令。输入 help 列出全部命令。").arg(topic)};
    command.topic = topic;
    return done(command);
}

} // namespace

// Reads a number as the console takes them: decimal unless marked by "0x" or a final h, so "10" is
// ten and "10h" sixteen. "7c00" without a mark is refused. The result is empty for anything else,
// and for values that do not fit 32 bits.
std::optional<std::uint32_t> ParseConsoleNumber(QString text, bool negative) {
    bool minus = false;
    // Where no negative number is wanted, the minus stays in the text and the patterns below
    // refuse it.
    if (negative && text.startsWith(u'-')) {
        minus = true;
        text = text.mid(1);
    }
    int base = 10;
    // The two marks exclude each other: "0x10h" is read as "10h" in base 16, and its h is no
    // digit.
    if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        text = text.mid(2);
        base = 16;
    } else if (text.endsWith(u'h', Qt::CaseInsensitive)) {
        text.chop(1);
        base = 16;
    }
    // QString's conversion would take a sign or spaces of its own.
    static const QRegularExpression hex(QStringLiteral("^[0-9a-fA-F]+$"));
    // Both patterns ask for at least one digit, which also refuses a bare "0x" or "h".
    static const QRegularExpression decimal(QStringLiteral("^[0-9]+$"));
    if (!(base == 16 ? hex : decimal).match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qulonglong value = text.toULongLong(&ok, base);
    // A negative number may go down to -0x80000000, the lowest a signed 32-bit value holds;
    // without a minus the limit is 0xFFFFFFFF.
    if (!ok || value > 0xFFFFFFFFull || (minus && value > 0x80000000ull))
        return std::nullopt;
    // Subtracting from unsigned zero wraps around by definition and gives the two's complement: 1
    // becomes 0xFFFFFFFF.
    return minus ? std::uint32_t(0u - std::uint32_t(value)) : std::uint32_t(value);
}

// The way in for a typed line. It only splits and lowers the text; what the words mean is left to
// Parser.
ConsoleParse ParseConsoleLine(const QString& line) {
    QString text = line.trimmed();
    // x/4bx and u/10 as gdb lets them be written, without a space before the slash.
    static const QRegularExpression glued(QStringLiteral("^(xp|x|u)/"),
                                          QRegularExpression::CaseInsensitiveOption);
    // The space goes in right after the command word, so "x/4bx 0x7c00" becomes "x /4bx 0x7c00"
    // and the split below yields the field as an argument of its own.
    if (const auto match = glued.match(text); match.hasMatch())
        text.insert(match.capturedLength(1), u' ');
    // Runs of spaces or tabs count as one separator, so a blank line leaves no parts and is
    // answered with a message.
    QStringList parts = text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return {std::nullopt, QStringLiteral("没有命令。输入 help 列出全部命令。")};
    const QString word = parts.takeFirst().toLower();
    // Register names and words like read are written in either case; numbers too.
    for (QString& part : parts)
        part = part.toLower();
    return Parser(word, parts).parse();
}

// The usage of one command, or of all the info commands, one per line, for plain "info". An
// unknown word gives an empty string.
QString ConsoleUsage(const QString& word) {
    if (word == u"info") {
        QStringList lines;
        for (const CommandHelp& help : Commands)
            if (QString::fromUtf8(help.word).startsWith(QLatin1String("info ")))
                lines << UsageLine(help);
        return lines.join(u'\n');
    }
    const CommandHelp* help = HelpOf(word);
    return help ? UsageLine(*help) : QString();
}

QString ConsoleHelp() {
    QStringList lines;
    const auto add = [&lines](const CommandHelp& help) {
        // The negative width pads the usage on the right to 28 characters, which lines up the
        // meanings. The longest usage in the table, that of watch, has 27; a longer one would not
        // be cut but would push its meaning out of the column.
        lines << QStringLiteral("%1  %2")
                     .arg(QString::fromUtf8(help.usage), -28)
                     .arg(QString::fromUtf8(help.meaning));
    };
    // The table's own order is the order shown, with set and help added at the end.
    for (const CommandHelp& help : Commands)
        add(help);
    add(SetHelp);
    add(HelpHelp);
    lines << QStringLiteral("数可写成 0x7c00、31744 或 7c00h；直接按回车重复上一条命令。");
    return lines.join(u'\n');
}
