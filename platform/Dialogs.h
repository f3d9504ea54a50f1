#pragma once

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

class QFileDialog;
class QWidget;
struct StoredProperty;

// Where a dialog of the given size opens on a monitor: centred across, a third
// of the free height down.
QPoint DialogPlacement(const QRect& monitor, const QSize& dialog);

// A file dialog that remembers the last name confirmed in it. No overwrite
// question, no must-exist check, one file, no filter, no title of its own.
class TCommonFileDialog : public QObject {
    Q_OBJECT
public:
    QString FileName;
    QString DefaultExt;

    // Shows the dialog modally; true only when the user confirmed a name.
    bool Execute();

protected:
    TCommonFileDialog(QObject* owner, bool save);

private:
    QWidget* ownerWindow() const;
    bool m_save;
};

class TSaveDialog : public TCommonFileDialog {
    Q_OBJECT
public:
    explicit TSaveDialog(QObject* owner = nullptr) : TCommonFileDialog(owner, true) {}
};

class TOpenDialog : public TCommonFileDialog {
    Q_OBJECT
public:
    explicit TOpenDialog(QObject* owner = nullptr) : TCommonFileDialog(owner, false) {}
};

// Reads one stored property of a file dialog; false for a property it does
// not have.
bool ReadFileDialogProperty(TCommonFileDialog& dialog, const StoredProperty& property);
