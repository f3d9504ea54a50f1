#pragma once

#include "edit/EditControl.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <memory>

// The edit control and QPlainTextEdit as the reference, driven the same way,
// for the control's test and the benchmarks.

// In the rows "|" stands for a line break: CR LF in the control, a block
// break in the reference.
inline QString withBreaks(const QString& text)
{
    return QString(text).replace(u'|', QStringLiteral("\r\n"));
}

inline QString withBars(QString text)
{
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("|"));
}

inline QFont testFont()
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(13);
    return font;
}

// One control under test, ours or the reference, driven the same way.
class Driver {
public:
    virtual ~Driver() = default;
    virtual QAbstractScrollArea* area() = 0;
    QWidget* widget() { return area(); }
    QWidget* viewport() { return area()->viewport(); }

    // Texts and offsets as the rows write them.
    virtual void setText(const QString& text) = 0;
    virtual QString text() = 0;
    virtual void select(qint64 anchor, qint64 position) = 0;
    virtual qint64 anchor() = 0;
    virtual qint64 position() = 0;
    // A point of the viewport on the left edge of the character at an offset.
    virtual QPoint pointOf(qint64 offset) = 0;

    virtual bool wraps() = 0;
    virtual void setWrap(bool wrap) = 0;
    // Puts the caret at a share of the text and scrolls it into view. It
    // counts in the control's own offsets, so a large text is not copied.
    virtual void placeCaret(double fraction) = 0;

    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) { QTest::keyClick(widget(), key, modifiers); }

    void scrollToMiddle()
    {
        QScrollBar* bar = area()->verticalScrollBar();
        bar->setValue(bar->maximum() / 2);
    }

    void show(bool wrap)
    {
        QAbstractScrollArea* w = area();
        w->setFont(testFont());
        w->resize(300, 200);
        // Without scroll bars both controls have the same width to wrap in.
        w->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        w->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setWrap(wrap);
        w->show();
        w->activateWindow();
        w->setFocus();
        QVERIFY(QTest::qWaitForWindowActive(w));
    }
};

class OurDriver : public Driver {
    // Declared before control, which may refer to it.
    std::unique_ptr<EditControl> m_owned;

public:
    // Drives a control of its own, or one that a window holds.
    OurDriver() : m_owned(std::make_unique<EditControl>()), control(*m_owned) {}
    explicit OurDriver(EditControl& existing) : control(existing) {}

    EditControl& control;

    QAbstractScrollArea* area() override { return &control; }
    void setText(const QString& text) override { control.SetBuffer(TextBuffer(withBreaks(text))); }
    QString text() override { return withBars(control.Buffer().Text()); }
    void select(qint64 anchor, qint64 position) override
    {
        control.SetSelection(ours(anchor), ours(position));
    }
    qint64 anchor() override { return rows(control.Anchor()); }
    qint64 position() override { return rows(control.Position()); }
    QPoint pointOf(qint64 offset) override
    {
        const QRect rect = control.CharacterRect(ours(offset));
        return QPoint(rect.left() + 1, rect.center().y());
    }

    bool wraps() override { return control.Wraps(); }
    void setWrap(bool wrap) override { control.SetWrap(wrap); }
    void placeCaret(double fraction) override
    {
        const qint64 at = qint64(control.Buffer().Length() * fraction);
        control.SetSelection(at, at);
        control.EnsureCaretVisible();
    }

private:
    // Row offsets count a line break as one, the control as two.
    qint64 ours(qint64 rowOffset)
    {
        const QString text = control.Buffer().Text();
        qint64 row = 0;
        for (qint64 i = 0; i < text.size(); ++i, ++row) {
            if (row == rowOffset)
                return i;
            if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
        }
        return text.size();
    }
    qint64 rows(qint64 offset) { return offset - control.Buffer().Text(0, offset).count(QStringLiteral("\r\n")); }
};

class ReferenceDriver : public Driver {
public:
    QPlainTextEdit edit;

    QAbstractScrollArea* area() override { return &edit; }
    void setText(const QString& text) override { edit.setPlainText(QString(text).replace(u'|', u'\n')); }
    QString text() override { return edit.toPlainText().replace(u'\n', u'|'); }
    void select(qint64 anchor, qint64 position) override
    {
        QTextCursor cursor = edit.textCursor();
        cursor.setPosition(int(anchor));
        cursor.setPosition(int(position), QTextCursor::KeepAnchor);
        edit.setTextCursor(cursor);
    }
    qint64 anchor() override { return edit.textCursor().anchor(); }
    qint64 position() override { return edit.textCursor().position(); }
    QPoint pointOf(qint64 offset) override
    {
        QTextCursor cursor(edit.document());
        cursor.setPosition(int(offset));
        const QRect rect = edit.cursorRect(cursor);
        return QPoint(rect.left() + 1, rect.center().y());
    }

    bool wraps() override { return edit.lineWrapMode() != QPlainTextEdit::NoWrap; }
    void setWrap(bool wrap) override
    {
        edit.setLineWrapMode(wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    }
    void placeCaret(double fraction) override
    {
        // The document counts one more character than the text: the last
        // block's separator.
        QTextCursor cursor = edit.textCursor();
        cursor.setPosition(int((edit.document()->characterCount() - 1) * fraction));
        edit.setTextCursor(cursor);
    }
};
