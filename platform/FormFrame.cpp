#include "platform/FormFrame.h"

#include "platform/ShortCuts.h"
#include "platform/StyleServices.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <xcb/xcb.h>

namespace {
constexpr int ButtonWidth = 46;
constexpr int IconSize = 16;
constexpr int Padding = 8;
constexpr int BorderWidth = 4;
// The bar is at least this high, and otherwise the caption text's height
// with a margin above and below.
constexpr int MinimumBarHeight = 30;
constexpr int CaptionTextMargins = 14;
// Under the mouse the close button turns red, the others a lighter grey.
constexpr QRgb CloseHoverColor = 0xE81123;
constexpr QRgb ButtonHoverColor = 0x333333;

// The window menu's items in the desktop's language: the editor's own
// wording where it has one, else the toolkit's, whose window menu of a
// subwindow holds the same items in each language it speaks, else English.
QString menuText(const char* text)
{
    const QString own = QCoreApplication::translate("CaptionBar", text);
    if (own != QLatin1String(text))
        return own;
    return QCoreApplication::translate("QMdiSubWindow", text);
}

const char* const RestoreText = QT_TRANSLATE_NOOP("CaptionBar", "&Restore");
const char* const MoveText = QT_TRANSLATE_NOOP("CaptionBar", "&Move");
const char* const SizeText = QT_TRANSLATE_NOOP("CaptionBar", "&Size");
const char* const MinimizeText = QT_TRANSLATE_NOOP("CaptionBar", "Mi&nimize");
const char* const MaximizeText = QT_TRANSLATE_NOOP("CaptionBar", "Ma&ximize");
const char* const CloseText = QT_TRANSLATE_NOOP("CaptionBar", "&Close");

} // namespace

QString FitCaption(const QString& caption, int room, const std::function<int(const QString&)>& width)
{
    if (width(caption) <= room)
        return caption;
    for (qsizetype length = caption.size() - 1; length > 0; --length) {
        const QString cut = caption.left(length) + QLatin1String("...");
        if (width(cut) <= room)
            return cut;
    }
    return QStringLiteral("...");
}

CaptionBar::CaptionBar(QWidget* window, Kind kind)
    : QWidget(window), m_window(window), m_kind(kind)
{
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
}

QSize CaptionBar::sizeHint() const
{
    const QFontMetrics metrics(ActiveCaptionLook().font);
    const int buttons = m_kind == Kind::MainWindow ? 3 : 1;
    return {ButtonWidth * buttons + IconSize + 3 * Padding, std::max(MinimumBarHeight, metrics.height() + CaptionTextMargins)};
}

bool CaptionBar::hasButton(Button button) const
{
    return button == Button::Close || (button != Button::None && m_kind == Kind::MainWindow);
}

QRect CaptionBar::ButtonRect(Button button) const
{
    if (!hasButton(button))
        return {};
    const int index = button == Button::Close ? 0 : button == Button::Maximize ? 1 : 2;
    return {width() - ButtonWidth * (index + 1), 0, ButtonWidth, height()};
}

QRect CaptionBar::CaptionRect() const
{
    const int left = Padding + IconSize + Padding;
    const Button leftmost = m_kind == Kind::MainWindow ? Button::Minimize : Button::Close;
    return {left, 0, std::max(0, ButtonRect(leftmost).left() - Padding - left), height()};
}

CaptionBar::Button CaptionBar::buttonAt(const QPoint& position) const
{
    for (Button button : {Button::Minimize, Button::Maximize, Button::Close}) {
        if (hasButton(button) && ButtonRect(button).contains(position))
            return button;
    }
    return Button::None;
}

