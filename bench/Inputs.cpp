/*
 * Makes the texts the bench works on and moves bytes between memory and disk. MakeSourceText
 * strings together numbered routines from AppendRoutine and cuts the result to size. The files are
 * opened without text mode, so CR LF breaks and encoded bytes pass unchanged.
 */
#include "Inputs.h"

#include "Measure.h"

#include <QFile>

#include <cstdio>

namespace {

// One routine of a plausible real-mode program; n keeps labels and numbers apart.
void AppendRoutine(std::string& out, unsigned n) {
    // snprintf cuts off what does not fit, so a longer routine needs a larger array.
    char text[1024];
    // The mask and the remainder keep the numbers in range: n = 5000 gives 0x0788 for ax and 904
    // for the offset.
    std::snprintf(text, sizeof text,
                  "; ---- 第 %u 段：初始化显示缓冲区 ----\r\n"
                  "clear_screen_%u:\r\n"
                  "    push es\r\n"
                  "    mov ax, 0xB800            ; 把显存段地址装入 es\r\n"
                  "    mov es, ax\r\n"
                  "    xor di, di\r\n"
                  "    mov cx, 80*25             ; 清屏：80×25 个字符\r\n"
                  "    mov ax, 0x%04X\r\n"
                  "    rep stosw\r\n"
                  "    pop es\r\n"
                  "    mov si, message_%u        ; 显示提示信息\r\n"
                  "    call print_string\r\n"
                  "    add bx, [bp+si+%u]\r\n"
                  "    cmp byte [counter], 10    ; 计数器到 10 了吗？\r\n"
                  "    jne clear_screen_%u\r\n"
                  "    ret\r\n"
                  "message_%u: db \"Press any key\", 13, 10, 0\r\n"
                  "\r\n",
                  n, n, 0x0700 | (n & 0xFF), n, n % 4096, n, n);
    out += text;
}

} // namespace

std::string MakeSourceText(std::size_t bytes) {
    std::string text;
    // The extra room takes the last routine, which may run past the wanted size, without a
    // reallocation.
    text.reserve(bytes + 2048);
    for (unsigned n = 0; text.size() < bytes; ++n)
        AppendRoutine(text, n);
    // Keeps the last break that starts at or before the limit: for 1000 bytes and a break at 990
    // the text ends up 992 long. A break at 1000 itself gives 1002. The limit must reach at least
    // the first break.
    text.resize(text.rfind("\r\n", bytes) + 2);
    return text;
}

double NonAsciiShare(const std::string& text) {
    std::size_t count = 0;
    // Where char is signed, bytes from 0x80 up are negative, hence the cast.
    for (const char c : text)
        count += static_cast<unsigned char>(c) >= 0x80;
    return text.empty() ? 0 : static_cast<double>(count) / static_cast<double>(text.size());
}

std::string MakeWarningSource(int warnings) {
    // Every repetition of a byte that does not fit draws one warning line.
    return "%rep " + std::to_string(warnings) + "\r\n    db 256\r\n%endrep\r\n";
}

void WriteFile(const QString& fileName, const std::string& bytes) {
    QFile out(fileName);
    if (!out.open(QIODevice::WriteOnly) ||
        out.write(bytes.data(), static_cast<qint64>(bytes.size())) !=
            static_cast<qint64>(bytes.size()))
        Fail("cannot write " + fileName.toStdString() + ": " + out.errorString().toStdString());
}

std::string ReadFile(const QString& fileName) {
    QFile in(fileName);
    if (!in.open(QIODevice::ReadOnly))
        Fail("cannot read " + fileName.toStdString() + ": " + in.errorString().toStdString());
    const QByteArray bytes = in.readAll();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}
