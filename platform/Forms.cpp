#include "platform/Forms.h"

#include "errors/Exceptions.h"
#include "platform/Dialogs.h"
#include "platform/Memo.h"
#include "platform/StyleServices.h"

#include <QApplication>
#include <QCloseEvent>
#include <QJsonArray>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QWindow>

// Applies form data to a form and the components it owns.
class TForm::Reader {
public:
    Reader(TForm& form, const QList<FieldBinding>& fields, const MethodTable& methods)
        : m_form(form), m_fields(fields), m_methods(methods) {}

    void read(const FormObject& root)
    {
        for (const auto& [name, value] : root.properties)
            readFormProperty(root.name, name, value);
        for (const FormObject& child : root.children)
            readComponent(child, nullptr);
        if (!m_menuName.isEmpty()) {
            auto* menu = qobject_cast<TMainMenu*>(m_components.value(m_menuName));
            if (!menu)
                fail(root.name, QStringLiteral("Menu"), QStringLiteral("Invalid property value"));
            m_form.setMenu(menu);
        }
    }

private:
    [[noreturn]] static void fail(const QString& component, const QString& property, const QString& what)
    {
        throw EReadError(QStringLiteral("Error reading %1.%2: %3").arg(component, property, what));
    }

    static int toInt(const QString& component, const QString& property, const QJsonValue& value)
    {
        // The range is checked before the conversion: a double beyond it has no integer value.
        const double number = value.toDouble();
        if (!value.isDouble() || !(number >= -2147483648.0 && number <= 2147483647.0) || number != double(int(number)))
            fail(component, property, QStringLiteral("Invalid property value"));
        return int(number);
    }

    static QString toString(const QString& component, const QString& property, const QJsonValue& value)
    {
        if (!value.isString())
            fail(component, property, QStringLiteral("Invalid property value"));
        return value.toString();
    }

    static QStringList toStrings(const QString& component, const QString& property, const QJsonValue& value)
    {
        if (!value.isArray())
            fail(component, property, QStringLiteral("Invalid property value"));
        QStringList strings;
        for (const QJsonValue& item : value.toArray())
            strings.append(toString(component, property, item));
        return strings;
    }

    void readFontProperty(TFont& font, const QString& component, const QString& property, const QJsonValue& value)
    {
        if (property == QLatin1String("Font.Height")) {
            font.SetHeight(toInt(component, property, value));
        } else if (property == QLatin1String("Font.Name")) {
            font.SetName(toString(component, property, value));
        } else if (property == QLatin1String("Font.Style")) {
            const QStringList styles = toStrings(component, property, value);
            font.SetBold(styles.contains(QLatin1String("fsBold")));
            font.SetItalic(styles.contains(QLatin1String("fsItalic")));
        } else if (property == QLatin1String("Font.Charset") || property == QLatin1String("Font.Color")) {
            // The character set has no meaning here; text colours come from the style.
            toString(component, property, value);
        } else {
            fail(component, property, QStringLiteral("Property %1 does not exist").arg(property));
        }
    }

    void readFormProperty(const QString& component, const QString& property, const QJsonValue& value)
    {
        static const QStringList ignoredNumbers = {
            QStringLiteral("Left"), QStringLiteral("Top"), QStringLiteral("PixelsPerInch"), QStringLiteral("TextHeight"),
        };
        if (property == QLatin1String("Caption")) {
            m_form.setWindowTitle(toString(component, property, value));
        } else if (property == QLatin1String("ClientWidth")) {
            m_form.m_clientWidth = toInt(component, property, value);
        } else if (property == QLatin1String("ClientHeight")) {
            m_form.m_clientHeight = toInt(component, property, value);
        } else if (property.startsWith(QLatin1String("Font."))) {
            readFontProperty(*m_form.m_font, component, property, value);
        } else if (property == QLatin1String("Menu")) {
            m_menuName = toString(component, property, value);
        } else if (property == QLatin1String("Color")) {
            toString(component, property, value);
        } else if (property == QLatin1String("OldCreateOrder")) {
            if (!value.isBool())
                fail(component, property, QStringLiteral("Invalid property value"));
        } else if (ignoredNumbers.contains(property)) {
            // The window system places the window; the layout is at 96 pixels per inch.
            toInt(component, property, value);
        } else {
            fail(component, property, QStringLiteral("Property %1 does not exist").arg(property));
        }
    }

    QObject* create(const FormObject& data, TMenuItem* parentItem)
    {
        const QString& type = data.className;
        if (parentItem) {
            if (type != QLatin1String("TMenuItem"))
                fail(data.name, QStringLiteral("class"), QStringLiteral("A menu holds only menu items"));
            auto* item = new TMenuItem(&m_form);
            parentItem->Add(item);
            return item;
        }
        if (type == QLatin1String("TMemo")) {
            if (m_form.centralWidget())
                fail(data.name, QStringLiteral("class"), QStringLiteral("The window holds one edit control"));
            auto* memo = new TMemo(&m_form);
            memo->Font()->Assign(*m_form.m_font);
            m_form.setCentralWidget(memo);
            return memo;
        }
        if (type == QLatin1String("TMainMenu"))
            return new TMainMenu(&m_form);
        if (type == QLatin1String("TSaveDialog"))
            return new TSaveDialog(&m_form);
        if (type == QLatin1String("TOpenDialog"))
            return new TOpenDialog(&m_form);
        fail(data.name, QStringLiteral("class"), QStringLiteral("Class %1 not found").arg(type));
    }

