#include "vcl/sysutils.h"

#include "utils/throw.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace vcl {

TFormatSettings FormatSettings;

namespace {

// A number as decimal digits: value = 0.digits x 10^exponent. No trailing zeros in
// digits; no digits means zero.
struct Decimal {
    bool negative = false;
    std::string digits;
    int exponent = 0;

    bool IsZero() const { return digits.empty(); }
};

constexpr int kMaxDigits = 18; // what an 80-bit extended value carries

void TrimZeros(Decimal& d)
{
    while (!d.digits.empty() && d.digits.back() == '0')
        d.digits.pop_back();
}

Decimal ToDecimal(long double value)
{
    Decimal d;
    d.negative = std::signbit(value);
    value = std::fabs(value);
    if (value == 0)
        return d;
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, kMaxDigits - 1);
    std::string text(buf, res.ptr);
    auto e = text.find('e');
    d.digits.push_back(text[0]);
    d.digits.append(text, 2, e - 2);
    d.exponent = std::stoi(text.substr(e + 1)) + 1;
    TrimZeros(d);
    return d;
}

// Keeps `count` leading digits, rounding half away from zero.
void RoundTo(Decimal& d, int count)
{
    if (count < 0) {
        d.digits.clear();
        return;
    }
    if (static_cast<int>(d.digits.size()) <= count)
        return;
    const bool up = d.digits[count] >= '5';
    d.digits.resize(count);
    if (up) {
        while (!d.digits.empty() && d.digits.back() == '9')
            d.digits.pop_back();
        if (d.digits.empty()) {
            d.digits.assign(1, '1');
            d.exponent += 1;
        } else {
            d.digits.back() += 1;
        }
    }
    TrimZeros(d);
}

// The digit of 10^(exponent - 1 - index) as a character.
char DigitAt(const Decimal& d, int index)
{
    return index >= 0 && index < static_cast<int>(d.digits.size()) ? d.digits[index] : '0';
}

// --- picture formats -------------------------------------------------------------

struct Token {
    enum Kind { Literal, IntDigit, Point, FracDigit, Exponent };
    explicit Token(Kind k, QString t = QString()) : kind(k), text(std::move(t)) {}
    Kind kind;
    QString text;        // Literal
    bool zero = false;   // IntDigit, FracDigit: '0' rather than '#'
    QChar letter;        // Exponent: 'E' or 'e'
    bool plus = false;   // Exponent: sign always shown
    int minDigits = 0;   // Exponent
};

struct Picture {
    std::vector<Token> tokens;
    bool thousands = false;
    bool scientific = false;
    int nInt = 0;     // integer placeholders
    int minInt = 0;   // integer digits always shown
    int nFrac = 0;    // fraction placeholders
    int minFrac = 0;  // fraction digits always shown
};

Picture ParsePicture(const QString& section)
{
    Picture p;
    bool point = false;
    bool firstZeroSeen = false;
    const qsizetype n = section.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = section[i];
        if (c == u'"' || c == u'\'') {
            qsizetype end = section.indexOf(c, i + 1);
            if (end < 0)
                end = n;
            p.tokens.emplace_back(Token::Literal, section.mid(i + 1, end - i - 1));
            i = end;
        } else if ((c == u'0' || c == u'#') && !p.scientific) {
            Token t(point ? Token::FracDigit : Token::IntDigit);
            t.zero = c == u'0';
            if (point) {
                ++p.nFrac;
                if (t.zero)
                    p.minFrac = p.nFrac;
            } else {
                ++p.nInt;
                if (t.zero)
                    firstZeroSeen = true;
                if (firstZeroSeen)
                    ++p.minInt;
            }
            p.tokens.push_back(t);
        } else if (c == u'.' && !p.scientific) {
            if (!point)
                p.tokens.emplace_back(Token::Point);
            point = true;
        } else if (c == u',' && !p.scientific) {
            p.thousands = true;
        } else if ((c == u'E' || c == u'e') && i + 1 < n && (section[i + 1] == u'+' || section[i + 1] == u'-')
                   && !p.scientific) {
            Token t(Token::Exponent);
            t.letter = c;
            t.plus = section[i + 1] == u'+';
            i += 2;
            while (i < n && section[i] == u'0' && t.minDigits < 4) {
                ++t.minDigits;
                ++i;
            }
            --i;
            p.scientific = true;
            p.tokens.push_back(t);
        } else {
            p.tokens.emplace_back(Token::Literal, QString(c));
        }
    }
    return p;
}

