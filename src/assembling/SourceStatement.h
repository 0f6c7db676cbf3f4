#pragma once

#include <QString>
#include <QStringView>

// What a source line says to NASM, as a hint quotes it: the comment gone, runs of blanks outside
// quotes made one space, trimmed. "start:  mov [bx],1 ; x" gives "start: mov [bx],1".
QString SourceStatement(QStringView line);

// The statement without a leading "label:"; the statement itself when it has none.
QString StatementInstruction(QStringView statement);

// The instruction with a size keyword ("byte", "word", ...) put before its first memory operand:
// "mov [bx], 1" and "byte" give "mov byte [bx], 1". Empty when it has no memory operand or
// names a size already, so that no hint suggests a form that could not be what was meant.
QString WithOperandSize(QStringView instruction, QStringView size);
