// Form data that is not well-formed fails with EReadError, never a crash.
#include "errors/Exceptions.h"
#include "platform/FormData.h"

#include <QTest>

// Feeds JSON text to ParseFormData and checks both outcomes: a tree of form objects, or
// EReadError. A well-formed form keeps its name, class, properties and child components. The
// broken inputs range from no data at all to valid JSON of the wrong shape.
class TestFormData : public QObject {
    Q_OBJECT
private slots:
    void keepsStoredOrder()
    {
        // The names run Z, A, M so that any sorting would show. Properties are pairs in an array
        // because order in a JSON object carries no meaning. The child has no properties entry,
        // which is allowed.
        const FormObject form = ParseFormData(R"({"name":"F","class":"TF","properties":[["Z",1],["A","x"],["M",[1]]],
            "components":[{"name":"C","class":"TC"}]})");
        QCOMPARE(form.name, QStringLiteral("F"));
        QCOMPARE(form.properties.size(), 3);
        QCOMPARE(form.properties[0].first, QStringLiteral("Z"));
        QCOMPARE(form.properties[1].first, QStringLiteral("A"));
        QCOMPARE(form.properties[2].first, QStringLiteral("M"));
        QCOMPARE(form.children.size(), 1);
        QCOMPARE(form.children[0].className, QStringLiteral("TC"));
    }

    void malformed_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("not JSON") << QByteArray("\xFF\xFE garbage");
        QTest::newRow("array") << QByteArray("[1,2]");
        QTest::newRow("no class") << QByteArray(R"({"name":"F"})");
        QTest::newRow("properties not a list") << QByteArray(R"({"name":"F","class":"T","properties":{}})");
        QTest::newRow("property not a pair") << QByteArray(R"({"name":"F","class":"T","properties":[["A"]]})");
        QTest::newRow("property name not text") << QByteArray(R"({"name":"F","class":"T","properties":[[1,2]]})");
        QTest::newRow("child not an object") << QByteArray(R"({"name":"F","class":"T","components":[1]})");
        // Each pass leaves one object and one array open, and the second loop closes them. The
        // text is therefore balanced, and depth alone must cause the rejection.
        QByteArray deep = R"({"name":"F","class":"T")";
        for (int i = 0; i < 100; ++i)
            deep += R"(,"components":[{"name":"F","class":"T")";
        for (int i = 0; i < 100; ++i)
            deep += "}]";
        QTest::newRow("nested too deeply") << deep + "}";
    }
    void malformed()
    {
        QFETCH(QByteArray, data);
        // An exception of an unrelated type fails the row too.
        QVERIFY_THROWS_EXCEPTION(EReadError, ParseFormData(data));
    }
};

QTEST_APPLESS_MAIN(TestFormData)
#include "tst_formdata.moc"
