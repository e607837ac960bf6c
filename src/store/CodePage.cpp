#include "CodePage.h"

#include <QFile>

using namespace Qt::Literals::StringLiterals;

namespace CodePage {

namespace {

/// True when `bytes` are well-formed UTF-8 holding at least one character beyond ASCII; a
/// sequence cut by the end of the sample counts as well-formed.
bool isUtf8Beyond7Bit(const QByteArray& bytes)
{
    bool beyond = false;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const auto* end = p + bytes.size();
    while (p < end) {
        const unsigned char lead = *p;
        if (lead < 0x80) {
            ++p;
            continue;
        }
        int length = 0;
        unsigned char low = 0x80; // the allowed range of the second byte
        unsigned char high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0)
                low = 0xA0; // no overlong forms
            else if (lead == 0xED)
                high = 0x9F; // no surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0)
                low = 0x90;
            else if (lead == 0xF4)
                high = 0x8F;
        } else {
            return false;
        }
        for (int i = 1; i < length; ++i) {
            if (p + i >= end)
                return beyond; // cut by the sample's end: what came before decides
            const unsigned char next = p[i];
            if (i == 1 ? (next < low || next > high) : (next < 0x80 || next > 0xBF))
                return false;
        }
        beyond = true;
        p += length;
    }
    return beyond;
}

/// True when the NULs of `bytes` stand at every other place, as in UTF-16 text of mostly
/// ASCII characters (digits, TABs, Latin tags).
bool looksLikeUtf16(const QByteArray& bytes)
{
    qsizetype even = 0;
    qsizetype odd = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\0')
            ++(i % 2 == 0 ? even : odd);
    }
    const qsizetype pairs = bytes.size() / 2;
    return pairs >= 2 && qMax(even, odd) * 10 >= pairs * 3 &&
           qMin(even, odd) * 10 <= qMax(even, odd);
}

/// True when the bytes above ASCII are Windows-1251 Russian rather than 866. Read either
/// way, the small letters а-п of 1251 (0xE0-0xEF) are letters of 866 too; but the capitals
/// and the small letters р-я of 1251 (0xC0-0xDF, 0xF2-0xFF) are box drawing and rare signs
/// in 866, while the capitals and the small letters а-п of 866 (0x80-0xAF) are rare signs
/// in 1251 (but for Ё). Which of the two groups a text uses tells its code page.
bool looksLikeWindows1251(const QByteArray& bytes)
{
    qsizetype as866 = 0;
    qsizetype as1251 = 0;
    qsizetype control = 0;
    for (const char ch : bytes) {
        const auto byte = static_cast<unsigned char>(ch);
        if (byte < 0x20 && byte != '\t' && byte != '\r' && byte != '\n' && byte != 0x1A)
            ++control;
        else if (byte >= 0x80 && byte <= 0xAF && byte != 0xA8)
            ++as866;
        else if ((byte >= 0xC0 && byte <= 0xDF) || byte >= 0xF2)
            ++as1251;
    }
    // Binary data has every byte value: it is no text in any code page, and its reader
    // tells what is wrong with its lines.
    return as1251 >= 8 && as1251 > as866 && control * 100 < bytes.size();
}

} // namespace

Guess guess(const QByteArray& sample)
{
    if (sample.startsWith("\xEF\xBB\xBF"))
        return Guess::Utf8;
    if (sample.startsWith("\xFF\xFE") || sample.startsWith("\xFE\xFF") || looksLikeUtf16(sample))
        return Guess::Utf16;
    if (isUtf8Beyond7Bit(sample))
        return Guess::Utf8;
    if (looksLikeWindows1251(sample))
        return Guess::Windows1251;
    return Guess::Cp866;
}

QString name(Guess guess)
{
    switch (guess) {
    case Guess::Utf8:
        return u"UTF-8"_s;
    case Guess::Utf16:
        return u"UTF-16"_s;
    case Guess::Windows1251:
        return u"Windows-1251"_s;
    case Guess::Cp866:
        break;
    }
    return u"866"_s;
}

QString wrongCodePageMessage(const QString& path, Guess guess)
{
    return u"Файл\r\n"_s + path + u"\r\nпо-видимому, в кодировке "_s + name(guess) +
           u", а нужна 866."_s;
}

Guess guessFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Guess::Cp866;
    return guess(file.read(SampleBytes));
}

} // namespace CodePage