void CaptionBar::paintEvent(QPaintEvent*)
{
    const CaptionLook& look = ActiveCaptionLook();
    QPainter painter(this);
    painter.fillRect(rect(), look.background);

    const QIcon icon = m_window->windowIcon();
    if (!icon.isNull())
        icon.paint(&painter, QRect(Padding, (height() - IconSize) / 2, IconSize, IconSize));

    painter.setFont(look.font);
    painter.setPen(look.text);
    const QRect captionRect = CaptionRect();
    const QFontMetrics metrics(look.font);
    const QString caption = FitCaption(m_window->windowTitle(), captionRect.width(),
                                       [&metrics](const QString& text) { return metrics.horizontalAdvance(text); });
    painter.drawText(captionRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, caption);

    for (Button button : {Button::Minimize, Button::Maximize, Button::Close}) {
        if (!hasButton(button))
            continue;
        const QRect box = ButtonRect(button);
        if (button == m_hover || button == m_pressed)
            painter.fillRect(box, QColor(button == Button::Close ? CloseHoverColor : ButtonHoverColor));
        painter.setPen(QPen(look.text, 1));
        const QPoint c = box.center();
        switch (button) {
        case Button::Minimize:
            painter.drawLine(c.x() - 5, c.y(), c.x() + 5, c.y());
            break;
        case Button::Maximize:
            if (m_window->isMaximized()) {
                painter.drawRect(c.x() - 5, c.y() - 3, 8, 8);
                painter.drawLine(c.x() - 3, c.y() - 5, c.x() + 5, c.y() - 5);
                painter.drawLine(c.x() + 5, c.y() - 5, c.x() + 5, c.y() + 3);
            } else {
                painter.drawRect(c.x() - 5, c.y() - 5, 10, 10);
            }
            break;
        case Button::Close:
            painter.setRenderHint(QPainter::Antialiasing);
            painter.drawLine(c.x() - 5, c.y() - 5, c.x() + 5, c.y() + 5);
            painter.drawLine(c.x() - 5, c.y() + 5, c.x() + 5, c.y() - 5);
            painter.setRenderHint(QPainter::Antialiasing, false);
            break;
        case Button::None:
            break;
        }
    }
}

void CaptionBar::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        ShowWindowMenu(event->globalPosition().toPoint());
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    m_pressed = buttonAt(event->position().toPoint());
    if (m_pressed != Button::None) {
        update();
        return;
    }
    // A move the window system runs takes the pointer from us, and with it
    // the second click of a double click: it waits until the pointer moves.
    m_moveArmed = true;
    m_pressPosition = event->globalPosition().toPoint();
    m_pressInWindow = mapTo(m_window, event->position().toPoint());
}

namespace {

// A reply of the X server, freed as the protocol library asks.
struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename T>
using XcbReply = std::unique_ptr<T, FreeReply>;

xcb_atom_t atom(xcb_connection_t* connection, const char* name)
{
    const XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, false, uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// Whether the window manager runs moves that clients ask for (EWMH
// _NET_WM_MOVERESIZE).
bool windowManagerMoves(xcb_connection_t* connection, xcb_window_t root, xcb_atom_t moveResize)
{
    const xcb_atom_t supported = atom(connection, "_NET_SUPPORTED");
    if (supported == XCB_ATOM_NONE || moveResize == XCB_ATOM_NONE)
        return false;
    const XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, false, root, supported, XCB_ATOM_ATOM, 0, 4096), nullptr));
    if (!reply || reply->format != 32)
        return false;
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / int(sizeof(xcb_atom_t));
    return std::find(atoms, atoms + count, moveResize) != atoms + count;
}

// The direction _NET_WM_MOVERESIZE names for the edges a window is resized
// by; a move without edges.
uint32_t moveResizeDirection(Qt::Edges edges)
{
    constexpr uint32_t Move = 8;
    const Qt::Edges all[] = {Qt::TopEdge | Qt::LeftEdge, Qt::TopEdge, Qt::TopEdge | Qt::RightEdge, Qt::RightEdge,
                             Qt::BottomEdge | Qt::RightEdge, Qt::BottomEdge, Qt::BottomEdge | Qt::LeftEdge,
                             Qt::LeftEdge};
    const auto found = std::find(std::begin(all), std::end(all), edges);
    return found == std::end(all) ? Move : uint32_t(found - std::begin(all));
}

} // namespace

