<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="uk">
<context>
    <name>FileWork</name>
    <message>
        <source>Opening %1</source>
        <translation>Відкриття %1</translation>
    </message>
    <message>
        <source>Saving %1</source>
        <translation>Збереження %1</translation>
    </message>
    <message>
        <source>Finishing the save of %1; it can no longer be cancelled.</source>
        <translation>Збереження %1 завершується; скасувати його вже неможливо.</translation>
    </message>
</context>
</TS>
