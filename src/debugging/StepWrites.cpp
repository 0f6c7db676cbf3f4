#include "debugging/StepWrites.h"

#include <capstone/capstone.h>

#include <cstdint>

namespace {

// The mnemonics are listed rather than the operands' access taken from Capstone: its tables
// call the memory operand of fstp, cmpxchg8b and movnti read, and give push, enter and maskmovq
// no memory operand at all.

// Instructions that write no memory whatever their operands: a memory operand of theirs is only
// read (lea's and nop's not even that).
bool WritesOnlyRegisters(unsigned id) {
    switch (id) {
    case X86_INS_CMP:
    case X86_INS_TEST:
    case X86_INS_BT:
    case X86_INS_LEA:
    case X86_INS_NOP:
    case X86_INS_MUL:
    case X86_INS_IMUL:
    case X86_INS_DIV:
    case X86_INS_IDIV:
    case X86_INS_MOVZX:
    case X86_INS_MOVSX:
    case X86_INS_BSF:
    case X86_INS_BSR:
    case X86_INS_CBW:
    case X86_INS_CWD:
    case X86_INS_CWDE:
    case X86_INS_CDQ:
    case X86_INS_CLC:
    case X86_INS_STC:
    case X86_INS_CMC:
    case X86_INS_CLD:
    case X86_INS_STD:
    case X86_INS_CLI:
    case X86_INS_STI:
    case X86_INS_LAHF:
    case X86_INS_SAHF:
    case X86_INS_AAA:
    case X86_INS_AAD:
    case X86_INS_AAM:
    case X86_INS_AAS:
    case X86_INS_DAA:
    case X86_INS_DAS:
    case X86_INS_XLATB:
        return true;
    default:
        return false;
    }
}

// Instructions that write their first operand and nothing else of memory: none where that
// operand is a register.
bool WritesFirstOperand(unsigned id) {
    switch (id) {
    case X86_INS_MOV:
    case X86_INS_ADD:
    case X86_INS_ADC:
    case X86_INS_SUB:
    case X86_INS_SBB:
    case X86_INS_AND:
    case X86_INS_OR:
    case X86_INS_XOR:
    case X86_INS_INC:
    case X86_INS_DEC:
    case X86_INS_NEG:
    case X86_INS_NOT:
    case X86_INS_SHL:
    case X86_INS_SAL:
    case X86_INS_SHR:
    case X86_INS_SAR:
    case X86_INS_ROL:
    case X86_INS_ROR:
    case X86_INS_RCL:
    case X86_INS_RCR:
    case X86_INS_SHLD:
    case X86_INS_SHRD:
    case X86_INS_BTS:
    case X86_INS_BTR:
    case X86_INS_BTC:
    case X86_INS_BSWAP:
    // Both of xchg's operands are written; it is taken only without a memory operand.
    case X86_INS_XCHG:
        return true;
    default:
        return false;
    }
}

bool IsSegmentRegister(unsigned reg) {
    return reg == X86_REG_CS || reg == X86_REG_DS || reg == X86_REG_ES || reg == X86_REG_FS ||
           reg == X86_REG_GS || reg == X86_REG_SS;
}

// A Capstone handle with operand details, and the instruction it decodes into.
struct Decoded {
    csh handle = 0;
    cs_insn* instruction = nullptr;
    ~Decoded() {
        if (instruction)
            cs_free(instruction, 1);
        if (handle)
            cs_close(&handle);
    }
};

} // namespace

bool StepMayHaveWritten(std::string_view bytes, const MachineState& before,
                        const MachineState& after) {
    if (before.paging() || after.paging())
        return true;
    const int codeSize = before.codeSize();
    Decoded decoded;
    if (cs_open(CS_ARCH_X86, codeSize == 32 ? CS_MODE_32 : CS_MODE_16, &decoded.handle) !=
            CS_ERR_OK ||
        cs_option(decoded.handle, CS_OPT_DETAIL, CS_OPT_ON) != CS_ERR_OK)
        return true;
    decoded.instruction = cs_malloc(decoded.handle);
    const auto* code = reinterpret_cast<const std::uint8_t*>(bytes.data());
    std::size_t left = bytes.size();
    // Capstone places a relative jump's target by this address: the offset in the code segment,
    // as EIP holds it.
    std::uint64_t address = before.eip;
    if (!decoded.instruction ||
        !cs_disasm_iter(decoded.handle, &code, &left, &address, decoded.instruction))
        return true;
    const cs_insn& instruction = *decoded.instruction;
    const cs_x86& x86 = instruction.detail->x86;
    // rep and repne make string instructions of many steps; lock is for writes.
    if (x86.prefix[0] != 0)
        return true;

    bool hasMemory = false;
    bool namesStack = false;
    for (int i = 0; i < x86.op_count; ++i) {
        const cs_x86_op& operand = x86.operands[i];
        hasMemory |= operand.type == X86_OP_MEM;
        namesStack |=
            operand.type == X86_OP_REG && (operand.reg == X86_REG_SP || operand.reg == X86_REG_ESP);
    }
    const std::uint32_t mask = codeSize == 32 ? 0xFFFFFFFFu : 0xFFFFu;
    const std::uint32_t next = (before.eip + instruction.size) & mask;
    bool leadsThere = after.eip == next;
    const unsigned id = instruction.id;
    if (cs_insn_group(decoded.handle, &instruction, X86_GRP_BRANCH_RELATIVE)) {
        // jmp, jcc, jcxz and loop by a displacement; call pushes.
        if (cs_insn_group(decoded.handle, &instruction, X86_GRP_CALL) || x86.op_count != 1 ||
            x86.operands[0].type != X86_OP_IMM)
            return true;
        leadsThere |= after.eip == (static_cast<std::uint32_t>(x86.operands[0].imm) & mask);
    } else if (WritesFirstOperand(id)) {
        if (x86.op_count == 0 || x86.operands[0].type != X86_OP_REG ||
            IsSegmentRegister(x86.operands[0].reg) || (id == X86_INS_XCHG && hasMemory))
            return true;
    } else if (!WritesOnlyRegisters(id)) {
        return true;
    }
    const auto same = [&](Register r) {
        return before[r] == after[r];
    };
    return !(leadsThere && same(Register::CS) && same(Register::SS) &&
             (same(Register::ESP) || namesStack));
}
