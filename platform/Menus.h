#pragma once

#include "platform/Dispatch.h"
#include "platform/ShortCuts.h"

#include <QAction>
#include <QHash>
#include <QList>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <functional>

class QMenuBar;
class QWidget;
struct StoredProperty;

using TNotifyEvent = std::function<void(TObject* sender)>;
// A form's methods by name, for the events its form data names.
using MethodTable = QHash<QString, TNotifyEvent>;

// One menu entry. An item with children is a drop-down; one without is a
// command. Shortcuts are matched by TMainMenu::IsShortCut, never through the
// toolkit's own shortcut map, so they are only shown as text here.
class TMenuItem : public QObject {
    Q_OBJECT
public:
    explicit TMenuItem(QObject* owner = nullptr);

    QString Caption() const { return m_caption; }
    void SetCaption(const QString& caption);
    TShortCut ShortCut() const { return m_shortCut; }
    void SetShortCut(TShortCut shortCut);
    bool Checked() const { return m_checked; }
    void SetChecked(bool checked);
    TNotifyEvent OnClick;

    void Add(TMenuItem* item);
    int Count() const { return int(m_items.size()); }
    TMenuItem* Items(int index) const { return m_items.at(index); }
    TMenuItem* Parent() const { return m_parent; }

    void Click();

    // The toolkit objects showing this item; built by TMainMenu.
    QAction* Action() const { return m_action; }
    QMenu* DropDown() const { return m_dropDown; }

private:
    friend class TMainMenu;
    QString displayText() const;
    void updateAction();

    QString m_caption;
    TShortCut m_shortCut = 0;
    bool m_checked = false;
    QList<TMenuItem*> m_items;
    TMenuItem* m_parent = nullptr;
    QPointer<QAction> m_action;
    QPointer<QMenu> m_dropDown;
};

// The menu bar: its items are the drop-downs.
class TMainMenu : public QObject {
    Q_OBJECT
public:
    explicit TMainMenu(QObject* owner = nullptr);

    TMenuItem* Items() const { return m_root; }

    // Builds the bar's drop-downs and commands; bar captions get their access
    // keys now, a drop-down's items each time it is about to open.
    void BuildMenuBar(QMenuBar* bar);

    // Finds the first item, depth-first, with this shortcut and clicks it and
    // its parents; an error from the handler is reported here.
    bool IsShortCut(TShortCut shortCut);

    // The item IsShortCut would click, or null.
    TMenuItem* FindItem(TShortCut shortCut) const { return shortCut ? findShortCut(m_root, shortCut) : nullptr; }

private:
    TMenuItem* findShortCut(TMenuItem* item, TShortCut shortCut) const;
    void buildDropDown(TMenuItem* item, QMenu* menu);

    TMenuItem* m_root;
};

// Applies the automatic access keys to one level of items.
void ApplyAutoHotkeys(const QList<TMenuItem*>& items);

// Read one stored property of a menu item or the menu; false for a property
// it does not have.
bool ReadMenuItemProperty(TMenuItem& item, const StoredProperty& property, const MethodTable& methods);
bool ReadMainMenuProperty(TMainMenu& menu, const StoredProperty& property);
