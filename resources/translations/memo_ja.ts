<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja">
<context>
    <name>FileWork</name>
    <message>
        <source>Opening %1</source>
        <translation>%1 を開いています</translation>
    </message>
    <message>
        <source>Saving %1</source>
        <translation>%1 を保存しています</translation>
    </message>
    <message>
        <source>Finishing the save of %1; it can no longer be cancelled.</source>
        <translation>%1 の保存を完了しています。もう取り消せません。</translation>
    </message>
</context>
</TS>