    void readComponent(const FormObject& data, TMenuItem* parentItem)
    {
        if (m_components.contains(data.name))
            fail(data.name, QStringLiteral("name"), QStringLiteral("A component named %1 already exists").arg(data.name));
        QObject* component = create(data, parentItem);
        component->setObjectName(data.name);
        m_components.insert(data.name, component);
        bool bound = false;
        for (const FieldBinding& field : m_fields) {
            if (field.name == data.name) {
                if (!field.assign(component))
                    fail(data.name, QStringLiteral("class"), QStringLiteral("Field %1 is not a %2").arg(data.name, data.className));
                bound = true;
            }
        }
        if (!bound)
            fail(data.name, QStringLiteral("name"), QStringLiteral("Field %1 not found").arg(data.name));

        for (const auto& [name, value] : data.properties)
            readProperty(component, data.name, name, value);

        TMenuItem* itemsParent = nullptr;
        if (auto* menu = qobject_cast<TMainMenu*>(component))
            itemsParent = menu->Items();
        else if (auto* item = qobject_cast<TMenuItem*>(component))
            itemsParent = item;
        if (!data.children.isEmpty() && !itemsParent)
            fail(data.name, QStringLiteral("components"), QStringLiteral("%1 owns no components").arg(data.name));
        for (const FormObject& child : data.children)
            readComponent(child, itemsParent);
    }

    void readProperty(QObject* component, const QString& name, const QString& property, const QJsonValue& value)
    {
        static const QStringList designOnly = {
            QStringLiteral("Left"), QStringLiteral("Top"), QStringLiteral("Width"), QStringLiteral("Height"), QStringLiteral("TabOrder"),
        };
        if (auto* memo = qobject_cast<TMemo*>(component)) {
            if (property == QLatin1String("Lines")) {
                // Each stored line goes in with its line break; the caret ends after them.
                const QStringList lines = toStrings(name, property, value);
                memo->SetText(lines.isEmpty() ? QString() : lines.join(QLatin1String("\r\n")) + QLatin1String("\r\n"));
                memo->SetSelection(memo->Buffer().Length(), memo->Buffer().Length());
                return;
            }
            if (property == QLatin1String("Align")) {
                if (toString(name, property, value) != QLatin1String("alClient"))
                    fail(name, property, QStringLiteral("Invalid property value"));
                return;
            }
            if (designOnly.contains(property)) {
                toInt(name, property, value);
                return;
            }
        } else if (auto* item = qobject_cast<TMenuItem*>(component)) {
            if (property == QLatin1String("Caption")) {
                item->SetCaption(toString(name, property, value));
                return;
            }
            if (property == QLatin1String("ShortCut")) {
                const int shortCut = toInt(name, property, value);
                if (shortCut < 0 || shortCut > 0xFFFF)
                    fail(name, property, QStringLiteral("Invalid property value"));
                item->SetShortCut(TShortCut(shortCut));
                return;
            }
            if (property == QLatin1String("OnClick")) {
                const QString method = toString(name, property, value);
                if (!m_methods.contains(method))
                    fail(name, property, QStringLiteral("Invalid property value: method %1 not found").arg(method));
                item->OnClick = m_methods.value(method);
                return;
            }
        } else if (auto* dialog = qobject_cast<TCommonFileDialog*>(component)) {
            if (property == QLatin1String("DefaultExt")) {
                dialog->DefaultExt = toString(name, property, value);
                return;
            }
            if (property == QLatin1String("Left") || property == QLatin1String("Top")) {
                toInt(name, property, value);
                return;
            }
        } else if (qobject_cast<TMainMenu*>(component)) {
            if (property == QLatin1String("Left") || property == QLatin1String("Top")) {
                toInt(name, property, value);
                return;
            }
        }
        fail(name, property, QStringLiteral("Property %1 does not exist").arg(property));
    }

    TForm& m_form;
    const QList<FieldBinding>& m_fields;
    const MethodTable& m_methods;
    QHash<QString, QObject*> m_components;
    QString m_menuName;
};

TForm::TForm(QWidget* parent)
    : QMainWindow(parent), m_font(new TFont(this))
{
    setAttribute(Qt::WA_DeleteOnClose, false);
}

void TForm::ReadFormData(const QString& className, const QList<FieldBinding>& fields, const MethodTable& methods)
{
    const FormObject root = LoadFormResource(className);
    if (root.className != className)
        throw EReadError(QStringLiteral("Invalid form data: %1 is not a %2").arg(root.name, className));
    ApplyFormData(root, fields, methods);
}

