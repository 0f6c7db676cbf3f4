#include "debugging/Disassembly.h"

#include <QByteArray>

#include <capstone/capstone.h>

namespace {

// Capstone's intel syntax is the one MASM writes, sizes followed by "ptr"; NASM writes the
// size alone ("byte [0x7c20]"), as the student's own source does.
QString NasmText(const cs_insn& instruction) {
    QString text = QString::fromLatin1(instruction.mnemonic);
    const QString operands = QString::fromLatin1(instruction.op_str);
    if (!operands.isEmpty())
        text += u' ' + operands;
    return text.replace(QLatin1String(" ptr "), QLatin1String(" "));
}

// The longest instruction the processor takes.
constexpr std::size_t MaxInstructionBytes = 15;

// A Capstone handle and the one instruction it decodes into, given back at the end.
class Decoder {
public:
    explicit Decoder(int codeSize) {
        if (cs_open(CS_ARCH_X86, codeSize == 32 ? CS_MODE_32 : CS_MODE_16, &m_handle) == CS_ERR_OK)
            m_instruction = cs_malloc(m_handle);
    }
    ~Decoder() {
        if (m_instruction)
            cs_free(m_instruction, 1);
        if (m_handle)
            cs_close(&m_handle);
    }
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    bool next(const std::uint8_t** code, std::size_t* left, std::uint64_t* address) {
        return m_instruction && cs_disasm_iter(m_handle, code, left, address, m_instruction);
    }
    const cs_insn& instruction() const { return *m_instruction; }

private:
    csh m_handle = 0;
    cs_insn* m_instruction = nullptr;
};

} // namespace

std::vector<Instruction> Disassemble(std::string_view bytes, std::uint32_t address, int codeSize,
                                     int count) {
    std::vector<Instruction> result;
    Decoder decoder(codeSize);
    const auto* code = reinterpret_cast<const std::uint8_t*>(bytes.data());
    std::size_t left = bytes.size();
    std::uint64_t at = address;
    while (int(result.size()) < count && left > 0) {
        const std::uint8_t* before = code;
        if (decoder.next(&code, &left, &at)) {
            result.push_back(
                {std::uint32_t(decoder.instruction().address),
                 std::string(reinterpret_cast<const char*>(before), std::size_t(code - before)),
                 NasmText(decoder.instruction())});
            continue;
        }
        // Capstone stops at a byte that starts no instruction, and where the bytes end before
        // the instruction does: near the end it may be the second.
        if (left < MaxInstructionBytes)
            break;
        result.push_back({std::uint32_t(at), std::string(1, char(*code)),
                          QStringLiteral("db 0x%1").arg(*code, 2, 16, QLatin1Char('0'))});
        ++code;
        --left;
        ++at;
    }
    return result;
}

QString HexBytes(std::string_view bytes) {
    return QString::fromLatin1(QByteArray(bytes.data(), qsizetype(bytes.size())).toHex());
}
