/*
 * Converts a style between its readable source, the StyleData structure and the packed resource.
 * ParseStyleSource and PackStyle lead from text to bytes; ReadStyleData goes back through the
 * signature check, inflate and Reader, while ReadStyleName takes the same path but stops after the
 * name. Writer and reader must agree on the order: name, version, colours, system colours, fonts.
 * Damaged data raises EReadError in the full read, whereas the name and value parsers answer
 * nullopt.
 */
#include "style/StyleData.h"

#include "errors/Exceptions.h"

#include <QtEndian>
#include <zlib.h>

namespace {

// Unpacked style data beyond this is taken as damaged, not as a style.
constexpr qsizetype MaxUnpackedSize = 16 << 20;

// Being noreturn, it lets callers use their optionals right after the check that calls it.
[[noreturn]] void damaged(const QString& what)
{
    throw EReadError(QStringLiteral("Style data cannot be read: %1").arg(what));
}

// The two-byte prefix, low byte first, counts UTF-8 bytes and not characters: "Edit" is stored as
// 04 00 45 64 69 74.
void appendString(QByteArray& out, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    char length[2];
    qToLittleEndian<quint16>(quint16(utf8.size()), length);
    out.append(length, 2);
    out.append(utf8);
}

// A table is a four-byte entry count, then three strings per entry: name, ":" and value. The colon
// carries no data but lets readTable notice when it has lost its place. An empty table is four
// zero bytes.
void appendTable(QByteArray& out, const StyleData::Table& table)
{
    char count[4];
    qToLittleEndian<quint32>(quint32(table.size()), count);
    out.append(count, 4);
    for (const auto& [name, value] : table) {
        appendString(out, name);
        appendString(out, QStringLiteral(":"));
        appendString(out, value);
    }
}

// Unpacks up to limit bytes of the stream; nullopt when it is not zlib.
std::optional<QByteArray> inflate(const QByteArray& bytes, qsizetype limit, bool needWhole)
{
    // Zeroed allocator fields make zlib use its default memory functions.
    z_stream stream {};
    if (inflateInit(&stream) != Z_OK)
        return std::nullopt;
    // The packed stream starts right after the signature. Callers check the signature first, which
    // also guarantees that the length below does not go negative. The cast is needed because
    // zlib's input pointer is not const by default; inflate does not write through it.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData())) + StyleSignatureLength;
    stream.avail_in = uInt(bytes.size() - StyleSignatureLength);
    QByteArray out;
    int status = Z_OK;
    while (status == Z_OK && out.size() < limit) {
        const qsizetype start = out.size();
        // Capping the chunk at what remains keeps the output within the limit. For the 65537 bytes
        // ReadStyleName asks for, the chunks are at most 65536 and then 1.
        const qsizetype chunk = std::min<qsizetype>(64 << 10, limit - start);
        out.resize(start + chunk);
        stream.next_out = reinterpret_cast<Bytef*>(out.data() + start);
        stream.avail_out = uInt(chunk);
        status = ::inflate(&stream, Z_NO_FLUSH);
        // Drops the part zlib did not fill, since the next pass appends at the current size.
        out.truncate(start + chunk - stream.avail_out);
        if (status == Z_BUF_ERROR && stream.avail_in == 0)
            break;
    }
    // Releases zlib's state before any of the returns below.
    inflateEnd(&stream);
    // Z_OK here means the limit was reached before the stream ended, and Z_BUF_ERROR that the
    // input ran out. Both are acceptable when only the start is wanted; with needWhole they are
    // refused, which is how a stream unpacking beyond MaxUnpackedSize is turned away.
    const bool whole = status == Z_STREAM_END;
    if (status != Z_OK && !whole && !(status == Z_BUF_ERROR && !needWhole))
        return std::nullopt;
    if (needWhole && !whole)
        return std::nullopt;
    return out;
}

// A cursor over unpacked data. Each read checks the bytes left before moving, so m_at never passes
// the end, and a failed read leaves it where it was.
class Reader {
public:
    explicit Reader(const QByteArray& data) : m_data(data) {}

    std::optional<QString> string()
    {
        if (m_data.size() - m_at < 2)
            return std::nullopt;
        const quint16 length = qFromLittleEndian<quint16>(m_data.constData() + m_at);
        // The length is compared with what is left after the prefix, so a string claiming 10 bytes
        // with 6 remaining is refused.
        if (m_data.size() - m_at - 2 < length)
            return std::nullopt;
        const QString text = QString::fromUtf8(m_data.constData() + m_at + 2, length);
        m_at += 2 + length;
        return text;
    }

