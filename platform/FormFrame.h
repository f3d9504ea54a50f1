#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class QKeyEvent;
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

// Alt+Space, which opens the window menu of a frame, matched as the menu's
// shortcuts are.
bool IsWindowMenuKey(const QKeyEvent& key);

// The frame every window of the editor draws itself while a custom style is
// active, in place of the window manager's: the caption bar, a thin border in
// the caption's border colour, edges to resize the window by where it can be
// resized, and Alt+Space for the window menu whichever control has the focus.
// The window keeps its kind, owner, modality and title. A main window's bar
// goes above its menu bar, and while the window is maximized or full screen
// it has neither border nor edges. A dialog's bar (the file dialogs, the
// message boxes, the progress window) has the caption and a close button only.
class FormFrame : public QObject {
    Q_OBJECT
public:
    enum class Sizing { Fixed, Resizable };
    // Whether an item of the window's own menu has a key.
    using MenuHasKey = std::function<bool(const QKeyEvent&)>;

    // Put the frame on a window that is not shown yet while a custom style
    // is active (null otherwise: the window keeps the window manager's); the
    // frame lives as long as the window. A dialog:
    static FormFrame* Wear(QWidget& window, Sizing sizing);
    // A main window, whose menu keeps its keys: Alt+Space opens the window
    // menu only where no item has it.
    static FormFrame* Wear(QMainWindow& window, QMenuBar* menuBar, MenuHasKey menuHasKey);

    CaptionBar* Bar() const { return m_bar; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class WindowMenuKey;

    FormFrame(QWidget& window, CaptionBar::Kind kind);
    bool maximizable() const { return m_kind == CaptionBar::Kind::MainWindow; }
    bool resizable() const { return m_kind != CaptionBar::Kind::Dialog; }
    bool bordered() const;
    Qt::Edges edgesAt(const QPoint& position) const;
    void stateChanged();
    void place();
    void paintBorder();

    QWidget& m_window;
    CaptionBar::Kind m_kind;
    CaptionBar* m_bar;
    MenuHasKey m_menuHasKey;
};
