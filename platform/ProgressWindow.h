#pragma once

#include <QDialog>

class FormFrame;
class QKeyEvent;
class QLabel;
class QProgressBar;
class QPushButton;

// The window that shows how far an open or a save has got. Esc, its Cancel
// button and its close button ask the work to stop, and the window stays
// until the work has stopped; once the work can no longer be given up,
// none of them asks anything, and the window says so until the work ends.
// It shows without taking the focus, as the user is likely typing on; and
// as a window manager may give it the focus all the same, Cancel is never
// pressed by a key typed for the text: it is no default button for Return
// and has no focus for Space until Tab takes it there.
class ProgressWindow : public QDialog {
    Q_OBJECT
public:
    ProgressWindow(const QString& title, const QString& label, QWidget* owner);

    void SetLabel(const QString& label);
    // With no total known the bar shows only that work goes on.
    void SetProgress(qint64 done, qint64 total);
    bool Cancellable() const { return m_cancellable; }
    void SetCancellable(bool cancellable);
    // Whether a key (pressed, released or overriding a shortcut) is one
    // that works this window: Esc, Tab to Cancel and back, Space on it, and
    // Alt+Space for the window menu of its own frame. Any other key that
    // reaches it was meant for the text.
    bool OwnsKey(const QKeyEvent* event) const;

signals:
    void CancelRequested();

protected:
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

private:
    void fitText();

    QLabel* m_label;
    QProgressBar* m_bar;
    QPushButton* m_cancel;
    bool m_cancellable = true;
    // The style's frame, while a custom style is active.
    FormFrame* m_frame = nullptr;
};
