/*
 * Builds a window from stored form data, then handles its menu keys and its close. ReadFormData
 * loads the data and checks its class; ApplyFormData hands it to a Reader, which walks the
 * component tree depth first, and afterwards puts on the frame and sets the size. The
 * ComponentClass tables tie a stored class name to the functions that read its properties, so the
 * walk knows no component's properties itself. A form given a menu filters the application's
 * events, and so sees shortcuts ahead of the focused control.
 */
#include "platform/Forms.h"

#include "errors/Exceptions.h"
#include "platform/Dialogs.h"
#include "platform/Memo.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMenuBar>

namespace {

// How the reader makes a component of each class, and which stored
// properties each class reads itself.
struct ComponentClass {
    const char* name;
    // Null for menu items, which Reader::create makes itself because they need their parent item.
    QObject* (*create)(TForm& form, const QString& name);
    // Returns false for a property the class does not know; readComponent turns that into a
    // failure.
    bool (*read)(QObject* component, const StoredProperty& property, const MethodTable& methods);
};

// The cast is unchecked: it holds only while a table row pairs this reader with a create function
// making that class or one derived from it.
template <typename Component, bool (*Read)(Component&, const StoredProperty&)>
bool readAs(QObject* component, const StoredProperty& property, const MethodTable&)
{
    return Read(*static_cast<Component*>(component), property);
}

bool readMenuItem(QObject* component, const StoredProperty& property, const MethodTable& methods)
{
    return ReadMenuItemProperty(*static_cast<TMenuItem*>(component), property, methods);
}

template <typename Component>
QObject* createOwned(TForm& form, const QString&)
{
    return new Component(&form);
}

QObject* createMemo(TForm& form, const QString& name)
{
    // A second memo is refused because setCentralWidget would delete the first, which the bound
    // field and m_components still point to.
    if (form.centralWidget())
        FailReading(name, QStringLiteral("class"), QStringLiteral("The window holds one edit control"));
    auto* memo = new TMemo(&form);
    // The form's own properties are read before any component is made, so its stored font is
    // already set here; the memo's own properties come later and can change it.
    memo->Font()->Assign(*form.Font());
    form.setCentralWidget(memo);
    return memo;
}

// The classes a form holds directly.
const ComponentClass FormClasses[] = {
    {"TMemo", createMemo, readAs<TMemo, ReadMemoProperty>},
    {"TMainMenu", createOwned<TMainMenu>, readAs<TMainMenu, ReadMainMenuProperty>},
    {"TSaveDialog", createOwned<TSaveDialog>, readAs<TCommonFileDialog, ReadFileDialogProperty>},
    {"TOpenDialog", createOwned<TOpenDialog>, readAs<TCommonFileDialog, ReadFileDialogProperty>},
};

// The one class a menu holds; its items are made by their parent.
const ComponentClass MenuItemClass = {"TMenuItem", nullptr, readMenuItem};

} // namespace

// Creates the components of form data, binds them to the form's fields and
// lets each read its own stored properties.
class TForm::Reader {
public:
    Reader(TForm& form, const QList<FieldBinding>& fields, const MethodTable& methods)
        : m_form(form), m_fields(fields), m_methods(methods) {}

    void read(const FormObject& root)
    {
        for (const auto& [name, value] : root.properties)
            readFormProperty({root.name, name, value});
        for (const FormObject& child : root.children)
            readComponent(child, nullptr);
        // Looked up only after the walk, when the menu and all its items exist. An unknown name
        // and a component of another class both give null here and fail alike.
        if (!m_menuName.isEmpty()) {
            auto* menu = qobject_cast<TMainMenu*>(m_components.value(m_menuName));
            if (!menu)
                FailReading(root.name, QStringLiteral("Menu"), QStringLiteral("Invalid property value"));
            m_form.setMenu(menu);
        }
    }

private:
    void readFormProperty(const StoredProperty& property)
    {
        const QString& name = property.name;
        if (name == QLatin1String("Caption")) {
            m_form.setWindowTitle(property.AsString());
        } else if (name == QLatin1String("ClientWidth")) {
            // Only kept for now: the window's size also depends on the menu and the frame, which
            // ApplyFormData adds later.
            m_form.m_clientWidth = property.AsInt();
        } else if (name == QLatin1String("ClientHeight")) {
            m_form.m_clientHeight = property.AsInt();
        } else if (name.startsWith(QLatin1String("Font."))) {
            if (!ReadFontProperty(*m_form.m_font, property))
                property.Fail(QStringLiteral("Property %1 does not exist").arg(name));
        } else if (name == QLatin1String("Menu")) {
            m_menuName = property.AsString();
        } else if (name == QLatin1String("Color")) {
            // Read and dropped; naming the property here keeps it from failing as unknown in the
            // last branch.
            property.AsString();
        } else if (name == QLatin1String("OldCreateOrder")) {
            property.AsBool();
        } else if (property.IsPosition() || name == QLatin1String("PixelsPerInch") || name == QLatin1String("TextHeight")) {
            // The window system places the window; the layout is at 96 pixels per inch.
            property.AsInt();
        } else {
            property.Fail(QStringLiteral("Property %1 does not exist").arg(name));
        }
    }