// The text of a non-negative decimal (already rounded) through a picture.
QString Render(const Picture& p, const Decimal& d, int exponent10)
{
    QString intStr;  // integer digits to show
    QString fracStr; // fraction digits to show
    if (p.scientific) {
        for (int i = 0; i < p.nInt; ++i)
            intStr.append(QChar(DigitAt(d, i)));
        for (int j = 0; j < p.nFrac; ++j)
            fracStr.append(QChar(DigitAt(d, p.nInt + j)));
    } else {
        for (int i = 0; i < d.exponent; ++i)
            intStr.append(QChar(DigitAt(d, i)));
        while (intStr.size() < p.minInt)
            intStr.prepend(u'0');
        for (int j = 0; j < p.nFrac; ++j)
            fracStr.append(QChar(DigitAt(d, d.exponent + j)));
    }
    while (fracStr.size() > p.minFrac && fracStr.endsWith(u'0'))
        fracStr.chop(1);

    const QChar thousandSep = QChar(FormatSettings.ThousandSeparator);
    const int len = static_cast<int>(intStr.size());
    QString out;
    bool intDone = false;
    auto emitIntDigit = [&](int i) {
        out.append(intStr[i]);
        const int rest = len - 1 - i;
        if (p.thousands && !p.scientific && rest > 0 && rest % 3 == 0)
            out.append(thousandSep);
    };
    auto emitLeadingInt = [&] {
        if (intDone)
            return;
        intDone = true;
        for (int i = 0; i < len - p.nInt; ++i)
            emitIntDigit(i);
    };
    int k = 0; // integer placeholder index
    int j = 0; // fraction placeholder index
    for (const Token& t : p.tokens) {
        switch (t.kind) {
        case Token::Literal:
            out.append(t.text);
            break;
        case Token::IntDigit: {
            emitLeadingInt();
            const int i = k++ + (len - p.nInt);
            if (i >= 0)
                emitIntDigit(i);
            break;
        }
        case Token::Point:
            emitLeadingInt();
            if (!fracStr.isEmpty())
                out.append(QChar(FormatSettings.DecimalSeparator));
            break;
        case Token::FracDigit:
            emitLeadingInt();
            if (j < fracStr.size())
                out.append(fracStr[j]);
            ++j;
            break;
        case Token::Exponent: {
            emitLeadingInt();
            out.append(t.letter);
            if (exponent10 < 0)
                out.append(u'-');
            else if (t.plus)
                out.append(u'+');
            QString digits = QString::number(std::abs(exponent10));
            while (digits.size() < std::max(1, t.minDigits))
                digits.prepend(u'0');
            out.append(digits);
            break;
        }
        }
    }
    return out;
}

// Rounds |value| as the picture asks; returns the exponent to print (scientific).
int RoundFor(const Picture& p, Decimal& d)
{
    if (p.scientific) {
        RoundTo(d, std::clamp(p.nInt + p.nFrac, 1, kMaxDigits));
        return d.IsZero() ? 0 : d.exponent - p.nInt;
    }
    RoundTo(d, std::min(kMaxDigits, d.exponent + p.nFrac));
    return 0;
}

std::vector<QString> SplitSections(const QString& format)
{
    std::vector<QString> sections(1);
    QChar quote;
    for (QChar c : format) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u';') {
            sections.emplace_back();
            continue;
        }
        sections.back().append(c);
    }
    return sections;
}

[[noreturn]] void BadFloat(const QString& text)
{
    ORV_THROW(EConvertError, "'" + text.toStdString() + "' is not a valid floating point value");
}

[[noreturn]] void BadInt(const QString& text)
{
    ORV_THROW(EConvertError, "'" + text.toStdString() + "' is not a valid integer value");
}

} // namespace

String FormatFloat(const String& format, long double value)
{
    if (format.isEmpty())
        return FloatToStr(value);
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");

    const std::vector<QString> sections = SplitSections(format);
    auto usable = [&](size_t i) { return i < sections.size() && !sections[i].isEmpty(); };

    Decimal d = ToDecimal(value);
    if (!d.IsZero()) {
        const bool negative = d.negative;
        const size_t s = negative && usable(1) ? 1 : 0;
        const Picture p = ParsePicture(sections[s]);
        const int exponent10 = RoundFor(p, d);
        if (!d.IsZero()) {
            QString text = Render(p, d, exponent10);
            if (negative && s == 0)
                text.prepend(u'-');
            return text;
        }
    }
    const Picture p = ParsePicture(sections[usable(2) ? 2 : 0]);
    return Render(p, Decimal{}, 0);
}

