#pragma once

#include <QByteArray>
#include <QString>

/// Russian text in the code pages a text editor may leave a file in, for the refusals of
/// files that are not in code page 866.
namespace OtherCodePages {

/// Windows-1251: А..я in one run, Ё and ё apart; other letters as "?".
inline QByteArray windows1251(const QString& text)
{
    QByteArray bytes;
    for (const QChar ch : text) {
        const char16_t u = ch.unicode();
        if (u < 0x80)
            bytes += char(u);
        else if (u >= 0x0410 && u <= 0x044F)
            bytes += char(0xC0 + (u - 0x0410));
        else if (u == 0x0401)
            bytes += char(0xA8);
        else if (u == 0x0451)
            bytes += char(0xB8);
        else
            bytes += '?';
    }
    return bytes;
}

/// UTF-16, with its byte order mark when `mark`.
inline QByteArray utf16(const QString& text, bool bigEndian, bool mark = true)
{
    QByteArray bytes;
    if (mark)
        bytes += bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (const QChar ch : text) {
        const char high = char(ch.unicode() >> 8);
        const char low = char(ch.unicode() & 0xFF);
        bytes += bigEndian ? QByteArray{&high, 1} + QByteArray{&low, 1}
                           : QByteArray{&low, 1} + QByteArray{&high, 1};
    }
    return bytes;
}

} // namespace OtherCodePages
