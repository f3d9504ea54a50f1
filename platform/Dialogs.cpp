/*
 * Shows the open and save dialogs and reads their stored settings. Execute builds a new
 * QFileDialog for each call, fills it from FileName and DefaultExt, and writes FileName back only
 * after a confirmed choice. With a custom style active it uses the toolkit's own dialog, which
 * gets the program's frame and a PlaceOnShow filter for its position.
 */
#include "platform/Dialogs.h"

#include "platform/FormData.h"
#include "platform/FormFrame.h"
#include "platform/StyleServices.h"

#include <QApplication>
#include <QFileDialog>
#include <QScreen>
#include <QWindow>

namespace {

// Moves the widget-based dialog onto the monitor of the window it belongs to
// once it has its size.
class PlaceOnShow : public QObject {
public:
    PlaceOnShow(QWidget* anchor, QObject* parent) : QObject(parent), m_anchor(anchor) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            auto* dialog = static_cast<QWidget*>(watched);
            QScreen* screen = m_anchor ? m_anchor->screen() : dialog->screen();
            if (screen)
                dialog->move(DialogPlacement(screen->geometry(), dialog->frameGeometry().size()));
            // Works once: a later show event must not move a dialog the user has since placed
            // elsewhere.
            watched->removeEventFilter(this);
        }
        return false;
    }

private:
    QWidget* m_anchor;
};

} // namespace

QPoint DialogPlacement(const QRect& monitor, const QSize& dialog)
{
    // On a 1920 by 1080 monitor at the origin, an 800 by 600 dialog opens at (560, 160). One
    // larger than the monitor gets a negative offset and starts beyond its edge.
    return {monitor.left() + (monitor.width() - dialog.width()) / 2,
            monitor.top() + (monitor.height() - dialog.height()) / 3};
}

TCommonFileDialog::TCommonFileDialog(QObject* owner, bool save)
    : QObject(owner), m_save(save)
{
}

QWidget* TCommonFileDialog::ownerWindow() const
{
    // The owner may be a plain QObject, so the chain is climbed to the nearest widget, whose
    // top-level window becomes the dialog's parent.
    for (QObject* o = parent(); o; o = o->parent()) {
        if (o->isWidgetType())
            return static_cast<QWidget*>(o)->window();
    }
    return QApplication::activeWindow();
}

bool TCommonFileDialog::Execute()
{
    QWidget* owner = ownerWindow();
    QFileDialog dialog(owner);
    dialog.setAcceptMode(m_save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    // The dark style draws only the toolkit's own dialog.
    const bool widgetBased = CustomStyleActive();
    dialog.setOption(QFileDialog::DontUseNativeDialog, widgetBased);
    dialog.setDefaultSuffix(DefaultExt);
    if (!FileName.isEmpty())
        dialog.selectFile(FileName);
    if (widgetBased) {
        QWidget* active = QApplication::activeWindow();
        // Installed before exec(), which sends the show event; as a child of the dialog the filter
        // is destroyed with it.
        dialog.installEventFilter(new PlaceOnShow(active ? active : owner, &dialog));
        FormFrame::Wear(dialog, FormFrame::Sizing::Resizable);
    }
    if (dialog.exec() != QDialog::Accepted)
        return false;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty())
        return false;
    // A cancelled dialog never gets here, so the previous name survives.
    FileName = files.first();
    return true;
}

// Left and Top go through AsInt for its check alone: a value that is not an integer raises
// EReadError, and a good one is dropped.
bool ReadFileDialogProperty(TCommonFileDialog& dialog, const StoredProperty& property)
{
    if (property.name == QLatin1String("DefaultExt"))
        dialog.DefaultExt = property.AsString();
    else if (property.IsPosition())
        property.AsInt();
    else
        return false;
    return true;
}
