/*
 * Keeps a tree of menu items and mirrors it into Qt menus and actions. Captions, shortcuts and
 * check marks live in the items; once BuildMenuBar has given an item its action, later changes are
 * pushed to it. The tree has to be filled first, since Add creates no action. A command chosen in
 * a menu and one found by its shortcut both wait in WorkGate::WhenIdle and then run the item's
 * handler through Dispatch.
 */
#include "platform/Menus.h"

#include "edit/WorkGate.h"
#include "platform/AutoHotkeys.h"
#include "platform/FormData.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

TMenuItem::TMenuItem(QObject* owner)
    : QObject(owner)
{
}

void TMenuItem::SetCaption(const QString& caption)
{
    m_caption = caption;
    updateAction();
}

void TMenuItem::SetShortCut(TShortCut shortCut)
{
    m_shortCut = shortCut;
    updateAction();
}

void TMenuItem::SetChecked(bool checked)
{
    if (m_checked == checked)
        return;
    m_checked = checked;
    updateAction();
}

void TMenuItem::Add(TMenuItem* item)
{
    // Only the menu parent is set here; the QObject owner, which decides when the item is deleted,
    // stays as it was.
    item->m_parent = this;
    m_items.append(item);
}

void TMenuItem::Click()
{
    if (OnClick)
        OnClick(this);
}

QString TMenuItem::displayText() const
{
    // A drop-down item shows its shortcut after a tab; the bar's items never do.
    const bool onBar = m_parent == nullptr || m_parent->m_parent == nullptr;
    // The root has no parent and a bar item's parent is the root, so only deeper items get here
    // with a shortcut text: Open with Ctrl+O becomes Open, a tab, Ctrl+O.
    const QString shortCutText = onBar ? QString() : ShortCutToText(m_shortCut);
    return shortCutText.isEmpty() ? m_caption : m_caption + u'\t' + shortCutText;
}

void TMenuItem::updateAction()
{
    // Null until the menu is built, and again once Qt has destroyed the action; the setters then
    // only store their value.
    if (!m_action)
        return;
    m_action->setText(displayText());
    m_action->setCheckable(m_checked);
    m_action->setChecked(m_checked);
}

namespace {

// A command chosen from the menu: with the mouse, the keyboard in an open
// menu, or assistive technology pressing the item. It waits for work on the
// text to end, as it would have in a program that did the work on the
// window's thread.
void chosen(TMenuItem* item)
{
    // The item may be destroyed while its click waits, so a QPointer holds it and is checked when
    // the turn comes.
    WorkGate::WhenIdle([item = QPointer<TMenuItem>(item)] {
        if (item)
            Dispatch(item, [&item] { item->Click(); });
    });
}

} // namespace

TMainMenu::TMainMenu(QObject* owner)
    : QObject(owner), m_root(new TMenuItem(this))
{
}

void ApplyAutoHotkeys(const QList<TMenuItem*>& items)
{
    QStringList captions;
    for (const TMenuItem* item : items)
        captions.append(item->Caption());
    // The whole level goes in at once and the result is matched by index, so there must be one
    // caption back per item, in the same order.
    const QStringList withKeys = AutoHotkeys(captions);
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (withKeys[i] != captions[i])
            items[i]->SetCaption(withKeys[i]);
    }
}

void TMainMenu::BuildMenuBar(QMenuBar* bar)
{
    QList<TMenuItem*> barItems;
    for (int i = 0; i < m_root->Count(); ++i)
        barItems.append(m_root->Items(i));
    // Has to run before the loop, which hands the captions to Qt as they are at that moment.
    ApplyAutoHotkeys(barItems);

    for (TMenuItem* item : barItems) {
        if (item->Count() > 0) {
            QMenu* menu = bar->addMenu(item->Caption());
            item->m_dropDown = menu;
            item->m_action = menu->menuAction();
            buildDropDown(item, menu);
        } else {
            item->m_action = bar->addAction(item->Caption());
            connect(item->m_action, &QAction::triggered, item, [item] { chosen(item); });
        }
    }
}

void TMainMenu::buildDropDown(TMenuItem* parent, QMenu* menu)
{
    for (TMenuItem* item : parent->m_items) {
        if (item->Count() > 0) {
            QMenu* subMenu = menu->addMenu(item->Caption());
            item->m_dropDown = subMenu;
            item->m_action = subMenu->menuAction();
            buildDropDown(item, subMenu);
            continue;
        }
        item->m_action = menu->addAction(QString());
        item->updateAction();
        connect(item->m_action, &QAction::triggered, item, [item] {
            // The toolkit flips a checkable action by itself; the check mark
            // belongs to the item and only its handler changes it.
            item->updateAction();
            chosen(item);
        });
    }
    connect(menu, &QMenu::aboutToShow, parent, [parent] { ApplyAutoHotkeys(parent->m_items); });
}

TMenuItem* TMainMenu::findShortCut(TMenuItem* item, TShortCut shortCut) const
{
    // A child is tested before its own children, and those before its next sibling, so the
    // earliest of several items sharing a shortcut wins. Zero would match the first item without a
    // shortcut; both callers rule it out.
    for (TMenuItem* child : item->m_items) {
        if (child->ShortCut() == shortCut)
            return child;
        if (TMenuItem* found = findShortCut(child, shortCut))
            return found;
    }
    return nullptr;
}

bool TMainMenu::IsShortCut(TShortCut shortCut)
{
    if (shortCut == 0)
        return false;
    TMenuItem* item = findShortCut(m_root, shortCut);
    if (!item)
        return false;
    QList<TMenuItem*> chain;
    // Collects the drop-downs above the item, outermost first, without the root. For a command
    // under File, Recent the clicks go File, Recent, command; an exception from a parent's handler
    // leaves the rest unclicked.
    for (TMenuItem* parent = item->Parent(); parent && parent != m_root; parent = parent->Parent())
        chain.prepend(parent);
    // The key may have reached the menu before work on the text held it.
    WorkGate::WhenIdle([item = QPointer<TMenuItem>(item), chain] {
        if (!item)
            return;
        Dispatch(item, [&] {
            for (TMenuItem* parent : chain)
                parent->Click();
            item->Click();
        });
    });
    // The key counts as taken once an item matches, even if the click still waits or the item has
    // no handler.
    return true;
}

bool ReadMenuItemProperty(TMenuItem& item, const StoredProperty& property, const MethodTable& methods)
{
    if (property.name == QLatin1String("Caption")) {
        item.SetCaption(property.AsString());
    } else if (property.name == QLatin1String("ShortCut")) {
        const int shortCut = property.AsInt();
        if (shortCut < 0 || shortCut > 0xFFFF)
            property.Invalid();
        item.SetShortCut(TShortCut(shortCut));
    } else if (property.name == QLatin1String("OnClick")) {
        const QString method = property.AsString();
        // For a missing name QHash::value would give an empty handler, which Click silently skips,
        // so the name is checked first.
        if (!methods.contains(method))
            property.Fail(QStringLiteral("Invalid property value: method %1 not found").arg(method));
        item.OnClick = methods.value(method);
    } else {
        return false;
    }
    return true;
}

bool ReadMainMenuProperty(TMainMenu&, const StoredProperty& property)
{
    if (!property.IsPosition())
        return false;
    property.AsInt();
    return true;
}
