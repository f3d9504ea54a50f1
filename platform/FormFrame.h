#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class QMainWindow;
class QMenu;
class QMenuBar;
class QMouseEvent;

// The longest beginning of a caption that fits the room with "..." after it;
// the whole caption when it fits.
QString FitCaption(const QString& caption, int room, const std::function<int(const QString&)>& width);

// Asks the X11 window manager to move the window by the pointer, or resize
// it by the edges given, from the point on the screen the left button went
// down at; false where there is no X11 display or the window manager runs
// no such moves.
bool StartX11MoveResize(QWidget& window, const QPoint& pressPosition, Qt::Edges edges);

// The caption bar a window draws itself while a custom style is active: icon,
// caption, and the minimize, maximize or restore, and close buttons. It moves
// the window, maximizes it on a double click and offers the window menu. A
// dialog's bar has the caption and a close button only.
class CaptionBar : public QWidget {
    Q_OBJECT
public:
    enum class Kind { MainWindow, Dialog, ResizableDialog };
    explicit CaptionBar(QWidget* window, Kind kind = Kind::MainWindow);

    enum class Button { None, Minimize, Maximize, Close };
    // Empty for a button the bar does not have.
    QRect ButtonRect(Button button) const;
    QRect CaptionRect() const;
    QSize sizeHint() const override;

    // The window menu: restore, move, size, minimize, maximize, close; a
    // dialog's: move, size where it can be resized, close. Under the
    // platform of that name move and size are offered only where the window
    // system lets a menu start them.
    std::unique_ptr<QMenu> CreateWindowMenu(const QString& platformName);
    void ShowWindowMenu(const QPoint& globalPosition);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    Button buttonAt(const QPoint& position) const;
    void press(Button button);
    void toggleMaximized();
    void startMove(const QPoint& globalPosition);

    bool hasButton(Button button) const;

    QWidget* m_window;
    Kind m_kind;
    Button m_hover = Button::None;
    Button m_pressed = Button::None;
    // A press on the caption moves the window only once the pointer has
    // gone the drag distance, so a second click still reaches us.
    bool m_moveArmed = false;
    QPoint m_pressPosition;
    // The point pressed, in the window: it stays under the pointer while the
    // window is moved by hand.
    QPoint m_pressInWindow;
    bool m_draggingByHand = false;
};

// The edges of a window that a press at a point resizes by, where the
// border is this wide; none inside it.
Qt::Edges EdgesAt(QSize window, QPoint point, int border);
// Has the window system resize the window by those edges from a press.
void StartSystemResize(QWidget& window, const QMouseEvent& press, Qt::Edges edges);
// The pointer's shape over those edges.
Qt::CursorShape ResizeCursor(Qt::Edges edges);

// The frame a main window draws itself while a custom style is active: the
// caption bar above the menu bar, a thin border in the caption's border
// colour, and the edges to resize the window by. A maximized or full-screen
// window has neither border nor edges. The window's own event handlers hand
// their work to it.
class WindowFrame {
public:
    // Makes the window frameless and puts the caption bar above the menu bar.
    WindowFrame(QMainWindow& window, QMenuBar* menuBar);

    CaptionBar* Bar() const { return m_bar; }

    // From the window's paint event: the border.
    void PaintBorder();
    // From the window's mouse press: true when it started a resize.
    bool MousePress(const QMouseEvent& event);
    // From the window's mouse move: the resize cursor over an edge.
    void MouseMove(const QMouseEvent& event);
    // From the window's state change: the border comes or goes.
    void StateChanged();

private:
    bool bordered() const;
    Qt::Edges edgesAt(const QPoint& position) const;

    QMainWindow& m_window;
    CaptionBar* m_bar;
};

// The frame every other window of the editor wears while a custom style is
// active (the file dialogs, the message boxes, the progress window): the
// caption bar with the caption and a close button, a thin border in the
// caption's border colour, and, for a window that can be resized, edges to
// resize it by. The window keeps its kind, owner, modality and title; only
// the window manager's frame gives way to this one. Alt+Space opens the
// window menu.
class DialogFrame : public QObject {
public:
    enum class Sizing { Fixed, Resizable };
    // Puts the frame on a window that is not shown yet while a custom style
    // is active (null otherwise: the window keeps the window manager's);
    // the frame lives as long as the window.
    static DialogFrame* Wear(QWidget& window, Sizing sizing);

    CaptionBar* Bar() const { return m_bar; }
    Sizing Sizes() const { return m_sizing; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    DialogFrame(QWidget& window, Sizing sizing);
    void place();

    QWidget& m_window;
    Sizing m_sizing;
    CaptionBar* m_bar;
    QWidget* m_border;
};
