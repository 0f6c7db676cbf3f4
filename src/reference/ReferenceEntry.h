#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include <vector>

// What an instruction does to the flags under one condition (“移 1 位”), or always when the
// condition is empty. Each flag named maps to its effect: '*' set by the result, '0' cleared,
// '1' set, '?' left undefined, 'R' restored from memory (popf, iret); a flag not named is left
// alone.
struct FlagsRow {
    QString when;
    QMap<QString, QChar> effects;
};

// One entry of the instruction reference: an instruction, a register, a NASM directive or a
// preprocessor word. Texts are Chinese but for the names, forms, pseudo-code and example.
struct ReferenceEntry {
    // The heading first, then the names that mean the same (jz for je), all in lower case.
    QStringList names;
    QString chinese;
    QString kind; // 指令的类别（数据传送、串操作……）, 寄存器, 伪指令, 预处理
    QString processor; // 8086, 80186, 80286, 80386 for instructions; empty otherwise
    QStringList forms; // "mov r/m16, imm16"
    QString description;
    QString pseudoCode;
    // For instructions: the flags rows; an instruction that leaves every flag alone has none.
    bool hasFlags = false;
    std::vector<FlagsRow> flags;
    // Table rows (a register's bits), the cells split at '|'.
    std::vector<QStringList> rows;
    QString example;
};
