<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="bg">
<context>
    <name>FileWork</name>
    <message>
        <source>Opening %1</source>
        <translation>Отваряне на %1</translation>
    </message>
    <message>
        <source>Saving %1</source>
        <translation>Запазване на %1</translation>
    </message>
    <message>
        <source>Finishing the save of %1; it can no longer be cancelled.</source>
        <translation>Запазването на %1 завършва; вече не може да бъде отменено.</translation>
    </message>
</context>
</TS>
