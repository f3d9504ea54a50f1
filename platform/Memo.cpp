#include "platform/Memo.h"

#include "errors/Exceptions.h"
#include "platform/FileWork.h"
#include "platform/FormData.h"
#include "text/ReleaseAside.h"
#include "text/TextFile.h"

#include <QFileInfo>

namespace {

class RepaintSuspender {
public:
    explicit RepaintSuspender(QWidget& widget) : m_widget(widget), m_wasEnabled(widget.updatesEnabled())
    {
        m_widget.setUpdatesEnabled(false);
    }
    ~RepaintSuspender()
    {
        m_widget.setUpdatesEnabled(m_wasEnabled);
        m_widget.update();
    }

private:
    QWidget& m_widget;
    bool m_wasEnabled;
};

// Nothing edits the text while a worker reads it or a file replaces it.
class ReadOnlyWhileWorking {
public:
    explicit ReadOnlyWhileWorking(TMemo& memo) : m_memo(memo), m_wasReadOnly(memo.IsReadOnly())
    {
        m_memo.SetReadOnly(true);
    }
    ~ReadOnlyWhileWorking() { m_memo.SetReadOnly(m_wasReadOnly); }

private:
    TMemo& m_memo;
    bool m_wasReadOnly;
};

// The machine's ANSI code page is fixed for the whole run.
int machineCodePage()
{
    static const int codePage = SystemAnsiCodePage();
    return codePage;
}

} // namespace

TMemoStrings::TMemoStrings(TMemo& memo)
    : DefaultEncoding(TEncoding::Ansi(machineCodePage())), m_memo(memo)
{
}

void TMemoStrings::SaveToFile(const QString& fileName) const
{
    // The worker writes a copy of the pieces, which holds the chunks it
    // reads whatever happens to the text meanwhile.
    const TextBuffer text = m_memo.Buffer().Copy(0, m_memo.Buffer().Length());
    const TEncoding encoding = Encoding.value_or(DefaultEncoding);
    const ReadOnlyWhileWorking readOnly(m_memo);
    FileWork::Run(&m_memo, FileWork::Kind::Save, fileName, [&](WorkProgress& progress) {
        SaveTextFile(fileName, encoding, WriteBOM, text, &progress);
    });
}

void TMemoStrings::LoadFromFile(const QString& fileName)
{
    TextBuffer current = m_memo.Buffer().Copy(0, m_memo.Buffer().Length());
    std::optional<LoadedText> loaded;
    bool same = false;
    {
        const ReadOnlyWhileWorking readOnly(m_memo);
        FileWork::Run(&m_memo, FileWork::Kind::Open, fileName, [&](WorkProgress& progress) {
            loaded = LoadTextFile(fileName, DefaultEncoding, TMemo::MaxTextLength, &progress);
            // Comparing costs the text's length too: it is done here, not
            // on the window's thread.
            if (loaded->text)
                same = TextBuffer::Same(*loaded->text, current, [&progress] { return progress.Stopping(); });
            if (progress.Stopping())
                loaded->abandoned = true;
        });
    }
    // An open given up leaves everything as it was, the encoding too.
    if (loaded->abandoned)
        return;
    // The encoding is remembered even when the bytes then fail to decode.
    Encoding = loaded->encoding;
    if (loaded->tooLong)
        throw EInvalidOperation(QString::fromLatin1(Messages::SMemoTooLarge));
    if (!loaded->text)
        throw EEncodingError(QString::fromLatin1(Messages::SNoMappingForUnicodeCharacter));
    // The same text leaves the editor as it is: caret, selection, scrolling.
    if (!same) {
        const RepaintSuspender suspended(m_memo);
        m_memo.SetBuffer(std::move(*loaded->text));
        // The copy now holds what is left of the old text.
        if (current.Length() >= ReleaseAsideFromUnits)
            ReleaseAside(std::move(current));
    }
}

TMemo::TMemo(QWidget* parent)
    : EditControl(parent), m_lines(std::make_unique<TMemoStrings>(*this)), m_font(new TFont(this))
{
    connect(m_font, &TFont::Changed, this, [this] { setFont(m_font->ToQFont()); });
    applyWrapping();
}

TMemo::~TMemo() = default;

QString TMemo::Text() const
{
    return Buffer().Text();
}

void TMemo::SetText(const QString& text)
{
    const QStringView kept = TextBeforeNull(text);
    if (kept.size() > MaxTextLength)
        throw EInvalidOperation(QString::fromLatin1(Messages::SMemoTooLarge));
    SetBuffer(TextBuffer(kept));
}

void TMemo::SetScrollBars(TScrollStyle scrollBars)
{
    if (m_scrollBars == scrollBars)
        return;
    m_scrollBars = scrollBars;
    // The control is rebuilt: text, selection, modified flag, focus and font
    // stay, the undo history goes.
    applyWrapping();
    ClearUndo();
    EnsureCaretVisible();
}

void TMemo::applyWrapping()
{
    const bool horizontal = m_scrollBars == TScrollStyle::ssHorizontal || m_scrollBars == TScrollStyle::ssBoth;
    const bool vertical = m_scrollBars == TScrollStyle::ssVertical || m_scrollBars == TScrollStyle::ssBoth;
    setHorizontalScrollBarPolicy(horizontal ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(vertical ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    // Lines wrap at the right edge unless the control scrolls sideways.
    SetWrap(WordWrap() && !horizontal);
}

bool ReadMemoProperty(TMemo& memo, const StoredProperty& property)
{
    if (property.name == QLatin1String("Lines")) {
        // Each stored line goes in with its line break; the caret ends after them.
        const QStringList lines = property.AsStrings();
        memo.SetText(lines.isEmpty() ? QString() : lines.join(QLatin1String("\r\n")) + QLatin1String("\r\n"));
        memo.SetSelection(memo.Buffer().Length(), memo.Buffer().Length());
    } else if (property.name == QLatin1String("Align")) {
        if (property.AsString() != QLatin1String("alClient"))
            property.Invalid();
    } else if (property.IsPosition() || property.name == QLatin1String("Width") || property.name == QLatin1String("Height")
               || property.name == QLatin1String("TabOrder")) {
        // The window's layout sizes the control, and it is the only one to take the focus.
        property.AsInt();
    } else {
        return false;
    }
    return true;
}