bool StartX11MoveResize(QWidget& window, const QPoint& pressPosition, Qt::Edges edges)
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    QScreen* screen = window.screen();
    if (!x11 || !x11->connection() || !screen || !window.windowHandle())
        return false;
    xcb_connection_t* connection = x11->connection();
    const auto xWindow = static_cast<xcb_window_t>(window.winId());
    const XcbReply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, xWindow), nullptr));
    if (!tree)
        return false;
    const xcb_window_t root = tree->root;
    const xcb_atom_t moveResize = atom(connection, "_NET_WM_MOVERESIZE");
    if (!windowManagerMoves(connection, root, moveResize))
        return false;
    // The screen's own pixels: under scaling a screen keeps its origin and
    // scales what lies right and below it.
    const QPoint origin = screen->geometry().topLeft();
    const QPoint rootPosition = origin + (QPointF(pressPosition - origin) * screen->devicePixelRatio()).toPoint();
    xcb_client_message_event_t message {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = xWindow;
    message.type = moveResize;
    message.data.data32[0] = uint32_t(rootPosition.x());
    message.data.data32[1] = uint32_t(rootPosition.y());
    message.data.data32[2] = moveResizeDirection(edges);
    message.data.data32[3] = XCB_BUTTON_INDEX_1;
    message.data.data32[4] = 1; // asked by an application
    // The press holds the pointer for us; the window manager takes it over.
    xcb_ungrab_pointer(connection, XCB_CURRENT_TIME);
    xcb_send_event(connection, false, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(connection);
    return true;
}

void CaptionBar::startMove(const QPoint& globalPosition)
{
    // Under X11 the window manager gets the point the press went down at,
    // from the press itself. QWindow::startSystemMove() would hand it the
    // last pointer position mapped through the toolkit's record of where the
    // window is, and until the window manager first reports the place of a
    // window just mapped that record can still say 0,0: the first drag then
    // threw the window as far again as it stood from the screen's corner.
    // It would also start the move from where the pointer is once it has
    // gone the drag distance, leaving the window that far behind it.
    const bool started = QGuiApplication::platformName() == QLatin1String("xcb")
        ? StartX11MoveResize(*m_window, m_pressPosition, {})
        : m_window->windowHandle() && m_window->windowHandle()->startSystemMove();
    if (started)
        return;
    // The window system would not move it: move it by hand, keeping the
    // point pressed under the pointer.
    m_draggingByHand = true;
    m_window->move(globalPosition - m_pressInWindow);
}

void CaptionBar::mouseMoveEvent(QMouseEvent* event)
{
    if (m_moveArmed) {
        const QPoint position = event->globalPosition().toPoint();
        if (!(event->buttons() & Qt::LeftButton)) {
            m_moveArmed = false;
        } else if ((position - m_pressPosition).manhattanLength() >= QApplication::startDragDistance()) {
            m_moveArmed = false;
            startMove(position);
        }
        return;
    }
    if (m_draggingByHand) {
        if (m_window->isMaximized())
            m_window->showNormal();
        m_window->move(event->globalPosition().toPoint() - m_pressInWindow);
        return;
    }
    const Button hover = buttonAt(event->position().toPoint());
    if (hover != m_hover) {
        m_hover = hover;
        update();
    }
}

void CaptionBar::mouseReleaseEvent(QMouseEvent* event)
{
    m_moveArmed = false;
    m_draggingByHand = false;
    const Button pressed = m_pressed;
    m_pressed = Button::None;
    update();
    if (pressed != Button::None && buttonAt(event->position().toPoint()) == pressed)
        press(pressed);
}

void CaptionBar::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The window changes its size under the pointer; the button still held
    // moves nothing.
    m_moveArmed = false;
    if (m_kind == Kind::MainWindow && event->button() == Qt::LeftButton && buttonAt(event->position().toPoint()) == Button::None)
        toggleMaximized();
}

void CaptionBar::leaveEvent(QEvent*)
{
    m_hover = Button::None;
    update();
}

void CaptionBar::press(Button button)
{
    switch (button) {
    case Button::Minimize:
        m_window->showMinimized();
        break;
    case Button::Maximize:
        toggleMaximized();
        break;
    case Button::Close:
        // The same close as the window system's own close button.
        m_window->close();
        break;
    case Button::None:
        break;
    }
}

void CaptionBar::toggleMaximized()
{
    if (m_window->isMaximized())
        m_window->showNormal();
    else
        m_window->showMaximized();
    update();
}

