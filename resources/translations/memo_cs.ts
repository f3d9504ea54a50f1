<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="cs">
<context>
    <name>FileWork</name>
    <message>
        <source>Opening %1</source>
        <translation>Otevírání %1</translation>
    </message>
    <message>
        <source>Saving %1</source>
        <translation>Ukládání %1</translation>
    </message>
    <message>
        <source>Finishing the save of %1; it can no longer be cancelled.</source>
        <translation>Ukládání %1 se dokončuje; už je nelze zrušit.</translation>
    </message>
</context>
</TS>
