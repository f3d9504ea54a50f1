<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="sk">
<context>
    <name>FileWork</name>
    <message>
        <source>Opening %1</source>
        <translation>Otvára sa %1</translation>
    </message>
    <message>
        <source>Saving %1</source>
        <translation>Ukladá sa %1</translation>
    </message>
    <message>
        <source>Finishing the save of %1; it can no longer be cancelled.</source>
        <translation>Ukladanie %1 sa dokončuje; už ho nemožno zrušiť.</translation>
    </message>
</context>
</TS>