void TForm::ApplyFormData(const FormObject& root, const QList<FieldBinding>& fields, const MethodTable& methods)
{
    setObjectName(root.name);
    Reader(*this, fields, methods).read(root);

    if (auto* memo = qobject_cast<TMemo*>(centralWidget())) {
        memo->SetModified(false);
        memo->setFocus();
    }
    if (CustomStyleActive())
        drawOwnFrame();
    // The stored size is the client area below the menu bar.
    const int menuHeight = menuWidget() ? menuWidget()->sizeHint().height() : 0;
    const QMargins frame = contentsMargins();
    resize(m_clientWidth + frame.left() + frame.right(), m_clientHeight + menuHeight + frame.top() + frame.bottom());
}

void TForm::setMenu(TMainMenu* menu)
{
    m_menu = menu;
    m_menuBar = new QMenuBar(this);
    menu->BuildMenuBar(m_menuBar);
    setMenuBar(m_menuBar);
    qApp->installEventFilter(this);
}

namespace {
constexpr int FrameWidth = 4;
}

void TForm::drawOwnFrame()
{
    // The window manager's frame gives way to one drawn in the style: a
    // caption bar above the menu bar, and a thin border to resize by.
    setWindowFlag(Qt::FramelessWindowHint);
    setMouseTracking(true);
    setContentsMargins(FrameWidth, FrameWidth, FrameWidth, FrameWidth);
    auto* top = new QWidget(this);
    auto* layout = new QVBoxLayout(top);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_caption = new CaptionBar(this);
    m_caption->setParent(top);
    layout->addWidget(m_caption);
    if (m_menuBar)
        layout->addWidget(m_menuBar);
    setMenuWidget(top);
}

Qt::Edges TForm::edgesAt(const QPoint& position) const
{
    Qt::Edges edges;
    if (!m_caption || isMaximized())
        return edges;
    if (position.x() < FrameWidth)
        edges |= Qt::LeftEdge;
    if (position.x() >= width() - FrameWidth)
        edges |= Qt::RightEdge;
    if (position.y() < FrameWidth)
        edges |= Qt::TopEdge;
    if (position.y() >= height() - FrameWidth)
        edges |= Qt::BottomEdge;
    return edges;
}

void TForm::paintEvent(QPaintEvent* event)
{
    QMainWindow::paintEvent(event);
    if (!m_caption)
        return;
    QPainter painter(this);
    painter.setPen(ActiveCaptionLook().border);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TForm::mousePressEvent(QMouseEvent* event)
{
    const Qt::Edges edges = edgesAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && edges && windowHandle()) {
        windowHandle()->startSystemResize(edges);
        return;
    }
    QMainWindow::mousePressEvent(event);
}

void TForm::mouseMoveEvent(QMouseEvent* event)
{
    const Qt::Edges edges = edgesAt(event->position().toPoint());
    if (edges == (Qt::LeftEdge | Qt::TopEdge) || edges == (Qt::RightEdge | Qt::BottomEdge))
        setCursor(Qt::SizeFDiagCursor);
    else if (edges == (Qt::RightEdge | Qt::TopEdge) || edges == (Qt::LeftEdge | Qt::BottomEdge))
        setCursor(Qt::SizeBDiagCursor);
    else if (edges & (Qt::LeftEdge | Qt::RightEdge))
        setCursor(Qt::SizeHorCursor);
    else if (edges & (Qt::TopEdge | Qt::BottomEdge))
        setCursor(Qt::SizeVerCursor);
    else
        unsetCursor();
    QMainWindow::mouseMoveEvent(event);
}

void TForm::Close()
{
    emit Closed();
}

void TForm::closeEvent(QCloseEvent* event)
{
    // The window system's close runs the same close; the window stays until
    // the application ends.
    event->ignore();
    Dispatch(this, [this] { Close(); });
}

bool TForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)
        return offerShortCut(watched, event);
    return false;
}

bool TForm::offerShortCut(QObject* receiver, QEvent* event)
{
    // A key is seen on its way through the window, the focused control and its
    // parents: take it once, at the first widget of this window.
    if (!m_menu || !receiver->isWidgetType() || static_cast<QWidget*>(receiver)->window() != this)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const TShortCut shortCut = ShortCutFromKey(VirtualKeyFromEvent(*key), key->modifiers());
    if (shortCut == 0)
        return false;
    // Alt+Space opens the window menu of a caption bar of our own.
    const bool windowMenu = m_caption && shortCut == (ShortCutFlags::Alt | 0x20) && !m_menu->FindItem(shortCut);
    if (event->type() == QEvent::ShortcutOverride) {
        // Claim the key so no binding of the edit control acts on it.
        if (!windowMenu && !m_menu->FindItem(shortCut))
            return false;
        event->accept();
        return true;
    }
    if (windowMenu) {
        m_caption->ShowWindowMenu(m_caption->mapToGlobal(QPoint(0, m_caption->height())));
        return true;
    }
    return m_menu->IsShortCut(shortCut);
}