std::unique_ptr<QMenu> CaptionBar::CreateWindowMenu(const QString& platformName)
{
    auto menu = std::make_unique<QMenu>(this);
    // A Wayland compositor starts a move or resize only from a press in
    // progress, which a menu choice is not.
    const bool fromMenu = !platformName.startsWith(QLatin1String("wayland"));
    if (m_kind != Kind::MainWindow) {
        QAction* move = menu->addAction(menuText(MoveText), this, [this] {
            if (QWindow* handle = m_window->windowHandle())
                handle->startSystemMove();
        });
        move->setEnabled(fromMenu);
        if (m_kind == Kind::ResizableDialog) {
            QAction* size = menu->addAction(menuText(SizeText), this, [this] {
                if (QWindow* handle = m_window->windowHandle())
                    handle->startSystemResize(Qt::BottomEdge | Qt::RightEdge);
            });
            size->setEnabled(fromMenu);
        }
        menu->addSeparator();
        menu->addAction(menuText(CloseText) + QLatin1String("\tAlt+F4"), this, [this] { m_window->close(); });
        return menu;
    }
    QAction* restore = menu->addAction(menuText(RestoreText), this, [this] { m_window->showNormal(); });
    QAction* move = menu->addAction(menuText(MoveText), this, [this] {
        if (QWindow* handle = m_window->windowHandle())
            handle->startSystemMove();
    });
    QAction* size = menu->addAction(menuText(SizeText), this, [this] {
        if (QWindow* handle = m_window->windowHandle())
            handle->startSystemResize(Qt::BottomEdge | Qt::RightEdge);
    });
    menu->addAction(menuText(MinimizeText), this, [this] { m_window->showMinimized(); });
    QAction* maximize = menu->addAction(menuText(MaximizeText), this, [this] { m_window->showMaximized(); });
    menu->addSeparator();
    menu->addAction(menuText(CloseText) + QLatin1String("\tAlt+F4"), this, [this] { m_window->close(); });
    const bool maximized = m_window->isMaximized();
    restore->setEnabled(maximized);
    move->setEnabled(!maximized && fromMenu);
    size->setEnabled(!maximized && fromMenu);
    maximize->setEnabled(!maximized);
    return menu;
}

void CaptionBar::ShowWindowMenu(const QPoint& globalPosition)
{
    CreateWindowMenu(QGuiApplication::platformName())->exec(globalPosition);
}

void StartSystemResize(QWidget& window, const QMouseEvent& press, Qt::Edges edges)
{
    // The window manager gets the point pressed, as for a move by the caption.
    if (QGuiApplication::platformName() == QLatin1String("xcb")
        && StartX11MoveResize(window, press.globalPosition().toPoint(), edges))
        return;
    window.windowHandle()->startSystemResize(edges);
}

Qt::Edges EdgesAt(QSize window, QPoint position, int border)
{
    Qt::Edges edges;
    if (position.x() < border)
        edges |= Qt::LeftEdge;
    if (position.x() >= window.width() - border)
        edges |= Qt::RightEdge;
    if (position.y() < border)
        edges |= Qt::TopEdge;
    if (position.y() >= window.height() - border)
        edges |= Qt::BottomEdge;
    return edges;
}

Qt::CursorShape ResizeCursor(Qt::Edges edges)
{
    if (edges == (Qt::LeftEdge | Qt::TopEdge) || edges == (Qt::RightEdge | Qt::BottomEdge))
        return Qt::SizeFDiagCursor;
    if (edges == (Qt::RightEdge | Qt::TopEdge) || edges == (Qt::LeftEdge | Qt::BottomEdge))
        return Qt::SizeBDiagCursor;
    if (edges & (Qt::LeftEdge | Qt::RightEdge))
        return Qt::SizeHorCursor;
    if (edges & (Qt::TopEdge | Qt::BottomEdge))
        return Qt::SizeVerCursor;
    return Qt::ArrowCursor;
}

bool IsWindowMenuKey(const QKeyEvent& key)
{
    return ShortCutFromKey(VirtualKeyFromEvent(key), key.modifiers()) == (ShortCutFlags::Alt | VK_SPACE);
}

// Alt+Space opens the window menu of a frame whichever control of its window
// has the focus: the key goes to the focused control, and a button would take
// it as its Space, a file name or the text as a space typed. Seen by the
// application before any control, the key is claimed before a control or a
// binding can claim it, and taken once, at the first widget of the window.
// One for all frames, installed with the first: input held while work runs
// is installed anew for each work, and so still sees the key first.
class FormFrame::WindowMenuKey : public QObject {
public:
    static void Install()
    {
        static QPointer<WindowMenuKey> instance;
        if (instance)
            return;
        instance = new WindowMenuKey(qApp);
        qApp->installEventFilter(instance);
    }

protected:
    explicit WindowMenuKey(QObject* parent) : QObject(parent) {}

    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        if ((event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride) || !receiver->isWidgetType())
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (!IsWindowMenuKey(*key))
            return false;
        auto* frame = static_cast<QWidget*>(receiver)->window()->findChild<FormFrame*>(QString(), Qt::FindDirectChildrenOnly);
        if (!frame || (frame->m_menuHasKey && frame->m_menuHasKey(*key)))
            return false;
        if (event->type() == QEvent::KeyPress) {
            CaptionBar* bar = frame->m_bar;
            bar->ShowWindowMenu(bar->mapToGlobal(QPoint(0, bar->height())));
        }
        event->accept();
        return true;
    }
};

