#include "platform/ProgressWindow.h"

#include "platform/FormFrame.h"
#include "platform/StyleServices.h"

#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {

constexpr int Steps = 1000;
// Room beside the title for what the window manager's caption bar puts
// next to it, and round our own bar's.
constexpr int CaptionExtra = 120;
constexpr int CaptionPadding = 16;

} // namespace

ProgressWindow::ProgressWindow(const QString& title, const QString& label, QWidget* owner)
    : QDialog(owner), m_label(new QLabel(label, this)), m_bar(new QProgressBar(this))
{
    setObjectName(QStringLiteral("FileProgress"));
    setWindowTitle(title);
    m_bar->setRange(0, Steps);
    m_bar->setValue(0);
    // The toolkit's own Cancel, in the desktop's language.
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    m_cancel = buttons->button(QDialogButtonBox::Cancel);
    connect(m_cancel, &QPushButton::clicked, this, &ProgressWindow::reject);
    m_cancel->setAutoDefault(false);
    m_cancel->setDefault(false);
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Given the focus, the window holds it itself, not on its button.
    setFocus();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_label);
    layout->addWidget(m_bar);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    m_frame = FormFrame::Wear(*this, FormFrame::Sizing::Fixed);
    fitText();
}

void ProgressWindow::SetLabel(const QString& label)
{
    m_label->setText(label);
    fitText();
}

void ProgressWindow::SetProgress(qint64 done, qint64 total)
{
    if (total <= 0) {
        m_bar->setRange(0, 0);
        return;
    }
    m_bar->setRange(0, Steps);
    m_bar->setValue(int(std::clamp<qint64>(done, 0, total) * Steps / total));
}

void ProgressWindow::SetCancellable(bool cancellable)
{
    m_cancellable = cancellable;
    m_cancel->setEnabled(cancellable);
}

bool ProgressWindow::OwnsKey(const QKeyEvent* event) const
{
    if (m_frame && IsWindowMenuKey(*event))
        return true;
    switch (event->key()) {
    case Qt::Key_Escape:
        return true;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    case Qt::Key_Space:
        return m_cancel->hasFocus();
    default:
        return false;
    }
}

void ProgressWindow::reject()
{
    // The window goes when the work has ended, not before.
    if (m_cancellable)
        emit CancelRequested();
}

void ProgressWindow::closeEvent(QCloseEvent* event)
{
    event->ignore();
    reject();
}

void ProgressWindow::fitText()
{
    // The whole title and label show, as far as the screen allows; the
    // title in the caption bar's font where the window draws its own.
    const QFont captionFont = m_frame ? ActiveCaptionLook().font : font();
    const int captionExtra = m_frame ? m_frame->Bar()->sizeHint().width() + 2 * CaptionPadding : CaptionExtra;
    const int textWidth = std::max(QFontMetrics(m_label->font()).horizontalAdvance(m_label->text()),
                                   QFontMetrics(captionFont).horizontalAdvance(windowTitle()) + captionExtra);
    const int screenWidth = screen() ? screen()->availableGeometry().width() * 3 / 4 : textWidth;
    m_bar->setMinimumWidth(std::min(textWidth, screenWidth));
}