    // The number is not compared with the bytes left; readTable finds an excessive count when an
    // entry cannot be read.
    std::optional<quint32> count()
    {
        if (m_data.size() - m_at < 4)
            return std::nullopt;
        const quint32 value = qFromLittleEndian<quint32>(m_data.constData() + m_at);
        m_at += 4;
        return value;
    }

    bool atEnd() const { return m_at == m_data.size(); }

private:
    // Held by reference, so the array must outlive the reader.
    const QByteArray& m_data;
    qsizetype m_at = 0;
};

// Entries are appended one at a time with nothing reserved from the count, so a damaged count ends
// at the first unreadable entry and not in a huge allocation.
StyleData::Table readTable(Reader& reader, const char* what)
{
    const std::optional<quint32> count = reader.count();
    if (!count)
        damaged(QStringLiteral("the %1 table is cut short").arg(QLatin1String(what)));
    StyleData::Table table;
    for (quint32 i = 0; i < *count; ++i) {
        const auto name = reader.string();
        const auto colon = reader.string();
        const auto value = reader.string();
        if (!name || !colon || !value || *colon != QLatin1String(":"))
            damaged(QStringLiteral("an entry of the %1 table is damaged").arg(QLatin1String(what)));
        table.append({*name, *value});
    }
    return table;
}

} // namespace