    // The class of a component, and the component made for it.
    std::pair<const ComponentClass*, QObject*> create(const FormObject& data, TMenuItem* parentItem)
    {
        const QString& type = data.className;
        // The parent item alone decides which classes are allowed: a TMemo inside a menu fails
        // here, and a TMenuItem directly on the form finds no row in FormClasses and fails below.
        if (parentItem) {
            if (type != QLatin1String(MenuItemClass.name))
                FailReading(data.name, QStringLiteral("class"), QStringLiteral("A menu holds only menu items"));
            auto* item = new TMenuItem(&m_form);
            parentItem->Add(item);
            return {&MenuItemClass, item};
        }
        for (const ComponentClass& componentClass : FormClasses) {
            if (type == QLatin1String(componentClass.name))
                return {&componentClass, componentClass.create(m_form, data.name)};
        }
        FailReading(data.name, QStringLiteral("class"), QStringLiteral("Class %1 not found").arg(type));
    }

    // Gives the component to each field of its name, without stopping at the first match. A
    // component that no field names is an error, so data and fields must agree.
    void bind(const FormObject& data, QObject* component)
    {
        bool bound = false;
        for (const FieldBinding& field : m_fields) {
            if (field.name == data.name) {
                if (!field.assign(component))
                    FailReading(data.name, QStringLiteral("class"), QStringLiteral("Field %1 is not a %2").arg(data.name, data.className));
                bound = true;
            }
        }
        if (!bound)
            FailReading(data.name, QStringLiteral("name"), QStringLiteral("Field %1 not found").arg(data.name));
    }

    void readComponent(const FormObject& data, TMenuItem* parentItem)
    {
        // Names are unique in the whole form, not just among siblings, since m_components and the
        // menu lookup go by name alone.
        if (m_components.contains(data.name))
            FailReading(data.name, QStringLiteral("name"), QStringLiteral("A component named %1 already exists").arg(data.name));
        const auto [componentClass, component] = create(data, parentItem);
        component->setObjectName(data.name);
        m_components.insert(data.name, component);
        bind(data, component);

        for (const auto& [name, value] : data.properties) {
            const StoredProperty property {data.name, name, value};
            if (!componentClass->read(component, property, m_methods))
                property.Fail(QStringLiteral("Property %1 does not exist").arg(name));
        }

        TMenuItem* itemsParent = nullptr;
        if (auto* menu = qobject_cast<TMainMenu*>(component))
            itemsParent = menu->Items();
        else if (auto* item = qobject_cast<TMenuItem*>(component))
            itemsParent = item;
        // Without this check the children would be read with a null parent and made as if they lay
        // directly on the form.
        if (!data.children.isEmpty() && !itemsParent)
            FailReading(data.name, QStringLiteral("components"), QStringLiteral("%1 owns no components").arg(data.name));
        // For a form holding a menu with an item and a subitem, the parents passed down are null,
        // the menu's Items() and then the item.
        for (const FormObject& child : data.children)
            readComponent(child, itemsParent);
    }

    TForm& m_form;
    // Held by reference, which is enough because the Reader lives only for one statement of
    // ApplyFormData.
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

TForm::~TForm() = default;

void TForm::ReadFormData(const QString& className, const QList<FieldBinding>& fields, const MethodTable& methods)
{
    const FormObject root = LoadFormResource(className);
    // Checked before anything on the form is changed.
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
    // Must follow the reading, as Wear places the menu bar made there below the caption bar. The
    // function looks the key up at each press, and Alt+Space stays with the menu if an item has
    // it.
    m_frame = FormFrame::Wear(*this, m_menuBar, [this](const QKeyEvent& key) {
        return m_menu && m_menu->FindItem(ShortCutFromKey(VirtualKeyFromEvent(key), key.modifiers()));
    });
    // The stored size is the client area below the menu bar.
    const int menuHeight = menuWidget() ? menuWidget()->sizeHint().height() : 0;
    const QMargins frame = contentsMargins();
    // With a frame border of 4, a stored 600 by 400 and a menu widget 50 high, the window becomes
    // 608 by 458. The menu widget's height includes the caption bar when the frame is worn, so the
    // margins must be read after Wear.
    resize(m_clientWidth + frame.left() + frame.right(), m_clientHeight + menuHeight + frame.top() + frame.bottom());
}

void TForm::setMenu(TMainMenu* menu)
{
    m_menu = menu;
    m_menuBar = new QMenuBar(this);
    menu->BuildMenuBar(m_menuBar);
    setMenuBar(m_menuBar);
    // Installed on the application, not the form, because a filter on the form would not see keys
    // sent to the focused control.
    qApp->installEventFilter(this);
}

void TForm::Close()
{
    // The form neither hides nor deletes itself here; what a close leads to is up to whoever is
    // connected.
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
    // Qt sends ShortcutOverride before the KeyPress of the same stroke: the first only claims the
    // key, the second runs the item.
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
    // The same translation as in the function given to the frame, so both agree on which key an
    // item has.
    const TShortCut shortCut = ShortCutFromKey(VirtualKeyFromEvent(*key), key->modifiers());
    if (shortCut == 0)
        return false;
    if (event->type() == QEvent::ShortcutOverride) {
        // Claim the key so no binding of the edit control acts on it.
        if (!m_menu->FindItem(shortCut))
            return false;
        event->accept();
        return true;
    }
    // The result decides whether the key press ends here or goes on to the control.
    return m_menu->IsShortCut(shortCut);
}
