// Rules of the platform classes that need no window: how a caption is cut
// to fit its bar, and where a dialog opens.
#include "platform/Dialogs.h"
#include "platform/FormFrame.h"

#include <QTest>

// Qt Test runs each slot once for every row of the _data slot that shares its name, and QFETCH
// looks a column up by its name.
class TestPlatformRules : public QObject {
    Q_OBJECT
private slots:
    void fitCaption_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("room");
        QTest::addColumn<QString>("shown");
        // Every character is 10 pixels wide here.
        QTest::newRow("fits") << "Form1" << 50 << "Form1";
        QTest::newRow("one short") << "Form1" << 49 << "F...";
        // Seven characters and three dots fill the 100 pixels exactly; an eighth would need 110.
        QTest::newRow("longest beginning") << "Caption text" << 100 << "Caption...";
        // The dots alone are the least that is shown, even where they don't fit.
        QTest::newRow("no room") << "Form1" << 0 << "...";
    }
    void fitCaption()
    {
        QFETCH(QString, caption);
        QFETCH(int, room);
        QFETCH(QString, shown);
        QCOMPARE(FitCaption(caption, room, [](const QString& text) { return int(text.size()) * 10; }), shown);
    }

    void dialogPlacement_data()
    {
        QTest::addColumn<QRect>("monitor");
        QTest::addColumn<QSize>("dialog");
        QTest::addColumn<QPoint>("position");
        // Half the spare width goes to the left and a third of the spare height above: 680 / 2 =
        // 340 and 624 / 3 = 208.
        QTest::newRow("centred, a third down") << QRect(0, 0, 1280, 1024) << QSize(600, 400) << QPoint(340, 208);
        QTest::newRow("second monitor") << QRect(1920, 0, 1280, 1024) << QSize(600, 400) << QPoint(2260, 208);
        QTest::newRow("divisions truncate") << QRect(0, 0, 1001, 1001) << QSize(600, 400) << QPoint(200, 200);
        // Nothing is clamped to the monitor, and negative halves and thirds truncate towards zero:
        // -201 / 2 is -100 and -101 / 3 is -33.
        QTest::newRow("larger than the monitor") << QRect(0, 0, 800, 600) << QSize(1001, 701) << QPoint(-100, -33);
    }
    void dialogPlacement()
    {
        QFETCH(QRect, monitor);
        QFETCH(QSize, dialog);
        QFETCH(QPoint, position);
        QCOMPARE(DialogPlacement(monitor, dialog), position);
    }
};

QTEST_APPLESS_MAIN(TestPlatformRules)
#include "tst_platformrules.moc"