FormFrame* FormFrame::Wear(QWidget& window, Sizing sizing)
{
    if (!CustomStyleActive())
        return nullptr;
    auto* frame = new FormFrame(window, sizing == Sizing::Resizable ? CaptionBar::Kind::ResizableDialog
                                                                     : CaptionBar::Kind::Dialog);
    // The window's own layout lies below the caption bar, inside the border.
    const int top = BorderWidth + frame->m_bar->sizeHint().height();
    window.setContentsMargins(BorderWidth, top, BorderWidth, BorderWidth);
    frame->place();
    return frame;
}

FormFrame* FormFrame::Wear(QMainWindow& window, QMenuBar* menuBar, MenuHasKey menuHasKey)
{
    if (!CustomStyleActive())
        return nullptr;
    auto* frame = new FormFrame(window, CaptionBar::Kind::MainWindow);
    frame->m_menuHasKey = std::move(menuHasKey);
    // The caption bar goes above the menu bar.
    auto* top = new QWidget(&window);
    auto* layout = new QVBoxLayout(top);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    frame->m_bar->setParent(top);
    layout->addWidget(frame->m_bar);
    if (menuBar)
        layout->addWidget(menuBar);
    window.setMenuWidget(top);
    frame->stateChanged();
    return frame;
}

FormFrame::FormFrame(QWidget& window, CaptionBar::Kind kind)
    : QObject(&window), m_window(window), m_kind(kind), m_bar(new CaptionBar(&window, kind))
{
    // The window manager's frame gives way to this one.
    window.setWindowFlag(Qt::FramelessWindowHint);
    window.setMouseTracking(true);
    window.installEventFilter(this);
    WindowMenuKey::Install();
}

bool FormFrame::bordered() const
{
    return !maximizable() || !(m_window.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen));
}

void FormFrame::stateChanged()
{
    // A maximized window's border would only take room from the text at the
    // screen's edges, where there is nothing to resize by.
    const int border = bordered() ? BorderWidth : 0;
    m_window.setContentsMargins(border, border, border, border);
    if (!bordered())
        m_window.unsetCursor();
    m_window.update();
    // The maximize button shows what it would do now.
    m_bar->update();
}

void FormFrame::place()
{
    // A main window's bar lies in its layout, above the menu bar.
    if (m_kind != CaptionBar::Kind::MainWindow)
        m_bar->setGeometry(BorderWidth, BorderWidth, m_window.width() - 2 * BorderWidth, m_bar->sizeHint().height());
}

Qt::Edges FormFrame::edgesAt(const QPoint& position) const
{
    return resizable() && bordered() ? EdgesAt(m_window.size(), position, BorderWidth) : Qt::Edges();
}

void FormFrame::paintBorder()
{
    // Drawn on the window, below its controls: they lie inside the border,
    // and a file dialog's size grip in the corner leaves the outer line be.
    if (!bordered())
        return;
    QPainter painter(&m_window);
    painter.setPen(ActiveCaptionLook().border);
    painter.drawRect(m_window.rect().adjusted(0, 0, -1, -1));
}

bool FormFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != &m_window)
        return false;
    switch (event->type()) {
    case QEvent::Paint:
        paintBorder();
        return false;
    case QEvent::Resize:
    case QEvent::Show:
        place();
        return false;
    case QEvent::WindowTitleChange:
        m_bar->update();
        return false;
    case QEvent::WindowStateChange:
        if (maximizable())
            stateChanged();
        return false;
    case QEvent::MouseButtonPress: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const Qt::Edges edges = edgesAt(mouse->position().toPoint());
        if (mouse->button() != Qt::LeftButton || !edges || !m_window.windowHandle())
            return false;
        StartSystemResize(m_window, *mouse, edges);
        return true;
    }
    case QEvent::MouseMove: {
        if (!resizable())
            return false;
        const Qt::CursorShape shape = ResizeCursor(edgesAt(static_cast<QMouseEvent*>(event)->position().toPoint()));
        if (shape == Qt::ArrowCursor)
            m_window.unsetCursor();
        else
            m_window.setCursor(shape);
        return false;
    }
    default:
        return false;
    }
}