// The first match wins when a name occurs twice. A missing entry and an empty value look the same
// to the caller.
QString StyleData::Value(const Table& table, const QString& entry) const
{
    for (const auto& [name, value] : table) {
        if (name.compare(entry, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

StyleData ParseStyleSource(const QString& source)
{
    StyleData style;
    // Null until the first section header, so name and version are accepted only above the tables.
    StyleData::Table* table = nullptr;
    int lineNumber = 0;
    for (QString line : source.split(u'\n')) {
        ++lineNumber;
        // Also removes the carriage return left by Windows line ends.
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line == QLatin1String("[colors]")) {
            table = &style.colors;
            continue;
        }
        if (line == QLatin1String("[syscolors]")) {
            table = &style.sysColors;
            continue;
        }
        if (line == QLatin1String("[fonts]")) {
            table = &style.fonts;
            continue;
        }
        // Splits at the first "=", so a value may contain more of them. Zero is refused too, as
        // the name would be empty; an unknown header such as "[icons]" also fails here, having no
        // "=".
        const qsizetype equals = line.indexOf(u'=');
        if (equals <= 0)
            throw EReadError(QStringLiteral("Style source line %1 is not \"name = value\"").arg(lineNumber));
        const QString name = line.left(equals).trimmed();
        const QString value = line.mid(equals + 1).trimmed();
        if (table)
            table->append({name, value});
        else if (name == QLatin1String("name"))
            style.name = value;
        else if (name == QLatin1String("version"))
            style.version = value;
        else
            throw EReadError(QStringLiteral("Style source line %1: unknown setting %2").arg(lineNumber).arg(name));
    }
    // The name is required because styles are registered under it; the version may be left out.
    if (style.name.isEmpty())
        throw EReadError(QStringLiteral("Style source has no name"));
    return style;
}

// The name goes first so that ReadStyleName can get it without unpacking the tables.
QByteArray PackStyle(const StyleData& style, const QByteArray& signature)
{
    QByteArray stream;
    appendString(stream, style.name);
    appendString(stream, style.version);
    appendTable(stream, style.colors);
    appendTable(stream, style.sysColors);
    appendTable(stream, style.fonts);

    // compressBound gives the worst-case size for the buffer; compress2 then replaces it with the
    // real size, to which the array is cut.
    uLongf packedSize = compressBound(uLong(stream.size()));
    QByteArray packed(qsizetype(packedSize), Qt::Uninitialized);
    compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
              reinterpret_cast<const Bytef*>(stream.constData()), uLong(stream.size()), Z_BEST_COMPRESSION);
    packed.truncate(qsizetype(packedSize));
    // The signature stays uncompressed so it can be checked before unpacking. It is cut to 13
    // bytes but not padded, so a shorter one must be padded by the caller.
    return signature.left(StyleSignatureLength) + packed;
}

bool HasStyleSignature(const QByteArray& bytes)
{
    return bytes.startsWith(StyleSignature) || bytes.startsWith(OlderStyleSignature);
}

std::optional<QString> ReadStyleName(const QByteArray& bytes)
{
    if (!HasStyleSignature(bytes))
        return std::nullopt;
    // Two length bytes plus the longest string they can describe, so any stored name fits. Damage
    // further on in the stream can go unnoticed here and surface in ReadStyleData.
    const std::optional<QByteArray> start = inflate(bytes, 2 + 0xFFFF, false);
    if (!start)
        return std::nullopt;
    Reader reader(*start);
    std::optional<QString> name = reader.string();
    if (!name || name->isEmpty())
        return std::nullopt;
    return name;
}

StyleData ReadStyleData(const QByteArray& bytes)
{
    if (!HasStyleSignature(bytes))
        damaged(QStringLiteral("no style signature"));
    const std::optional<QByteArray> stream = inflate(bytes, MaxUnpackedSize, true);
    if (!stream)
        damaged(QStringLiteral("the packed stream is damaged"));
    Reader reader(*stream);
    StyleData style;
    const auto name = reader.string();
    const auto version = reader.string();
    if (!name || !version)
        damaged(QStringLiteral("no name or version"));
    style.name = *name;
    style.version = *version;
    style.colors = readTable(reader, "colour");
    style.sysColors = readTable(reader, "system colour");
    style.fonts = readTable(reader, "font");
    // The tables must use up the stream exactly; leftover bytes mean the layout was misread.
    if (!reader.atEnd())
        damaged(QStringLiteral("data after the tables"));
    return style;
}

std::optional<QColor> ParseStyleColor(const QString& value)
{
    // These values are in red, green, blue order, unlike the "$00" form below.
    static const QList<QPair<QString, QRgb>> Names = {
        {QStringLiteral("clBlack"), 0x000000}, {QStringLiteral("clMaroon"), 0x800000},
        {QStringLiteral("clGreen"), 0x008000}, {QStringLiteral("clOlive"), 0x808000},
        {QStringLiteral("clNavy"), 0x000080}, {QStringLiteral("clPurple"), 0x800080},
        {QStringLiteral("clTeal"), 0x008080}, {QStringLiteral("clGray"), 0x808080},
        {QStringLiteral("clSilver"), 0xC0C0C0}, {QStringLiteral("clRed"), 0xFF0000},
        {QStringLiteral("clLime"), 0x00FF00}, {QStringLiteral("clYellow"), 0xFFFF00},
        {QStringLiteral("clBlue"), 0x0000FF}, {QStringLiteral("clFuchsia"), 0xFF00FF},
        {QStringLiteral("clAqua"), 0x00FFFF}, {QStringLiteral("clWhite"), 0xFFFFFF},
    };
    for (const auto& [name, rgb] : Names) {
        if (value.compare(name, Qt::CaseInsensitive) == 0)
            return QColor(rgb);
    }
    // $00BBGGRR: blue, green, red from the left.
    if (value.size() == 9 && value.startsWith(QLatin1String("$00"))) {
        bool ok = false;
        // "$00D77800" gives 0xD77800: red is the low byte 0x00, green 0x78 and blue 0xD7, which is
        // #0078D7.
        const uint bgr = value.mid(3).toUInt(&ok, 16);
        if (ok)
            return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
    }
    return std::nullopt;
}

std::optional<StyleFont> ParseStyleFont(const QString& value)
{
    // The face is the first field, and a ";" inside it ends it too.
    const qsizetype faceEnd = value.indexOf(u',');
    if (faceEnd < 0)
        return std::nullopt;
    // After the face, field 0 is the size, field 1 the charset, which is not used, and fields 2 to
    // 4 the colour, hence at least five.
    const QStringList fields = value.mid(faceEnd + 1).split(u',');
    if (fields.size() < 5)
        return std::nullopt;
    StyleFont font;
    // "Sans;Other,11,0,255,128,0,bold" gives the face "Sans", size 11, an orange colour and bold.
    font.face = value.left(faceEnd).section(u';', 0, 0);
    bool ok = false;
    font.size = fields[0].trimmed().toInt(&ok);
    if (!ok)
        return std::nullopt;
    int rgb[3];
    for (int i = 0; i < 3; ++i) {
        rgb[i] = fields[2 + i].trimmed().toInt(&ok);
        if (!ok || rgb[i] < 0 || rgb[i] > 255)
            return std::nullopt;
    }
    font.color = QColor(rgb[0], rgb[1], rgb[2]);
    // The flags may come in any order but must follow their comma directly, in lower case. The
    // comma also keeps a face name containing "bold" from counting.
    font.bold = value.contains(QLatin1String(",bold"));
    font.italic = value.contains(QLatin1String(",italic"));
    font.underline = value.contains(QLatin1String(",underline"));
    font.strikeout = value.contains(QLatin1String(",strikeout"));
    return font;
}
