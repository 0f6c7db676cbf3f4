#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

// What QEMU's log of interrupts and resets (-d int,cpu_reset) says about how a machine ended:
// the exceptions raised one upon the other until the processor gave up.

struct RaisedException {
    int vector = 0;
    std::optional<std::uint32_t> errorCode; // for the exceptions that push one
    std::uint16_t cs = 0;
    std::uint32_t eip = 0;
    std::uint32_t linear = 0; // where the faulting instruction is
};

struct MachineFault {
    // From the exception the program raised to the last one delivered; may be empty where the
    // log holds none of them.
    std::vector<RaisedException> chain;
    bool tripleFault = false;
};

// The last chain of exceptions in the log that ended the machine in a triple fault; none when
// the log tells of no triple fault.
std::optional<MachineFault> FaultOfLog(std::string_view log);

// "#GP 一般保护错误（错误码 0018h）：guard.asm 第 27 行，0008:00007C3A；双重错误后三重错误，
// 机器已停止。" The place comes from placeOf (the source line at a linear address, or empty
// outside the programs), left out where it is empty.
QString FaultText(const MachineFault& fault,
                  const std::function<QString(std::uint32_t linear)>& placeOf);

// "#GP 一般保护错误": the mnemonic and the Chinese name of an exception vector.
QString ExceptionName(int vector);
