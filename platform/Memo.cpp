#include "platform/Memo.h"

#include "errors/Exceptions.h"
#include "platform/FormData.h"
#include "text/TextFileIO.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>

namespace {

// True when the document would not give the text back as it is.
bool documentAltersText(const QString& text)
{
    const QChar* data = text.constData();
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = data[i].unicode();
        if (c == 0x2029 || c == 0xFDD0 || c == 0xFDD1)
            return true;
        if (c == u'\r') {
            if (i + 1 >= size || data[i + 1] != u'\n')
                return true;
            ++i;
        } else if (c == u'\n') {
            return true;
        }
    }
    return false;
}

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

} // namespace

namespace {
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
    const TEncoding encoding = Encoding.value_or(DefaultEncoding);
    FileWriter file(fileName);
    if (WriteBOM)
        file.Write(encoding.GetPreamble());
    TEncoder encoder(encoding);
    m_memo.ReadText([&](QStringView piece) { file.Write(encoder.Encode(piece, false)); });
    file.Write(encoder.Encode({}, true));
    file.Commit();
}

void TMemoStrings::LoadFromFile(const QString& fileName)
{
    QByteArray bytes = ReadFileBytes(fileName);
    RepaintSuspender suspended(m_memo);
    const DecodedFile decoded = DecodeFileBytes(bytes, DefaultEncoding);
    bytes = QByteArray(); // the raw bytes are not needed while the editor fills
    // The encoding is remembered even when the bytes then fail to decode.
    Encoding = decoded.encoding;
    if (!decoded.text)
        throw EEncodingError(QString::fromLatin1(Messages::SNoMappingForUnicodeCharacter));
    if (*decoded.text != m_memo.Text())
        m_memo.SetText(*decoded.text);
}

TMemo::TMemo(QWidget* parent)
    : QPlainTextEdit(parent), m_lines(std::make_unique<TMemoStrings>(*this)), m_font(new TFont(this))
{
    setTabChangesFocus(true);
    connect(m_font, &TFont::Changed, this, [this] { setFont(m_font->ToQFont()); });
    applyWrapping();
    hideSelectionWithoutFocus();
}

TMemo::~TMemo() = default;

QString TMemo::Text() const
{
    QString text;
    text.reserve(document()->characterCount() + document()->blockCount());
    ReadText([&text](QStringView piece) { text.append(piece); });
    return text;
}

void TMemo::ReadText(const std::function<void(QStringView)>& piece) const
{
    constexpr qsizetype PieceSize = 1 << 16;
    if (m_exactRevision >= 0 && m_exactRevision == document()->revision()) {
        for (qsizetype at = 0; at < m_exactText.size(); at += PieceSize)
            piece(QStringView(m_exactText).mid(at, PieceSize));
        return;
    }
    // Blocks are joined with CR LF; short blocks are gathered into larger pieces.
    QString gathered;
    gathered.reserve(PieceSize + 2);
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        if (block != document()->begin())
            gathered.append(QLatin1String("\r\n"));
        const QString text = block.text();
        if (gathered.size() + text.size() > PieceSize) {
            piece(gathered);
            gathered.resize(0);
            if (text.size() > PieceSize) {
                piece(text);
                continue;
            }
        }
        gathered.append(text);
    }
    if (!gathered.isEmpty())
        piece(gathered);
}

void TMemo::SetText(const QString& text)
{
    const QString kept = TextBeforeNull(text);
    // Document positions are int; stay well clear of their limit.
    if (kept.size() > MaxTextLength)
        throw EInvalidOperation(QString::fromLatin1(Messages::SMemoTooLarge));
    setPlainText(kept);
    if (documentAltersText(kept)) {
        m_exactText = kept;
        m_exactRevision = document()->revision();
    } else {
        m_exactText.clear();
        m_exactRevision = -1;
    }
}

bool TMemo::Modified() const
{
    return document()->isModified();
}

void TMemo::SetScrollBars(TScrollStyle scrollBars)
{
    if (m_scrollBars == scrollBars)
        return;
    m_scrollBars = scrollBars;

    // The control is rebuilt: text, selection, modified flag and focus stay,
    // the undo history goes.
    const QTextCursor cursor = textCursor();
    const bool modified = document()->isModified();
    applyWrapping();
    document()->clearUndoRedoStacks();
    document()->setModified(modified);
    setTextCursor(cursor);
    ensureCursorVisible();
}

void TMemo::applyWrapping()
{
    const bool horizontal = m_scrollBars == TScrollStyle::ssHorizontal || m_scrollBars == TScrollStyle::ssBoth;
    const bool vertical = m_scrollBars == TScrollStyle::ssVertical || m_scrollBars == TScrollStyle::ssBoth;
    setHorizontalScrollBarPolicy(horizontal ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(vertical ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    // Lines wrap at the right edge unless the control scrolls sideways.
    setLineWrapMode(m_wordWrap && !horizontal ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
}

void TMemo::changeEvent(QEvent* event)
{
    QPlainTextEdit::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        hideSelectionWithoutFocus();
}

// Without the focus the selection is drawn in the inactive colours; as the
// colours of unselected text they draw nothing for it. Only these two roles
// are the control's own, so every other colour still follows the style.
void TMemo::hideSelectionWithoutFocus()
{
    const QPalette current = palette();
    const QBrush base = current.brush(QPalette::Inactive, QPalette::Base);
    const QBrush text = current.brush(QPalette::Inactive, QPalette::Text);
    if (current.brush(QPalette::Inactive, QPalette::Highlight) == base
        && current.brush(QPalette::Inactive, QPalette::HighlightedText) == text)
        return;
    QPalette own;
    own.setBrush(QPalette::Inactive, QPalette::Highlight, base);
    own.setBrush(QPalette::Inactive, QPalette::HighlightedText, text);
    setPalette(own);
}

void TMemo::focusOutEvent(QFocusEvent* event)
{
    // A menu opened over the control leaves it the focus, and its selection
    // stays drawn as it is.
    if (event->reason() == Qt::PopupFocusReason)
        return;
    QPlainTextEdit::focusOutEvent(event);
}

void TMemo::keyPressEvent(QKeyEvent* event)
{
    // Tab is never text here; it would move the focus, and this is the only control.
    if ((event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab)
        && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        event->ignore();
        return;
    }
    // Every Enter is a line break; the toolkit would insert U+2028 for some.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
        QKeyEvent plain(event->type(), event->key(), event->modifiers() & Qt::KeypadModifier,
                        QStringLiteral("\r"));
        QPlainTextEdit::keyPressEvent(&plain);
        event->setAccepted(plain.isAccepted());
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

bool TMemo::canInsertFromMimeData(const QMimeData* source) const
{
    return source && source->hasText();
}

void TMemo::insertFromMimeData(const QMimeData* source)
{
    // With no clipboard owner the toolkit may hand over nothing at all.
    if (!source || !source->hasText())
        return;
    const QString text = TextBeforeNull(source->text());
    if (text.isEmpty())
        return;
    textCursor().insertText(text);
    ensureCursorVisible();
}

bool ReadMemoProperty(TMemo& memo, const StoredProperty& property)
{
    if (property.name == QLatin1String("Lines")) {
        // Each stored line goes in with its line break; the caret ends after them.
        const QStringList lines = property.AsStrings();
        memo.SetText(lines.isEmpty() ? QString() : lines.join(QLatin1String("\r\n")) + QLatin1String("\r\n"));
        memo.moveCursor(QTextCursor::End);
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