String FloatToStr(long double value)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    constexpr int kPrecision = 15;
    Decimal d = ToDecimal(value);
    RoundTo(d, kPrecision);
    if (d.IsZero())
        return QStringLiteral("0");
    const QChar sep = QChar(FormatSettings.DecimalSeparator);
    QString out;
    if (d.negative)
        out.append(u'-');
    const QString digits = QString::fromLatin1(d.digits);
    if (d.exponent > kPrecision || d.exponent < -4) {
        out.append(digits[0]);
        if (digits.size() > 1) {
            out.append(sep);
            out.append(digits.mid(1));
        }
        out.append(u'E');
        out.append(QString::number(d.exponent - 1));
    } else if (d.exponent <= 0) {
        out.append(u'0');
        out.append(sep);
        out.append(QString(-d.exponent, u'0'));
        out.append(digits);
    } else {
        for (int i = 0; i < d.exponent; ++i)
            out.append(QChar(DigitAt(d, i)));
        if (digits.size() > d.exponent) {
            out.append(sep);
            out.append(digits.mid(d.exponent));
        }
    }
    return out;
}

long double StrToFloat(const String& text)
{
    const QString t = text.trimmed();
    std::string plain;
    qsizetype i = 0;
    const qsizetype n = t.size();
    auto isDigit = [&](qsizetype k) { return k < n && t[k] >= u'0' && t[k] <= u'9'; };
    if (i < n && (t[i] == u'+' || t[i] == u'-')) {
        if (t[i] == u'-')
            plain.push_back('-');
        ++i;
    }
    int mantissaDigits = 0;
    while (isDigit(i)) {
        plain.push_back(static_cast<char>(t[i++].unicode()));
        ++mantissaDigits;
    }
    if (i < n && t[i] == QChar(FormatSettings.DecimalSeparator)) {
        plain.push_back('.');
        ++i;
        while (isDigit(i)) {
            plain.push_back(static_cast<char>(t[i++].unicode()));
            ++mantissaDigits;
        }
    }
    if (mantissaDigits == 0)
        BadFloat(text);
    if (i < n && (t[i] == u'e' || t[i] == u'E')) {
        plain.push_back('e');
        ++i;
        if (i < n && (t[i] == u'+' || t[i] == u'-'))
            plain.push_back(static_cast<char>(t[i++].unicode()));
        if (!isDigit(i))
            BadFloat(text);
        while (isDigit(i))
            plain.push_back(static_cast<char>(t[i++].unicode()));
    }
    if (i != n)
        BadFloat(text);
    long double value = 0;
    auto res = std::from_chars(plain.data(), plain.data() + plain.size(), value);
    if (res.ec != std::errc() || res.ptr != plain.data() + plain.size())
        BadFloat(text);
    return value;
}

int StrToInt(const String& text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i] == u' ')
        ++i;
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    int base = 10;
    if (i < n && text[i] == u'$') {
        base = 16;
        ++i;
    } else if (i + 1 < n && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        base = 16;
        i += 2;
    }
    if (i == n)
        BadInt(text);
    uint64_t magnitude = 0;
    for (; i < n; ++i) {
        const char16_t c = text[i].unicode();
        int v = -1;
        if (c >= u'0' && c <= u'9')
            v = c - u'0';
        else if (base == 16 && c >= u'a' && c <= u'f')
            v = c - u'a' + 10;
        else if (base == 16 && c >= u'A' && c <= u'F')
            v = c - u'A' + 10;
        if (v < 0)
            BadInt(text);
        magnitude = magnitude * base + v;
        if (magnitude > 0xFFFFFFFFull)
            BadInt(text);
    }
    if (base == 16) {
        // Hexadecimal texts name the 32 bits: $FFFFFFFF is -1.
        auto bits = static_cast<uint32_t>(magnitude);
        if (negative)
            bits = 0u - bits;
        return static_cast<int32_t>(bits);
    }
    const int64_t v = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
        BadInt(text);
    return static_cast<int>(v);
}

String IntToStr(long long value)
{
    return QString::number(value);
}

} // namespace vcl
